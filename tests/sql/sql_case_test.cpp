// The SQL case driver: every case of the case files in this folder runs as one
// test through the client library, against an orla-server spawned for the
// whole run and logged in to a real brindle that serves the fixture data
// source (examples/fixture) and, in the same data source, the multi-record
// file of examples/multirecord (table MIXED and its record-type tables, the
// only tables cases may change). The whole set runs twice: once with the table
// cursors reading ahead and once reading one record at a time (BatchReads=0).
// Each case gets a statement handle of its own that is dropped afterwards; a
// case that makes the server end takes only itself down: the next case starts
// a new server.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "case_file.h"
#include "client/odbc_client.h"
#include "support/brindle_process.h"
#include "support/temp_home.h"

namespace {

using sqlcases::Case;
using sqlcases::Cell;
using sqlcases::Row;

const char* const kTables[] = {"accounts", "txns", "regions", "archive"};
constexpr const char* kDsn = "fixture";
constexpr std::size_t kMaxRows = 100000; // a runaway fetch stops here
constexpr std::int32_t kNullData = -1;

std::string sourceDir()
{
    const char* source = std::getenv("ORLA_SOURCE_DIR");
    return source != nullptr ? source : ORLA_TEST_SOURCE_DIR;
}

std::string serverPath()
{
    const char* build = std::getenv("ORLA_BUILD_DIR");
    return std::string(build != nullptr ? build : ORLA_TEST_BUILD_DIR) + "/bin/orla-server";
}

// The fixture data source on a brindle, and one session connected to it;
// started by the first case and shared by the rest.
class FixtureSource {
public:
    // Null with `error` set when brindle or the settings cannot be made.
    // `settings`: further lines of the data-source section.
    // `serve`: further options of brindle.
    static std::unique_ptr<FixtureSource> start(
        std::string& error, const std::string& settings, const std::vector<std::string>& serve = {})
    {
        std::unique_ptr<FixtureSource> f(new FixtureSource());
        f->brindle_ = e2e::Brindle::start("sha1", error, serve);
        if (!f->brindle_)
            return nullptr;
        const std::string dir = sourceDir() + "/examples/fixture/";
        for (const char* table : kTables)
            if (!f->brindle_->load(dir + table + ".xfd", dir + table + ".dat", table)) {
                error = std::string("brindle load of the fixture table ") + table + " failed";
                return nullptr;
            }
        f->home_ = std::make_unique<testsupport::TempHome>("sqlcases");
        if (!f->home_->ok()) {
            error = "cannot make a temporary HOME";
            return nullptr;
        }
        // The multi-record file, through its text dictionary alone (its XML
        // twin would describe the same tables).
        const std::string multi = sourceDir() + "/examples/multirecord/";
        if (!f->brindle_->load(multi + "mixed.xfd", multi + "mixed.dat", "mixed")) {
            error = "brindle load of the multi-record table failed";
            return nullptr;
        }
        // Its dictionaries: the example's, and those of tests/sql/data that
        // describe the same file otherwise.
        std::vector<std::string> dictionaries {multi + "mixed.xfd"};
        for (const auto& entry :
            std::filesystem::directory_iterator(sourceDir() + "/tests/sql/data"))
            if (entry.path().extension() == ".xfd")
                dictionaries.push_back(entry.path().string());
        std::filesystem::path folder;
        for (const std::string& path : dictionaries) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string name = std::filesystem::path(path).filename().string();
            folder = f->home_->WriteFile("multirecord/" + name, text.str()).parent_path();
            if (!in || folder.empty()) {
                error = "cannot copy the dictionary " + path;
                return nullptr;
            }
        }
        f->home_->WriteIni(std::string("[") + kDsn + "]\nEfdDirectory=" + dir + " " +
            folder.string() +
            "\nMIXED=mixed WriteAllowed\nKEYSPLIT=mixed WriteAllowed\nHost=127.0.0.1\nPort=" +
            std::to_string(f->brindle_->port()) + "\n" + settings);
        return f;
    }

