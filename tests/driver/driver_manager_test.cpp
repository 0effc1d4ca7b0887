// The driver as an ODBC 3 application meets it: through the unixODBC driver
// manager (linked here, loading the driver by its odbcinst.ini entry) against
// the demo data source on a real brindle. Rowsets with both binding layouts
// and the fetch directions, the catalog results the driver makes itself,
// SQLDescribeParam and SQLNativeSql, wide characters read in pieces, and
// connections opened from several threads at once (the fixture is in
// driver_manager_fixture.h, the tests of reading ahead in read_ahead_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "driver/driver_manager_fixture.h"
#include "e2e/demo_source.h"
#include "support/brindle_process.h"

// The driver manager itself keeps a few bytes of some wide-character calls
// until the process ends; only its own allocations are passed over.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads this at start-up and ignores any leak whose stack passes through
    // libodbc.so.
    return "leak:libodbc.so\n";
}

namespace {

// The customer ids run 10007, 10014, 10021 and so on, seven apart; below 10030 that is exactly the
// four from 10007 to 10028.
constexpr const char* kFourCustomers =
    "SELECT CUST_ID, CUST_NAME FROM CUSTOMER WHERE CUST_ID < 10030";

TEST_P(DriverManagerTest, RowsetsFillColumnWiseArraysWithCountsAndStatuses)
{
    // A rowset of three over four rows: one full rowset, then a short one.
    constexpr SQLULEN kRows = 3;
    SQLINTEGER ids[kRows] = {};
    SQLLEN idLengths[kRows] = {};
    // Eight bytes per name: seven characters and a NUL, short of every name, so each one is
    // truncated.
    char names[kRows][8] = {};
    SQLLEN nameLengths[kRows] = {};
    SQLUSMALLINT status[kRows] = {};
    // 99 shows whether the driver wrote the fetched count at all.
    SQLULEN fetched = 99;
    // The rowset attributes are set before the query runs and the columns are bound after it; both
    // orders are what this test exercises.
    setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRows);
    setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    ASSERT_EQ(exec(kFourCustomers), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, ids, 0, idLengths), SQL_SUCCESS);
    // Column-wise binding (the default): each name takes sizeof names[0], eight bytes, further
    // along the array.
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);

    // Names longer than the buffer: the rowset comes with 01004.
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS_WITH_INFO);
    // "O'Brien Trading 001" is 19 characters, so nameLengths[0] is 19 while the buffer holds
    // "O'Brien".
    EXPECT_EQ(stmtState(), "01004");
    EXPECT_EQ(fetched, 3u);
    const SQLINTEGER first[] = {10007, 10014, 10021};
    for (SQLULEN i = 0; i < kRows; ++i) {
        EXPECT_EQ(ids[i], first[i]) << i;
        EXPECT_EQ(idLengths[i], 4) << i;
        EXPECT_EQ(status[i], SQL_ROW_SUCCESS) << i;
    }
    EXPECT_STREQ(names[0], "O'Brien");
    EXPECT_EQ(nameLengths[0], 19);
    EXPECT_STREQ(names[1], "Doyle T");
    EXPECT_STREQ(names[2], "Murphy ");

    // The last rowset is short: the rest of the statuses say no row.
    ids[1] = -1;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt_)));
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(ids[0], 10028);
    EXPECT_EQ(ids[1], -1) << "a row past the end was written";
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    EXPECT_EQ(status[2], SQL_ROW_NOROW);
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_NO_DATA);

    // Back to the first rowset; absolute positions are refused clearly.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0)));
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(ids[0], 10007);
    EXPECT_EQ(ids[2], 10021);
    char text[8];
    SQLLEN length = 0;
    // With a rowset of more than one row, SQLGetData is refused as HYC00.
    EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(stmtState(), "HYC00");
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_ABSOLUTE, 2), SQL_ERROR);
    EXPECT_EQ(stmtState(), "HYC00");

    // The last rowset ends at the last row; the rowset before it would begin
    // before the first row, so it is the first rowset.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt_, SQL_FETCH_LAST, 0)));
    // Four rows and a rowset of three: the last rowset holds rows 2 to 4.
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(ids[0], 10014);
    EXPECT_EQ(ids[2], 10028);
    EXPECT_STREQ(names[2], "Walsh T");
    // Prior from a rowset starting at row 2 would start at row -1, so it becomes the first rowset,
    // rows 1 to 3, not SQL_NO_DATA.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt_, SQL_FETCH_PRIOR, 0)));
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(ids[0], 10007);
    EXPECT_EQ(ids[2], 10021);
}

