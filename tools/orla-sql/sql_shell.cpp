// SqlShell: connecting, running statements, printing rows and diagnostics.
#include "sql_shell.h"

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <vector>

namespace {

// Diagnostics read per handle before giving up on a server that never says "no more".
constexpr int kMaxDiagnostics = 100;

// Any value not named here is printed as a number, such as "return code 99".
std::string returnCodeName(std::int32_t rc)
{
    switch (rc) {
    case kSqlSuccess: return "SQL_SUCCESS";
    case kSqlSuccessWithInfo: return "SQL_SUCCESS_WITH_INFO";
    case kSqlNeedData: return "SQL_NEED_DATA";
    case kSqlNoDataFound: return "SQL_NO_DATA_FOUND";
    case kSqlError: return "SQL_ERROR";
    case kSqlInvalidHandle: return "SQL_INVALID_HANDLE";
    default: return "return code " + std::to_string(rc);
    }
}

// SQL types shown right-aligned: the exact and approximate numerics.
bool isNumericType(std::int16_t sqlType)
{
    // All other types, text and dates included, stay left-aligned.
    switch (sqlType) {
    case 2:  // SQL_NUMERIC
    case 3:  // SQL_DECIMAL
    case 4:  // SQL_INTEGER
    case 5:  // SQL_SMALLINT
    case 6:  // SQL_FLOAT
    case 7:  // SQL_REAL
    case 8:  // SQL_DOUBLE
    case -5: // SQL_BIGINT
    case -6: // SQL_TINYINT
        return true;
    default: return false;
    }
}

} // namespace

