// Connection options, statement options and environment attributes in
// process: the values kept and the fixed answers, the ODBC 2 diagnostics for
// the rest, and auto-commit reaching the file server's transactions.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dict/data_base.h"
#include "dict/registry.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "odbc/driver_info.h"
#include "odbc/environment.h"
#include "odbc/odbc_api.h"
#include "odbc/options.h"
#include "support/brindle_process.h"

namespace {

// Outputs are filled with this value first, so a read that writes nothing can be told apart from
// one that writes 0.
constexpr std::int32_t kSentinel = 0x5A5A5A5A;

// The newest diagnostic of the handles and whether one more follows.
struct Diagnostic {
    // "none" stays when SQLError returns anything but 0, meaning no diagnostic was there for these
    // handles.
    std::string state = "none";
    std::string message;
};

// Each call takes one diagnostic off the queue. After one failed call, the first read gives its
// state and the second gives "none".
Diagnostic takeError(PObject* env, PObject* dbc, PObject* stmt)
{
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    Diagnostic d;
    if (SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length) == 0) {
        d.state = state;
        d.message = message;
    }
    return d;
}

// Each test gets one environment, one connection and one statement, with the global queue emptied
// before and after. TearDown frees the connection, which takes its statements, then the
// environment, and ignores both results.
class OdbcOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        DelError(nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override
    {
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        DelError(nullptr, nullptr, nullptr);
    }

    // Returns the value read, which is still kSentinel when the call wrote nothing. When rc is
    // given, it receives the return code so the caller can check a failure.
    std::int32_t connectOption(std::uint16_t option, std::int32_t* rc = nullptr)
    {
        std::int32_t value = kSentinel;
        const std::int32_t result = SQLGetConnectOption(dbc, option, &value);
        if (rc != nullptr)
            *rc = result;
        return value;
    }
    // Every read through here must succeed, so callers compare only the value.
    std::int32_t stmtOption(PObject* statement, std::uint16_t option)
    {
        std::int32_t value = kSentinel;
        EXPECT_EQ(SQLGetStmtOption(statement, option, &value), SQL_SUCCESS) << option;
        return value;
    }

    DataBase& connection() { return *static_cast<DataBase*>(dbc); }

    PObject* env = nullptr;
    PObject* dbc = nullptr;
    PObject* stmt = nullptr;
};

TEST_F(OdbcOptions, ConnectionOptionsKeepTheirValues)
{
    EXPECT_EQ(connectOption(SQL_ACCESS_MODE), 0) << "the connection's initial value";
    EXPECT_EQ(connectOption(SQL_AUTOCOMMIT), 1);
    EXPECT_EQ(connectOption(SQL_TXN_ISOLATION), 1);
    EXPECT_EQ(connectOption(SQL_QUIET_MODE), 0);

    struct Case {
        std::uint16_t option;
        std::uint32_t set;
        std::int32_t read; // read back with the same option
    };
    // Each case sets an option and reads it back with the same option. Auto-commit reads 1 only
    // after SQL_AUTOCOMMIT_ON, so 7 reads 0. The quiet mode keeps whatever number it is given.
    const Case cases[] = {
        {SQL_ACCESS_MODE, 1, 1},
        {SQL_QUIET_MODE, 0x1234, 0x1234},
        {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0},
        {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, 1},
        {SQL_AUTOCOMMIT, 7, 0}, // anything but "on" switches it off
        {SQL_ACCESS_MODE, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLSetConnectOption(dbc, c.option, c.set), SQL_SUCCESS) << c.option;
        EXPECT_EQ(connectOption(c.option), c.read) << c.option << "=" << c.set;
    }
    // The values land in the connection's own fields.
    EXPECT_EQ(connection().autoCommit, 0);
    EXPECT_EQ(connection().accessMode, 0);
    EXPECT_EQ(connection().quietMode, 0x1234);

    // A row limit for all statements is accepted and changes nothing.
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_MAX_ROWS, 5), SQL_SUCCESS);
    // The statement's own row limit stays 0, and no diagnostic is queued on the connection.
    EXPECT_EQ(stmtOption(stmt, SQL_MAX_ROWS), 0);
    EXPECT_EQ(takeError(nullptr, dbc, nullptr).state, "none");
}

