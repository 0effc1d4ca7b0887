// GROUP BY aggregated in memory as the rows come (HashGroups) against the
// sorted grouping stage, over a real brindle serving the demo tables: the
// groups, their order and their values must be the same with the default
// budget, with budgets the groups outgrow (the statement then sorts its rows
// after all) and with the in-memory path off.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

class HashGroupTest : public ::testing::Test {
protected:
    // One brindle with the demo tables. HASH has the default budget, TINY
    // and THREE budgets of one and three groups, SORTED the path off.
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("HashGroupTest");
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        dicts = (home->root() / "demo").string();
        std::filesystem::create_directories(dicts);
        for (const char* table : {"customer", "orders", "orderline"}) {
            std::filesystem::copy_file(demo + "/" + table + ".xfd", dicts + "/" + table + ".xfd");
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        }
        home->WriteIni("[HASH]\n\n[TINY]\nHashGroups=1\n\n[THREE]\nHashGroups=3\n\n"
                       "[SORTED]\nHashGroups=N\n");
    }
    static void TearDownTestSuite()
    {
        server.reset();
        home.reset();
    }

    // Executes `sql` on data source `dsn` and fetches every row; `loads` gets
    // the records the first table of the join loaded.
    static Rows Run(const char* dsn, const std::string& sql, std::uint32_t& loads)
    {
        Rows rows;
        auto db = dicttest::ConnectTo(*server, dsn, dicts);
        if (db == nullptr) {
            ADD_FAILURE() << "cannot connect " << dsn;
            return rows;
        }
        SqlParser stmt(db.get());
        if (stmt.Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0) {
            ADD_FAILURE() << sql << ": " << StatementError(stmt);
            return rows;
        }
        if (stmt.Exec() < 0) {
            ADD_FAILURE() << dsn << " " << sql << ": " << StatementError(stmt);
            return rows;
        }
        for (std::int32_t rc = stmt.Fetch(0, 0); rc != 100; rc = stmt.Fetch(0, 0)) {
            if (rc < 0) {
                ADD_FAILURE() << dsn << " " << sql << ": " << StatementError(stmt);
                break;
            }
            rows.push_back(RowText(stmt));
        }
        loads = stmt.tables.empty() ? 0 : stmt.tables[0].rel->loads;
        stmt.ClearExec();
        return rows;
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    static std::string dicts;
};

std::unique_ptr<dicttest::TempHome> HashGroupTest::home;
std::unique_ptr<e2e::Brindle> HashGroupTest::server;
std::string HashGroupTest::dicts;

// The oracle is the sorted stage (SORTED). Within the default budget the
// rows are read once, as by the sort; past a budget the statement reads its
// rows again, into the sort, and still gives its groups and no others.
TEST_F(HashGroupTest, GroupsInMemoryEqualTheSortedGroups)
{
    struct Case {
        const char* sql;
        bool empty; // the statement gives no group
        bool sorts; // a DISTINCT aggregate: the sort path whatever the budget
    } cases[] = {
        // Every aggregate, NULL cities (blank texts) as one group, over a join.
        {"SELECT C.CUST_CITY, COUNT(*), SUM(O.ORD_TOTAL), AVG(O.ORD_TOTAL), "
         "MIN(O.ORD_NO), MAX(O.ORD_STATUS), COUNT(C.CUST_NAME) FROM ORDERS O, CUSTOMER C "
         "WHERE O.ORD_CUST = C.CUST_ID GROUP BY C.CUST_CITY",
            false, false},
        // Two keys, HAVING, ORDER BY an aggregate after the grouping.
        {"SELECT O.ORD_CUST, O.ORD_STATUS, COUNT(*), SUM(O.ORD_TOTAL) FROM ORDERS O "
         "GROUP BY O.ORD_CUST, O.ORD_STATUS HAVING COUNT(*) >= 1 ORDER BY 4 DESC, 1, 2",
            false, false},
        // Many groups of one table.
        {"SELECT L.LIN_PROD, SUM(L.LIN_QTY), COUNT(*) FROM ORDERLINE L GROUP BY L.LIN_PROD", false,
            false},
        // Keys among the aggregates, in another order than GROUP BY names them.
        {"SELECT COUNT(*), O.ORD_STATUS, SUM(O.ORD_TOTAL), O.ORD_CUST FROM ORDERS O "
         "GROUP BY O.ORD_CUST, O.ORD_STATUS",
            false, false},
        // No row: no group.
        {"SELECT O.ORD_STATUS, COUNT(*) FROM ORDERS O WHERE O.ORD_NO < 0 GROUP BY O.ORD_STATUS",
            true, false},
        // A DISTINCT aggregate keeps the sorted stage.
        {"SELECT O.ORD_CUST, COUNT(DISTINCT O.ORD_STATUS), SUM(O.ORD_TOTAL) FROM ORDERS O "
         "GROUP BY O.ORD_CUST",
            false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::uint32_t sortedLoads = 0;
        const Rows sorted = Run("SORTED", c.sql, sortedLoads);
        for (const char* dsn : {"HASH", "THREE", "TINY"}) {
            SCOPED_TRACE(dsn);
            std::uint32_t loads = 0;
            EXPECT_EQ(Run(dsn, c.sql, loads), sorted);
            const std::size_t budget = std::string(dsn) == "TINY" ? 1 : 3;
            const bool outgrown = std::string(dsn) != "HASH" && sorted.size() > budget;
            // Outgrown, the rows up to the first group over the budget are read
            // twice; otherwise every record once, as by the sort.
            if (!c.sorts && outgrown)
                EXPECT_GT(loads, sortedLoads);
            else
                EXPECT_EQ(loads, sortedLoads);
        }
        if (c.empty)
            EXPECT_TRUE(sorted.empty());
        else
            EXPECT_GT(sorted.size(), 3U) << "too few groups to outgrow a budget";
    }
}

} // namespace
