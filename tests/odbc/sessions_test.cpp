// Sessions over the wire: handle numbers, connecting through the settings to
// a real brindle, diagnostics read with SQLError, the end of the process, and
// a password that never reaches the runtime log or the trace.
#include <functional>
#include <string>
#include <vector>

#include "rpc/corba.h"
#include "session_fixture.h"

namespace e2e {
namespace {

// Prefix of every diagnostic message; expected messages are built as this prefix followed by their
// text.
constexpr const char* kDriver = "[Calvora][CalvoraORLA driver]";

using OdbcSessions = SessionTest;

// Environment 1 and connection 2 come first, so the statements start at 3.
TEST_F(OdbcSessions, HandlesAreNumberedGrowAndAreReusedAfterDrop)
{
    allocateConnection();
    // Statements 3 to 40 cross the table's growth at 16 and at 32.
    for (std::uint32_t expected = 3; expected <= 40; ++expected)
        ASSERT_EQ(client.allocStmt(2).value, expected);

    EXPECT_EQ(client.freeStmt(5, kSqlDrop), kSqlSuccess);
    EXPECT_EQ(client.freeStmt(16, kSqlDrop), kSqlSuccess);
    // SQL_CLOSE only closes the cursor, so 32 stays allocated and is not handed out again below.
    EXPECT_EQ(client.freeStmt(32, kSqlClose), kSqlSuccess) << "closing keeps the number";
    EXPECT_EQ(client.freeStmt(5, kSqlClose), kSqlInvalidHandle) << "a dropped statement is gone";
    // Freed numbers come back newest first, 16 and then 5; only once none are left does a new
    // number follow the highest handed out, 40, giving 41.
    EXPECT_EQ(client.allocStmt(2).value, 16u) << "the last one freed comes back first";
    EXPECT_EQ(client.allocStmt(2).value, 5u);
    EXPECT_EQ(client.allocStmt(2).value, 41u);

    // Numbers that name nothing, or the wrong kind of handle.
    const std::uint32_t nothing[] = {0, 42, 64, 1000, 0xFFFFFFFFu};
    // Zero, numbers past the highest allocated (42, and 64 beyond the grown table) and the
    // all-ones value must each be refused as an invalid handle.
    for (std::uint32_t h : nothing)
        EXPECT_EQ(client.freeStmt(h, kSqlDrop), kSqlInvalidHandle) << h;
    // Handles have a kind: 2 exists but is a connection, so a statement call on it is refused like
    // an unknown number.
    EXPECT_EQ(client.freeStmt(2, kSqlDrop), kSqlInvalidHandle) << "a connection is not a statement";
    EXPECT_EQ(client.allocStmt(1).rc, kSqlInvalidHandle) << "an environment is not a connection";
    // Environment 1 is not a connection, so this transact is refused as an invalid handle.
    EXPECT_EQ(client.transact(1, 0, kSqlCommit), kSqlInvalidHandle);
    endSession(2);
}

// Each failed connect must leave exactly one diagnostic on the connection, which the second
// nextError in the loop confirms by finding "none".
TEST_F(OdbcSessions, ConnectOutcomes)
{
    allocateConnection();
    struct Case {
        const char* dsn;
        const char* password;
        const char* state;
        std::string message; // whole message, or its start when `prefix`
        bool prefix;
    };
    const std::string refused = std::string(kDriver) +
        "Unable to establish connection: Cannot connect to Brindle File Server: error #147. ";
    // The wrong password and the port where nothing listens share state 08001 and the same message
    // start; for the dead port, only the start is compared, and the message must be longer than
    // it.
    const Case cases[] = {
        {kDsnBrindle, "wrong", "08001", refused, false},
        {kDsnDown, kPassword, "08001", refused, true},
        {kDsnMissing, kPassword, "IM002",
            std::string(kDriver) + "Data source name not found and no default driver specified",
            false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.connect(2, c.dsn, kUser, c.password), kSqlError)
            << c.dsn << "/" << c.password;
        const ErrorRecord e = nextError(0, 2, 0);
        EXPECT_EQ(e.sqlState, c.state) << c.dsn << "/" << c.password;
        if (c.prefix) {
            EXPECT_EQ(e.message.substr(0, c.message.size()), c.message) << e.message;
            EXPECT_GT(e.message.size(), c.message.size()) << e.message;
        } else {
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_EQ(nextError(0, 2, 0).sqlState, "none");
    }
    // The right password, and a data source whose dictionary folder is empty.
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess);
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "none");
    endSession(2);
}

// SQLConnect with a user name of length -1.
std::int32_t connectWithBadLength(ServerSession& session)
{
    std::uint32_t hdbc = 2;
    std::int32_t rc = 0;
    // Only the user length is -1; the other two use kSqlNts, so the user length alone must cause
    // the refusal.
    std::int16_t dsnLength = kSqlNts, userLength = -1, passwordLength = kSqlNts;
    char dsn[] = "brindle", user[] = "alice", password[] = "wonderland";
    // Arguments in the Connect call's order: the return-code slot, the connection handle, then
    // each string followed by its length; rc is filled in by the call.
    void* values[] = {&rc, &hdbc, dsn, &dsnLength, user, &userLength, password, &passwordLength};
    // A true result only means the exchange over the wire completed; the ODBC outcome is read from
    // rc.
    EXPECT_TRUE(session.call(ClientOp::Connect, values)) << session.lastFailure().message;
    return rc;
}

TEST_F(OdbcSessions, ANegativeLengthOtherThanNtsIsRefused)
{
    allocateConnection();
    EXPECT_EQ(connectWithBadLength(session), kSqlError);
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "S1090");
    endSession(2);
}

