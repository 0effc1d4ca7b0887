// The diagnostic queue: composing, matching by handle, newest first,
// truncation, the two SQLSTATE forms, sub-statements and SQLError.
#include <gtest/gtest.h>

#include <string>

#include "diag/error_queue.h"
#include "diag/errors.h"
#include "fake_handles.h"

namespace {

// One record as GetError hands it out: return code, SQLSTATE, native code, message text and the
// reported length.
struct Record {
    std::int32_t result;
    std::string state;
    std::int32_t native;
    std::string message;
    std::int16_t length;
};

// Every output is preset to junk (xxxxx, 12345, '#', -7), so each check sees only what GetError
// wrote. The message is read up to its NUL, and only when the buffer size is positive.
Record take(const DiagEnvironment* env, const DiagConnection* conn, const DiagStatement* stmt,
    std::int16_t messageMax = 512)
{
    char state[6] = "xxxxx";
    std::int32_t native = 12345;
    std::string buffer(512, '#');
    std::int16_t length = -7;
    Record r;
    r.result = GetError(env, conn, stmt, state, &native, buffer.data(), messageMax, &length);
    r.state = state;
    r.native = native;
    r.message = messageMax > 0 ? std::string(buffer.c_str()) : "";
    r.length = length;
    return r;
}

// The queue reached through Errs() is shared by all tests, so it is emptied before and after each
// one. The environment is built with 2, the ODBC 2 state form.
class Queue : public testing::Test {
protected:
    FakeEnvironment env {2};
    FakeConnection conn {&env};
    FakeStatement stmt {&conn};
    void SetUp() override { DelError(nullptr, nullptr, nullptr); }
    void TearDown() override { DelError(nullptr, nullptr, nullptr); }
};

// Each row sits at the index of its own number, and both SQLSTATE forms are five characters. Any
// number out of range maps to row 0.
TEST(ErrorTable, HasEveryRowInOrderWithBothStates)
{
    for (std::int32_t n = 0; n < ErrorCount; ++n) {
        EXPECT_EQ(Errors[n].number, n);
        EXPECT_EQ(std::string(Errors[n].odbc2State).size(), 5u);
        EXPECT_EQ(std::string(Errors[n].odbc3State).size(), 5u);
    }
    EXPECT_STREQ(Errors[12].odbc2State, "37000");
    EXPECT_STREQ(Errors[12].odbc3State, "42000");
    EXPECT_STREQ(Errors[19].odbc2State, Errors[20].odbc2State);
    EXPECT_STREQ(Errors[34].message, "No data source or driver specified");
    EXPECT_EQ(&ErrorRowOf(99), &Errors[0]);
    EXPECT_EQ(&ErrorRowOf(-1), &Errors[0]);
}

// Records come back newest first, and each GetError removes the one it returns. The native code is
// -500 minus the row number: 12 gives -512. An empty text behaves like null and adds no ": " part.
// An empty queue gives 100, "00000", native 0, an empty message and length 0.
TEST_F(Queue, NewestFirstEachOnceThenNoData)
{
    PrintError(nullptr, nullptr, &stmt, ERR_SYNTAX, nullptr);
    PrintError(nullptr, nullptr, &stmt, ERR_COLUMN_NOT_FOUND, "");

    Record first = take(nullptr, nullptr, &stmt);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.state, "S0022");
    EXPECT_EQ(first.native, -515);
    EXPECT_EQ(first.message, "[Calvora][CalvoraORLA driver]Column not found");
    EXPECT_EQ(first.length, static_cast<std::int16_t>(first.message.size()));

    Record second = take(nullptr, nullptr, &stmt);
    EXPECT_EQ(second.state, "37000");
    EXPECT_EQ(second.native, -512);
    EXPECT_EQ(second.message, "[Calvora][CalvoraORLA driver]Syntax error");

    Record third = take(nullptr, nullptr, &stmt);
    EXPECT_EQ(third.result, 100);
    EXPECT_EQ(third.state, "00000");
    EXPECT_EQ(third.native, 0);
    EXPECT_EQ(third.message, "");
    EXPECT_EQ(third.length, 0);
}

