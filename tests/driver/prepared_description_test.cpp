// The description of a prepared statement's result, through the unixODBC
// driver manager against the demo data source: executed again (as pyodbc does
// for each lookup: parameters reset and bound again, the count, every column
// described and its attributes read), it is answered without asking the
// server (requests counted through a relay) and is the same as the server's,
// and its first row comes with the columns read on the last first row;
// whatever changes the statement's text, its parameter types or its bindings
// brings the server's own answers again, and rows read otherwise than before
// are still the server's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "driver/counting_relay.h"
#include "driver/driver_manager_fixture.h"

namespace {

class PreparedDescriptionTest : public DriverManagerTest {
protected:
    void SetUp() override
    {
        DriverManagerTest::SetUp();
        ASSERT_NE(relay_.port(), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &counted_), SQL_SUCCESS);
        std::string text = std::string("DSN=demo;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword +
            ";Server=127.0.0.1:" + std::to_string(relay_.port()) + GetParam();
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDriverConnect(counted_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << diagnostic(SQL_HANDLE_DBC, counted_);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, counted_, &s_), SQL_SUCCESS);
    }
    void TearDown() override
    {
        if (s_ != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, s_);
        if (counted_ != nullptr) {
            EXPECT_EQ(SQLDisconnect(counted_), SQL_SUCCESS);
            SQLFreeHandle(SQL_HANDLE_DBC, counted_);
        }
        relay_.finish();
        DriverManagerTest::TearDown();
    }

    // The whole description of the current result: the count, then per
    // column what SQLDescribeCol and a few SQLColAttribute give, as text;
    // `requests` is what it cost.
    std::vector<std::string> describe(std::uint64_t* requests)
    {
        const std::uint64_t before = relay_.requests();
        std::vector<std::string> lines;
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQLNumResultCols(s_, &count), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, s_);
        lines.push_back("count " + std::to_string(count));
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            SQLCHAR name[64] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            EXPECT_EQ(SQLDescribeCol(
                          s_, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
                SQL_SUCCESS)
                << c;
            char label[64] = {};
            SQLSMALLINT labelLength = 0;
            EXPECT_EQ(
                SQLColAttribute(s_, c, SQL_DESC_LABEL, label, sizeof label, &labelLength, nullptr),
                SQL_SUCCESS)
                << c;
            SQLLEN display = 0, unsignedFlag = 0;
            EXPECT_EQ(SQLColAttribute(s_, c, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display),
                SQL_SUCCESS)
                << c;
            EXPECT_EQ(SQLColAttribute(s_, c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &unsignedFlag),
                SQL_SUCCESS)
                << c;
            lines.push_back(std::string(reinterpret_cast<char*>(name)) + " " +
                std::to_string(nameLength) + " " + std::to_string(type) + " " +
                std::to_string(size) + " " + std::to_string(digits) + " " +
                std::to_string(nullable) + " " + label + " " + std::to_string(display) + " " +
                std::to_string(unsignedFlag));
        }
        *requests = relay_.requests() - before;
        return lines;
    }

    // Columns `read` of every row with SQLGetData, as text joined by "|",
    // and the close; `requests` is what it cost.
    std::vector<std::string> rows(
        std::vector<SQLUSMALLINT> read = {1}, std::uint64_t* requests = nullptr)
    {
        const std::uint64_t before = relay_.requests();
        std::vector<std::string> values;
        char text[64];
        SQLLEN length = 0;
        while (SQLFetch(s_) == SQL_SUCCESS) {
            std::string row;
            for (SQLUSMALLINT column : read) {
                EXPECT_EQ(
                    SQLGetData(s_, column, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
                    << diagnostic(SQL_HANDLE_STMT, s_);
                row += (row.empty() ? "" : "|") + std::string(text);
            }
            values.push_back(row);
        }
        EXPECT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        if (requests != nullptr)
            *requests = relay_.requests() - before;
        return values;
    }

    SQLRETURN prepare(std::string sql)
    {
        return SQLPrepare(s_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    }
    // Parameter 1 bound as pyodbc binds an integer, after a reset.
    void bindLong(SQLINTEGER* value)
    {
        ASSERT_EQ(SQLFreeStmt(s_, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(
                      s_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, value, 0, nullptr),
            SQL_SUCCESS);
    }

    CountingRelay relay_;
    SQLHDBC counted_ = nullptr;
    SQLHSTMT s_ = nullptr;
};

const std::string kLookup = "SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER WHERE CUST_ID = ?";

TEST_P(PreparedDescriptionTest, ExecutingAgainIsDescribedLocallyAndAlike)
{
    ASSERT_EQ(prepare(kLookup), SQL_SUCCESS);
    SQLINTEGER id = 10007;
    bindLong(&id);
    ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, s_);
    std::uint64_t first = 0;
    const std::vector<std::string> described = describe(&first);
    ASSERT_EQ(described.size(), 4u);
    EXPECT_EQ(described[0], "count 3");
    EXPECT_EQ(described[1].substr(0, 10), "CUST_ID 7 ");
    // The count, three descriptions and three attributes of each column.
    EXPECT_EQ(first, 13u);
    // The first row alone, its column read, the end, the close.
    std::uint64_t firstRows = 0;
    EXPECT_EQ(rows({1, 3}, &firstRows), std::vector<std::string> {"10007|Cork"});
    EXPECT_EQ(firstRows, 5u);

    // The names and cities as the server gives them outside the prepared
    // statement.
    ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER WHERE CUST_ID IN (10014, "
                   "10140)"),
        SQL_SUCCESS);
    std::vector<std::string> expected;
    char name[64], city[64];
    SQLLEN length = 0;
    while (SQLFetch(stmt_) == SQL_SUCCESS) {
        ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, city, sizeof city, &length), SQL_SUCCESS);
        expected.push_back(std::string(city) + "|" + name);
    }
    ASSERT_EQ(expected.size(), 2u);

    // Executed again: described here, the first rowset brought by the
    // execute with the columns the last first row was read for, and the
    // close left to go with the next execute (no request of their own); then
    // read otherwise (city, then name: the name is not held and comes from
    // the server's cursor, put back on the row), and with no row.
    const bool ahead = std::string(GetParam()).empty();
    struct Run {
        SQLINTEGER id;
        std::vector<SQLUSMALLINT> read;
        std::vector<std::string> rows;
        std::uint64_t requests;
    };
    const Run runs[] = {
        {10014, {1, 3}, {"10014|" + expected[0].substr(0, expected[0].find('|'))}, ahead ? 0u : 5u},
        {10140, {3, 2}, {expected[1]}, ahead ? 4u : 5u},
        {10140, {3, 2}, {expected[1]}, 5u},
        {10014, {3, 2}, {expected[0]}, ahead ? 0u : 5u},
        {5, {1}, {}, ahead ? 0u : 2u},
    };
    for (const Run& run : runs) {
        id = run.id;
        bindLong(&id);
        ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS) << run.id;
        std::uint64_t again = 0;
        EXPECT_EQ(describe(&again), described) << run.id;
        EXPECT_EQ(again, 0u) << run.id;
        std::uint64_t requests = 0;
        EXPECT_EQ(rows(run.read, &requests), run.rows) << run.id;
        EXPECT_EQ(requests, run.requests) << run.id;
    }
    // A column number out of range is still the server's error.
    SQLSMALLINT type = 0;
    EXPECT_EQ(
        SQLDescribeCol(s_, 9, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_ERROR);
}