TEST_F(OdbcOptions, OtherConnectionOptionsAreNotImplemented)
{
    // SQL_LOGIN_TIMEOUT, SQL_OPT_TRACE, SQL_TRANSLATE_DLL, SQL_PACKET_SIZE, ...
    for (std::uint16_t option : {0, 103, 104, 106, 109, 112, 0xFFFF}) {
        std::int32_t rc = 0;
        // For each option the read leaves the value untouched and fails with S1C00, and the set
        // does the same. Each failure queues exactly one diagnostic, as the final "none" shows.
        EXPECT_EQ(connectOption(option, &rc), kSentinel) << "nothing written for " << option;
        EXPECT_EQ(rc, SQL_ERROR) << option;
        const Diagnostic d = takeError(nullptr, dbc, nullptr);
        EXPECT_EQ(d.state, "S1C00") << option;
        EXPECT_EQ(d.message, "[Calvora][CalvoraORLA driver]Optional feature not implemented");
        EXPECT_EQ(SQLSetConnectOption(dbc, option, 1), SQL_ERROR) << option;
        EXPECT_EQ(takeError(nullptr, dbc, nullptr).state, "S1C00") << option;
        EXPECT_EQ(takeError(nullptr, dbc, nullptr).state, "none") << option;
    }
    // SQL_TXN_ISOLATION can be read but not set.
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_TXN_ISOLATION, 1), SQL_ERROR);
}

TEST_F(OdbcOptions, StatementOptions)
{
    // The largest rowset size kept; larger sizes are cut down to it.
    constexpr std::uint32_t kMax = StmtOptions::kMaxRowsetSize;
    struct Case {
        std::uint16_t option;
        std::uint32_t value;
        std::int32_t rc;
        const char* state;  // queued on the statement, "none" for nothing
        std::uint32_t read; // read back with the same option afterwards
    };
    // Each case runs on a new statement, so the read-back shows only that case's effect. The
    // literal 1 is SQL_SUCCESS_WITH_INFO: the value is changed or ignored and 01S02 is queued.
    // SQL_NOSCAN 1 still reads 0, and a rowset of kMax + 1 reads kMax. SQL_MAX_ROWS keeps even
    // 0xFFFFFFFF unchanged.
    const Case cases[] = {
        {SQL_QUERY_TIMEOUT, 0, SQL_SUCCESS, "none", 0},
        {SQL_QUERY_TIMEOUT, 30, SQL_ERROR, "S1C00", 0}, {SQL_MAX_ROWS, 2, SQL_SUCCESS, "none", 2},
        {SQL_MAX_ROWS, 0xFFFFFFFFu, SQL_SUCCESS, "none", 0xFFFFFFFFu},
        {SQL_NOSCAN, 0, SQL_SUCCESS, "none", 0}, {SQL_NOSCAN, 1, 1, "01S02", 0},
        {SQL_MAX_LENGTH, 254, 1, "01S02", 0}, {SQL_CURSOR_TYPE, 3, 1, "01S02", 0},
        {SQL_CONCURRENCY, 1, SQL_SUCCESS, "none", 1}, {SQL_CONCURRENCY, 2, 1, "01S02", 1},
        {SQL_ROWSET_SIZE, 10, SQL_SUCCESS, "none", 10},
        {SQL_ROWSET_SIZE, kMax, SQL_SUCCESS, "none", kMax},
        // A rowset of no rows is refused and the size stays as it was.
        {SQL_ROWSET_SIZE, 0, SQL_ERROR, "HY024", 1}, {SQL_ROWSET_SIZE, kMax + 1, 1, "01S02", kMax},
        {SQL_ROWSET_SIZE, 0xFFFFFFFFu, 1, "01S02", kMax},
        {SQL_ROW_NUMBER, 5, SQL_ERROR, "S1C00", 0}, // read-only
    };
    for (const Case& c : cases) {
        PObject* s = nullptr;
        ASSERT_EQ(SQLAllocStmt(dbc, &s), SQL_SUCCESS);
        EXPECT_EQ(SQLSetStmtOption(s, c.option, c.value), c.rc) << c.option << "=" << c.value;
        EXPECT_EQ(takeError(nullptr, nullptr, s).state, c.state) << c.option << "=" << c.value;
        EXPECT_EQ(static_cast<std::uint32_t>(stmtOption(s, c.option)), c.read)
            << c.option << "=" << c.value;
        EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
    }
}

