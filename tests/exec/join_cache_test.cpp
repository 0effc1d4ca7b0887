// Inner tables of joins answered from memory (JoinCache) against the nested
// loop reading the file for every outer row, over a real brindle serving the
// demo tables and the multi-record example: the rows, and their order, must be
// the same; the cached plan reads its inner table once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/statement_text.h"
#include "exec/stmt_rel.h"
#include "values/cfield.h"

namespace {

using exectest::RowText;
using exectest::StatementError;

using Rows = std::vector<std::string>;

// What one execution did to one table instance (by alias).
struct TableReads {
    std::uint32_t loads = 0;      // records loaded from the file
    std::uint32_t wholeReads = 0; // times the cache read the table whole
};

class JoinCacheTest : public ::testing::Test {
protected:
    // One brindle; the demo tables in one dictionary folder, the multi-record
    // file in another. CACHE and MCACHE take the cache at the first start of
    // an inner table; LOOP and MLOOP never do; STANDARD has the default.
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("JoinCacheTest");
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        demoDicts = (home->root() / "demo").string();
        std::filesystem::create_directories(demoDicts);
        for (const char* table : {"customer", "orders", "orderline", "product"}) {
            std::filesystem::copy_file(
                demo + "/" + table + ".xfd", demoDicts + "/" + table + ".xfd");
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        }
        const std::string multi = ORLA_MULTIRECORD_DIR;
        ASSERT_TRUE(server->load(multi + "/mixed.xfd", multi + "/mixed.dat", "mixed"));
        std::ifstream in(multi + "/mixed.xml", std::ios::binary);
        std::stringstream xml;
        xml << in.rdbuf();
        home->WriteFile("multi/mixed.xml", xml.str());
        multiDicts = (home->root() / "multi").string();
        home->WriteIni("[CACHE]\nJoinCache=1\nReadOnly=NO\n\n[LOOP]\nJoinCache=No\nReadOnly=NO\n\n"
                       "[MCACHE]\nJoinCache=1\n\n[MLOOP]\nJoinCache=0\n\n[STANDARD]\n");
    }
    static void TearDownTestSuite()
    {
        server.reset();
        home.reset();
    }

    struct Plan {
        std::unique_ptr<DataBase> db;
        std::unique_ptr<SqlParser> stmt;
    };
    static Plan Connect(const char* dsn, const std::string& folder)
    {
        Plan plan;
        plan.db = dicttest::ConnectTo(*server, dsn, folder);
        if (plan.db != nullptr)
            plan.stmt = std::make_unique<SqlParser>(plan.db.get());
        return plan;
    }

    static void Prepare(SqlParser& stmt, const std::string& sql)
    {
        ASSERT_GE(stmt.Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())), 0)
            << sql << ": " << StatementError(stmt);
        ASSERT_GE(stmt.Exec(), 0) << sql << ": " << StatementError(stmt);
    }

    // What each table instance did since `before` (loads by alias).
    static std::map<std::string, TableReads> Reads(
        SqlParser& stmt, std::map<std::string, std::uint32_t>& before)
    {
        std::map<std::string, TableReads> reads;
        for (auto& table : stmt.tables) {
            TableReads& r = reads[table.rel->name.gets()];
            r.loads = table.rel->loads - before[table.rel->name.gets()];
            r.wholeReads = table.cache != nullptr ? table.cache->Loads() : 0;
        }
        return reads;
    }

    // Executes `sql` and fetches every row.
    static Rows Run(
        SqlParser& stmt, const std::string& sql, std::map<std::string, TableReads>& reads)
    {
        Rows rows;
        if (stmt.Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0) {
            ADD_FAILURE() << sql << ": " << StatementError(stmt);
            return rows;
        }
        std::map<std::string, std::uint32_t> before;
        for (auto& table : stmt.tables)
            before[table.rel->name.gets()] = table.rel->loads;
        if (stmt.Exec() < 0) {
            ADD_FAILURE() << sql << ": " << StatementError(stmt);
            return rows;
        }
        for (std::int32_t rc = stmt.Fetch(0, 0); rc != 100; rc = stmt.Fetch(0, 0)) {
            if (rc < 0) {
                ADD_FAILURE() << sql << ": " << StatementError(stmt);
                break;
            }
            rows.push_back(RowText(stmt));
        }
        reads = Reads(stmt, before);
        stmt.ClearExec();
        return rows;
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    static std::string demoDicts;
    static std::string multiDicts;
};