// Rowsets of three customers of twenty, moved through in every direction: each
// step names the first row of the rowset it brings (1-based) and its rows; 0
// rows is SQL_NO_DATA.
TEST_P(DriverManagerTest, RowsetsOfSeveralRowsMoveBackwardsAndToTheEnd)
{
    constexpr SQLULEN kRows = 3;
    SQLINTEGER ids[kRows] = {};
    SQLLEN idLengths[kRows] = {};
    SQLUSMALLINT status[kRows] = {};
    SQLULEN fetched = 99;
    setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRows);
    setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    // Expected outcome of one fetch: the 1-based number of the first row it brings and how many
    // rows it holds.
    const struct Step {
        SQLSMALLINT orientation;
        SQLINTEGER first;
        SQLULEN rows;
    } steps[] = {
        {SQL_FETCH_PRIOR, 0, 0}, // before the first row already
        {SQL_FETCH_LAST, 18, 3},
        {SQL_FETCH_PRIOR, 15, 3},
        {SQL_FETCH_PRIOR, 12, 3},
        {SQL_FETCH_NEXT, 15, 3},
        {SQL_FETCH_FIRST, 1, 3},
        {SQL_FETCH_NEXT, 4, 3},
        {SQL_FETCH_PRIOR, 1, 3},
        {SQL_FETCH_PRIOR, 0, 0},
        {SQL_FETCH_PRIOR, 0, 0},
        {SQL_FETCH_NEXT, 1, 3},
        {SQL_FETCH_LAST, 18, 3},
        {SQL_FETCH_NEXT, 0, 0},
        {SQL_FETCH_PRIOR, 18, 3}, // from after the end: the last rowset
        {SQL_FETCH_FIRST, 1, 3},
        {SQL_FETCH_NEXT, 4, 3},
        {SQL_FETCH_NEXT, 7, 3},
        {SQL_FETCH_NEXT, 10, 3},
        {SQL_FETCH_NEXT, 13, 3},
        {SQL_FETCH_NEXT, 16, 3},
        {SQL_FETCH_NEXT, 19, 2}, // short, at the end
        {SQL_FETCH_PRIOR, 16, 3},
        {SQL_FETCH_LAST, 18, 3},
    };
    ASSERT_EQ(exec("SELECT CUST_ID FROM CUSTOMER"), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, ids, 0, idLengths), SQL_SUCCESS);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        // Ids are reset before each fetch so a slot the driver leaves unwritten reads -1.
        std::fill(std::begin(ids), std::end(ids), -1);
        const SQLRETURN rc = SQLFetchScroll(stmt_, step.orientation, 0);
        // Even on SQL_NO_DATA the fetched count must be 0 and every status SQL_ROW_NOROW, as the
        // row loop below checks.
        if (step.rows == 0) {
            EXPECT_EQ(rc, SQL_NO_DATA) << "step " << i;
        } else {
            // A failed fetch stops the test, since every later step depends on the cursor position
            // this one leaves.
            ASSERT_EQ(rc, SQL_SUCCESS) << "step " << i << " " << stmtState();
        }
        EXPECT_EQ(fetched, step.rows) << "step " << i;
        for (SQLULEN r = 0; r < kRows; ++r) {
            const bool filled = r < step.rows;
            // Row n has id 10000 + 7n; for example the short step starting at row 19 expects 10133
            // and 10140, then -1.
            EXPECT_EQ(ids[r], filled ? 10000 + 7 * (step.first + static_cast<SQLINTEGER>(r)) : -1)
                << "step " << i << " row " << r;
            EXPECT_EQ(status[r], filled ? SQL_ROW_SUCCESS : SQL_ROW_NOROW)
                << "step " << i << " row " << r;
        }
    }
    // The cursor is closed before the statement runs its next query.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);

    // An empty result has no last rowset and nothing before it.
    ASSERT_EQ(exec("SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID < 0"), SQL_SUCCESS);
    // An empty result has no last rowset, so SQL_FETCH_LAST gives SQL_NO_DATA with a fetched count
    // of 0.
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_LAST, 0), SQL_NO_DATA);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_PRIOR, 0), SQL_NO_DATA);
}

