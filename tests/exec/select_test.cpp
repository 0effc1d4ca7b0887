// SELECT statements end to end in process: SqlParser over a real brindle
// serving the demo tables (customers, products, orders, order lines). Each
// case is a statement and the rows it must give (or the SQLSTATE it must
// fail with); the expected rows were worked out from the demo data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"

namespace {

using Rows = std::vector<std::string>;

class SelectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("SelectTest");
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        for (const char* table : {"customer", "orderline", "orders", "product"})
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        home->WriteIni("[DEMO]\n");
    }
    static void TearDownTestSuite()
    {
        server.reset();
        home.reset();
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        db = std::make_unique<DataBase>();
        db->dsn.puts("DEMO");
        tRfmConn* session = dicttest::Login(*server);
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(db->Connect(dicttest::DemoDirectory().c_str(), session), 0);
        stmt = new SqlParser(db.get());
    }

    // The SQLSTATE and text of the newest diagnostic of the statement, or "".
    std::string State(std::string* text = nullptr)
    {
        char state[6] = {};
        char message[512] = {};
        std::int32_t native = 0;
        std::int16_t length = 0;
        if (GetError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length) != 0)
            return "";
        if (text != nullptr)
            *text = message;
        DelError(nullptr, nullptr, stmt);
        return state;
    }

    // Every row of the statement, columns read with SQLGetData as text and
    // joined by '|'; NULL reads "NULL". Fails the test on an error.
    Rows Run(const std::string& sql)
    {
        Rows rows;
        std::string text;
        if (stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0 ||
            stmt->Exec() < 0) {
            ADD_FAILURE() << sql << ": " << State(&text) << " " << text;
            return rows;
        }
        std::int32_t columns = 0;
        stmt->GetColNum(columns);
        for (;;) {
            const std::int32_t rc = stmt->Fetch(0, 0);
            if (rc == 100)
                break;
            if (rc < 0) {
                ADD_FAILURE() << sql << ": fetch " << State(&text) << " " << text;
                break;
            }
            std::string row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                char buffer[256] = {};
                std::int32_t length = 0;
                EXPECT_GE(stmt->GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                if (c > 1)
                    row += "|";
                row += length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer);
            }
            rows.push_back(row);
        }
        stmt->ClearExec();
        return rows;
    }

    // The SQLSTATE of a statement that must fail in Parse or Exec.
    std::string Fails(const std::string& sql)
    {
        std::int32_t rc = stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size()));
        if (rc >= 0)
            rc = stmt->Exec();
        if (rc >= 0) {
            ADD_FAILURE() << sql << " succeeded";
            return "";
        }
        return State();
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
    SqlParser* stmt = nullptr; // owned by the connection's statement list
};

std::unique_ptr<dicttest::TempHome> SelectTest::home;
std::unique_ptr<e2e::Brindle> SelectTest::server;

struct Case {
    const char* sql;
    Rows rows;
};