TEST_F(OdbcOptions, StatementOptionsAreKeptWhereTheFetchReadsThem)
{
    // The statement's own option block; setting and reading statement options goes through it.
    auto& options = static_cast<SqlParser*>(stmt)->options;
    EXPECT_EQ(stmtOption(stmt, SQL_ROWSET_SIZE), 1) << "one row per extended fetch at first";
    EXPECT_EQ(stmtOption(stmt, SQL_MAX_ROWS), 0);
    EXPECT_EQ(stmtOption(stmt, SQL_ROW_NUMBER), 0);
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_MAX_ROWS, 7), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 25), SQL_SUCCESS);
    EXPECT_EQ(options.maxRows, 7u);
    EXPECT_EQ(options.rowsetSize, 25u);
    // SQL_ROW_NUMBER is read from this field, so setting it directly shows what a read returns
    // once the fetch has moved on.
    options.rowNumber = 3; // as the fetch code leaves it on the third row
    EXPECT_EQ(stmtOption(stmt, SQL_ROW_NUMBER), 3);

    // Options of one statement are its own.
    PObject* other = nullptr;
    ASSERT_EQ(SQLAllocStmt(dbc, &other), SQL_SUCCESS);
    EXPECT_EQ(stmtOption(other, SQL_ROWSET_SIZE), 1);
}

TEST_F(OdbcOptions, FixedStatementOptionsAndUnknownOnes)
{
    // These options read fixed values; the statement-options table shows that setting them does
    // not change what is read.
    EXPECT_EQ(stmtOption(stmt, SQL_QUERY_TIMEOUT), 0);
    EXPECT_EQ(stmtOption(stmt, SQL_NOSCAN), 0);
    EXPECT_EQ(stmtOption(stmt, SQL_MAX_LENGTH), 0);
    EXPECT_EQ(stmtOption(stmt, SQL_CURSOR_TYPE), 0);
    EXPECT_EQ(stmtOption(stmt, SQL_CONCURRENCY), 1);
    // SQL_ASYNC_ENABLE, SQL_BIND_TYPE, SQL_KEYSET_SIZE, SQL_SIMULATE_CURSOR, ...
    for (std::uint16_t option : {4, 5, 8, 10, 11, 12, 13, 15, 0xFFFF}) {
        // Neither read nor set is supported for these options. The read leaves the value as it
        // was, and each call queues one S1C00.
        std::int32_t value = kSentinel;
        EXPECT_EQ(SQLGetStmtOption(stmt, option, &value), SQL_ERROR) << option;
        EXPECT_EQ(value, kSentinel) << option;
        EXPECT_EQ(takeError(nullptr, nullptr, stmt).state, "S1C00") << option;
        EXPECT_EQ(SQLSetStmtOption(stmt, option, 0), SQL_ERROR) << option;
        EXPECT_EQ(takeError(nullptr, nullptr, stmt).state, "S1C00") << option;
    }
    // Each call starts with the statement's diagnostics cleared.
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_CONCURRENCY, 3), 1);
    // After a call with info and a failed call, the successful set leaves no diagnostics, because
    // each call clears the statement's diagnostics first. LookError then reports 0.
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_QUERY_TIMEOUT, 9), SQL_ERROR);
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_MAX_ROWS, 1), SQL_SUCCESS);
    EXPECT_EQ(LookError(nullptr, nullptr, static_cast<SqlParser*>(stmt)), 0);
}