    // The connected client, starting a new server when there is none or the
    // last one has gone. Null with `error` set when the connection fails.
    OdbcClient* client(std::uint32_t& hdbc, std::string& error)
    {
        if (session_ && session_->state() == ServerSession::State::Open) {
            hdbc = hdbc_;
            return client_.get();
        }
        client_.reset();
        session_ = std::make_unique<ServerSession>();
        SpawnOptions options;
        options.program = serverPath();
        if (!session_->start(options)) {
            error = "cannot start orla-server: " + session_->lastFailure().message;
            return nullptr;
        }
        client_ = std::make_unique<OdbcClient>(*session_);
        const Outcome<std::uint32_t> env = client_->allocEnv();
        const Outcome<std::uint32_t> dbc = client_->allocConnect(env.value);
        if (env.rc != kSqlSuccess || dbc.rc != kSqlSuccess) {
            error = "SQLAllocEnv/SQLAllocConnect did not succeed";
            return nullptr;
        }
        const std::int32_t rc = client_->connect(dbc.value, kDsn, e2e::kUser, e2e::kPassword);
        if (!sqlSucceeded(rc)) {
            const ErrorRecord e = client_->error(0, dbc.value, 0).value;
            error = "SQLConnect to the fixture failed: " + e.sqlState + " " + e.message;
            session_->close();
            return nullptr;
        }
        hdbc_ = hdbc = dbc.value;
        return client_.get();
    }

    std::string brindleLog() const { return brindle_->log_text(); }

    ~FixtureSource()
    {
        client_.reset();
        session_.reset();
        home_.reset();
    }

private:
    FixtureSource() = default;

    std::unique_ptr<e2e::Brindle> brindle_;
    std::unique_ptr<testsupport::TempHome> home_;
    std::unique_ptr<ServerSession> session_;
    std::unique_ptr<OdbcClient> client_;
    std::uint32_t hdbc_ = 0;
};

// What running a case produced: rows, or the SQLSTATE of the failure, or a
// fault of the call itself (the session broke).
struct CaseResult {
    std::vector<std::string> columns;
    std::vector<Row> rows;
    std::string sqlState;   // set when a call answered SQL_ERROR
    std::string diagnostic; // its message
    std::string fault;      // set when a call did not complete or answered nonsense
};

std::string callFault(OdbcClient& client, const char* what)
{
    return std::string(what) + " did not complete: " + client.session().lastFailure().message;
}

void takeError(OdbcClient& client, std::uint32_t hstmt, CaseResult& out)
{
    const Outcome<ErrorRecord> e = client.error(0, 0, hstmt);
    if (e.rc != kSqlSuccess) {
        out.fault = "SQL_ERROR without a diagnostic record";
        return;
    }
    out.sqlState = e.value.sqlState;
    out.diagnostic = e.value.message;
}