TEST_P(DriverManagerTest, RowsetsFillRowWiseStructures)
{
    // One row of the result with each value next to its length indicator.
    struct Row {
        SQLINTEGER id;
        SQLLEN idLength;
        char name[32];
        SQLLEN nameLength;
    } rows[4] = {};
    SQLULEN fetched = 0;
    setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 4);
    // Row-wise binding: the driver moves each bound address on by sizeof(Row) per row, so only the
    // members of rows[0] are bound.
    setAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
    setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    ASSERT_EQ(exec(kFourCustomers), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &rows[0].id, 0, &rows[0].idLength), SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindCol(stmt_, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLength),
        SQL_SUCCESS);
    // Four rows fit one rowset, so the next fetch finds no data.
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    ASSERT_EQ(fetched, 4u);
    const struct {
        SQLINTEGER id;
        const char* name;
    } expected[] = {{10007, "O'Brien Trading 001"}, {10014, "Doyle Trading 002"},
        {10021, "Murphy Trading 003"}, {10028, "Walsh Trading 004"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id) << i;
        EXPECT_STREQ(rows[i].name, expected[i].name) << i;
        EXPECT_EQ(rows[i].nameLength, static_cast<SQLLEN>(std::strlen(expected[i].name))) << i;
    }
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
}

TEST_P(DriverManagerTest, SingleRowsScrollBothWaysAndGetDataReadsTheCurrentRow)
{
    ASSERT_EQ(exec(kFourCustomers), SQL_SUCCESS);
    SQLINTEGER id = 0;
    // Fetches in one direction and returns the id of the current row; on failure it returns the
    // negated return code, e.g. -100 for SQL_NO_DATA, which no id can equal.
    const auto idAt = [&](SQLSMALLINT orientation) {
        id = 0;
        const SQLRETURN rc = SQLFetchScroll(stmt_, orientation, 0);
        if (!SQL_SUCCEEDED(rc))
            return -static_cast<SQLINTEGER>(rc);
        EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
        return id;
    };
    EXPECT_EQ(idAt(SQL_FETCH_LAST), 10028);
    EXPECT_EQ(idAt(SQL_FETCH_PRIOR), 10021);
    EXPECT_EQ(idAt(SQL_FETCH_FIRST), 10007);
    EXPECT_EQ(idAt(SQL_FETCH_NEXT), 10014);
    // The query produced a single result, so there is no further one.
    EXPECT_EQ(SQLMoreResults(stmt_), SQL_NO_DATA);
}

