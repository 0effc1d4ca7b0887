// SqlShell: orla-sql's work over a client: connect to a data source, run each
// statement with SQLExecDirect and print its result rows (or its row count),
// print diagnostics as SQLError hands them out, and end the session.
//
// Call order: connect; if it succeeded, run for each statement; then finish
// (also after a failed connect). Results go to out as a ResultTable (aligned,
// with the row count and the elapsed time after each statement; or CSV with
// nothing else); messages and diagnostics go to err. The password is never
// printed.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "client/odbc_client.h"
#include "result_table.h"

class SqlShell {
public:
    // Seconds on a monotonic clock; the elapsed time of a statement is the
    // difference of two readings.
    using Clock = std::function<double()>;
    static double steadySeconds();

    SqlShell(OdbcClient& client, std::ostream& out, std::ostream& err,
        OutputFormat format = OutputFormat::Aligned, Clock clock = steadySeconds)
        : client_(client), out_(out), err_(err), format_(format), clock_(std::move(clock))
    {
    }

    // Allocates the environment and connection and connects. false (after
    // printing why) when any step does not succeed.
    bool connect(const std::string& dsn, const std::string& user, const std::string& password);
    // Runs one statement. false when it failed (its diagnostics are printed).
    bool run(const std::string& statement);
    // Drops the statement, disconnects and frees the connection, which ends the
    // server. false when the server ended abnormally or the session broke.
    bool finish();

private:
    bool checked(const char* operation, std::int32_t rc, std::uint32_t henv, std::uint32_t hdbc,
        std::uint32_t hstmt);
    void printDiagnostics(std::uint32_t henv, std::uint32_t hdbc, std::uint32_t hstmt);
    void printFailure(const char* operation);
    bool printRows(std::int16_t columns, double started);
    std::string elapsedSince(double started) const;

    OdbcClient& client_;
    std::ostream& out_;
    std::ostream& err_;
    OutputFormat format_;
    Clock clock_;
    std::uint32_t henv_ = 0;
    std::uint32_t hdbc_ = 0;
    std::uint32_t hstmt_ = 0;
    bool connected_ = false;
    bool broken_ = false;
};
