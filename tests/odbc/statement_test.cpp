// The statement functions in process, on a statement that has not been
// prepared: length checks, text copies, parameter and column bindings, data
// at execution out of turn, and the descriptor checks.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/statement_call.h"
#include "values/cfield.h"

namespace {

// Reads the next diagnostic queued on the statement through SQLError and returns its
// five-character state; any nonzero return from SQLError is reported as "none", which the tests
// treat as an empty queue.
std::string nextState(PObject* stmt)
{
    // Six bytes hold the five state characters and the terminator written after them.
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    if (SQLError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length) != 0)
        return "none";
    return state;
}

class OdbcStatement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing with all handles null before each test, and after each table row below, means
        // nextState only sees states raised since then.
        DelError(nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override
    {
        // The connection is freed before the environment it was allocated from.
        EXPECT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
        DelError(nullptr, nullptr, nullptr);
    }

    // Views the statement handle as the SqlParser that SQLAllocStmt hands out, so tests can
    // inspect its parameter and column lists directly.
    SqlParser& statement() { return *static_cast<SqlParser*>(stmt); }

    PObject* env = nullptr;
    PObject* dbc = nullptr;
    PObject* stmt = nullptr;
};

TEST_F(OdbcStatement, TextCopiesCutWithAWarningAndReportTheFullLength)
{
    // Each row traces copyOutText for the eight-character "CUSTOMER": a bufferMax of 9 fits the
    // text and its terminator; 8 keeps 7 characters plus the terminator and returns 1 with state
    // 01004; 1 leaves only the terminator; 0 or a null buffer copies nothing and still returns 0.
    struct Case {
        const char* text;
        std::int32_t bufferMax;
        bool buffer;
        std::int32_t rc;
        const char* copied;
        const char* state;
    } cases[] = {
        {"CUSTOMER", 20, true, 0, "CUSTOMER", "none"},
        {"CUSTOMER", 9, true, 0, "CUSTOMER", "none"},
        {"CUSTOMER", 8, true, 1, "CUSTOME", "01004"},
        {"CUSTOMER", 4, true, 1, "CUS", "01004"},
        {"CUSTOMER", 1, true, 1, "", "01004"},
        {"CUSTOMER", 0, true, 0, "#", "none"},
        {"CUSTOMER", 20, false, 0, "#", "none"},
        {"", 4, true, 0, "", "none"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // Filling with '#' and ending the string after the first byte makes an untouched buffer
        // read back as "#", so the rows with bufferMax 0 or no buffer show that nothing was
        // written.
        std::memset(buffer, '#', sizeof buffer);
        buffer[1] = '\0';
        // Starts at -7 so the check below proves the full text length is always written, even when
        // nothing is copied.
        std::int32_t length = -7;
        const std::int32_t rc =
            odbc::copyOutText(&statement(), c.text, static_cast<std::int32_t>(std::strlen(c.text)),
                c.buffer ? buffer : nullptr, c.bufferMax, &length);
        EXPECT_EQ(rc, c.rc) << c.text << " into " << c.bufferMax;
        EXPECT_STREQ(buffer, c.copied) << c.text << " into " << c.bufferMax;
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(c.text)));
        EXPECT_EQ(nextState(stmt), c.state) << c.text << " into " << c.bufferMax;
        DelError(nullptr, nullptr, nullptr);
    }
}

