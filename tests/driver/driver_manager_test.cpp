// The driver as an ODBC 3 application meets it: through the unixODBC driver
// manager (linked here, loading the driver by its odbcinst.ini entry) against
// the demo data source on a real brindle. Rowsets with both binding layouts
// and the fetch directions, the catalog results the driver makes itself,
// SQLDescribeParam and SQLNativeSql, wide characters read in pieces, and
// connections opened from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/demo_source.h"
#include "support/brindle_process.h"

extern char** environ;

// The driver manager itself keeps a few bytes of some wide-character calls
// until the process ends; only its own allocations are passed over.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libodbc.so\n";
}

namespace {

// Each test runs with rows read ahead (the default) and without (Rowsets=0):
// the application sees the same either way.
class DriverManagerTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        demo_ = DemoSource::start(error).release();
        ASSERT_NE(demo_, nullptr) << error;
        const std::string home = demo_->home();
        std::ofstream(home + "/odbcinst.ini") << "[Orla]\nDriver=" << ORLA_DRIVER_LIBRARY << "\n";
        std::ofstream(home + "/odbc.ini")
            << "[demo]\nDriver=Orla\nServerPath=" << programPath("orla-server") << "\n";
        setenv("ODBCSYSINI", home.c_str(), 1);
        setenv("ODBCINI", (home + "/odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(
                      env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            SQL_SUCCESS);
        dbc_ = connect(env_);
        ASSERT_NE(dbc_, nullptr);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override
    {
        if (stmt_ != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (dbc_ != nullptr) {
            EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    // A connection to the demo data source, or null.
    static SQLHDBC connect(SQLHENV env)
    {
        SQLHDBC dbc = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
            return nullptr;
        std::string text =
            std::string("DSN=demo;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword + GetParam();
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            ADD_FAILURE() << "connect: " << diagnostic(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            return nullptr;
        }
        return dbc;
    }

    // "SQLSTATE message" of the first diagnostic of a handle, "" when none.
    static std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle)
    {
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
            return "";
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }
    std::string stmtState() { return diagnostic(SQL_HANDLE_STMT, stmt_).substr(0, 5); }

    SQLRETURN exec(std::string sql)
    {
        return SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    }
    void setAttr(SQLINTEGER attribute, SQLULEN value)
    {
        ASSERT_EQ(
            SQLSetStmtAttr(stmt_, attribute, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS)
            << diagnostic(SQL_HANDLE_STMT, stmt_);
    }
    // Every row of the current result: column 1 as text each.
    std::vector<std::string> firstColumn()
    {
        std::vector<std::string> rows;
        char text[256];
        SQLLEN length = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
            EXPECT_TRUE(
                SQL_SUCCEEDED(SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, &length)));
            rows.push_back(length == SQL_NULL_DATA ? "NULL" : text);
        }
        return rows;
    }

    static DemoSource* demo_;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
};

DemoSource* DriverManagerTest::demo_ = nullptr;

constexpr const char* kFourCustomers =
    "SELECT CUST_ID, CUST_NAME FROM CUSTOMER WHERE CUST_ID < 10030";

TEST_P(DriverManagerTest, RowsetsFillColumnWiseArraysWithCountsAndStatuses)
{
    constexpr SQLULEN kRows = 3;
    SQLINTEGER ids[kRows] = {};
    SQLLEN idLengths[kRows] = {};
    char names[kRows][8] = {};
    SQLLEN nameLengths[kRows] = {};
    SQLUSMALLINT status[kRows] = {};
    SQLULEN fetched = 99;
    setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRows);
    setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    ASSERT_EQ(exec(kFourCustomers), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, ids, 0, idLengths), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);

    // Names longer than the buffer: the rowset comes with 01004.
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS_WITH_INFO);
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

    // Back to the first rowset; backward rowsets of several rows and absolute
    // positions are refused clearly.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0)));
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(ids[0], 10007);
    EXPECT_EQ(ids[2], 10021);
    char text[8];
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(stmtState(), "HYC00");
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_LAST, 0), SQL_ERROR);
    EXPECT_EQ(stmtState(), "HYC00");
    EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_ABSOLUTE, 2), SQL_ERROR);
    EXPECT_EQ(stmtState(), "HYC00");
}

TEST_P(DriverManagerTest, RowsetsFillRowWiseStructures)
{
    struct Row {
        SQLINTEGER id;
        SQLLEN idLength;
        char name[32];
        SQLLEN nameLength;
    } rows[4] = {};
    SQLULEN fetched = 0;
    setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 4);
    setAttr(SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
    setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    ASSERT_EQ(exec(kFourCustomers), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &rows[0].id, 0, &rows[0].idLength), SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindCol(stmt_, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLength),
        SQL_SUCCESS);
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
    EXPECT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
}