std::unique_ptr<dicttest::TempHome> JoinCacheTest::home;
std::unique_ptr<e2e::Brindle> JoinCacheTest::server;
std::string JoinCacheTest::demoDicts;
std::string JoinCacheTest::multiDicts;

// The oracle: each statement runs with the cache and with the nested loop;
// the rows must be equal in value and order. `inner` names a table that the
// cached plan must read whole exactly once (its file holding `records`).
TEST_F(JoinCacheTest, CachedInnerTablesGiveTheRowsOfTheNestedLoop)
{
    struct Case {
        const char* sql;
        bool multi = false;        // the multi-record example's tables
        const char* inner = "";    // the inner table read once
        std::uint32_t records = 0; // its record count
    } cases[] = {
        // A unique key: one record per outer row.
        {"SELECT O.ORD_NO, C.CUST_NAME FROM ORDERS O JOIN CUSTOMER C ON C.CUST_ID = O.ORD_CUST",
            false, "C", 20},
        // A key with duplicates: every order of the customer, in file order.
        {"SELECT C.CUST_ID, O.ORD_NO, O.ORD_STATUS FROM CUSTOMER C, ORDERS O "
         "WHERE O.ORD_CUST = C.CUST_ID",
            false, "O", 40},
        // Duplicates on both sides, and NULL cities (blank texts) that match nothing.
        {"SELECT A.CUST_ID, B.CUST_ID, A.CUST_CITY FROM CUSTOMER A JOIN CUSTOMER B "
         "ON B.CUST_CITY = A.CUST_CITY",
            false, "B", 20},
        // Extra conditions on the inner table, in ON and in WHERE.
        {"SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C JOIN ORDERS O ON O.ORD_CUST = C.CUST_ID "
         "AND O.ORD_STATUS = 'S' WHERE O.ORD_NO > 200010",
            false, "O", 40},
        // Several ranges per outer row, and a second key part bounded by a constant.
        {"SELECT O.ORD_NO, L.LIN_NO, L.LIN_QTY FROM ORDERS O JOIN ORDERLINE L "
         "ON L.LIN_ORDER = O.ORD_NO AND (L.LIN_NO = 3 OR L.LIN_NO = 1)",
            false, "L", 100},
        {"SELECT O.ORD_NO, L.LIN_NO FROM ORDERS O, ORDERLINE L WHERE L.LIN_ORDER = O.ORD_NO "
         "AND L.LIN_NO >= 2 AND O.ORD_CUST < 10050",
            false, "L", 100},
        // Ranges of one record of a unique key: the same key twice, and a
        // later range that starts at the record the first one gave.
        {"SELECT O.ORD_NO, C.CUST_ID FROM ORDERS O JOIN CUSTOMER C "
         "ON C.CUST_ID = O.ORD_CUST OR C.CUST_ID = 10007",
            false, "C", 20},
        {"SELECT O.ORD_NO, C.CUST_ID FROM ORDERS O, CUSTOMER C "
         "WHERE (C.CUST_ID >= 10133 OR C.CUST_ID = O.ORD_CUST) AND O.ORD_NO < 200012",
            false, "C", 20},
        {"SELECT O.ORD_NO, C.CUST_ID FROM ORDERS O, CUSTOMER C "
         "WHERE (C.CUST_ID >= 10133 OR C.CUST_ID = 10133) AND O.ORD_NO < 200004",
            false, "C", 20},
        // A bound computed from the outer row, and one of another value class
        // (a decimal against a whole number).
        {"SELECT O.ORD_NO, P.ORD_NO FROM ORDERS O JOIN ORDERS P ON P.ORD_NO = O.ORD_NO + 3", false,
            "P", 40},
        {"SELECT O.ORD_NO, C.CUST_ID FROM ORDERS O JOIN CUSTOMER C "
         "ON C.CUST_ID = O.ORD_CUST * 1.5 - O.ORD_CUST / 2",
            false, "C", 20},
        // A text key against a number: the key cannot be bounded by it, so
        // the inner table is read whole for each outer row (or once, cached).
        {"SELECT C.CUST_ID, P.PROD_ID FROM CUSTOMER C JOIN PRODUCT P ON P.PROD_ID = C.CUST_ID "
         "OR P.PROD_ID < 'P-004' WHERE C.CUST_ID < 10030",
            false, "P", 12},
        // A join bounded by a range, and a cross join without any bound.
        {"SELECT A.ORD_NO, B.ORD_NO FROM ORDERS A, ORDERS B WHERE B.ORD_NO < A.ORD_NO AND "
         "A.ORD_NO < 200006",
            false, "", 0},
        {"SELECT A.ORD_NO, B.PROD_ID FROM ORDERS A, PRODUCT B WHERE A.ORD_NO < 200004", false, "",
            0},
        // Outer joins: null rows where nothing matches, LEFT and RIGHT.
        {"SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O "
         "ON O.ORD_CUST = C.CUST_ID AND O.ORD_STATUS = 'O'",
            false, "O", 40},
        {"SELECT C.CUST_NAME, O.ORD_NO FROM CUSTOMER C RIGHT OUTER JOIN ORDERS O "
         "ON C.CUST_ID = O.ORD_CUST AND C.CUST_CITY = 'Cork'",
            false, "", 0},
        // Three and four tables; a join column that is NULL in the null row
        // of an outer join bounds nothing.
        {"SELECT C.CUST_ID, O.ORD_NO, L.LIN_NO, P.PROD_DESC FROM CUSTOMER C, ORDERS O, "
         "ORDERLINE L, PRODUCT P WHERE O.ORD_CUST = C.CUST_ID AND L.LIN_ORDER = O.ORD_NO "
         "AND P.PROD_ID = L.LIN_PROD",
            false, "", 0},
        {"SELECT C.CUST_ID, O.ORD_NO, L.LIN_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O "
         "ON O.ORD_CUST = C.CUST_ID LEFT OUTER JOIN ORDERLINE L ON L.LIN_ORDER = O.ORD_NO",
            false, "L", 100},
        // Grouping, ordering and DISTINCT over joins (materialised results).
        {"SELECT C.CUST_CITY, COUNT(*), SUM(O.ORD_TOTAL) FROM ORDERS O JOIN CUSTOMER C "
         "ON C.CUST_ID = O.ORD_CUST GROUP BY C.CUST_CITY",
            false, "C", 20},
        {"SELECT O.ORD_NO, C.CUST_ID FROM ORDERS O JOIN CUSTOMER C ON C.CUST_ID = O.ORD_CUST "
         "ORDER BY O.ORD_NO DESC",
            false, "C", 20},
        {"SELECT DISTINCT L.LIN_PROD, C.CUST_CITY FROM ORDERLINE L, ORDERS O, CUSTOMER C "
         "WHERE O.ORD_NO = L.LIN_ORDER AND C.CUST_ID = O.ORD_CUST",
            false, "", 0},
        // Record-type tables: the inner instance keeps to its own record type.
        {"SELECT C.CUS_NAME, O.ORD_NOTE, O.ORD_AMOUNT FROM CUSTOMERS C, ORDERS O "
         "WHERE O.REC_KEY = C.REC_KEY + 20",
            true, "O", 15},
        {"SELECT C.REC_KEY, P.REC_KEY, P.PAY_AMOUNT FROM CUSTOMERS C LEFT OUTER JOIN PAYMENTS P "
         "ON P.REC_KEY = C.REC_KEY + 20",
            true, "P", 15},
        {"SELECT X.REC_KEY, Y.REC_KEY FROM ORDERS X, ORDERS Y WHERE X.REC_KEY < Y.REC_KEY", true,
            "Y", 15},
    };
    Plan cached = Connect("CACHE", demoDicts);
    Plan loop = Connect("LOOP", demoDicts);
    Plan mcached = Connect("MCACHE", multiDicts);
    Plan mloop = Connect("MLOOP", multiDicts);
    ASSERT_TRUE(cached.stmt && loop.stmt && mcached.stmt && mloop.stmt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::map<std::string, TableReads> cachedReads;
        std::map<std::string, TableReads> loopReads;
        const Rows rows = Run(*(c.multi ? mcached : cached).stmt, c.sql, cachedReads);
        const Rows expected = Run(*(c.multi ? mloop : loop).stmt, c.sql, loopReads);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(rows, expected);
        for (const auto& [name, reads] : loopReads)
            EXPECT_EQ(reads.wholeReads, 0u) << name;
        if (c.inner[0] == '\0')
            continue;
        // Read once, whole, however many outer rows started it (ORDERLINE's
        // 100 records take a second start: the first reads the file).
        EXPECT_EQ(cachedReads[c.inner].wholeReads, 1u);
        EXPECT_GE(cachedReads[c.inner].loads, c.records);
        EXPECT_LE(cachedReads[c.inner].loads, c.records + 4);
    }
}