TEST_F(SelectTest, StreamedSelectsFilterAndProject)
{
    const Case cases[] = {
        {"SELECT PROD_ID, PROD_DESC FROM PRODUCT WHERE PROD_PRICE > 300",
            {"P-009|Monitor stand", "P-010|Keyboard", "P-011|Ink cartridge", "P-012|Coat rack"}},
        {"select prod_id from product where prod_stock < 0 and prod_price < 250",
            {"P-007", "P-008"}},
        {"SELECT P.PROD_ID FROM PRODUCT AS P WHERE P.PROD_ID = 'P-003' OR P.PROD_ID LIKE '%12'",
            {"P-003", "P-012"}},
        {"SELECT RTRIM(UCASE(PROD_DESC)), PROD_PRICE * 2 FROM PRODUCT WHERE PROD_ID = 'P-001'",
            {"OAK DESK|9.48"}},
        {"(SELECT PROD_ID FROM PRODUCT WHERE PROD_ID BETWEEN 'P-004' AND 'P-005');",
            {"P-004", "P-005"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, JoinsInnerAndOuter)
{
    const Case cases[] = {
        {"SELECT L.LIN_NO, P.PROD_DESC FROM ORDERLINE L, PRODUCT P "
         "WHERE L.LIN_PROD = P.PROD_ID AND L.LIN_ORDER = 200001",
            {"001|Paper, A4, 500 sheets", "002|Coat rack"}},
        // AS before an alias, and the second table of the list is not lost.
        {"SELECT C.CUST_CITY, L.LIN_PROD FROM ORDERS AS O, ORDERLINE AS L, CUSTOMER AS C "
         "WHERE O.ORD_NO = 200002 AND L.LIN_ORDER = O.ORD_NO AND C.CUST_ID = O.ORD_CUST",
            {"Limerick|P-008", "Limerick|P-001", "Limerick|P-006"}},
        {"SELECT C.CUST_CITY, L.LIN_PROD FROM ORDERS O INNER JOIN CUSTOMER C ON O.ORD_CUST = "
         "C.CUST_ID JOIN ORDERLINE L ON L.LIN_ORDER = O.ORD_NO WHERE O.ORD_NO = 200002",
            {"Limerick|P-008", "Limerick|P-001", "Limerick|P-006"}},
        {"SELECT C.CUST_ID, O.ORD_STATUS FROM CUSTOMER C LEFT OUTER JOIN ORDERS O "
         "ON C.CUST_ID = O.ORD_CUST AND O.ORD_TOTAL > 5000 WHERE C.CUST_ID < 10050",
            {"10007|NULL", "10014|NULL", "10021|NULL", "10028|O", "10035|NULL", "10042|S",
                "10042|S", "10049|NULL"}},
        // A table after the null-supplying one is still read for the null row.
        {"SELECT C.CUST_ID, O.ORD_STATUS, O2.ORD_TOTAL FROM (CUSTOMER C LEFT OUTER JOIN ORDERS O "
         "ON C.CUST_ID = O.ORD_CUST AND O.ORD_TOTAL > 5000) INNER JOIN ORDERS O2 "
         "ON O2.ORD_CUST = C.CUST_ID WHERE C.CUST_ID = 10007",
            {"10007|NULL|-31.98", "10007|NULL|-751.98"}},
        {"SELECT P.PROD_ID, L.LIN_NO FROM ORDERLINE L RIGHT OUTER JOIN PRODUCT P "
         "ON L.LIN_PROD = P.PROD_ID AND L.LIN_ORDER = 200001 WHERE P.PROD_ID > 'P-006'",
            {"P-007|001", "P-008|NULL", "P-009|NULL", "P-010|NULL", "P-011|NULL", "P-012|002"}},
        // WHERE on the null-supplying side keeps only the rows without a match.
        {"SELECT C.CUST_ID FROM CUSTOMER C LEFT OUTER JOIN ORDERS O ON C.CUST_ID = O.ORD_CUST "
         "AND O.ORD_TOTAL > 5000 WHERE O.ORD_NO IS NULL AND C.CUST_ID < 10030",
            {"10007", "10014", "10021"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, OrderGroupDistinctAndAggregates)
{
    const Case cases[] = {
        {"SELECT PROD_ID FROM PRODUCT WHERE PROD_PRICE < 100 ORDER BY PROD_PRICE DESC",
            {"P-005", "P-004", "P-003", "P-002", "P-001"}},
        {"SELECT PROD_DESC FROM PRODUCT WHERE PROD_STOCK < -100 ORDER BY PROD_STOCK",
            {"Coat rack", "Ink cartridge", "Keyboard", "Monitor stand"}},
        {"SELECT PROD_ID AS ID, PROD_PRICE FROM PRODUCT WHERE PROD_PRICE > 300 ORDER BY 2 DESC",
            {"P-012|540.99", "P-011|454.74", "P-010|375.99", "P-009|304.74"}},
        {"SELECT PROD_ID AS ID FROM PRODUCT WHERE PROD_PRICE > 300 ORDER BY ID DESC",
            {"P-012", "P-011", "P-010", "P-009"}},
        {"SELECT ORD_STATUS, COUNT(*) FROM ORDERS GROUP BY ORD_STATUS", {"C|10", "O|10", "S|20"}},
        {"SELECT LIN_PROD, SUM(LIN_QTY) FROM ORDERLINE GROUP BY LIN_PROD "
         "HAVING SUM(LIN_QTY) > 45",
            {"P-006|58", "P-008|51"}},
        {"SELECT CUST_CITY, COUNT(*) FROM CUSTOMER GROUP BY CUST_CITY HAVING COUNT(*) > 9", {}},
        {"SELECT CUST_CITY FROM CUSTOMER GROUP BY CUST_CITY HAVING COUNT(*) > 3 ORDER BY 1 DESC",
            {"Waterford", "Limerick", "Galway", "Dublin", "Cork"}},
        {"SELECT COUNT(*), MAX(PROD_PRICE), SUM(PROD_PRICE) FROM PRODUCT WHERE PROD_ID = 'none'",
            {"0|NULL|NULL"}},
        {"SELECT COUNT(*), MIN(PROD_PRICE), MAX(PROD_ID) FROM PRODUCT", {"12|4.74|P-012"}},
        {"SELECT COUNT(DISTINCT CUST_CITY) FROM CUSTOMER", {"5"}},
        {"SELECT ORD_STATUS, COUNT(DISTINCT ORD_CUST), COUNT(*) FROM ORDERS GROUP BY ORD_STATUS",
            {"C|5|10", "O|5|10", "S|10|20"}},
        {"SELECT DISTINCT CUST_CITY FROM CUSTOMER",
            {"Cork", "Dublin", "Galway", "Limerick", "Waterford"}},
        {"SELECT DISTINCT COUNT(*) FROM CUSTOMER GROUP BY CUST_CITY", {"4"}},
        {"SELECT *, PROD_ID FROM PRODUCT WHERE PROD_ID = 'p-001' OR PROD_ID = 'P-001'",
            {"P-001|Oak desk|4.74|+0000210|P-001"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, UnionsAndSubqueries)
{
    const Case cases[] = {
        {"SELECT CUST_CITY FROM CUSTOMER UNION SELECT CUST_CITY FROM CUSTOMER WHERE CUST_ID < "
         "10020",
            {"Cork", "Dublin", "Galway", "Limerick", "Waterford"}},
        {"SELECT PROD_ID FROM PRODUCT WHERE PROD_ID < 'P-003' UNION ALL "
         "SELECT PROD_ID FROM PRODUCT WHERE PROD_ID < 'P-002'",
            {"P-001", "P-002", "P-001"}},
        {"SELECT PROD_ID FROM PRODUCT WHERE PROD_ID < 'P-003' UNION ALL "
         "SELECT PROD_ID FROM PRODUCT WHERE PROD_ID < 'P-002' ORDER BY 1 DESC",
            {"P-002", "P-001", "P-001"}},
        // Later branches are not cut to the first branch's columns.
        {"SELECT PROD_ID, PROD_STOCK FROM PRODUCT WHERE PROD_ID = 'P-001' UNION ALL "
         "SELECT PROD_DESC, PROD_PRICE FROM PRODUCT WHERE PROD_ID = 'P-007'",
            {"P-001|210.00", "Paper, A4, 500 sheets|184.74"}},
        // A grouping branch adds its rows to those before it.
        {"SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'P-001' UNION ALL "
         "SELECT CUST_CITY FROM CUSTOMER GROUP BY CUST_CITY",
            {"P-001", "Cork", "Dublin", "Galway", "Limerick", "Waterford"}},
        {"SELECT C.CUST_ID FROM CUSTOMER C WHERE EXISTS (SELECT O.ORD_NO FROM ORDERS O "
         "WHERE O.ORD_CUST = C.CUST_ID AND O.ORD_TOTAL > 5000)",
            {"10028", "10042"}},
        // The subquery refers to the second table of the join order.
        {"SELECT P.PROD_ID, C.CUST_ID FROM PRODUCT P, CUSTOMER C WHERE P.PROD_ID = 'P-001' AND "
         "C.CUST_ID < 10050 AND EXISTS (SELECT O.ORD_NO FROM ORDERS O "
         "WHERE O.ORD_CUST = C.CUST_ID AND O.ORD_STATUS = 'O')",
            {"P-001|10028"}},
        {"SELECT C.CUST_ID FROM CUSTOMER C WHERE C.CUST_ID < 10050 AND NOT EXISTS "
         "(SELECT O.ORD_NO FROM ORDERS O WHERE O.ORD_CUST = C.CUST_ID AND O.ORD_STATUS = 'O')",
            {"10007", "10014", "10021", "10035", "10042", "10049"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

} // namespace
