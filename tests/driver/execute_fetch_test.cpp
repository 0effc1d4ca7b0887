// A prepared statement executed again, through the unixODBC driver manager
// against the demo data source with requests counted through a relay: its
// first rowset comes with the execute and the close of a result whose rows
// have all arrived goes with the next execute, so that a lookup as pyodbc and
// a C client make it costs one request; what the application sees (rows, the
// end, counts, errors and warnings of the first fetch, the cursor after a
// close) is what the server would give executing and fetching apart, with
// reading ahead off, and with a server that does not offer the operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "driver/counting_relay.h"
#include "driver/driver_manager_fixture.h"

namespace {

class ExecuteFetchTest : public DriverManagerTest {
protected:
    void TearDown() override
    {
        disconnect();
        DriverManagerTest::TearDown();
    }

    // A connection through a relay (which starts orla-server with `serverArgs`)
    // and a statement on it.
    void connectCounted(std::vector<std::string> serverArgs = {})
    {
        relay_ = std::make_unique<CountingRelay>(std::move(serverArgs));
        ASSERT_NE(relay_->port(), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &counted_), SQL_SUCCESS);
        std::string text = std::string("DSN=demo;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword +
            ";Server=127.0.0.1:" + std::to_string(relay_->port()) + GetParam();
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDriverConnect(counted_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << diagnostic(SQL_HANDLE_DBC, counted_);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, counted_, &s_), SQL_SUCCESS);
    }
    void disconnect()
    {
        if (s_ != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, s_);
        s_ = nullptr;
        if (counted_ != nullptr) {
            EXPECT_EQ(SQLDisconnect(counted_), SQL_SUCCESS);
            SQLFreeHandle(SQL_HANDLE_DBC, counted_);
        }
        counted_ = nullptr;
        if (relay_ != nullptr)
            relay_->finish();
        relay_.reset();
    }
    std::uint64_t requests() const { return relay_->requests(); }
    bool readsAhead() const { return std::string(GetParam()).empty(); }

    SQLRETURN prepare(std::string sql)
    {
        return SQLPrepare(s_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    }
    std::string state() { return diagnostic(SQL_HANDLE_STMT, s_).substr(0, 5); }

    // The rows of a text executed directly on the uncounted connection:
    // every column as text, joined by "|".
    std::vector<std::string> directRows(const std::string& sql)
    {
        EXPECT_EQ(exec(sql), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, stmt_);
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQLNumResultCols(stmt_, &count), SQL_SUCCESS);
        std::vector<std::string> rows;
        while (SQLFetch(stmt_) == SQL_SUCCESS)
            rows.push_back(rowText(stmt_, count));
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return rows;
    }
    // Columns 1..count of the current row read with SQLGetData.
    static std::string rowText(SQLHSTMT s, SQLSMALLINT count)
    {
        std::string row;
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            char text[128] = {};
            SQLLEN length = 0;
            EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(s, c, SQL_C_CHAR, text, sizeof text, &length)));
            row += (c > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("NULL") : text);
        }
        return row;
    }

    std::unique_ptr<CountingRelay> relay_;
    SQLHDBC counted_ = nullptr;
    SQLHSTMT s_ = nullptr;
};

const char* const kLookup = "SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER WHERE CUST_ID = ?";
// Keys found, missing, found again and others.
const SQLINTEGER kKeys[] = {10014, 10140, 5, 10014, 10021, 10140, 99999, 10007};

std::string lookupText(SQLINTEGER key)
{
    return "SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER WHERE CUST_ID = " +
        std::to_string(key);
}

