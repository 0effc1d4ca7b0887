// Point lookups over a real brindle that logs every operation it receives: a
// prepared statement whose key range is one record of a whole unique key reads
// that record with one keyed read per range at each execution, and gives the
// rows a full scan gives (the same statement over a data source with index
// selection off); record locks of FOR UPDATE behave as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/statement_text.h"
#include "values/cfield.h"

namespace {

using exectest::RowText;
using exectest::StatementError;

using Rows = std::vector<std::string>;
using Calls = std::map<std::string, int>;
using Values = std::vector<std::optional<std::string>>; // nullopt: NULL

class PointLookupTest : public ::testing::Test {
protected:
    // The demo tables and CODES (a unique alternate key on a text column),
    // served by a brindle that logs operations. DEMO selects keys, SCAN is
    // the same data with index selection off.
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("PointLookupTest");
        std::string error;
        server = e2e::Brindle::start("sha1", error, {"--log-operations"});
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        dictionaries = (home->root() / "dicts").string();
        std::filesystem::create_directories(dictionaries);
        for (const char* table : {"customer", "orders", "orderline"}) {
            std::filesystem::copy_file(
                demo + "/" + table + ".xfd", dictionaries + "/" + table + ".xfd");
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        }
        const std::string codes = dictionaries + "/codes.xfd";
        std::filesystem::copy_file(std::string(EXEC_TEST_DATA) + "/codes.xfd", codes);
        const std::string empty = (home->root() / "empty.dat").string();
        std::ofstream(empty, std::ios::binary).close();
        ASSERT_TRUE(server->load(codes, empty, "codes"));
        home->WriteIni("[DEMO]\nReadOnly=NO\n\n[SCAN]\nUseIndexes=N\n");
        auto db = dicttest::ConnectTo(*server, "DEMO", dictionaries);
        ASSERT_NE(db, nullptr);
        SqlParser insert(db.get());
        const char* rows[] = {"(1, 'K-07', 10, 'seven')", "(2, 'K-03', 10, 'three')",
            "(3, 'K-11', 20, 'eleven')", "(4, 'A-01', 20, 'one')", "(5, 'Z-99', 30, 'last')"};
        for (const char* values : rows) {
            const std::string sql = std::string("INSERT INTO CODES VALUES ") + values;
            ASSERT_GE(insert.Parse(sql.c_str(), 0), 0) << sql;
            ASSERT_GE(insert.Exec(), 0) << sql;
        }
    }
    static void TearDownTestSuite()
    {
        server.reset();
        home.reset();
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        db = dicttest::ConnectTo(*server, "DEMO", dictionaries);
        scanDb = dicttest::ConnectTo(*server, "SCAN", dictionaries);
        ASSERT_NE(db, nullptr);
        ASSERT_NE(scanDb, nullptr);
    }

    // The operations brindle received since `mark` (a length of its log), by name.
    static Calls CallsSince(std::size_t mark)
    {
        const std::string text = server->log_text();
        Calls calls;
        const std::string tag = ": operation ";
        for (std::size_t at = text.find(tag, mark); at != std::string::npos;
             at = text.find(tag, at + 1)) {
            const std::size_t end = text.find('\n', at);
            ++calls[text.substr(at + tag.size(), end - at - tag.size())];
        }
        return calls;
    }

    // A parsed statement with its parameters bound as text of `sqlType`.
    struct Prepared {
        std::unique_ptr<SqlParser> stmt;
        char text[4][32] = {};
        std::int32_t lengths[4] = {};
    };

    static std::unique_ptr<Prepared> Prepare(
        DataBase& on, const std::string& sql, std::size_t count, std::int32_t sqlType)
    {
        auto p = std::make_unique<Prepared>();
        p->stmt = std::make_unique<SqlParser>(&on);
        if (p->stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0) {
            ADD_FAILURE() << sql << ": " << StatementError(*p->stmt);
            return nullptr;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (p->stmt->SetParam(static_cast<std::int32_t>(i + 1), SQL_C_CHAR, sqlType,
                    sizeof p->text[i], p->text[i], &p->lengths[i]) < 0) {
                ADD_FAILURE() << sql << ": " << StatementError(*p->stmt);
                return nullptr;
            }
        }
        return p;
    }