// The nested loop starts the inner table once per outer row; the cache reads
// it once. With many outer rows that is fewer records read than the loop's.
TEST_F(JoinCacheTest, TheCachedPlanReadsTheInnerTableOnce)
{
    const std::string sql = "SELECT O.ORD_NO, C.CUST_NAME, L.LIN_NO FROM ORDERLINE L, ORDERS O, "
                            "CUSTOMER C WHERE O.ORD_NO = L.LIN_ORDER AND C.CUST_ID = O.ORD_CUST";
    Plan cached = Connect("CACHE", demoDicts);
    Plan loop = Connect("LOOP", demoDicts);
    ASSERT_TRUE(cached.stmt && loop.stmt);
    std::map<std::string, TableReads> cachedReads;
    std::map<std::string, TableReads> loopReads;
    const Rows rows = Run(*cached.stmt, sql, cachedReads);
    EXPECT_EQ(rows, Run(*loop.stmt, sql, loopReads));
    EXPECT_EQ(rows.size(), 100u);
    for (const char* inner : {"O", "C"}) {
        SCOPED_TRACE(inner);
        EXPECT_EQ(cachedReads[inner].wholeReads, 1u);
        EXPECT_GE(loopReads[inner].loads, 100u); // one start per order line
    }
    EXPECT_EQ(cachedReads["O"].loads, 40u);
    EXPECT_EQ(cachedReads["C"].loads, 20u);
    EXPECT_EQ(cachedReads["L"].loads, loopReads["L"].loads); // the outer table as before
}