// The connection's queue is built so that the newest record is read first: the missing data source
// queues IM002, transact clears it and queues its own, then the bad length adds S1090.
TEST_F(OdbcSessions, SQLErrorDrainsNewestFirst)
{
    allocateConnection();
    ASSERT_EQ(client.allocStmt(2).value, 3u);
    // SQLTransact clears the connection's older records before queuing its
    // own; a refused connect length is queued behind it without clearing.
    EXPECT_EQ(client.connect(2, kDsnMissing, "", ""), kSqlError);
    EXPECT_EQ(client.transact(0, 2, 7), kSqlError);
    EXPECT_EQ(connectWithBadLength(session), kSqlError);
    // Option 9 is refused on statement 3, and its record goes on the statement's own queue, not
    // the connection's.
    EXPECT_EQ(client.freeStmt(3, 9), kSqlError);

    EXPECT_EQ(nextError(0, 0, 3).sqlState, "S1092");
    EXPECT_EQ(nextError(0, 0, 3).sqlState, "none") << "the statement had one";
    // A message buffer of no size still hands the record out, without text.
    const Outcome<ErrorRecord> noBuffer = client.error(0, 2, 0, 0);
    EXPECT_EQ(noBuffer.rc, kSqlSuccess);
    EXPECT_EQ(noBuffer.value.sqlState, "S1090");
    EXPECT_EQ(noBuffer.value.message, "");
    // A second S1090 is queued and read at once, so the transact record is again the only one
    // left.
    EXPECT_EQ(connectWithBadLength(session), kSqlError);
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "S1090");
    // The remaining record is the transact's S1C00; a 10-byte buffer holds 9 characters of the
    // message plus its terminator, hence the driver prefix cut to 9.
    const Outcome<ErrorRecord> shortBuffer = client.error(0, 2, 0, 10);
    EXPECT_EQ(shortBuffer.rc, kSqlSuccess);
    EXPECT_EQ(shortBuffer.value.sqlState, "S1C00");
    EXPECT_EQ(shortBuffer.value.message, std::string(kDriver).substr(0, 9));
    EXPECT_EQ(client.error(0, 2, 0).rc, kSqlNoDataFound) << "IM002 went with SQLTransact";
    endSession(2);
}

TEST_F(OdbcSessions, FreeConnectEndsTheProcessWithStatusZero)
{
    allocateConnection();
    endSession(2);
    // The process end is read after endSession, once freeing the connection has ended the session.
    const std::optional<ProcessEnd> end = session.processEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->exitCode, 0);
}

TEST_F(OdbcSessions, DisconnectAndConnectAgainOnTheSameHandle)
{
    allocateConnection();
    ASSERT_EQ(client.allocStmt(2).value, 3u);
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, "wrong"), kSqlError);
    // Disconnecting after a failed connect still succeeds and drops the connection's statements,
    // so 3 no longer names anything.
    EXPECT_EQ(client.disconnect(2), kSqlSuccess);
    EXPECT_EQ(client.freeStmt(3, kSqlClose), kSqlInvalidHandle)
        << "disconnecting dropped the statement";
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, "wrong"), kSqlError);
    // A failed connect after disconnecting queues 08001 as it did on the first attempt.
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "08001");
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess);
    EXPECT_EQ(client.allocStmt(2).value, 3u) << "the dropped statement's number is free again";
    EXPECT_EQ(client.disconnect(2), kSqlSuccess);
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess) << "connected again";
    // Connecting while already connected is accepted and replaces the live session.
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess)
        << "and over a live session";
    EXPECT_EQ(client.transact(0, 2, kSqlCommit), kSqlSuccess);
    EXPECT_EQ(client.transact(0, 2, kSqlRollback), kSqlSuccess);
    EXPECT_EQ(client.disconnect(2), kSqlSuccess);
    // Handle 1 is the environment, so disconnecting it is refused.
    EXPECT_EQ(client.disconnect(1), kSqlInvalidHandle);
    endSession(2);
    // The server ends cleanly: nothing of the replaced sessions was leaked.
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_TRUE(session.processEnd()->exited);
    EXPECT_EQ(session.processEnd()->exitCode, 0);
}