    // Executes with `values` and fetches every row (columns as text joined
    // by '|'); the cursor stays open when `keepOpen`.
    static Rows Execute(Prepared& p, const Values& values, bool keepOpen = false)
    {
        for (std::size_t i = 0; i < values.size() && i < 4; ++i) {
            std::snprintf(p.text[i], sizeof p.text[i], "%s", values[i].value_or("").c_str());
            p.lengths[i] = values[i] ? SQL_NTS : SQL_NULL_DATA;
        }
        SqlParser& stmt = *p.stmt;
        Rows rows;
        if (stmt.Exec() < 0) {
            ADD_FAILURE() << StatementError(stmt);
            return rows;
        }
        for (std::int32_t rc = stmt.Fetch(0, 0); rc != 100; rc = stmt.Fetch(0, 0)) {
            if (rc < 0) {
                ADD_FAILURE() << StatementError(stmt);
                break;
            }
            rows.push_back(RowText(stmt));
        }
        if (!keepOpen)
            stmt.ClearExec();
        return rows;
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    static std::string dictionaries;
    std::unique_ptr<DataBase> db;
    std::unique_ptr<DataBase> scanDb;
};

std::unique_ptr<dicttest::TempHome> PointLookupTest::home;
std::unique_ptr<e2e::Brindle> PointLookupTest::server;
std::string PointLookupTest::dictionaries;

// Each statement is executed once to open its files, then again per run: the
// operations of each run are exactly `calls`, and its rows those of a scan.
TEST_F(PointLookupTest, RepeatedLookupsReadEachKeyWithOneCall)
{
    const Calls one = {{"K_read", 1}};
    struct Run {
        Values values;
        std::size_t rows;
        Calls calls;
    };
    struct Case {
        const char* sql;
        std::int32_t sqlType;
        std::vector<Run> runs;
    } cases[] = {
        // Binary primary key: a record, a missing key, a NULL (no call at all).
        {"SELECT * FROM ORDERS WHERE ORD_NO = ?", SQL_INTEGER,
            {{{"200017"}, 1, one}, {{"200000"}, 0, one}, {{"300000"}, 0, one},
                {{std::nullopt}, 0, {}}}},
        // Zoned primary key, by a parameter and by literals.
        {"SELECT CUST_ID, CUST_NAME FROM CUSTOMER WHERE CUST_ID = ?", SQL_INTEGER,
            {{{"10021"}, 1, one}, {{"10022"}, 0, one}}},
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID = 10021", SQL_INTEGER, {{{}, 1, one}}},
        // A value the key's image cannot hold reads a neighbour by its key,
        // which is then not the record of the range.
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID IN (10021.5, 10028)", SQL_INTEGER,
            {{{}, 1, {{"K_read", 2}}}}},
        // Two-field primary key.
        {"SELECT LIN_ORDER, LIN_NO, LIN_PROD FROM ORDERLINE WHERE LIN_ORDER = ? AND LIN_NO = ?",
            SQL_INTEGER, {{{"200003", "2"}, 1, one}, {{"200003", "9"}, 0, one}}},
        // A unique alternate key on a text column.
        {"SELECT C_ID, C_NAME FROM CODES WHERE C_CODE = ?", SQL_CHAR,
            {{{"K-11"}, 1, one}, {{"K-12"}, 0, one}, {{"A-01"}, 1, one}}},
        // IN lists: one keyed read per distinct key, in either direction.
        {"SELECT ORD_NO, ORD_CUST FROM ORDERS WHERE ORD_NO IN (?, ?, ?)", SQL_INTEGER,
            {{{"200030", "200002", "500000"}, 2, {{"K_read", 3}}},
                {{"200007", "200001", "200007"}, 2, {{"K_read", 2}}},
                {{"199999", "200040", "199999"}, 1, {{"K_read", 2}}}}},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO IN (?, ?, ?) ORDER BY ORD_NO DESC", SQL_INTEGER,
            {{{"200011", "200039", "200025"}, 3, {{"K_read", 3}}},
                {{"200011", "400000", "200011"}, 1, {{"K_read", 2}}}}},
        {"SELECT C_CODE FROM CODES WHERE C_CODE = ? OR C_CODE = ?", SQL_CHAR,
            {{{"Z-99", "K-03"}, 2, {{"K_read", 2}}}}},
        // FOR UPDATE locks the record it reads; closing releases the lock.
        {"SELECT ORD_NO, ORD_STATUS FROM ORDERS WHERE ORD_NO = ? FOR UPDATE", SQL_INTEGER,
            {{{"200005"}, 1, {{"K_read", 1}, {"M_unlock", 1}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const std::size_t count = c.runs.front().values.size();
        auto indexed = Prepare(*db, c.sql, count, c.sqlType);
        auto scan = Prepare(*scanDb, c.sql, count, c.sqlType);
        ASSERT_NE(indexed, nullptr);
        ASSERT_NE(scan, nullptr);
        Execute(*indexed, c.runs.front().values); // opens the files
        for (const Run& run : c.runs) {
            SCOPED_TRACE(testing::PrintToString(run.values));
            const std::size_t mark = server->log_text().size();
            const Rows rows = Execute(*indexed, run.values);
            EXPECT_EQ(CallsSince(mark), run.calls);
            EXPECT_EQ(rows.size(), run.rows);
            EXPECT_EQ(rows, Execute(*scan, run.values));
        }
    }
}

// Parsed anew for each execution, a lookup costs that one call as well: the
// key's extent comes from the table's dictionary load, not from a question to
// the file server per statement.
TEST_F(PointLookupTest, ALookupParsedAgainCostsOneCallToo)
{
    const std::string sql = "SELECT ORD_NO, ORD_STATUS FROM ORDERS WHERE ORD_NO = ";
    auto first = Prepare(*db, sql + "200001", 0, SQL_INTEGER);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Execute(*first, {}).size(), 1u); // loads the table and opens its file
    for (const char* key : {"200009", "200031", "123"}) {
        SCOPED_TRACE(key);
        const std::size_t mark = server->log_text().size();
        auto again = Prepare(*db, sql + key, 0, SQL_INTEGER);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Execute(*again, {}).size(), std::string(key) == "123" ? 0u : 1u);
        EXPECT_EQ(CallsSince(mark), (Calls {{"K_read", 1}}));
    }
}

// A join reads its inner table by the outer row's key: one call per outer row
// beyond what reading the outer table alone costs.
TEST_F(PointLookupTest, AJoinReadsItsInnerRecordsWithOneCallEach)
{
    const std::string outerSql = "SELECT L.LIN_NO FROM ORDERLINE L WHERE L.LIN_ORDER < ?";
    const std::string joinSql = "SELECT L.LIN_NO, O.ORD_NO, O.ORD_CUST, C.CUST_NAME "
                                "FROM ORDERLINE L JOIN ORDERS O ON O.ORD_NO = L.LIN_ORDER "
                                "JOIN CUSTOMER C ON C.CUST_ID = O.ORD_CUST WHERE L.LIN_ORDER < ?";
    auto outer = Prepare(*db, outerSql, 1, SQL_INTEGER);
    auto join = Prepare(*db, joinSql, 1, SQL_INTEGER);
    auto scan = Prepare(*scanDb, joinSql, 1, SQL_INTEGER);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(join, nullptr);
    ASSERT_NE(scan, nullptr);
    Execute(*outer, {"200002"});
    Execute(*join, {"200002"});
    std::size_t mark = server->log_text().size();
    const Rows lines = Execute(*outer, {"200005"});
    const Calls outerCalls = CallsSince(mark);
    mark = server->log_text().size();
    const Rows rows = Execute(*join, {"200005"});
    const Calls joinCalls = CallsSince(mark);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(rows.size(), lines.size());
    EXPECT_EQ(rows, Execute(*scan, {"200005"}));
    int outerTotal = 0;
    int joinTotal = 0;
    for (const auto& [name, n] : outerCalls)
        outerTotal += n;
    for (const auto& [name, n] : joinCalls)
        joinTotal += n;
    // Two inner tables, each at most one call per outer row.
    EXPECT_LE(joinTotal, outerTotal + 2 * static_cast<int>(lines.size()))
        << testing::PrintToString(joinCalls);
}

// FOR UPDATE: the record read by its key stays locked against another
// connection until the cursor closes; a key without a record locks nothing.
TEST_F(PointLookupTest, ForUpdateLocksTheRecordReadByItsKey)
{
    auto other = dicttest::ConnectTo(*server, "DEMO", dictionaries);
    ASSERT_NE(other, nullptr);
    auto lookup =
        Prepare(*db, "SELECT ORD_NO FROM ORDERS WHERE ORD_NO = ? FOR UPDATE", 1, SQL_INTEGER);
    auto update = Prepare(
        *other, "UPDATE ORDERS SET ORD_STATUS = ORD_STATUS WHERE ORD_NO = ?", 1, SQL_INTEGER);
    ASSERT_NE(lookup, nullptr);
    ASSERT_NE(update, nullptr);
    auto tryUpdate = [&](const char* key) {
        std::snprintf(update->text[0], sizeof update->text[0], "%s", key);
        update->lengths[0] = SQL_NTS;
        const std::int32_t rc = update->stmt->Exec();
        const std::string error = rc < 0 ? StatementError(*update->stmt) : "";
        update->stmt->ClearExec();
        return error;
    };

    EXPECT_EQ(Execute(*lookup, {"200012"}, true), Rows {"200012"});
    EXPECT_NE(tryUpdate("200012"), "") << "the record is locked";
    EXPECT_EQ(tryUpdate("200013"), "") << "only that record";
    lookup->stmt->ClearExec();
    EXPECT_EQ(tryUpdate("200012"), "") << "closing released it";

    // 200000 has no record: its neighbour 200001 stays free.
    EXPECT_EQ(Execute(*lookup, {"200000"}, true), Rows {});
    EXPECT_EQ(tryUpdate("200001"), "");
    lookup->stmt->ClearExec();
}

} // namespace