// A table is read whole only when the starts so far make up for it: one
// start of ORDERLINE (100 records) keeps the nested loop, and so does a data
// source whose threshold (the default) the starts do not reach.
TEST_F(JoinCacheTest, SmallJoinsKeepTheNestedLoop)
{
    Plan cached = Connect("CACHE", demoDicts);
    Plan standard = Connect("STANDARD", demoDicts);
    ASSERT_TRUE(cached.stmt && standard.stmt);
    std::map<std::string, TableReads> reads;
    EXPECT_EQ(Run(*cached.stmt,
                  "SELECT O.ORD_NO, L.LIN_NO FROM ORDERS O, ORDERLINE L WHERE O.ORD_NO = 200003 "
                  "AND L.LIN_ORDER = O.ORD_NO",
                  reads)
                  .empty(),
        false);
    EXPECT_EQ(reads["L"].wholeReads, 0u);
    EXPECT_LT(reads["L"].loads, 20u);
    // The 40 starts of CUSTOMER are fewer than the default asks for.
    EXPECT_EQ(Run(*standard.stmt,
                  "SELECT O.ORD_NO, C.CUST_NAME FROM ORDERS O JOIN CUSTOMER C "
                  "ON C.CUST_ID = O.ORD_CUST",
                  reads)
                  .size(),
        40u);
    EXPECT_EQ(reads["C"].wholeReads, 0u);
}