TEST_P(DriverManagerTest, PrimaryKeysAreThePrimeKeyInKeyOrder)
{
    ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0,
                  reinterpret_cast<SQLCHAR*>(const_cast<char*>("ORDERLINE")), SQL_NTS),
        SQL_SUCCESS)
        << diagnostic(SQL_HANDLE_STMT, stmt_);
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQLNumResultCols(stmt_, &columns), SQL_SUCCESS);
    // The primary-key result has six columns; the fifth, KEY_SEQ, is a non-null SMALLINT.
    EXPECT_EQ(columns, 6);
    SQLCHAR name[32];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(
        SQLDescribeCol(stmt_, 5, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
        SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "KEY_SEQ");
    EXPECT_EQ(type, SQL_SMALLINT);
    EXPECT_EQ(nullable, SQL_NO_NULLS);

    struct Key {
        std::string table, column, name;
        SQLSMALLINT seq;
    };
    std::vector<Key> keys;
    // Reads table name, column name, key sequence and key name from columns 3 to 6 of each row.
    while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
        char table[64], column[64], pk[64];
        SQLSMALLINT seq = 0;
        SQLLEN length = 0;
        EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, table, sizeof table, &length), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, column, sizeof column, &length), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt_, 5, SQL_C_SSHORT, &seq, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt_, 6, SQL_C_CHAR, pk, sizeof pk, &length), SQL_SUCCESS);
        keys.push_back(Key {table, column, pk, seq});
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].table, "ORDERLINE");
    EXPECT_EQ(keys[0].column, "LIN_ORDER");
    EXPECT_EQ(keys[0].seq, 1);
    EXPECT_EQ(keys[1].column, "LIN_NO");
    EXPECT_EQ(keys[1].seq, 2);
    // Both columns belong to one key, so they share its name.
    EXPECT_EQ(keys[0].name, keys[1].name);
    EXPECT_FALSE(keys[0].name.empty());

    // The statement runs queries again afterwards.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(exec("SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID = 10014"), SQL_SUCCESS);
    EXPECT_EQ(firstColumn(), std::vector<std::string> {"10014"});
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);

    EXPECT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0,
                  reinterpret_cast<SQLCHAR*>(const_cast<char*>("NOSUCH")), SQL_NTS),
        SQL_ERROR);
    EXPECT_EQ(stmtState(), "42S02");
    // A null table name is refused; the SQLSTATE is not checked.
    EXPECT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
}

TEST_P(DriverManagerTest, CatalogsOfWhatCobolFilesLackAreEmptyWithTheirColumns)
{
    SQLCHAR* table = reinterpret_cast<SQLCHAR*>(const_cast<char*>("CUSTOMER"));
    // The catalog functions take different arguments, so each case wraps its call in a
    // std::function that returns the SQLRETURN.
    const struct {
        const char* what;
        std::function<SQLRETURN()> call;
        SQLSMALLINT columns;
    } cases[] = {
        {"foreign keys",
            [&] {
                return SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0,
                    nullptr, 0, nullptr, 0);
            },
            13},
        {"procedures", [&] { return SQLProcedures(stmt_, nullptr, 0, nullptr, 0, nullptr, 0); }, 8},
        {"procedure columns",
            [&] {
                return SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
            },
            13},
        {"table privileges",
            [&] { return SQLTablePrivileges(stmt_, nullptr, 0, nullptr, 0, table, SQL_NTS); }, 7},
        {"column privileges",
            [&] {
                return SQLColumnPrivileges(
                    stmt_, nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0);
            },
            8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.call(), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, stmt_);
        SQLSMALLINT columns = 0;
        ASSERT_EQ(SQLNumResultCols(stmt_, &columns), SQL_SUCCESS);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
        // Closing the empty result lets the same statement start the next catalog call.
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
}