// One lookup as pyodbc makes it: close, parameters reset and bound again,
// execute, row count, description, then every row read with SQLGetData.
std::vector<std::string> pyodbcLookup(SQLHSTMT s, SQLINTEGER* key, SQLLEN* rowCount)
{
    EXPECT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(s, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, key, 0, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(s), SQL_SUCCESS);
    EXPECT_EQ(SQLRowCount(s, rowCount), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(s, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        SQLCHAR name[64];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        EXPECT_EQ(
            SQLDescribeCol(s, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
            SQL_SUCCESS);
    }
    std::vector<std::string> rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(s)) == SQL_SUCCESS) {
        std::string row;
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            char text[64] = {};
            SQLLEN length = 0;
            EXPECT_EQ(SQLGetData(s, c, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
            row += (c > 1 ? "|" : "") + std::string(text);
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    return rows;
}

// Bound columns of the C client's lookups.
struct Bound {
    SQLINTEGER id = 0;
    char name[64] = {};
    char city[64] = {};
    SQLLEN lengths[3] = {};
};

// One lookup as a C client makes it: execute, columns bound after it when
// `bind`, every row fetched, close.
std::vector<std::string> boundLookup(SQLHSTMT s, bool bind, Bound* b, SQLLEN* rowCount)
{
    EXPECT_EQ(SQLExecute(s), SQL_SUCCESS);
    EXPECT_EQ(SQLRowCount(s, rowCount), SQL_SUCCESS);
    if (bind) {
        EXPECT_EQ(SQLBindCol(s, 1, SQL_C_LONG, &b->id, 0, &b->lengths[0]), SQL_SUCCESS);
        EXPECT_EQ(
            SQLBindCol(s, 2, SQL_C_CHAR, b->name, sizeof b->name, &b->lengths[1]), SQL_SUCCESS);
        EXPECT_EQ(
            SQLBindCol(s, 3, SQL_C_CHAR, b->city, sizeof b->city, &b->lengths[2]), SQL_SUCCESS);
    }
    std::vector<std::string> rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(s)) == SQL_SUCCESS)
        rows.push_back(std::to_string(b->id) + "|" + b->name + "|" + b->city);
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    return rows;
}

// Runs the lookups of kKeys the way `client` names ("pyodbc", "bound", or
// "rebound": columns bound again alike after every execute) and
// checks each against the rows and row count of the same text executed
// directly; returns the requests each lookup cost.
std::vector<std::uint64_t> runLookups(ExecuteFetchTest& test, const std::string& client, SQLHSTMT s,
    const std::function<std::uint64_t()>& requests,
    const std::function<std::vector<std::string>(const std::string&)>& direct,
    const std::function<SQLLEN(const std::string&)>& directCount)
{
    (void)test;
    std::string sql = kLookup;
    EXPECT_EQ(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER key = 0;
    if (client != "pyodbc") {
        EXPECT_EQ(SQLBindParameter(
                      s, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
    }
    Bound bound;
    std::vector<std::uint64_t> costs;
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        SCOPED_TRACE(client + " lookup " + std::to_string(i));
        key = kKeys[i];
        const std::uint64_t before = requests();
        SQLLEN rowCount = -7;
        const std::vector<std::string> rows = client == "pyodbc"
            ? pyodbcLookup(s, &key, &rowCount)
            : boundLookup(s, i == 0 || client == "rebound", &bound, &rowCount);
        costs.push_back(requests() - before);
        EXPECT_EQ(rows, direct(lookupText(key)));
        EXPECT_EQ(rowCount, directCount(lookupText(key)));
    }
    return costs;
}

TEST_P(ExecuteFetchTest, LookupsRunAgainCostOneRequestAndGiveTheServersRows)
{
    const auto direct = [this](const std::string& sql) { return directRows(sql); };
    const auto directCount = [this](const std::string& sql) {
        EXPECT_EQ(exec(sql), SQL_SUCCESS);
        SQLLEN count = -7;
        EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return count;
    };
    EXPECT_EQ(direct(lookupText(10014)).size(), 1u);
    EXPECT_TRUE(direct(lookupText(5)).empty());
    for (const char* client : {"pyodbc", "bound", "rebound"}) {
        connectCounted();
        const std::vector<std::uint64_t> costs = runLookups(
            *this, client, s_, [this] { return requests(); }, direct, directCount);
        // The first lookups are read as before and teach the driver how the
        // result is read; every later one is one request, found or not.
        if (readsAhead()) {
            for (std::size_t i = 2; i < costs.size(); ++i)
                EXPECT_EQ(costs[i], 1u) << client << " lookup " << i;
        }
        disconnect();
    }
}

TEST_P(ExecuteFetchTest, ServerWithoutTheOperationGetsTheSameLookupsTheUsualWay)
{
    const auto direct = [this](const std::string& sql) { return directRows(sql); };
    const auto directCount = [this](const std::string& sql) {
        EXPECT_EQ(exec(sql), SQL_SUCCESS);
        SQLLEN count = -7;
        EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return count;
    };
    for (const char* client : {"pyodbc", "bound"}) {
        connectCounted({"--no-execute-fetch"});
        const std::vector<std::uint64_t> costs = runLookups(
            *this, client, s_, [this] { return requests(); }, direct, directCount);
        // Refused once, the operation is not asked for again: the later
        // lookups cost what earlier ones of the same outcome cost (found:
        // kKeys[3], missing: kKeys[2]), more than one request.
        for (std::size_t i = 3; i < costs.size(); ++i) {
            const bool found = !direct(lookupText(kKeys[i])).empty();
            EXPECT_EQ(costs[i], costs[found ? 3 : 2]) << client << " lookup " << i;
            EXPECT_GT(costs[i], 1u) << client << " lookup " << i;
        }
        disconnect();
    }
}

// A prepared text run three times with parameter `key`, every row read with
// SQLGetData, closed after `take` rows (all when 0); the rows of each run.
TEST_P(ExecuteFetchTest, ResultsOfAnyLengthEndAndCloseAsTheServerWould)
{
    const std::string range = "SELECT CUST_ID, CUST_CITY FROM CUSTOMER WHERE CUST_ID >= ?";
    struct Run {
        SQLINTEGER key;
        std::size_t take; // rows fetched before the close; 0: all
    };
    // More rows than the first rowset holds, a few, none, and results closed
    // before their end.
    const Run runs[] = {{10007, 0}, {10120, 0}, {10007, 0}, {99999, 0}, {10007, 3}, {10140, 1},
        {10120, 0}, {10007, 0}, {10140, 0}};
    connectCounted();
    ASSERT_EQ(prepare(range), SQL_SUCCESS);
    SQLINTEGER key = 0;
    ASSERT_EQ(
        SQLBindParameter(s_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
        SQL_SUCCESS);
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        const Run& run = runs[i];
        SCOPED_TRACE("run " + std::to_string(i));
        std::vector<std::string> expected = directRows(
            "SELECT CUST_ID, CUST_CITY FROM CUSTOMER WHERE CUST_ID >= " + std::to_string(run.key));
        const bool part = run.take != 0 && run.take < expected.size();
        if (run.take != 0)
            expected.resize(std::min(expected.size(), run.take));
        key = run.key;
        ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, s_);
        std::vector<std::string> rows;
        SQLRETURN rc = SQL_SUCCESS;
        while ((run.take == 0 || rows.size() < run.take) && (rc = SQLFetch(s_)) == SQL_SUCCESS)
            rows.push_back(rowText(s_, 2));
        if (run.take == 0) {
            EXPECT_EQ(rc, SQL_NO_DATA);
        }
        EXPECT_EQ(rows, expected);
        const std::uint64_t before = requests();
        ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        // The close of a result whose rows have not all arrived is a request
        // of its own; the others go with the next execute.
        if (readsAhead() && i > 0) {
            EXPECT_EQ(requests() - before, part ? 1u : 0u);
        }
    }
}

// Columns bound into buffers that cannot take the value: the error (a name
// into an integer) or warning (a name cut) of the first fetch is SQLFetch's,
// also when calls that reach the server come between the execute and the fetch.
TEST_P(ExecuteFetchTest, ErrorsAndWarningsOfTheFirstFetchAreTheFetchs)
{
    struct Case {
        const char* name;
        SQLSMALLINT cType;
        SQLLEN bufferLength;
        SQLRETURN fetchRc;
        const char* fetchState;
        const char* value; // column 2 is delivered (its first 3 bytes)
    };
    const Case cases[] = {
        {"a name into an integer", SQL_C_LONG, 0, SQL_ERROR, "22018", nullptr},
        {"a name cut", SQL_C_CHAR, 4, SQL_SUCCESS_WITH_INFO, "01004", "cut"},
    };
    const std::string name = directRows("SELECT CUST_NAME FROM CUSTOMER WHERE CUST_ID = 10014")[0];
    ASSERT_GE(name.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connectCounted();
        ASSERT_EQ(
            prepare("SELECT CUST_ID, CUST_NAME FROM CUSTOMER WHERE CUST_ID = ?"), SQL_SUCCESS);
        SQLINTEGER key = 10014, id = 0;
        char text[64] = {};
        SQLLEN lengths[2] = {};
        ASSERT_EQ(SQLBindParameter(
                      s_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(s_, 1, SQL_C_LONG, &id, 0, &lengths[0]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(s_, 2, c.cType, text, c.bufferLength, &lengths[1]), SQL_SUCCESS);
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            id = 0;
            ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, s_);
            // Calls that reach the server and clear its diagnostics.
            SQLSMALLINT params = 0;
            ASSERT_EQ(SQLNumParams(s_, &params), SQL_SUCCESS);
            EXPECT_EQ(params, 1);
            EXPECT_EQ(SQLFetch(s_), c.fetchRc);
            EXPECT_EQ(state(), c.fetchState);
            if (c.value != nullptr) {
                EXPECT_EQ(id, 10014);
                EXPECT_EQ(std::string(text), name.substr(0, 3));
            }
            // The diagnostic was the fetch's alone: the next fetch ends.
            EXPECT_EQ(SQLFetch(s_), SQL_NO_DATA);
            EXPECT_EQ(state(), "");
            ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        }
        disconnect();
    }
}

TEST_P(ExecuteFetchTest, ForUpdateIsFetchedRowByRowAndClosedAtOnce)
{
    connectCounted();
    ASSERT_EQ(prepare("SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID >= ? FOR UPDATE"), SQL_SUCCESS);
    SQLINTEGER key = 10120;
    ASSERT_EQ(
        SQLBindParameter(s_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
        SQL_SUCCESS);
    const std::vector<std::string> expected =
        directRows("SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID >= 10120");
    ASSERT_EQ(expected.size(), 3u);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS) << diagnostic(SQL_HANDLE_STMT, s_);
        std::vector<std::string> rows;
        const std::uint64_t before = requests();
        while (SQLFetch(s_) == SQL_SUCCESS)
            rows.push_back(rowText(s_, 1));
        EXPECT_EQ(rows, expected);
        // No row came with the execute: every row is fetched from the server.
        EXPECT_GT(requests() - before, expected.size());
        const std::uint64_t open = requests();
        ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        EXPECT_EQ(requests() - open, 1u);
    }
}

// What follows an execute that brought rows (or a close left for later),
// and what the application must see: the same as with the server's cursor
// where the application believes it is.
struct Step {
    const char* name;
    std::function<void(ExecuteFetchTest&, SQLHSTMT, const std::vector<std::string>&)> check;
};

TEST_P(ExecuteFetchTest, TheServersCursorIsWhereTheApplicationBelievesIt)
{
    const std::string text = "SELECT CUST_ID, CUST_CITY FROM CUSTOMER WHERE CUST_ID >= ?";
    const std::vector<std::string> all =
        directRows("SELECT CUST_ID, CUST_CITY FROM CUSTOMER WHERE CUST_ID >= 10100");
    ASSERT_EQ(all.size(), 6u);
    const auto fetchAll = [](SQLHSTMT s) {
        std::vector<std::string> rows;
        while (SQLFetch(s) == SQL_SUCCESS)
            rows.push_back(rowText(s, 2));
        return rows;
    };
    const Step afterExecute[] = {
        {"columns bound before the first fetch",
            [](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>& rows) {
                SQLINTEGER id = 0;
                SQLLEN length = 0;
                ASSERT_EQ(SQLBindCol(s, 1, SQL_C_LONG, &id, 0, &length), SQL_SUCCESS);
                std::vector<std::string> ids;
                while (SQLFetch(s) == SQL_SUCCESS)
                    ids.push_back(std::to_string(id));
                ASSERT_EQ(ids.size(), rows.size());
                for (std::size_t i = 0; i < ids.size(); ++i)
                    EXPECT_EQ(ids[i], rows[i].substr(0, rows[i].find('|')));
                ASSERT_EQ(SQLFreeStmt(s, SQL_UNBIND), SQL_SUCCESS);
            }},
        {"the cursor name read, then a positioned statement's view of the rows",
            [fetchAll](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>& rows) {
                SQLCHAR name[64];
                SQLSMALLINT length = 0;
                ASSERT_EQ(SQLGetCursorName(s, name, sizeof name, &length), SQL_SUCCESS);
                EXPECT_EQ(fetchAll(s), rows);
            }},
        {"the cursor name read after the first row",
            [fetchAll](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>& rows) {
                ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
                EXPECT_EQ(rowText(s, 2), rows[0]);
                SQLCHAR name[64];
                SQLSMALLINT length = 0;
                ASSERT_EQ(SQLGetCursorName(s, name, sizeof name, &length), SQL_SUCCESS);
                EXPECT_EQ(fetchAll(s), std::vector<std::string>(rows.begin() + 1, rows.end()));
            }},
        {"SQLGetData before any fetch",
            [fetchAll](ExecuteFetchTest& t, SQLHSTMT s, const std::vector<std::string>& rows) {
                char value[32];
                SQLLEN length = 0;
                EXPECT_EQ(SQLGetData(s, 1, SQL_C_CHAR, value, sizeof value, &length), SQL_ERROR);
                EXPECT_EQ(t.diagnostic(SQL_HANDLE_STMT, s).substr(0, 5), "24000");
                EXPECT_EQ(fetchAll(s), rows);
            }},
        {"a step back before any fetch",
            [fetchAll](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>& rows) {
                EXPECT_EQ(SQLFetchScroll(s, SQL_FETCH_PRIOR, 0), SQL_NO_DATA);
                EXPECT_EQ(fetchAll(s), rows);
            }},
    };
    for (const Step& step : afterExecute) {
        SCOPED_TRACE(step.name);
        connectCounted();
        ASSERT_EQ(prepare(text), SQL_SUCCESS);
        SQLINTEGER key = 10100;
        ASSERT_EQ(SQLBindParameter(
                      s_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
        // Read once as expected, so that the next execute brings rows.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS);
            ASSERT_EQ(fetchAll(s_), all);
            ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        }
        ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS);
        step.check(*this, s_, all);
        ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        disconnect();
    }

    const Step afterClose[] = {
        {"the cursor named, then run again",
            [fetchAll](ExecuteFetchTest& t, SQLHSTMT s, const std::vector<std::string>& rows) {
                SQLCHAR name[] = "LOOKUP_CURSOR";
                ASSERT_EQ(SQLSetCursorName(s, name, SQL_NTS), SQL_SUCCESS)
                    << t.diagnostic(SQL_HANDLE_STMT, s);
                ASSERT_EQ(SQLExecute(s), SQL_SUCCESS);
                EXPECT_EQ(fetchAll(s), rows);
            }},
        {"another text prepared and run",
            [fetchAll](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>& rows) {
                std::string sql = "SELECT CUST_ID, CUST_CITY FROM CUSTOMER WHERE CUST_ID >= 10100";
                ASSERT_EQ(
                    SQLPrepare(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
                ASSERT_EQ(SQLExecute(s), SQL_SUCCESS);
                EXPECT_EQ(fetchAll(s), rows);
            }},
        {"a text executed directly",
            [fetchAll](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>& rows) {
                std::string sql = "SELECT CUST_ID, CUST_CITY FROM CUSTOMER WHERE CUST_ID >= 10100";
                ASSERT_EQ(
                    SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
                EXPECT_EQ(fetchAll(s), rows);
            }},
        {"a catalog function",
            [](ExecuteFetchTest&, SQLHSTMT s, const std::vector<std::string>&) {
                ASSERT_EQ(
                    SQLTables(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
                SQLLEN rows = 0;
                while (SQLFetch(s) == SQL_SUCCESS)
                    ++rows;
                EXPECT_GE(rows, 4);
            }},
    };
    for (const Step& step : afterClose) {
        SCOPED_TRACE(std::string("after a close: ") + step.name);
        connectCounted();
        ASSERT_EQ(prepare(text), SQL_SUCCESS);
        SQLINTEGER key = 10100;
        ASSERT_EQ(SQLBindParameter(
                      s_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
        for (int run = 0; run < 3; ++run) {
            ASSERT_EQ(SQLExecute(s_), SQL_SUCCESS);
            ASSERT_EQ(fetchAll(s_), all);
            ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        }
        step.check(*this, s_, all);
        ASSERT_EQ(SQLFreeStmt(s_, SQL_CLOSE), SQL_SUCCESS);
        disconnect();
    }
}

INSTANTIATE_TEST_SUITE_P(
    ExecuteFetch, ExecuteFetchTest, ::testing::Values("", ";Rowsets=0"), readAheadName);

} // namespace