TEST_F(OdbcSessions, ThePasswordReachesNeitherTheRuntimeLogNorTheTrace)
{
    allocateConnection();
    const std::string secret = "Xq7-unguessable-Zz";
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, secret), kSqlError);
    EXPECT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess);
    EXPECT_EQ(client.disconnect(2), kSqlSuccess);
    endSession(2);

    // The expected trace entry gives the data source and its length 7, the user and its length 5,
    // and an empty string in place of the password, followed by the password's length; =-1 is the
    // failed connect's return code.
    const std::string traced =
        "'" + std::string(kDsnBrindle) + "',7,'alice',5,''," + std::to_string(secret.size()) + ")";
    EXPECT_NE(traceText.find(traced + "=-1\n"), std::string::npos) << traceText;
    const std::string connected = "'" + std::string(kDsnBrindle) + "',7,'alice',5,''," +
        std::to_string(std::string(kPassword).size()) + ")=0\n";
    EXPECT_NE(traceText.find(connected), std::string::npos) << traceText;
    EXPECT_NE(traceText.find("SQLDisconnect(0x"), std::string::npos) << traceText;
    // The runtime log records the failed connect by its return code and handle only.
    EXPECT_NE(runtimeLogText.find("SQLConnect rc=-1, hdbc=2"), std::string::npos) << runtimeLogText;
    // Neither the rejected nor the accepted password may appear anywhere in either file.
    for (const std::string& password : {secret, std::string(kPassword)}) {
        EXPECT_EQ(traceText.find(password), std::string::npos) << password;
        EXPECT_EQ(runtimeLogText.find(password), std::string::npos) << password;
    }
}