// A message is the driver prefix, then the row text, then ": text" when text is given, then "
// (errno =N)" when native is nonzero. Unknown numbers use row 0 and IM000. A % in the text is
// copied literally.
TEST_F(Queue, ComposedMessages)
{
    struct Case {
        std::int32_t number;
        const char* text;
        std::int32_t native;
        const char* message;
        const char* state;
    } cases[] = {
        {16, "Transaction error 9", 0, "General error: Transaction error 9", "S1000"},
        {17, "Cannot sort", 28, "Memory allocation error: Cannot sort (errno =28)", "S1001"},
        {2, nullptr, -4, "Data truncated column (errno =-4)", "01004"},
        {99, nullptr, 0, "Unknown error", "IM000"},
        {-3, "x", 0, "Unknown error: x", "IM000"},
        {6, "50% done %s", 0, "Unable to establish connection: 50% done %s", "08001"},
    };
    for (const Case& c : cases) {
        PrintError(nullptr, &conn, nullptr, c.number, c.text, c.native);
        Record r = take(nullptr, &conn, nullptr);
        EXPECT_EQ(r.message, std::string(MessDriverName) + c.message) << c.number;
        EXPECT_EQ(r.state, c.state) << c.number;
        // The reported native code comes from the row number and not from the value passed: 99
        // maps to row 0 and gives -500.
        EXPECT_EQ(r.native, -500 - ErrorRowOf(c.number).number);
    }
}

// The state form follows the environment reached through the handle chain: version 2 gives S0002
// and version 3 gives 42S02. A connection without an environment, a statement without a
// connection, or no handle at all gets the 42S02 form.
TEST_F(Queue, StateFormFollowsTheEnvironmentVersion)
{
    FakeEnvironment env3 {3};
    FakeConnection conn3 {&env3};
    FakeStatement stmt3 {&conn3};
    FakeConnection orphan {nullptr};
    FakeStatement lonely {nullptr};
    struct Case {
        DiagEnvironment* env;
        DiagConnection* conn;
        DiagStatement* stmt;
        const char* state;
    } cases[] = {
        {&env, nullptr, nullptr, "S0002"},
        {nullptr, &conn, nullptr, "S0002"},
        {nullptr, nullptr, &stmt, "S0002"},
        {&env3, nullptr, nullptr, "42S02"},
        {nullptr, &conn3, nullptr, "42S02"},
        {nullptr, nullptr, &stmt3, "42S02"},
        {nullptr, &orphan, nullptr, "42S02"},
        {nullptr, nullptr, &lonely, "42S02"},
        {nullptr, nullptr, nullptr, "42S02"},
    };
    for (const Case& c : cases) {
        PrintError(c.env, c.conn, c.stmt, ERR_TABLE_NOT_FOUND, nullptr);
        Record r = take(c.env, c.conn, c.stmt);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.result, 0);
    }
}

// Only the most specific non-null handle is matched. Given both an environment and a connection,
// only the connection's record is returned, and an environment or connection never sees records
// filed on the handles under it.
TEST_F(Queue, MatchingUsesTheMostSpecificHandleOnly)
{
    PrintError(nullptr, nullptr, &stmt, ERR_SYNTAX, "statement");
    PrintError(nullptr, &conn, nullptr, ERR_GENERAL, "connection");
    PrintError(&env, nullptr, nullptr, ERR_MEMORY, "environment");

    EXPECT_EQ(take(&env, &conn, nullptr).message,
        std::string(MessDriverName) + "General error: connection");
    EXPECT_EQ(take(nullptr, &conn, nullptr).result, 100)
        << "a connection does not see its statements' records";
    EXPECT_EQ(take(&env, nullptr, nullptr).message,
        std::string(MessDriverName) + "Memory allocation error: environment");
    EXPECT_EQ(take(&env, nullptr, nullptr).result, 100);
    EXPECT_EQ(
        take(&env, &conn, &stmt).message, std::string(MessDriverName) + "Syntax error: statement");
    EXPECT_EQ(Errs().Count(), 0);
}

