// The client against a real orla-server spawned on a socket pair: every
// served operation answered in step, the end of the session and of the
// process, unserved operations, and servers that die or never were.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "client/odbc_client.h"
#include "rpc/corba.h"
#include "server_paths.h"
#include "support/temp_home.h"

namespace {

using namespace std::chrono_literals;

// Gives each test a temporary HOME and starts orla-server before the body runs. `client` is built
// from a reference to `session`, so `session` must stay declared above it. `home_` is declared
// first, so it exists before the server is spawned.
class SpawnedServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.ok());
        options.program = orlaServerPath();
        options.grace = 5s;
        ASSERT_TRUE(session.start(options)) << session.lastFailure().message;
    }

    // Allocates the first environment; false when the server did not hand it out.
    bool serverHandsOutHandles()
    {
        // A kCallFailed result means the exchange with the server failed. Any other code is the
        // server's own answer, which this test accepts; only kSqlSuccess counts as handing out a
        // handle.
        const Outcome<std::uint32_t> env = client.allocEnv();
        EXPECT_NE(env.rc, kCallFailed) << session.lastFailure().message;
        firstEnv = env.value;
        return env.rc == kSqlSuccess;
    }

    testsupport::TempHome home_ {"client"};
    SpawnOptions options;
    ServerSession session;
    OdbcClient client {session};
    std::uint32_t firstEnv = 0;
};

// A test that needs handles fails when the server does not hand them out.
#define REQUIRE_REAL_HANDLES() ASSERT_TRUE(serverHandsOutHandles())

TEST_F(SpawnedServer, EveryServedOperationIsAnsweredInStep)
{
    const CatalogArg none, name = std::string("CUSTOMER");
    const BindColumn columns[] = {{1, kSqlCChar, 32}};
    const ParamValue params[] = {ParamValue {}};
    const unsigned char bytes[] = {1, 2, 3};
    // The elements of a braced list are evaluated left to right, so the calls go out in the order
    // listed. The handles 1, 2 and 3 are the ones a fresh server numbers first. SQL errors such as
    // invalid handles are acceptable here, because only transport failure is checked.
    std::vector<std::int32_t> codes = {client.allocEnv().rc, client.allocConnect(1).rc,
        client.allocStmt(2).rc, client.connect(2, "nosuchdsn", "u", "p"),
        client.transact(1, 2, kSqlCommit), client.cancel(3), client.error(0, 2, 0).rc,
        client.execDirect(3, "SELECT 1"), client.prepare(3, "SELECT 1"), client.execute(3),
        client.bindParameter(3, 1, params[0]), client.executeParams(3, params),
        client.execDirectParams(3, "SELECT ?", params), client.numParams(3).rc,
        client.putData(3, bytes, 3), client.rowCount(3).rc, client.moreResults(3),
        client.numResultCols(3).rc, client.describeCol(3, 1).rc, client.colAttributes(3, 1, 2).rc,
        client.fetch(3).rc, client.extendedFetch(3, kSqlFetchNext, 1).rc,
        client.fetchBindCol(3, columns).rc, client.getData(3, 1, kSqlCChar, 64).rc,
        client.getAllData(3).rc, client.getCursorName(3).rc, client.setCursorName(3, "C1"),
        client.getConnectOption(2, 101).rc, client.getStmtOption(3, 0).rc,
        client.setConnectOption(2, 101, 1), client.setStmtOption(3, 0, 0),
        client.tables(3, none, none, name, none), client.columns(3, none, none, name, none),
        client.statistics(3, none, none, name, 0, 0),
        client.specialColumns(3, 1, none, none, name, 0, 1), client.getTypeInfo(3, 0),
        client.freeStmt(3, kSqlClose), client.disconnect(2), client.freeEnv(1)};
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_NE(codes[i], kCallFailed) << "call " << i << ": " << session.lastFailure().message;
    EXPECT_NE(client.extendedFetchBindCol(3, kSqlFetchNext, 1, columns).rc, kCallFailed)
        << session.lastFailure().message;
    EXPECT_EQ(session.state(), ServerSession::State::Open);
    // This ties the session's request numbering to the calls made above, so a call that sent no
    // request, or an extra one, would shift it.
    EXPECT_EQ(session.nextRequestId(), codes.size() + 1);
}

TEST_F(SpawnedServer, FreeConnectEndsTheServerWithStatusZero)
{
    // Whatever the server answers (a handle it never gave out is invalid), it ends.
    EXPECT_NE(client.freeConnect(2), kCallFailed) << session.lastFailure().message;
    // freeConnect ends the server whatever it answered, and the child's exit is then recorded as a
    // normal exit with status 0.
    EXPECT_EQ(session.state(), ServerSession::State::Ended);
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_TRUE(session.processEnd()->exited);
    EXPECT_EQ(session.processEnd()->exitCode, 0);
    // Once the session has ended, calls fail with code 5 without starting a new server.
    EXPECT_EQ(client.allocEnv().rc, kCallFailed);
    EXPECT_EQ(session.lastFailure().code, 5);
}