TEST_F(OdbcStatement, StatementTextLengths)
{
    // Negative lengths other than SQL_NTS are refused with S1090, for prepare and direct execution
    // alike.
    EXPECT_EQ(SQLPrepare(stmt, "SELECT 1", -5), SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1090");
    EXPECT_EQ(SQLExecDirect(stmt, "SELECT 1", -2), SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1090");
    // A null statement handle, or a connection handle passed as a statement, returns
    // SQL_INVALID_HANDLE without queuing anything on stmt, as the final check shows.
    EXPECT_EQ(SQLPrepare(nullptr, "SELECT 1", SQL_NTS), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLExecute(dbc), SQL_INVALID_HANDLE);
    EXPECT_EQ(nextState(stmt), "none");
}

TEST_F(OdbcStatement, ParameterTypes)
{
    std::int32_t value = 7;
    std::int32_t length = 0;
    struct Case {
        std::int16_t cType;
        std::int16_t sqlType;
        std::int32_t rc;
        const char* state;
    } cases[] = {
        {SQL_C_LONG, SQL_INTEGER, 0, "none"}, {SQL_C_CHAR, 3, 0, "none"}, // DECIMAL
        {SQL_C_DEFAULT, SQL_TIMESTAMP, 0, "none"},                        // C type TIMESTAMP
        {SQL_C_DEFAULT, SQL_DATE, -1, "S1C00"},                           // no default C type
        {SQL_C_CHAR, SQL_DATE, -1, "S1003"},                              // no value type
        {SQL_C_CHAR, -7, -1, "S1003"},                                    // BIT
    };
    // The same parameter 1 is rebound for every row, so each result depends only on that row's
    // type pair.
    for (const Case& c : cases) {
        EXPECT_EQ(SQLBindParameter(stmt, 1, 1, c.cType, c.sqlType, 10, 2, &value, 4, &length), c.rc)
            << c.cType << "/" << c.sqlType;
        EXPECT_EQ(nextState(stmt), c.state) << c.cType << "/" << c.sqlType;
    }
    // Parameter numbers start at 1; number 0 is refused with S1002.
    EXPECT_EQ(
        SQLBindParameter(stmt, 0, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 4, nullptr), SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1002");
}

TEST_F(OdbcStatement, ExactDecimalParametersKeepTheirDigits)
{
    // The text has 18 digits, 2 of them after the point, matching the column size 18 and scale 2
    // bound below.
    char text[] = "1234567890123456.78";
    // SQL_NTS makes the value's length come from its terminator rather than from the 20-byte
    // buffer size.
    std::int32_t length = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, 3, 18, 2, text, sizeof text, &length), 0);
    CField* slot = statement().params.GetAt(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->ownValue.column->type, T_ZONED);
    EXPECT_EQ(slot->ownValue.column->digits, 18);
    EXPECT_EQ(slot->ownValue.column->scale, 2);
    // FromExt reads the bound buffer into the slot's own value; ToChar then gives it back with a
    // leading sign and every digit.
    ASSERT_GE(slot->FromExt(&statement()), 0);
    const char* digits = nullptr;
    std::int32_t n = 0;
    ASSERT_EQ(slot->ownValue.ToChar(digits, n), 0);
    EXPECT_EQ(std::string(digits, static_cast<std::size_t>(n)), "+1234567890123456.78");
}

TEST_F(OdbcStatement, DataAtExecutionOutOfTurnIsASequenceError)
{
    const char chunk[] = "abc";
    EXPECT_EQ(SQLPutData(stmt, chunk, 3), SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1010");
    // The token starts out pointing at itself so the check below shows SQLParamData set it to null
    // on the error path.
    void* token = &token;
    EXPECT_EQ(SQLParamData(stmt, &token), SQL_ERROR);
    EXPECT_EQ(token, nullptr);
    EXPECT_EQ(nextState(stmt), "S1010");
}

TEST_F(OdbcStatement, ColumnBindingsLeaveEmptySlotsAndUnbindQuietly)
{
    char buffer[8];
    std::int32_t length = 0;
    // Binding column 3 first grows the list to three entries, leaving columns 1 and 2 as slots
    // with a null buffer.
    EXPECT_EQ(SQLBindCol(stmt, 3, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
    ASSERT_EQ(statement().boundCols.Count(), 3);
    EXPECT_EQ(statement().boundCols.GetAt(0)->buffer, nullptr);
    EXPECT_EQ(statement().boundCols.GetAt(2)->buffer, buffer);
    EXPECT_EQ(SQLBindCol(stmt, 5, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(statement().boundCols.Count(), 3) << "unbinding a column never bound changes nothing";
    // Unbinding a bound column clears its buffer but keeps its slot, so the count stays 3.
    EXPECT_EQ(SQLBindCol(stmt, 3, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(statement().boundCols.GetAt(2)->buffer, nullptr);
    // Column 0 is refused with S1C00 rather than with a column-number state.
    EXPECT_EQ(SQLBindCol(stmt, 0, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1C00");
}

TEST_F(OdbcStatement, DescriptorsWithoutAResult)
{
    std::int32_t number = -1;
    std::int16_t count = -1;
    // Before any result exists, descriptor type 19 is refused with S1091, while the column count
    // reads as 0 and describing a column is a sequence error.
    EXPECT_EQ(SQLColAttributes(stmt, 1, 19, nullptr, 0, nullptr, &number), SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1091");
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    char name[16] = "x";
    std::int16_t nameLength = -1;
    EXPECT_EQ(
        SQLDescribeCol(stmt, 1, name, sizeof name, &nameLength, nullptr, nullptr, nullptr, nullptr),
        SQL_ERROR);
    EXPECT_EQ(nextState(stmt), "S1010");
    // SQLMoreResults returns 100 even for a null handle, not SQL_INVALID_HANDLE.
    EXPECT_EQ(SQLMoreResults(nullptr), 100);
    EXPECT_EQ(SQLSetCursorName(nullptr, "C1", SQL_NTS), SQL_INVALID_HANDLE);
    std::int32_t rows = -9;
    EXPECT_EQ(SQLRowCount(dbc, &rows), SQL_INVALID_HANDLE);
    EXPECT_EQ(rows, -9) << "a bad handle leaves the count alone";
}

} // namespace