// Writes through the connection while a streamed join is under way: the
// cached inner table goes back to the file at the record it had reached, and
// later starts read the file, so the new records show as in the nested loop.
TEST_F(JoinCacheTest, WritesOfTheConnectionSendTheInnerTableBackToTheFile)
{
    const std::string sql =
        "SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C JOIN ORDERS O ON O.ORD_CUST = C.CUST_ID";
    Rows seen[2];
    std::uint32_t wholeReads[2] = {};
    int k = 0;
    for (const char* dsn : {"CACHE", "LOOP"}) {
        Plan plan = Connect(dsn, demoDicts);
        ASSERT_TRUE(plan.stmt);
        SqlParser write(plan.db.get());
        auto change = [&](const char* text) {
            ASSERT_GE(write.Parse(text, 0), 0) << text << ": " << StatementError(write);
            ASSERT_GE(write.Exec(), 0) << text << ": " << StatementError(write);
        };
        Prepare(*plan.stmt, sql);
        std::int32_t rc = 0;
        for (int i = 0; i < 6 && (rc = plan.stmt->Fetch(0, 0)) == 0; ++i)
            seen[k].push_back(RowText(*plan.stmt));
        ASSERT_EQ(rc, 0);
        // An order of the customer under way (after its orders so far) and
        // one of the last customer.
        const std::string customer = seen[k].back().substr(0, seen[k].back().find('|'));
        change(("INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (299001, " + customer +
            ", 'N')")
                   .c_str());
        change("INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (299002, 10140, 'N')");
        while ((rc = plan.stmt->Fetch(0, 0)) == 0)
            seen[k].push_back(RowText(*plan.stmt));
        EXPECT_EQ(rc, 100) << StatementError(*plan.stmt);
        wholeReads[k] =
            plan.stmt->tables[1].cache != nullptr ? plan.stmt->tables[1].cache->Loads() : 0;
        plan.stmt->ClearExec();
        change("DELETE FROM ORDERS WHERE ORD_NO > 299000");
        ++k;
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(wholeReads[0], 1u);
    EXPECT_EQ(wholeReads[1], 0u);
    EXPECT_NE(std::find(seen[1].begin(), seen[1].end(), "10140|299002"), seen[1].end());
}

// A write of the connection that lands behind the position a cached inner
// scan has reached (an insert or a delete among the records it has handed
// out) must neither repeat nor skip a record when the scan goes back to the
// file: the rows are those of the nested loop reading the file throughout.
TEST_F(JoinCacheTest, WritesBehindACachedScanNeitherRepeatNorSkipRecords)
{
    const struct Case {
        const char* what;
        const char* sql;
        std::vector<const char*> before; // statements run before the query
        const char* stopAt;              // the row after which the write comes
        const char* write;
        const char* cleanup;
    } cases[] = {
        {"an insert below the record reached, on a unique key",
            "SELECT A.ORD_NO, B.ORD_NO FROM ORDERS A, ORDERS B WHERE B.ORD_NO < A.ORD_NO AND "
            "A.ORD_NO < 200008",
            {}, "200006|200003",
            "INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (199999, 10001, 'N')",
            "DELETE FROM ORDERS WHERE ORD_NO < 200000"},
        {"a delete below the record reached, on a unique key",
            "SELECT A.ORD_NO, B.ORD_NO FROM ORDERS A, ORDERS B WHERE B.ORD_NO < A.ORD_NO AND "
            "A.ORD_NO < 200008",
            {"INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (199998, 10001, 'N')"},
            "200006|200003", "DELETE FROM ORDERS WHERE ORD_NO = 199998",
            "DELETE FROM ORDERS WHERE ORD_NO < 200000"},
        {"a delete among the duplicates of the key reached",
            "SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C JOIN ORDERS O ON O.ORD_CUST = C.CUST_ID",
            {"INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (299001, 10140, 'N')",
                "INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (299002, 10140, 'N')",
                "INSERT INTO ORDERS (ORD_NO, ORD_CUST, ORD_STATUS) VALUES (299003, 10140, 'N')"},
            "10140|299002", "DELETE FROM ORDERS WHERE ORD_NO = 299001",
            "DELETE FROM ORDERS WHERE ORD_NO > 299000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows seen[2];
        std::uint32_t wholeReads[2] = {};
        int k = 0;
        for (const char* dsn : {"CACHE", "LOOP"}) {
            Plan plan = Connect(dsn, demoDicts);
            ASSERT_TRUE(plan.stmt);
            SqlParser write(plan.db.get());
            auto change = [&](const char* text) {
                ASSERT_GE(write.Parse(text, 0), 0) << text << ": " << StatementError(write);
                ASSERT_GE(write.Exec(), 0) << text << ": " << StatementError(write);
            };
            for (const char* text : c.before)
                change(text);
            Prepare(*plan.stmt, c.sql);
            std::int32_t rc = 0;
            while ((rc = plan.stmt->Fetch(0, 0)) == 0) {
                seen[k].push_back(RowText(*plan.stmt));
                if (seen[k].back() == c.stopAt)
                    break;
            }
            ASSERT_EQ(rc, 0) << "no row " << c.stopAt;
            const bool cached =
                plan.stmt->tables[1].cache != nullptr && plan.stmt->tables[1].cache->Serving();
            EXPECT_EQ(cached, k == 0);
            change(c.write);
            while ((rc = plan.stmt->Fetch(0, 0)) == 0)
                seen[k].push_back(RowText(*plan.stmt));
            EXPECT_EQ(rc, 100) << StatementError(*plan.stmt);
            wholeReads[k] =
                plan.stmt->tables[1].cache != nullptr ? plan.stmt->tables[1].cache->Loads() : 0;
            plan.stmt->ClearExec();
            change(c.cleanup);
            ++k;
        }
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(wholeReads[0], 1u);
        EXPECT_FALSE(seen[1].empty());
    }
}

} // namespace