TEST_F(SpawnedServer, ClosingTheStreamEndsTheServerWithStatusZero)
{
    EXPECT_NE(client.allocEnv().rc, kCallFailed);
    // Closing the stream without freeConnect is also a clean end for the server.
    session.close();
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_TRUE(session.processEnd()->exited);
    EXPECT_EQ(session.processEnd()->exitCode, 0);
}

TEST_F(SpawnedServer, UnservedOperationsComeBackAsBadOperation)
{
    const ClientOp unserved[] = {ClientOp::DescribeParam, ClientOp::ColumnPrivileges,
        ClientOp::ProcedureColumns, ClientOp::PrimaryKeys, ClientOp::Procedures,
        ClientOp::TablePrivileges, ClientOp::ForeignKeys};
    // `zeros` is declared inside the loop, so each operation sees fresh zeros. Each in-value slot
    // points to a zero, or is null for a string parameter, following the operation's parameter
    // descriptors.
    for (const ClientOp op : unserved) {
        // Zero numbers and absent strings for every in-value; no out-value is read.
        std::int64_t zeros[16] = {};
        void* values[16];
        const ParamDesc* params = clientOperation(op).params;
        for (int i = 0; i < ParamDesc_count(params); ++i)
            values[i] = params[i].type->kind == tk_string ? nullptr : &zeros[i];
        // The raw call reports failure code 6 with the CORBA BAD_OPERATION repository id as its
        // message.
        EXPECT_FALSE(session.call(op, values)) << clientOperation(op).name;
        EXPECT_EQ(session.lastFailure().code, 6);
        EXPECT_EQ(session.lastFailure().message, "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    }
    const CatalogArg none;
    const CatalogArg six[6];
    // The typed wrappers for two of these operations report the same failure as kCallFailed.
    EXPECT_EQ(client.primaryKeys(3, none, none, std::string("T")), kCallFailed);
    EXPECT_EQ(client.foreignKeys(3, six), kCallFailed);
    EXPECT_EQ(session.lastFailure().code, 6);
    // The stream is still in step.
    EXPECT_EQ(session.state(), ServerSession::State::Open);
    EXPECT_NE(client.allocEnv().rc, kCallFailed);
}

TEST_F(SpawnedServer, ServerKilledMidSessionFailsTheNextCallCleanly)
{
    ASSERT_NE(client.allocEnv().rc, kCallFailed);
    // The process is killed outright, so the session learns of it only at the next call.
    ASSERT_EQ(kill(session.serverPid(), SIGKILL), 0);
    // More than a socket buffer holds: the send meets the closed peer (EPIPE,
    // never SIGPIPE) or the reply read meets the end of the stream.
    EXPECT_EQ(client.execDirect(3, std::string(4 << 20, 'x')), kCallFailed);
    // Losing the peer counts as the same failure as a server that has ended. The child is reaped
    // with SIGKILL as its signal rather than an exit status.
    EXPECT_EQ(session.lastFailure().code, 5);
    EXPECT_EQ(session.state(), ServerSession::State::Ended);
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_FALSE(session.processEnd()->exited);
    EXPECT_EQ(session.processEnd()->signal, SIGKILL);
    // After the session has ended, later calls fail straight away.
    EXPECT_EQ(client.freeConnect(2), kCallFailed);
}

// Servers that end before answering: the call fails, the child is reaped.
struct ShortLivedServer {
    // The program run in place of the server and the exit status expected of it.
    const char* program;
    int exitCode;
};

// Names each parameter by its program path in test output.
void PrintTo(const ShortLivedServer& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.program));
}

class ShortLivedServers : public ::testing::TestWithParam<ShortLivedServer> { };