TEST_F(OdbcOptions, WrongHandlesAreInvalidAndQueueNothing)
{
    using Call = std::function<std::int32_t(PObject*)>;
    // The lambdas capture these by reference, so every call has somewhere to write.
    std::int32_t value = 0;
    std::int16_t length = 0;
    char buffer[16];
    struct Case {
        const char* name;
        Call call;
        std::vector<PObject*> wrong;
    };
    const Case cases[] = {
        {"SQLGetConnectOption",
            [&](PObject* h) { return SQLGetConnectOption(h, SQL_AUTOCOMMIT, &value); },
            {nullptr, env, stmt}},
        {"SQLSetConnectOption", [&](PObject* h) { return SQLSetConnectOption(h, 999, 0); },
            {nullptr, env, stmt}},
        {"SQLGetStmtOption",
            [&](PObject* h) { return SQLGetStmtOption(h, SQL_ROWSET_SIZE, &value); },
            {nullptr, env, dbc}},
        {"SQLSetStmtOption", [&](PObject* h) { return SQLSetStmtOption(h, 999, 0); },
            {nullptr, env, dbc}},
        {"SQLGetEnvAttr",
            [&](PObject* h) { return SQLGetEnvAttr(h, SQL_ATTR_ODBC_VERSION, &value, 4, nullptr); },
            {nullptr, dbc, stmt}},
        {"SQLSetEnvAttr", [&](PObject* h) { return SQLSetEnvAttr(h, 999, 0, 0); },
            {nullptr, dbc, stmt}},
        {"SQLGetInfo",
            [&](PObject* h) { return SQLGetInfo(h, 999, buffer, sizeof buffer, &length); },
            {nullptr, env, stmt}},
    };
    for (const Case& c : cases)
        for (PObject* h : c.wrong)
            EXPECT_EQ(c.call(h), SQL_INVALID_HANDLE)
                << c.name << " on " << (h != nullptr ? h->NameOf() : "null");
    // No rejected call may queue a diagnostic anywhere.
    EXPECT_EQ(Errs().Count(), 0);
}