double SqlShell::steadySeconds()
{
    using namespace std::chrono;
    // The steady clock's epoch has no fixed meaning; only differences of two readings are used.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string SqlShell::elapsedSince(double started) const
{
    char text[32];
    // The value is clamped at zero so that a clock that steps back never shows a negative time;
    // 1.23456 prints as "1.235 s".
    std::snprintf(text, sizeof text, "%.3f s", std::max(0.0, clock_() - started));
    return text;
}

void SqlShell::printFailure(const char* operation)
{
    // A failed call has no ODBC answer and so no SQLError records; its reason comes from the
    // session's last failure.
    const CallFailure& failure = client_.session().lastFailure();
    err_ << "orla-sql: " << operation << " did not complete: " << failure.message << " (#"
         << failure.code << ")\n";
    // Once the session is no longer open, broken_ stops run from sending requests, keeps checked
    // from reading diagnostics, and makes finish return false.
    if (client_.session().state() != ServerSession::State::Open)
        broken_ = true;
}

void SqlShell::printDiagnostics(std::uint32_t henv, std::uint32_t hdbc, std::uint32_t hstmt)
{
    // Each SQLError call hands out the next record for the handles given. The loop stops at the
    // first answer that is not success or success with info, normally SQL_NO_DATA_FOUND, or after
    // kMaxDiagnostics records.
    for (int i = 0; i < kMaxDiagnostics; ++i) {
        const Outcome<ErrorRecord> record = client_.error(henv, hdbc, hstmt);
        if (record.failed()) {
            printFailure("SQLError");
            return;
        }
        if (record.rc != kSqlSuccess && record.rc != kSqlSuccessWithInfo)
            return;
        err_ << "orla-sql: " << record.value.sqlState << " (" << record.value.native << ") "
             << record.value.message << "\n";
    }
}

bool SqlShell::checked(const char* operation, std::int32_t rc, std::uint32_t henv,
    std::uint32_t hdbc, std::uint32_t hstmt)
{
    // kCallFailed means the request got no ODBC answer at all, so it is reported as a session
    // failure and not as diagnostics.
    if (rc == kCallFailed) {
        printFailure(operation);
        return false;
    }
    // Warnings are printed before the success test, so a call that succeeds with info still shows
    // them.
    if (rc == kSqlSuccessWithInfo)
        printDiagnostics(henv, hdbc, hstmt);
    if (sqlSucceeded(rc))
        return true;
    err_ << "orla-sql: " << operation << " answered " << returnCodeName(rc) << "\n";
    // An invalid handle has no records to read, and a broken session cannot answer SQLError.
    if (rc != kSqlInvalidHandle && !broken_)
        printDiagnostics(henv, hdbc, hstmt);
    return false;
}

bool SqlShell::connect(const std::string& dsn, const std::string& user, const std::string& password)
{
    // Each handle is stored as soon as it exists so that finish can release it after a later step
    // fails. connected_ is set only after SQLConnect succeeds, so finish disconnects only a real
    // connection.
    const Outcome<std::uint32_t> env = client_.allocEnv();
    if (!checked("SQLAllocEnv", env.rc, 0, 0, 0))
        return false;
    henv_ = env.value;
    const Outcome<std::uint32_t> dbc = client_.allocConnect(henv_);
    if (!checked("SQLAllocConnect", dbc.rc, henv_, 0, 0))
        return false;
    hdbc_ = dbc.value;
    if (!checked("SQLConnect", client_.connect(hdbc_, dsn, user, password), 0, hdbc_, 0))
        return false;
    connected_ = true;
    err_ << "orla-sql: connected to " << dsn << "\n";
    return true;
}

bool SqlShell::printRows(std::int16_t columns, double started)
{
    std::vector<ResultColumn> described;
    // Columns are numbered from 1; run passes only a positive count, so the cast keeps the value.
    for (std::uint16_t c = 1; c <= static_cast<std::uint16_t>(columns); ++c) {
        const Outcome<ColumnDescription> d = client_.describeCol(hstmt_, c);
        if (!checked("SQLDescribeCol", d.rc, 0, 0, hstmt_))
            return false;
        described.push_back({d.value.name, isNumericType(d.value.sqlType)});
    }
    ResultTable table(out_, format_);
    table.start(std::move(described));
    ResultRow cells;
    for (;;) {
        const Outcome<std::int32_t> fetched = client_.fetch(hstmt_);
        if (fetched.rc == kSqlNoDataFound)
            break;
        // On a failed fetch, table.end() still writes the held-back rows, so the rows already
        // fetched appear before the error is returned.
        if (!checked("SQLFetch", fetched.rc, 0, 0, hstmt_)) {
            table.end();
            return false;
        }
        const Outcome<std::vector<RowColumn>> row = client_.getAllData(hstmt_);
        if (!checked("SQLGetAllData", row.rc, 0, 0, hstmt_)) {
            table.end();
            return false;
        }
        cells.clear();
        for (const RowColumn& column : row.value) {
            // A negative length is shown as NULL, the same as a null value.
            if (column.value.isNull() || column.length < 0)
                cells.emplace_back(std::nullopt);
            else
                cells.emplace_back(column.value.toText());
        }
        table.row(cells);
    }
    const std::int64_t rows = table.end();
    if (format_ == OutputFormat::Aligned)
        out_ << "(" << rows << (rows == 1 ? " row, " : " rows, ") << elapsedSince(started) << ")\n";
    return true;
}

bool SqlShell::run(const std::string& statement)
{
    if (!connected_ || broken_)
        return false;
    // One statement handle is allocated on first use and reused for every statement; it is closed
    // after each run and dropped in finish.
    if (hstmt_ == 0) {
        const Outcome<std::uint32_t> stmt = client_.allocStmt(hdbc_);
        if (!checked("SQLAllocStmt", stmt.rc, 0, hdbc_, 0))
            return false;
        hstmt_ = stmt.value;
    }
    const double started = clock_();
    if (!checked("SQLExecDirect", client_.execDirect(hstmt_, statement), 0, 0, hstmt_))
        return false;
    const Outcome<std::int16_t> columns = client_.numResultCols(hstmt_);
    bool ok = checked("SQLNumResultCols", columns.rc, 0, 0, hstmt_);
    if (ok && columns.value > 0) {
        ok = printRows(columns.value, started);
    } else if (ok) {
        const Outcome<std::int32_t> count = client_.rowCount(hstmt_);
        ok = checked("SQLRowCount", count.rc, 0, 0, hstmt_);
        // A negative row count prints nothing, and CSV output never gets this line.
        if (ok && count.value >= 0 && format_ == OutputFormat::Aligned)
            out_ << count.value << (count.value == 1 ? " row affected (" : " rows affected (")
                 << elapsedSince(started) << ")\n";
    }
    // The close result does not change ok: a failed close prints its reason but does not fail the
    // statement. It is skipped once the session is broken, since no answer can come.
    if (!broken_)
        checked("SQLFreeStmt", client_.freeStmt(hstmt_, kSqlClose), 0, 0, hstmt_);
    return ok;
}

bool SqlShell::finish()
{
    ServerSession& session = client_.session();
    // Requests are sent only while the session is open; after a break the session is just closed.
    if (session.state() == ServerSession::State::Open) {
        if (hstmt_ != 0)
            checked("SQLFreeStmt", client_.freeStmt(hstmt_, kSqlDrop), 0, 0, hstmt_);
        if (connected_)
            checked("SQLDisconnect", client_.disconnect(hdbc_), 0, hdbc_, 0);
        if (hdbc_ != 0) {
            // The server is gone after this call: there are no diagnostics to read.
            const std::int32_t rc = client_.freeConnect(hdbc_);
            if (rc == kCallFailed)
                printFailure("SQLFreeConnect");
            else if (!sqlSucceeded(rc))
                err_ << "orla-sql: SQLFreeConnect answered " << returnCodeName(rc) << "\n";
        }
    }
    // The session is closed in every case so that the process end, if any, can be read.
    session.close();
    const std::optional<ProcessEnd> end = session.processEnd();
    // With no process end to report, only broken_ decides the result.
    if (end && !(end->exited && end->exitCode == 0)) {
        if (end->exited)
            err_ << "orla-sql: the server exited with status " << end->exitCode << "\n";
        else
            err_ << "orla-sql: the server was ended by signal " << end->signal << "\n";
        return false;
    }
    return !broken_;
}