TEST_P(ShortLivedServers, FailTheFirstCallAndAreReaped)
{
    ServerSession session;
    SpawnOptions options;
    // Spawning these succeeds, but neither speaks the protocol. The first call therefore meets a
    // closed stream, fails with code 5, and reaps the child with that program's status.
    options.program = GetParam().program;
    ASSERT_TRUE(session.start(options)) << session.lastFailure().message;
    OdbcClient client(session);
    EXPECT_EQ(client.allocEnv().rc, kCallFailed);
    EXPECT_EQ(session.lastFailure().code, 5);
    EXPECT_EQ(session.state(), ServerSession::State::Ended);
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_TRUE(session.processEnd()->exited);
    EXPECT_EQ(session.processEnd()->exitCode, GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Client, ShortLivedServers,
    ::testing::Values(ShortLivedServer {"/bin/true", 0}, ShortLivedServer {"/bin/false", 1}));

TEST(ServerStart, MissingProgramIsReportedWithItsPath)
{
    ServerSession session;
    SpawnOptions options;
    options.program = "/nonexistent/orla-server";
    // Start fails with code 5, the session stays Closed, and the message names the missing path. A
    // client on that session then has every call fail.
    EXPECT_FALSE(session.start(options));
    EXPECT_EQ(session.lastFailure().code, 5);
    EXPECT_NE(session.lastFailure().message.find("/nonexistent/orla-server"), std::string::npos);
    EXPECT_EQ(session.state(), ServerSession::State::Closed);
    OdbcClient client(session);
    EXPECT_EQ(client.allocEnv().rc, kCallFailed);
}

// The tests below need the server's handle table and ODBC functions.

TEST_F(SpawnedServer, HandlesAreNumberedOneTwoThree)
{
    REQUIRE_REAL_HANDLES();
    EXPECT_EQ(firstEnv, 1u);
    const Outcome<std::uint32_t> dbc = client.allocConnect(firstEnv);
    ASSERT_EQ(dbc.rc, kSqlSuccess);
    EXPECT_EQ(dbc.value, 2u);
    const Outcome<std::uint32_t> stmt = client.allocStmt(dbc.value);
    ASSERT_EQ(stmt.rc, kSqlSuccess);
    EXPECT_EQ(stmt.value, 3u);
    EXPECT_EQ(client.freeConnect(dbc.value), kSqlSuccess);
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_EQ(session.processEnd()->exitCode, 0);
}

TEST_F(SpawnedServer, StatementHandlesGrowPastFifteenAndThirtyOne)
{
    REQUIRE_REAL_HANDLES();
    // The connection is handle 2, so the 40 statements take handles 3 to 42, each one more than
    // the last. Freeing statements around 15/16 and 31/32 checks handles on both sides of those
    // points, and 43 was never handed out.
    const std::uint32_t hdbc = client.allocConnect(firstEnv).value;
    std::uint32_t previous = hdbc;
    for (int i = 0; i < 40; ++i) {
        const Outcome<std::uint32_t> stmt = client.allocStmt(hdbc);
        ASSERT_EQ(stmt.rc, kSqlSuccess) << "statement " << i;
        EXPECT_EQ(stmt.value, previous + 1);
        previous = stmt.value;
    }
    // Handles on both sides of each growth still name their statements.
    for (const std::uint32_t h : {15u, 16u, 17u, 31u, 32u, 33u, 42u})
        EXPECT_EQ(client.freeStmt(h, kSqlClose), kSqlSuccess) << "handle " << h;
    EXPECT_EQ(client.freeStmt(43, kSqlClose), kSqlInvalidHandle);
}

TEST_F(SpawnedServer, DroppedStatementHandleIsReusedClosedOneIsKept)
{
    REQUIRE_REAL_HANDLES();
    const std::uint32_t hdbc = client.allocConnect(firstEnv).value;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(client.allocStmt(hdbc).rc, kSqlSuccess);
    // Handles 3, 4 and 5 are statements. Closing 5 keeps it allocated, so the next statement gets
    // 6. Dropping 5 frees it, so a later close on 5 is an invalid handle and the next allocation
    // reuses 5.
    EXPECT_EQ(client.freeStmt(5, kSqlClose), kSqlSuccess);
    EXPECT_EQ(client.allocStmt(hdbc).value, 6u);
    EXPECT_EQ(client.freeStmt(5, kSqlDrop), kSqlSuccess);
    EXPECT_EQ(client.freeStmt(5, kSqlClose), kSqlInvalidHandle);
    EXPECT_EQ(client.allocStmt(hdbc).value, 5u);
}

TEST_F(SpawnedServer, ConnectFailureDiagnosticsDrainNewestFirst)
{
    REQUIRE_REAL_HANDLES();
    const std::uint32_t hdbc = client.allocConnect(firstEnv).value;
    EXPECT_EQ(client.connect(hdbc, "nosuchdsn", "", ""), kSqlError);
    const Outcome<ErrorRecord> record = client.error(0, hdbc, 0);
    ASSERT_EQ(record.rc, kSqlSuccess);
    EXPECT_EQ(record.value.sqlState, "IM002");
    EXPECT_EQ(record.value.native, -533);
    EXPECT_EQ(record.value.message,
        "[Calvora][CalvoraORLA driver]Data source name not found and no default driver specified");
    // The record read above is removed from the connection, so the next read finds none and
    // reports state "00000".
    const Outcome<ErrorRecord> none = client.error(0, hdbc, 0);
    EXPECT_EQ(none.rc, kSqlNoDataFound);
    EXPECT_EQ(none.value.sqlState, "00000");
}

} // namespace