// Executes the case's statement on a new statement handle and reads the
// whole result as text (SQLGetData with SQL_C_CHAR), then drops the handle.
CaseResult runCase(OdbcClient& client, std::uint32_t hdbc, const Case& c)
{
    CaseResult out;
    for (const std::string& statement : c.before) {
        const Outcome<std::uint32_t> first = client.allocStmt(hdbc);
        if (first.rc != kSqlSuccess) {
            out.fault = "SQLAllocStmt for a before statement failed";
            return out;
        }
        const std::int32_t rc = client.execDirect(first.value, statement);
        if (!sqlSucceeded(rc)) {
            CaseResult failed;
            if (rc != kCallFailed)
                takeError(client, first.value, failed);
            out.fault = "before statement failed: " + statement + ": " + failed.sqlState + " " +
                failed.diagnostic;
        }
        client.freeStmt(first.value, kSqlDrop);
        if (!out.fault.empty())
            return out;
    }
    const Outcome<std::uint32_t> stmt = client.allocStmt(hdbc);
    if (stmt.rc != kSqlSuccess) {
        out.fault = stmt.failed() ? callFault(client, "SQLAllocStmt") : "SQLAllocStmt failed";
        return out;
    }
    const std::uint32_t hstmt = stmt.value;
    std::int32_t rc = 0;
    if (c.params.empty()) {
        rc = client.execDirect(hstmt, c.sql);
    } else {
        std::vector<ParamValue> params;
        for (const Cell& cell : c.params) {
            ParamValue p;
            p.columnSize = static_cast<std::uint32_t>(cell.text.size());
            p.value = ColumnValue::text(cell.text);
            p.bufferLength = static_cast<std::int32_t>(cell.text.size());
            // The length word of a directly executed parameter is its length.
            p.indicator = cell.null ? kNullData : static_cast<std::int32_t>(cell.text.size());
            params.push_back(p);
        }
        rc = client.execDirectParams(hstmt, c.sql, params);
    }
    if (rc == kCallFailed) {
        out.fault = callFault(client, "SQLExecDirect");
        return out;
    }
    if (rc == kSqlError) {
        takeError(client, hstmt, out);
    } else if (!sqlSucceeded(rc)) {
        out.fault = "SQLExecDirect answered " + std::to_string(rc);
    } else {
        const Outcome<std::int16_t> count = client.numResultCols(hstmt);
        if (count.rc != kSqlSuccess) {
            out.fault = "SQLNumResultCols answered " + std::to_string(count.rc);
            return out;
        }
        for (std::uint16_t col = 1; col <= count.value && c.columns; ++col)
            out.columns.push_back(client.describeCol(hstmt, col).value.name);
        // A statement without result columns (CREATE VIEW, INSERT, UPDATE,
        // DELETE) has no rows to fetch.
        while (count.value > 0 && out.fault.empty() && out.sqlState.empty()) {
            const Outcome<std::int32_t> fetched = client.fetch(hstmt);
            if (fetched.rc == kSqlNoDataFound)
                break;
            if (fetched.rc == kSqlError) {
                takeError(client, hstmt, out);
                break;
            }
            if (!sqlSucceeded(fetched.rc)) {
                out.fault = fetched.failed() ? callFault(client, "SQLFetch")
                                             : "SQLFetch answered " + std::to_string(fetched.rc);
                break;
            }
            if (out.rows.size() == kMaxRows) {
                out.fault = "more than " + std::to_string(kMaxRows) + " rows";
                break;
            }
            Row row;
            for (std::uint16_t col = 1; col <= count.value; ++col) {
                const Outcome<GetDataResult> value = client.getData(hstmt, col, kSqlCChar, 4096);
                if (value.rc == kSqlError) {
                    takeError(client, hstmt, out);
                    break;
                }
                if (!sqlSucceeded(value.rc)) {
                    out.fault = value.failed() ? callFault(client, "SQLGetData")
                                               : "SQLGetData of column " + std::to_string(col) +
                            " answered " + std::to_string(value.rc);
                    break;
                }
                Cell cell;
                cell.null = value.value.indicator == kNullData;
                if (!cell.null)
                    cell.text = value.value.value.toText();
                row.push_back(cell);
            }
            out.rows.push_back(row);
        }
    }
    if (client.freeStmt(hstmt, kSqlDrop) != kSqlSuccess && out.fault.empty())
        out.fault = "SQLFreeStmt(SQL_DROP) did not succeed";
    return out;
}

// "" when the outcome is what the case expects, else the report.
std::string judge(const Case& c, const CaseResult& out)
{
    if (!out.fault.empty())
        return out.fault;
    if (!c.error.empty()) {
        if (out.sqlState == c.error)
            return "";
        if (!out.sqlState.empty())
            return "expected SQLSTATE " + c.error + ", got " + out.sqlState + ": " + out.diagnostic;
        return "expected SQLSTATE " + c.error + ", got " + std::to_string(out.rows.size()) +
            " rows";
    }
    if (!out.sqlState.empty())
        return "failed with " + out.sqlState + ": " + out.diagnostic;
    if (c.columns && out.columns != *c.columns) {
        std::string got;
        for (const std::string& name : out.columns)
            got += (got.empty() ? "" : " | ") + name;
        return "columns differ: got " + got;
    }
    return sqlcases::CompareRows(c, out.rows);
}

std::vector<Case> allCases()
{
    std::string error;
    std::vector<Case> cases = sqlcases::LoadCaseFolder(sourceDir() + "/tests/sql", error);
    if (!error.empty()) {
        // A broken case file is a failure of its own, not a quiet empty run.
        Case broken;
        broken.file = "case_files";
        broken.name = "readable";
        broken.error = "error";
        broken.sql = error;
        return {broken};
    }
    return cases;
}