TEST_P(DriverManagerTest, CatalogsOfWhatCobolFilesLackAreEmptyWithTheirColumns)
{
    SQLCHAR* table = reinterpret_cast<SQLCHAR*>(const_cast<char*>("CUSTOMER"));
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
    SQLSMALLINT type = 0, scale = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeParam(stmt_, 1, &type, &size, &scale, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(size, 255u);
    EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
    ASSERT_EQ(SQLDescribeParam(stmt_, 2, &type, &size, &scale, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(SQLDescribeParam(stmt_, 3, &type, &size, &scale, &nullable), SQL_ERROR);
    EXPECT_EQ(stmtState(), "07009");

    std::string escaped = "SELECT * FROM ORDERS WHERE ORD_DATE > {d '2024-01-01'}";
    SQLCHAR out[128];
    SQLINTEGER outLength = 0;
    ASSERT_EQ(SQLNativeSql(dbc_, reinterpret_cast<SQLCHAR*>(escaped.data()), SQL_NTS, out,
                  sizeof out, &outLength),
        SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char*>(out), escaped);
    EXPECT_EQ(outLength, static_cast<SQLINTEGER>(escaped.size()));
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
    SQLWCHAR piece[8];
    SQLLEN length = 0;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt_, 1, SQL_C_WCHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagnostic(SQL_HANDLE_STMT, stmt_);
        lengths.push_back(length);
        for (const SQLWCHAR* p = piece; *p != 0; ++p)
            whole.push_back(static_cast<char16_t>(*p));
        ASSERT_LT(lengths.size(), 10u);
    }
    EXPECT_EQ(whole, u"O'Brien Trading 001");
    EXPECT_EQ(lengths, (std::vector<SQLLEN> {38, 24, 10}));
}

TEST_P(DriverManagerTest, ConnectionsOpenFromSeveralThreadsAtOnce)
{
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
            results[t] = city;
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], "Galway") << t;
}

// The customers in key order, as bound columns fetch them: id, name, city.
struct Customer {
    SQLINTEGER id;
    std::string name, city;
    bool operator==(const Customer&) const = default;
};

TEST_P(DriverManagerTest, RowsReadAheadAnswerGetDataBindingsAndScrollingAsTheServerWould)
{
    std::vector<Customer> all;
    {
        ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER"), SQL_SUCCESS);
        SQLINTEGER id = 0;
        char name[32], city[32];
        SQLLEN lengths[3];
        ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &id, 0, &lengths[0]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, city, sizeof city, &lengths[2]), SQL_SUCCESS);
        while (SQLFetch(stmt_) == SQL_SUCCESS)
            all.push_back(Customer {id, name, city});
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    }
    ASSERT_EQ(all.size(), 20u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].id, static_cast<SQLINTEGER>(10007 + 7 * i)) << i;
    EXPECT_EQ(all[5].name, "Ryan Trading 006");

    // Row by row with SQLGetData: the name in pieces, the city only from the
    // sixth row on (a column the first row did not read).
    const auto readRow = [&](std::size_t i, bool withCity) {
        SQLINTEGER id = 0;
        ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS) << i;
        EXPECT_EQ(id, all[i].id);
        std::string name;
        char piece[6];
        SQLLEN length = 0;
        SQLRETURN rc;
        while (
            (rc = SQLGetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << i << diagnostic(SQL_HANDLE_STMT, stmt_);
            name += piece;
            ASSERT_LT(name.size(), 64u);
        }
        EXPECT_EQ(name, all[i].name) << i;
        if (withCity) {
            char city[32];
            ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, city, sizeof city, &length), SQL_SUCCESS)
                << i << diagnostic(SQL_HANDLE_STMT, stmt_);
            EXPECT_EQ(city, all[i].city) << i;
        }
    };
    ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER"), SQL_SUCCESS);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
        readRow(i, i >= 5);
    }
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);

    // A column bound in the middle of the result, then a step back.
    ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER"), SQL_SUCCESS);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
        readRow(i, false);
    }
    char city[32];
    SQLLEN cityLength = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, city, sizeof city, &cityLength), SQL_SUCCESS);
    for (std::size_t i = 4; i < 8; ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
        EXPECT_EQ(city, all[i].city) << i;
        readRow(i, false);
    }
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_PRIOR, 0), SQL_SUCCESS)
        << diagnostic(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(city, all[6].city);
    readRow(6, false);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    readRow(7, false);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    readRow(0, true);
}