TEST_F(OdbcOptions, EnvironmentAttributes)
{
    std::int32_t value = kSentinel;
    std::int32_t length = 0;
    // The version is read as a 4-byte integer, and its length is reported as 4.
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &value, 4, &length), SQL_SUCCESS);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_OUTPUT_NTS, &value, 4, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_TRUE);
    // A null value pointer with length 0 is accepted and returns success.
    EXPECT_EQ(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, nullptr, 0, nullptr), SQL_SUCCESS);
    value = kSentinel;
    EXPECT_EQ(SQLGetEnvAttr(env, 201, &value, 4, nullptr), SQL_ERROR); // connection pooling
    EXPECT_EQ(value, kSentinel);
    EXPECT_EQ(takeError(env, nullptr, nullptr).state, "S1C00");

    // The version is fixed once the environment has a connection.
    EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0), SQL_ERROR);
    // The refused change queues S1011 with this message, and the version stays 2.
    const Diagnostic d = takeError(env, nullptr, nullptr);
    EXPECT_EQ(d.state, "S1011");
    EXPECT_EQ(d.message, "[Calvora][CalvoraORLA driver]Attribute cannot be set now");
    EXPECT_EQ(static_cast<Environment*>(env)->odbcVersion, 2);

    struct Case {
        std::int32_t attribute;
        std::intptr_t value;
        std::int32_t rc;
        const char* state;
    };
    // These run on a fresh environment with no connection, so its version can still change. Of the
    // values tried, only 3 and 2 are accepted. 3 plus 2^32 is refused with HY024 rather than taken
    // as 3, so the whole value counts, not only its low 32 bits. While the version is 3, an
    // unsupported value gives HYC00 instead of S1C00. Once the version is back at 2, S1C00
    // returns.
    const Case cases[] = {
        {SQL_ATTR_ODBC_VERSION, 1, SQL_ERROR, "HY024"},
        {SQL_ATTR_ODBC_VERSION, 4, SQL_ERROR, "HY024"},
        {SQL_ATTR_ODBC_VERSION, std::intptr_t {3} + (std::intptr_t {1} << 32), SQL_ERROR, "HY024"},
        {SQL_ATTR_OUTPUT_NTS, SQL_TRUE, SQL_SUCCESS, "none"},
        {SQL_ATTR_OUTPUT_NTS, 0, SQL_ERROR, "S1C00"},
        {201, 0, SQL_ERROR, "S1C00"},
        {SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, SQL_SUCCESS, "none"},
        // Version 3 from here on: diagnostics take the ODBC 3 form.
        {SQL_ATTR_OUTPUT_NTS, 0, SQL_ERROR, "HYC00"},
        {SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC2, SQL_SUCCESS, "none"},
        {201, 0, SQL_ERROR, "S1C00"},
    };
    PObject* fresh = nullptr;
    ASSERT_EQ(SQLAllocEnv(&fresh), SQL_SUCCESS);
    for (const Case& c : cases) {
        EXPECT_EQ(SQLSetEnvAttr(fresh, c.attribute, c.value, 0), c.rc)
            << c.attribute << "=" << c.value;
        EXPECT_EQ(takeError(fresh, nullptr, nullptr).state, c.state)
            << c.attribute << "=" << c.value;
    }
    // The cases end at version 2, so this set changes the version again before the read.
    ASSERT_EQ(SQLSetEnvAttr(fresh, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLGetEnvAttr(fresh, SQL_ATTR_ODBC_VERSION, &value, 4, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(SQLFreeEnv(fresh), SQL_SUCCESS);
}

// Auto-commit against a real file server: switching it on commits the open
// transaction there.
class OdbcAutoCommit : public ::testing::Test {
protected:
    // Each test gets a started file server and a temporary HOME whose settings file points data
    // source "ds" at that server. The system settings path names a file that is never created, so
    // no settings of the machine are read. The connection is made here, before the test body.
    void SetUp() override
    {
        std::string error;
        brindle = e2e::Brindle::start("sha1", error);
        ASSERT_NE(brindle, nullptr) << error;
        char pattern[] = "/tmp/orla-options-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
        // Kept so that TearDown can put HOME back.
        const char* old = std::getenv("HOME");
        oldHome = old != nullptr ? old : "";
        ::setenv("HOME", home.c_str(), 1);
        SetSystemSettingsPath((home + "/no-system.ini").c_str());
        std::filesystem::create_directory(home + "/dict");
        std::ofstream(home + "/.orla.ini")
            << "[ds]\nEfdDirectory=" << home << "/dict\nHost=127.0.0.1\nPort=" << brindle->port()
            << "\n";
        DelError(nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLConnect(dbc, "ds", SQL_NTS, e2e::kUser, SQL_NTS, e2e::kPassword, SQL_NTS),
            SQL_SUCCESS);
    }
    // The handles are freed before the settings path and HOME are restored and the temporary
    // directory is removed.
    void TearDown() override
    {
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        DelError(nullptr, nullptr, nullptr);
        SetSystemSettingsPath(nullptr);
        ::setenv("HOME", oldHome.c_str(), 1);
        std::filesystem::remove_all(home);
    }

    DataBase& connection() { return *static_cast<DataBase*>(dbc); }

    std::unique_ptr<e2e::Brindle> brindle;
    std::string home;
    std::string oldHome;
    PObject* env = nullptr;
    PObject* dbc = nullptr;
};

TEST_F(OdbcAutoCommit, SwitchingItOnCommitsTheOpenTransaction)
{
    ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    // A change with auto-commit off begins a transaction at the file server.
    ASSERT_EQ(connection().Transact(nullptr), 0);
    EXPECT_TRUE(connection().inTransaction);
    EXPECT_EQ(SQLTransact(env, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_FALSE(connection().inTransaction);

    ASSERT_EQ(connection().Transact(nullptr), 0);
    // Switching auto-commit on with a transaction open commits it, leaving no transaction and no
    // diagnostic.
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    EXPECT_FALSE(connection().inTransaction);
    EXPECT_EQ(connection().autoCommit, 1);
    EXPECT_EQ(takeError(nullptr, dbc, nullptr).state, "none");
}

TEST_F(OdbcAutoCommit, ACommitThatFailsAtTheFileServerIsReported)
{
    ASSERT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(connection().Transact(nullptr), 0);
    brindle.reset(); // the file server goes away with the transaction open
    // With the server gone, the commit fails: the call returns SQL_ERROR with S1000 and a
    // transaction error message. Auto-commit still reads 1, and no transaction is marked open.
    EXPECT_EQ(SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_ERROR);
    const Diagnostic d = takeError(nullptr, dbc, nullptr);
    EXPECT_EQ(d.state, "S1000");
    EXPECT_NE(d.message.find("General error: Transaction error "), std::string::npos) << d.message;
    std::int32_t on = kSentinel;
    EXPECT_EQ(SQLGetConnectOption(dbc, SQL_AUTOCOMMIT, &on), SQL_SUCCESS);
    EXPECT_EQ(on, 1) << "auto-commit is on even when the commit failed";
    EXPECT_FALSE(connection().inTransaction);
}

} // namespace