TEST_P(DriverManagerTest, DescribeParamAnswersTheBindingOrVarcharAndNativeSqlKeepsTheText)
{
    std::string sql = "SELECT CUST_NAME FROM CUSTOMER WHERE CUST_ID = ? AND CUST_CITY = ?";
    ASSERT_EQ(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    char city[] = "Galway";
    SQLLEN cityLength = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, city,
                  sizeof city, &cityLength),
        SQL_SUCCESS);
    // scale and nullable start at -1 so the test sees whether the driver wrote them.
    SQLSMALLINT type = 0, scale = -1, nullable = -1;
    SQLULEN size = 0;
    // Parameter 1 is not bound, so it is described as VARCHAR of 255 with nullability unknown.
    ASSERT_EQ(SQLDescribeParam(stmt_, 1, &type, &size, &scale, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(size, 255u);
    EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
    // Parameter 2 is described from its binding: CHAR of 20, scale 0.
    ASSERT_EQ(SQLDescribeParam(stmt_, 2, &type, &size, &scale, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(scale, 0);
    // The statement has only two markers, so parameter 3 gives 07009.
    EXPECT_EQ(SQLDescribeParam(stmt_, 3, &type, &size, &scale, &nullable), SQL_ERROR);
    EXPECT_EQ(stmtState(), "07009");

    std::string escaped = "SELECT * FROM ORDERS WHERE ORD_DATE > {d '2024-01-01'}";
    SQLCHAR out[128];
    SQLINTEGER outLength = 0;
    // The escape clause comes back unchanged and the length is the full text.
    ASSERT_EQ(SQLNativeSql(dbc_, reinterpret_cast<SQLCHAR*>(escaped.data()), SQL_NTS, out,
                  sizeof out, &outLength),
        SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char*>(out), escaped);
    EXPECT_EQ(outLength, static_cast<SQLINTEGER>(escaped.size()));
    // Seven bytes keep "SELECT" and a NUL; the call reports truncation while the length still
    // gives the whole text.
    ASSERT_EQ(
        SQLNativeSql(dbc_, reinterpret_cast<SQLCHAR*>(escaped.data()), SQL_NTS, out, 7, &outLength),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "SELECT");
    EXPECT_EQ(outLength, static_cast<SQLINTEGER>(escaped.size()));
}

TEST_P(DriverManagerTest, WideCharactersComeInPiecesOfWholeCharacters)
{
    ASSERT_EQ(exec("SELECT CUST_NAME FROM CUSTOMER WHERE CUST_ID = 10007"), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    // "O'Brien Trading 001": 19 characters, 38 bytes of UTF-16, in pieces of
    // seven characters and a NUL.
    std::u16string whole;
    std::vector<SQLLEN> lengths;
    // Sixteen bytes of 16-bit characters: seven characters and a NUL per call.
    SQLWCHAR piece[8];
    SQLLEN length = 0;
    SQLRETURN rc;
    // Each length is the bytes still left before the call: 38 for 19 characters, then 24 for the
    // 12 after the first seven, then 10 for the last five; SQL_NO_DATA follows once all are read.
    while ((rc = SQLGetData(stmt_, 1, SQL_C_WCHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagnostic(SQL_HANDLE_STMT, stmt_);
        lengths.push_back(length);
        for (const SQLWCHAR* p = piece; *p != 0; ++p)
            whole.push_back(static_cast<char16_t>(*p));
        // Stops a driver that never reports SQL_NO_DATA before the loop can run on for ever.
        ASSERT_LT(lengths.size(), 10u);
    }
    EXPECT_EQ(whole, u"O'Brien Trading 001");
    EXPECT_EQ(lengths, (std::vector<SQLLEN> {38, 24, 10}));
}

TEST_P(DriverManagerTest, ConnectionsOpenFromSeveralThreadsAtOnce)
{
    // Each thread opens its own connection on the shared environment and writes only its own slot
    // of results, so the threads share no result data.
    constexpr int kThreads = 4;
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            SQLHDBC dbc = connect(env_);
            if (dbc == nullptr)
                return;
            SQLHSTMT stmt = nullptr;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
            std::string sql = "SELECT CUST_CITY FROM CUSTOMER WHERE CUST_ID = 10014";
            char city[32] = {};
            SQLLEN length = 0;
            if (SQL_SUCCEEDED(
                    SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)) &&
                SQL_SUCCEEDED(SQLFetch(stmt)))
                SQLGetData(stmt, 1, SQL_C_CHAR, city, sizeof city, &length);
            // A thread whose query or fetch fails leaves city empty, which fails the check below
            // for that thread.
            results[t] = city;
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        });
    // Every thread is joined before its result is read.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], "Galway") << t;
}

// Each test runs twice: with nothing added to the connection string and with ";Rowsets=0"
// appended; readAheadName names the two runs On and Off.
INSTANTIATE_TEST_SUITE_P(
    ReadAhead, DriverManagerTest, ::testing::Values("", ";Rowsets=0"), readAheadName);

} // namespace