// On a statement whose text could not be prepared (a SELECT without FROM),
// each statement function answers as it must for a statement that was
// neither prepared nor executed; the catalog functions answer from the empty
// catalog of a connection that has not connected.
TEST_F(OdbcSessions, StatementFunctionsOnAStatementThatWasNeverPrepared)
{
    allocateConnection();
    ASSERT_EQ(client.allocStmt(2).value, 3u);
    // One default parameter value and one bound column serve every case that takes them.
    const ParamValue params[] = {ParamValue {}};
    const BindColumn columns[] = {{1, kSqlCChar, 16}};
    const unsigned char bytes[] = {1, 2};
    const CatalogArg none;
    using Call = std::function<std::int32_t(std::uint32_t)>;
    struct Case {
        const char* name;
        Call call;
        std::int32_t rc;      // on the right handle
        const char* sqlState; // the diagnostic queued, "none" for none
        const char* message;  // its text after the driver prefix
    };
    const char* const notPrepared = "Associated statement is not prepared";
    const char* const noCommand = "Function sequence error: No command executed";
    const char* const noTable = "Base table or view not found: T";
    const char* const noFrom = "Syntax error: FROM keyword not found in SELECT statement";
    // The cases run in order on statement 3: SQLExecDirect and SQLPrepare fail first with 37000,
    // so every later case sees a statement that was neither prepared nor executed.
    const Case statementCases[] = {
        {"SQLExecDirect", [&](std::uint32_t h) { return client.execDirect(h, "SELECT 1"); },
            kSqlError, "37000", noFrom},
        {"SQLPrepare", [&](std::uint32_t h) { return client.prepare(h, "SELECT 1"); }, kSqlError,
            "37000", noFrom},
        {"SQLExecute", [&](std::uint32_t h) { return client.execute(h); }, kSqlError, "S1010",
            notPrepared},
        {"SQLBindParameter", [&](std::uint32_t h) { return client.bindParameter(h, 1, params[0]); },
            kSqlSuccess, "none", ""},
        {"SQLExecuteParams", [&](std::uint32_t h) { return client.executeParams(h, params); },
            kSqlError, "S1010", notPrepared},
        {"SQLExecDirectParams",
            [&](std::uint32_t h) { return client.execDirectParams(h, "SELECT ?", params); },
            kSqlError, "37000", noFrom},
        {"SQLNumParams", [&](std::uint32_t h) { return client.numParams(h).rc; }, kSqlSuccess,
            "none", ""},
        {"SQLPutData", [&](std::uint32_t h) { return client.putData(h, bytes, 2); }, kSqlError,
            "S1010", "Function sequence error"},
        {"SQLRowCount", [&](std::uint32_t h) { return client.rowCount(h).rc; }, kSqlSuccess, "none",
            ""},
        {"SQLMoreResults", [&](std::uint32_t h) { return client.moreResults(h); }, kSqlNoDataFound,
            "none", ""},
        {"SQLNumResultCols", [&](std::uint32_t h) { return client.numResultCols(h).rc; },
            kSqlSuccess, "none", ""},
        {"SQLDescribeCol", [&](std::uint32_t h) { return client.describeCol(h, 1).rc; }, kSqlError,
            "S1010", noCommand},
        {"SQLColAttributes", [&](std::uint32_t h) { return client.colAttributes(h, 1, 2).rc; },
            kSqlError, "S1010", noCommand},
        {"SQLFetch", [&](std::uint32_t h) { return client.fetch(h).rc; }, kSqlError, "S1010",
            noCommand},
        {"SQLExtendedFetch", [&](std::uint32_t h) { return client.extendedFetch(h, 1, 1).rc; },
            kSqlError, "S1010", noCommand},
        {"SQLFetchBindCol", [&](std::uint32_t h) { return client.fetchBindCol(h, columns).rc; },
            kSqlError, "S1010", noCommand},
        {"SQLGetData", [&](std::uint32_t h) { return client.getData(h, 1, kSqlCChar, 16).rc; },
            kSqlError, "S1010", noCommand},
        {"SQLGetAllData", [&](std::uint32_t h) { return client.getAllData(h).rc; }, kSqlSuccess,
            "none", ""},
        // A statement has a cursor name of its own from the start.
        {"SQLGetCursorName", [&](std::uint32_t h) { return client.getCursorName(h).rc; },
            kSqlSuccess, "none", ""},
        {"SQLTables", [&](std::uint32_t h) { return client.tables(h, none, none, none, none); },
            kSqlSuccess, "none", ""},
        {"SQLColumns", [&](std::uint32_t h) { return client.columns(h, none, none, none, none); },
            kSqlSuccess, "none", ""},
        {"SQLStatistics",
            [&](std::uint32_t h) {
                // Table T is looked up in the empty catalog of a connection that never connected,
                // so it is not found and S0002 is queued.
                return client.statistics(h, none, none, std::string("T"), 0, 0);
            },
            kSqlError, "S0002", noTable},
        {"SQLSpecialColumns",
            [&](std::uint32_t h) {
                return client.specialColumns(h, 1, none, none, std::string("T"), 0, 0);
            },
            kSqlError, "S0002", noTable},
        {"SQLGetTypeInfo", [&](std::uint32_t h) { return client.getTypeInfo(h, 0); }, kSqlSuccess,
            "none", ""},
    };
    // Calls each case on the right handle and reads one diagnostic from it, then calls it with the
    // wrong handle and checks that nothing was queued for all-null handles.
    auto check = [&](const Case& c, std::uint32_t right, std::uint32_t wrong) {
        EXPECT_EQ(c.call(right), c.rc) << c.name << ": " << session.lastFailure().message;
        const ErrorRecord e = nextError(0, 0, right);
        EXPECT_EQ(e.sqlState, c.sqlState) << c.name << ": " << e.message;
        if (std::string(c.sqlState) != "none") {
            EXPECT_EQ(e.message, std::string(kDriver) + c.message) << c.name;
        }
        // SQLMoreResults answers without looking at the handle.
        const bool anyHandle = std::string(c.name) == "SQLMoreResults";
        if (!anyHandle) {
            EXPECT_EQ(c.call(wrong), kSqlInvalidHandle) << c.name;
        }
        EXPECT_EQ(client.error(0, 0, 0).rc, kSqlNoDataFound)
            << c.name << " queued nothing for a wrong handle";
    };
    // Connection 2 serves as the wrong handle for every statement case.
    for (const Case& c : statementCases)
        check(c, 3, 2);
    // The session is still in step after every one of them.
    EXPECT_EQ(client.allocStmt(2).value, 4u);
    // Allocating 4 above shows the server still numbers handles in step after all these calls;
    // freeing the connection then ends the session.
    endSession(2);
}

} // namespace
} // namespace e2e