// What follows a described execution of the lookup, and the description and
// rows it must bring from the server.
struct Change {
    const char* name;
    void (*apply)(PreparedDescriptionTest& test, SQLHSTMT s, SQLINTEGER* id, char* text);
    const char* count;
    const char* firstColumn; // the start of the first column's line
};

TEST_P(PreparedDescriptionTest, WhatChangesTheResultAsksTheServerAgain)
{
    const Change changes[] = {
        {"another text prepared",
            [](PreparedDescriptionTest&, SQLHSTMT s, SQLINTEGER*, char*) {
                std::string sql = "SELECT CUST_CITY FROM CUSTOMER WHERE CUST_ID = ?";
                ASSERT_EQ(
                    SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
                ASSERT_EQ(SQLExecute(s), SQL_SUCCESS);
            },
            "count 1", "CUST_CITY "},
        {"a text executed directly",
            [](PreparedDescriptionTest&, SQLHSTMT s, SQLINTEGER*, char*) {
                std::string sql = "SELECT CUST_NAME, CUST_ID FROM CUSTOMER WHERE CUST_ID = ?";
                ASSERT_EQ(
                    SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
            },
            "count 2", "CUST_NAME "},
        {"a catalog function",
            [](PreparedDescriptionTest&, SQLHSTMT s, SQLINTEGER*, char*) {
                ASSERT_EQ(SQLFreeStmt(s, SQL_RESET_PARAMS), SQL_SUCCESS);
                ASSERT_EQ(
                    SQLTables(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
            },
            "count 5", nullptr},
        {"columns unbound",
            [](PreparedDescriptionTest&, SQLHSTMT s, SQLINTEGER*, char*) {
                ASSERT_EQ(SQLFreeStmt(s, SQL_UNBIND), SQL_SUCCESS);
                ASSERT_EQ(SQLExecute(s), SQL_SUCCESS);
            },
            "count 3", "CUST_ID 7 "},
        {"the parameter bound as text",
            [](PreparedDescriptionTest&, SQLHSTMT s, SQLINTEGER*, char* text) {
                ASSERT_EQ(SQLFreeStmt(s, SQL_RESET_PARAMS), SQL_SUCCESS);
                ASSERT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0,
                              text, 6, nullptr),
                    SQL_SUCCESS);
                ASSERT_EQ(SQLExecute(s), SQL_SUCCESS);
            },
            "count 3", "CUST_ID 7 "},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_EQ(prepare(kLookup), SQL_SUCCESS);
        SQLINTEGER id = 10014;
        char text[] = "10014";
        bindLong(&id);
        std::uint64_t requests = 0;
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS);
            describe(&requests);
            EXPECT_EQ(rows(), std::vector<std::string> {"10014"});
        }
        ASSERT_EQ(requests, 0u);
        change.apply(*this, s_, &id, text);
        const std::vector<std::string> described = describe(&requests);
        ASSERT_FALSE(described.empty());
        EXPECT_EQ(described[0], change.count);
        if (change.firstColumn != nullptr) {
            ASSERT_GE(described.size(), 2u);
            EXPECT_EQ(described[1].rfind(change.firstColumn, 0), 0u) << described[1];
            // The rows of the new result are there as well.
            EXPECT_EQ(rows().size(), 1u);
        }
        EXPECT_GT(requests, 0u);
        ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(PreparedDescription, PreparedDescriptionTest,
    ::testing::Values("", ";Rowsets=0"), readAheadName);

} // namespace
