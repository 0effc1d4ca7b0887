// SqlShell: orla-sql's work over a client: connect to a data source, run each
// statement with SQLExecDirect and print its result rows (or its row count),
// print diagnostics as SQLError hands them out, and end the session.
//
// Call order: connect; if it succeeded, run for each statement; then finish
// (also after a failed connect). Results go to out, tab-separated, NULL as
// "NULL"; messages and diagnostics go to err. The password is never printed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "client/odbc_client.h"

class SqlShell {
public:
    SqlShell(OdbcClient& client, std::ostream& out, std::ostream& err)
        : client_(client), out_(out), err_(err)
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
    bool printRows(std::int16_t columns);

    OdbcClient& client_;
    std::ostream& out_;
    std::ostream& err_;
    std::uint32_t henv_ = 0;
    std::uint32_t hdbc_ = 0;
    std::uint32_t hstmt_ = 0;
    bool connected_ = false;
    bool broken_ = false;
};