// All-null handles match every record, so LookError sees the syntax error (-1), and the records
// come out newest first.
TEST_F(Queue, NoHandleMatchesEveryRecord)
{
    FakeStatement other {&conn};
    PrintError(nullptr, nullptr, &stmt, ERR_SYNTAX, nullptr);
    PrintError(nullptr, nullptr, &other, ERR_GENERAL, nullptr);
    EXPECT_EQ(LookError(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(take(nullptr, nullptr, nullptr).state, "S1000");
    EXPECT_EQ(take(nullptr, nullptr, nullptr).state, "37000");
}

// The text length makes the full message exactly 60 characters: the driver prefix, "General error:
// " (15 characters), then the y's. With a buffer of 20, 19 characters and a NUL are written,
// length reports the 19 copied, and the result stays 0.
TEST_F(Queue, Truncation)
{
    const std::string text(60 - static_cast<int>(sizeof MessDriverName - 1) - 15, 'y');
    PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, text.c_str());
    PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, text.c_str());
    PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, text.c_str());
    // The full message is "<driver>General error: yyy..." of 60 characters.
    Record cut = take(nullptr, nullptr, &stmt, 20);
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.length, 19);
    EXPECT_EQ(cut.message, std::string(MessDriverName).substr(0, 19));

    // A buffer of exactly 60 holds only 59 characters plus the NUL, and 61 holds the whole
    // message.
    Record exact = take(nullptr, nullptr, &stmt, 60);
    EXPECT_EQ(exact.length, 59) << "a message as long as the buffer loses its last character";
    Record whole = take(nullptr, nullptr, &stmt, 61);
    EXPECT_EQ(whole.length, 60);
    EXPECT_EQ(take(nullptr, nullptr, &stmt).result, 100) << "truncated records are gone too";

    PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, nullptr);
    // Buffer size 0 copies nothing and reports length 0, but the record is still taken off the
    // queue.
    Record none = take(nullptr, nullptr, &stmt, 0);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(none.native, -516);
    PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, nullptr);
    // Null output pointers are accepted, and the record is consumed anyway.
    EXPECT_EQ(GetError(nullptr, nullptr, &stmt, nullptr, nullptr, nullptr, 50, nullptr), 0);
    EXPECT_EQ(Errs().Count(), 0);
}

// LookError gives 0 for no records, 1 when the handle's records are only warnings such as data
// truncated, and -1 once any error is present. It looks only at the given handle's own records.
TEST_F(Queue, LookErrorTellsErrorsFromWarnings)
{
    EXPECT_EQ(LookError(nullptr, nullptr, &stmt), 0);
    PrintError(nullptr, nullptr, &stmt, ERR_DATA_TRUNCATED, nullptr);
    EXPECT_EQ(LookError(nullptr, nullptr, &stmt), 1);
    PrintError(nullptr, &conn, nullptr, ERR_GENERAL, nullptr);
    EXPECT_EQ(LookError(nullptr, nullptr, &stmt), 1)
        << "the connection's error is not the statement's";
    PrintError(nullptr, nullptr, &stmt, ERR_SYNTAX, nullptr);
    EXPECT_EQ(LookError(nullptr, nullptr, &stmt), -1);
    DelError(nullptr, nullptr, &stmt);
    EXPECT_EQ(LookError(nullptr, nullptr, &stmt), 0);
    EXPECT_EQ(LookError(nullptr, &conn, nullptr), -1);
}

TEST_F(Queue, DelErrorKeepsOtherHandlesRecords)
{
    FakeStatement other {&conn};
    // Interleaved, with matches first, in the middle and last.
    PrintError(nullptr, nullptr, &stmt, 1, "a");
    PrintError(nullptr, nullptr, &other, 2, "b");
    PrintError(nullptr, nullptr, &stmt, 3, "c");
    PrintError(nullptr, nullptr, &other, 4, "d");
    PrintError(nullptr, nullptr, &stmt, 5, "e");
    // Only the matching records go, whether first, middle or last. The others keep their order, so
    // other's newest (4, native -504) comes before 2 (native -502).
    DelError(nullptr, nullptr, &stmt);
    EXPECT_EQ(Errs().Count(), 2);
    EXPECT_EQ(take(nullptr, nullptr, &other).native, -504);
    EXPECT_EQ(take(nullptr, nullptr, &other).native, -502);
}