TEST_P(DriverManagerTest, ResultsEndAndRunAgainAfterRowsWereReadAhead)
{
    std::string sql = "SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID > ?";
    ASSERT_EQ(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER from = 0;
    ASSERT_EQ(SQLBindParameter(
                  stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &from, 0, nullptr),
        SQL_SUCCESS);
    for (SQLINTEGER start : {10000, 10100, 10140, 20000}) {
        from = start;
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << start;
        const std::vector<std::string> ids = firstColumn();
        std::vector<std::string> expected;
        for (SQLINTEGER id = 10007; id <= 10140; id += 7)
            if (id > start)
                expected.push_back(std::to_string(id));
        EXPECT_EQ(ids, expected) << start;
        EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
}

// A socket-activation service that counts the requests a client sends: it
// accepts one loopback connection, starts orla-server on a socket pair, and
// passes the bytes both ways, counting the GIOP Request messages going in.
class CountingRelay {
public:
    CountingRelay()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ >= 0 &&
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingRelay()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    std::uint16_t port() const { return port_; }
    std::uint64_t requests() const { return requests_; }
    // Waits until the client and the server have both gone.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    void serve()
    {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        int pair[2];
        if (client < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        const std::string program = programPath("orla-server");
        char port[] = "4000";
        char* argv[] = {const_cast<char*>(program.c_str()), port, nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        pollfd fds[2] = {{client, POLLIN, 0}, {pair[0], POLLIN, 0}};
        std::vector<unsigned char> message; // the request stream, cut into messages
        char buffer[65536];
        for (bool open = true; open;) {
            if (poll(fds, 2, 60000) <= 0)
                break;
            for (int i = 0; i < 2 && open; ++i) {
                if (fds[i].revents == 0)
                    continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || write(fds[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n) {
                    open = false;
                    break;
                }
                if (i == 0)
                    count(message, buffer, static_cast<std::size_t>(n));
            }
        }
        close(client);
        close(pair[0]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    // Adds bytes of the client's stream and counts each whole Request.
    void count(std::vector<unsigned char>& stream, const char* bytes, std::size_t n)
    {
        stream.insert(stream.end(), bytes, bytes + n);
        std::size_t at = 0;
        while (stream.size() - at >= 12) {
            const unsigned char* h = stream.data() + at;
            const bool little = (h[6] & 1) != 0;
            const std::uint32_t size = little
                ? h[8] | h[9] << 8 | h[10] << 16 | static_cast<std::uint32_t>(h[11]) << 24
                : h[11] | h[10] << 8 | h[9] << 16 | static_cast<std::uint32_t>(h[8]) << 24;
            if (stream.size() - at < 12 + static_cast<std::size_t>(size))
                break;
            if (h[7] == 0)
                ++requests_;
            at += 12 + size;
        }
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> requests_ {0};
    std::thread thread_;
};

TEST_P(DriverManagerTest, ReadingAheadFetchesManyRowsPerRequest)
{
    CountingRelay relay;
    ASSERT_NE(relay.port(), 0);
    SQLHDBC dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
    std::string text = std::string("DSN=demo;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword +
        ";Server=127.0.0.1:" + std::to_string(relay.port()) + GetParam();
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        << diagnostic(SQL_HANDLE_DBC, dbc);
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    std::string sql = "SELECT LIN_ORDER, LIN_PROD FROM ORDERLINE";
    ASSERT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    const std::uint64_t before = relay.requests();
    std::size_t rows = 0;
    std::string last;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char order[16], product[16];
        SQLLEN length = 0;
        ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, order, sizeof order, &length), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, product, sizeof product, &length), SQL_SUCCESS);
        last = std::to_string(std::atol(order)) + "/" + product;
        ++rows;
    }
    const std::uint64_t requests = relay.requests() - before;
    EXPECT_EQ(rows, 100u);
    EXPECT_EQ(last, "200040/P-010");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    relay.finish();
    if (std::string(GetParam()).empty()) {
        // The first row alone with its two reads, then rowsets of 16, 64 and 256.
        EXPECT_LE(requests, 8u);
    } else {
        // Each row a fetch and two reads, and the end.
        EXPECT_EQ(requests, 301u);
    }
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, DriverManagerTest, ::testing::Values("", ";Rowsets=0"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string(info.param[0] == '\0' ? "On" : "Off");
    });

} // namespace