// Runs one case on the shared fixture (started at the first case).
void RunCase(const Case& c, std::unique_ptr<FixtureSource>& fixture, std::string& startError,
    const std::string& settings)
{
    ASSERT_FALSE(c.file == "case_files") << c.sql;
    if (!fixture && startError.empty())
        fixture = FixtureSource::start(startError, settings);
    ASSERT_NE(fixture, nullptr) << startError;
    std::string error;
    std::uint32_t hdbc = 0;
    OdbcClient* client = fixture->client(hdbc, error);
    ASSERT_NE(client, nullptr) << error;

    const CaseResult out = runCase(*client, hdbc, c);
    const std::string report = judge(c, out);
    if (!c.pending.empty()) {
        if (report.empty())
            GTEST_SKIP() << "pending: " << c.pending
                         << " -- but the case passes now: remove the mark";
        GTEST_SKIP() << "pending: " << c.pending;
    }
    if (!report.empty())
        ADD_FAILURE() << c.file << ".sql:" << c.line << " case " << c.name << "\n"
                      << c.sql << "\n"
                      << report;
}

// Each suite has its own brindle and server: the cases run with the table
// cursors reading ahead (SqlCase) and reading one record at a time (OneByOne),
// and with index selection off (WithoutIndexes: full scans and sorts instead
// of key ranges must give the same answer).
template <int Variant>
class SqlCaseSuite : public ::testing::TestWithParam<Case> {
protected:
    static void TearDownTestSuite() { fixture_.reset(); }

    static std::unique_ptr<FixtureSource> fixture_;
    static std::string startError_;
};

template <int Variant>
std::unique_ptr<FixtureSource> SqlCaseSuite<Variant>::fixture_;
template <int Variant>
std::string SqlCaseSuite<Variant>::startError_;

class SqlCase : public SqlCaseSuite<0> { };
class OneByOne : public SqlCaseSuite<1> { };
class WithoutIndexes : public SqlCaseSuite<2> { };

TEST_P(SqlCase, Runs)
{
    RunCase(GetParam(), fixture_, startError_, "");
}

TEST_P(WithoutIndexes, Runs)
{
    RunCase(GetParam(), fixture_, startError_, "UseIndexes=N\nHashGroups=N\n");
}

TEST_P(OneByOne, Runs)
{
    RunCase(GetParam(), fixture_, startError_, "BatchReads=0\n");
}

} // namespace

namespace sqlcases {
// Shown by GoogleTest for a failing case instead of its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.file << ".sql:" << c.line << " " << c.name;
}
} // namespace sqlcases

namespace {

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.file + "_" + info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, SqlCase, ::testing::ValuesIn(allCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Files, OneByOne, ::testing::ValuesIn(allCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Files, WithoutIndexes, ::testing::ValuesIn(allCases()), caseName);

// A file server that does not offer batched reads: orla-server, which would
// read ahead, must send it nothing but the operations of the file-server
// protocol, and every case still passes.
TEST(FileServerWithoutBatchedReads, GetsOnlyItsOwnOperationsAndEveryCasePasses)
{
    std::string error;
    std::unique_ptr<FixtureSource> fixture =
        FixtureSource::start(error, "", {"--no-batch", "--log-operations"});
    ASSERT_NE(fixture, nullptr) << error;
    for (const Case& c : allCases()) {
        std::uint32_t hdbc = 0;
        OdbcClient* client = fixture->client(hdbc, error);
        ASSERT_NE(client, nullptr) << error;
        const std::string report = judge(c, runCase(*client, hdbc, c));
        if (c.pending.empty()) {
            EXPECT_EQ(report, "") << c.file << ".sql:" << c.line << " case " << c.name;
        }
    }
    const std::set<std::string> known = {"A_make", "B_open", "C_close", "D_init", "E_exit",
        "F_write", "G_rewrite", "H_delete", "I_next", "J_previous", "K_read", "L_start", "M_unlock",
        "N_sync", "O_remove", "P_rename", "Q_info", "R_begin", "S_commit", "T_rollback",
        "U_recover", "V_version", "W_login"};
    std::istringstream log(fixture->brindleLog());
    std::map<std::string, int> received;
    for (std::string line; std::getline(log, line);)
        if (const auto at = line.find(": operation "); at != std::string::npos)
            ++received[line.substr(at + 12)];
    EXPECT_GT(received["I_next"], 100) << "the cases read records";
    EXPECT_GE(received["V_version"], 1) << "asked at the first scan";
    for (const auto& [name, count] : received)
        EXPECT_TRUE(known.count(name) != 0) << name << " sent " << count << " times";
}

} // namespace
