// Connection and statement options over the wire: a spawned orla-server
// connected to a real brindle, the value coming back as text and number, the
// diagnostics read with SQLError, and the trace lines.
#include <string>

#include "session_fixture.h"

namespace e2e {
namespace {

// The client sends options as raw numbers, so the codes used here are written out.
constexpr std::uint16_t kAccessMode = 101;
constexpr std::uint16_t kAutoCommit = 102;
constexpr std::uint16_t kTxnIsolation = 108;
constexpr std::uint16_t kQueryTimeout = 0;
constexpr std::uint16_t kMaxRows = 1;
constexpr std::uint16_t kConcurrency = 7;
constexpr std::uint16_t kRowsetSize = 9;
constexpr std::uint16_t kRowNumber = 14;

using OptionSessions = SessionTest;

// In these sessions the connection is handle number 2. Number 1 is not a connection and 0 names no
// handle at all. Both give SQL_INVALID_HANDLE without queueing anything, as the final error call
// returning no data shows.
TEST_F(OptionSessions, ConnectionOptions)
{
    allocateConnection();
    ASSERT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess);

    const Outcome<OptionValue> on = client.getConnectOption(2, kAutoCommit);
    EXPECT_EQ(on.rc, kSqlSuccess);
    EXPECT_EQ(on.value.number, 1);
    EXPECT_EQ(on.value.text, std::string("\x01", 1)) << "the value's bytes as text";
    EXPECT_EQ(client.getConnectOption(2, kTxnIsolation).value.number, 1);

    // Auto-commit off, a commit and a rollback through the file server, then on again.
    EXPECT_EQ(client.setConnectOption(2, kAutoCommit, 0), kSqlSuccess);
    const Outcome<OptionValue> off = client.getConnectOption(2, kAutoCommit);
    EXPECT_EQ(off.rc, kSqlSuccess);
    EXPECT_EQ(off.value.number, 0);
    // With auto-commit off, the number is 0 and the text comes back empty.
    EXPECT_EQ(off.value.text, "");
    // Environment number 0 is passed, so the transaction goes by the connection alone.
    EXPECT_EQ(client.transact(0, 2, kSqlCommit), kSqlSuccess);
    EXPECT_EQ(client.transact(0, 2, kSqlRollback), kSqlSuccess);
    EXPECT_EQ(client.setConnectOption(2, kAutoCommit, 1), kSqlSuccess);
    EXPECT_EQ(client.getConnectOption(2, kAutoCommit).value.number, 1);

    EXPECT_EQ(client.setConnectOption(2, kAccessMode, 0x4142), kSqlSuccess);
    const Outcome<OptionValue> mode = client.getConnectOption(2, kAccessMode);
    EXPECT_EQ(mode.value.number, 0x4142);
    // 0x4142 comes back as "BA", the value's bytes with the low byte first.
    EXPECT_EQ(mode.value.text, "BA");

    // An option the engine does not have, on the right and on the wrong handle.
    const Outcome<OptionValue> timeout = client.getConnectOption(2, 103);
    EXPECT_EQ(timeout.rc, kSqlError);
    EXPECT_EQ(timeout.value.number, 0);
    // The failed get queues one S1C00 and the failed set another. Each nextError takes one
    // diagnostic, so the third call finds the queue empty.
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "S1C00");
    EXPECT_EQ(client.setConnectOption(2, 103, 30), kSqlError);
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "S1C00");
    EXPECT_EQ(nextError(0, 2, 0).sqlState, "none");
    EXPECT_EQ(client.getConnectOption(1, kAutoCommit).rc, kSqlInvalidHandle);
    EXPECT_EQ(client.setConnectOption(0, kAutoCommit, 1), kSqlInvalidHandle);
    EXPECT_EQ(client.error(0, 0, 0).rc, kSqlNoDataFound);
    endSession(2);

    // The trace holds the set of auto-commit to 0 with result 0, and a line for each set and get
    // call.
    EXPECT_NE(traceText.find(",102,0)=0\n"), std::string::npos) << traceText;
    EXPECT_NE(traceText.find("SQLSetConnectOption(0x"), std::string::npos) << traceText;
    EXPECT_NE(traceText.find("SQLGetConnectOption(0x"), std::string::npos) << traceText;
}

TEST_F(OptionSessions, StatementOptions)
{
    allocateConnection();
    ASSERT_EQ(client.connect(2, kDsnBrindle, kUser, kPassword), kSqlSuccess);
    ASSERT_EQ(client.allocStmt(2).value, 3u);

    struct Case {
        std::uint16_t option;
        std::int32_t value;
        std::int32_t rc;
        const char* state;
        std::int32_t read;
    };
    // Each case reads the option back afterwards. Concurrency 2 is accepted with 01S02 but still
    // reads 1. A rowset of 0 is refused and keeps the 20 set just before. A rowset of -1 is
    // answered with 01S02 and reads 4096, the value the trace shows for option 9.
    const Case cases[] = {
        {kConcurrency, 2, kSqlSuccessWithInfo, "01S02", 1},
        {kQueryTimeout, 30, kSqlError, "S1C00", 0},
        {kMaxRows, 2, kSqlSuccess, "none", 2},
        {kRowsetSize, 20, kSqlSuccess, "none", 20},
        {kRowsetSize, 0, kSqlError, "HY024", 20},
        {kRowsetSize, -1, kSqlSuccessWithInfo, "01S02", 4096},
        {kRowNumber, 1, kSqlError, "S1C00", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.setStmtOption(3, c.option, c.value), c.rc) << c.option << "=" << c.value;
        EXPECT_EQ(nextError(0, 0, 3).sqlState, c.state) << c.option << "=" << c.value;
        const Outcome<OptionValue> read = client.getStmtOption(3, c.option);
        EXPECT_EQ(read.rc, kSqlSuccess) << c.option;
        EXPECT_EQ(read.value.number, c.read) << c.option << "=" << c.value;
    }
    // Option 4 is not a statement option here. Number 2 names the connection, not a statement, and
    // 99 names nothing.
    EXPECT_EQ(client.getStmtOption(3, 4).rc, kSqlError);
    EXPECT_EQ(nextError(0, 0, 3).sqlState, "S1C00");
    EXPECT_EQ(client.getStmtOption(2, kRowsetSize).rc, kSqlInvalidHandle);
    EXPECT_EQ(client.setStmtOption(99, kRowsetSize, 5), kSqlInvalidHandle);
    EXPECT_EQ(client.error(0, 0, 0).rc, kSqlNoDataFound);
    endSession(2);
    EXPECT_NE(traceText.find("SQLSetStmtOption(0x"), std::string::npos) << traceText;
    EXPECT_NE(traceText.find(",9,4096)=0\n"), std::string::npos) << traceText;
}

} // namespace
} // namespace e2e