// Records from sub-statements are filed on the outermost statement, so the child and grandchild
// have none of their own. Their text gains one "(subquery)" per level of nesting.
TEST_F(Queue, SubStatementsFileOnTheOutermostWithPrefixes)
{
    FakeStatement child {&conn, &stmt};
    FakeStatement grandchild {&conn, &child};
    EXPECT_EQ(grandchild.Outermost(), &stmt);

    grandchild.PrintError(ERR_COLUMN_NOT_FOUND, "X");
    child.PrintError(ERR_SYNTAX, nullptr);
    stmt.PrintError(ERR_GENERAL, PString("top"));
    EXPECT_EQ(LookError(nullptr, nullptr, &grandchild), 0);
    EXPECT_EQ(LookError(nullptr, nullptr, &child), 0);

    EXPECT_EQ(
        take(nullptr, nullptr, &stmt).message, std::string(MessDriverName) + "General error: top");
    EXPECT_EQ(take(nullptr, nullptr, &stmt).message,
        std::string(MessDriverName) + "Syntax error: (subquery)");
    EXPECT_EQ(take(nullptr, nullptr, &stmt).message,
        std::string(MessDriverName) + "Column not found: (subquery)(subquery)X");
}

TEST_F(Queue, MoveStmtErrorReattachesRecords)
{
    FakeStatement branch {&conn};
    PrintError(nullptr, nullptr, &branch, ERR_SYNTAX, "in branch");
    PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, PString("already here"));
    // The moved records land behind stmt's existing one: stmt's general error (-516) comes out
    // before the moved syntax error (-512).
    MoveStmtError(&stmt, &branch);
    EXPECT_EQ(LookError(nullptr, nullptr, &branch), 0);
    EXPECT_EQ(take(nullptr, nullptr, &stmt).native, -516);
    EXPECT_EQ(take(nullptr, nullptr, &stmt).native, -512);
}

TEST_F(Queue, DestroyedHandlesTakeTheirRecordsAlong)
{
    {
        FakeStatement temporary {&conn};
        PrintError(nullptr, nullptr, &temporary, ERR_SYNTAX, nullptr);
        PrintError(nullptr, nullptr, &stmt, ERR_GENERAL, nullptr);
    }
    // The temporary's record left with it, and only stmt's remains.
    EXPECT_EQ(Errs().Count(), 1);
    EXPECT_EQ(LookError(nullptr, nullptr, &stmt), -1);
}

// An object of an unrelated class given as a handle.
struct NotAHandle : PObject { };

// SQLError returns -2 and takes no record when an object of the wrong kind sits in any handle
// slot, a stranger or a handle of another kind alike.
TEST_F(Queue, SQLErrorChecksTheHandleKinds)
{
    NotAHandle stranger;
    PrintError(nullptr, nullptr, &stmt, ERR_SYNTAX, nullptr);
    char state[6] = "xxxxx";
    std::int32_t native = 1;
    char message[100];
    std::int16_t length = 0;
    struct Case {
        PObject* env;
        PObject* conn;
        PObject* stmt;
    } wrong[] = {
        {&stranger, nullptr, nullptr},
        {nullptr, &stranger, nullptr},
        {nullptr, nullptr, &stranger},
        {&conn, nullptr, nullptr},
        {nullptr, &stmt, nullptr},
        {nullptr, nullptr, &env},
    };
    for (const Case& c : wrong)
        EXPECT_EQ(SQLError(c.env, c.conn, c.stmt, state, &native, message, 100, &length), -2);
    EXPECT_EQ(Errs().Count(), 1) << "an invalid handle hands nothing out";

    // With correct kinds the statement, as the most specific handle, is matched. Its single record
    // is returned, and the next call finds the queue empty and returns 100.
    EXPECT_EQ(SQLError(&env, &conn, &stmt, state, &native, message, 100, &length), 0);
    EXPECT_STREQ(state, "37000");
    EXPECT_EQ(native, -512);
    EXPECT_STREQ(message, "[Calvora][CalvoraORLA driver]Syntax error");
    EXPECT_EQ(SQLError(nullptr, nullptr, &stmt, state, &native, message, 100, &length), 100);
}

} // namespace
