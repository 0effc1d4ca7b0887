// SELECT statements end to end in process: SqlParser over a real brindle
// serving the demo tables (customers, products, orders, order lines). Each
// case is a statement and the rows it must give (or the SQLSTATE it must
// fail with); the expected rows were worked out from the demo data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"
#include "values/stmt_attr.h"

namespace {

using Rows = std::vector<std::string>;

// One file server and one temporary home are shared by every test of the suite: they are built
// once in SetUpTestSuite and dropped in TearDownTestSuite. Each test gets a fresh connection and a
// fresh SqlParser in SetUp, so one test's cursor position, bindings and options do not carry into
// the next.
class SelectTest : public ::testing::Test {
protected:
    // ASSERT in a static void function only returns from it, so a failed start or load leaves the
    // suite partly set up. SetUp then catches the null server.
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("SelectTest");
        std::string error;
        // On failure start returns null and fills error, which the assertion prints.
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        // The demo directory supplies both the data loaded here and the dictionaries each
        // connection reads in SetUp.
        const std::string demo = dicttest::DemoDirectory();
        // Each demo table is registered from its .xfd description and .dat data under its bare
        // lower-case name. The statements below name the same tables in upper case.
        for (const char* table : {"customer", "orderline", "orders", "product"})
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        // The ini section name matches the DSN "DEMO" that SetUp connects to.
        home->WriteIni("[DEMO]\n");
    }
    // Resetting the static pointers stops the server and removes the temporary home when the suite
    // ends rather than at static destruction. The server goes first, while the home it was started
    // beside still exists.
    static void TearDownTestSuite()
    {
        server.reset();
        home.reset();
    }

    void SetUp() override
    {
        // This guards every test against a suite setup that did not start the server, so *server
        // is never dereferenced as null.
        ASSERT_NE(server, nullptr);
        // Each test connects anew, with the DEMO data source and the demo directory's
        // dictionaries.
        db = dicttest::ConnectTo(*server, "DEMO", dicttest::DemoDirectory());
        ASSERT_NE(db, nullptr);
        stmt = new SqlParser(db.get());
    }

    // The SQLSTATE and text of the newest diagnostic of the statement, or "".
    std::string State(std::string* text = nullptr)
    {
        // The buffer holds the five-character SQLSTATE plus its terminator.
        char state[6] = {};
        char message[512] = {};
        std::int32_t native = 0;
        std::int16_t length = 0;
        // A nonzero return means the statement has no diagnostic, and then the caller gets "" (the
        // form tests compare against for "no error").
        if (GetError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length) != 0)
            return "";
        if (text != nullptr)
            *text = message;
        // The diagnostic is deleted once read, so the next State() call reports a newer one or ""
        // rather than this one again.
        DelError(nullptr, nullptr, stmt);
        return state;
    }

    // Every row of the statement, columns read with SQLGetData as text and
    // joined by '|'; NULL reads "NULL". Fails the test on an error.
    Rows Run(const std::string& sql)
    {
        // Run drives the whole cycle that the cases rely on: Parse, Exec, GetColNum, Fetch until
        // 100, GetData on each column, then ClearExec. One SqlParser can therefore run every case
        // of a test in turn.
        Rows rows;
        std::string text;
        // Because of short-circuiting, Exec runs only after a successful Parse. Either failure is
        // reported with its SQLSTATE and text, and the rows so far (none) are returned.
        if (stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0 ||
            stmt->Exec() < 0) {
            ADD_FAILURE() << sql << ": " << State(&text) << " " << text;
            return rows;
        }
        std::int32_t columns = 0;
        stmt->GetColNum(columns);
        for (;;) {
            // Fetch(0, 0) is a forward fetch, the "next" direction of the scrolling test below.
            const std::int32_t rc = stmt->Fetch(0, 0);
            // 100 is the end of the result; negative codes are errors; other codes go on to read
            // the row.
            if (rc == 100)
                break;
            if (rc < 0) {
                ADD_FAILURE() << sql << ": fetch " << State(&text) << " " << text;
                break;
            }
            std::string row;
            // Columns are numbered from 1, so the loop runs 1..columns inclusive.
            for (std::int32_t c = 1; c <= columns; ++c) {
                // With 256 bytes, a value longer than 255 characters would arrive in pieces and
                // only its first piece would be read here. The demo values are all shorter.
                char buffer[256] = {};
                std::int32_t length = 0;
                // >= 0 accepts a warning as well as success.
                EXPECT_GE(stmt->GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                if (c > 1)
                    row += "|";
                // A NULL column sets the length to SQL_NULL_DATA and leaves the buffer as it was,
                // so "NULL" is written explicitly. For example, the outer-join row for customer
                // 10007 reads "10007|NULL|-31.98".
                row += length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer);
            }
            rows.push_back(row);
        }
        // ClearExec closes the result so the same statement can be parsed again for the next case.
        stmt->ClearExec();
        return rows;
    }

    // The SQLSTATE of a statement that must fail in Parse or Exec.
    std::string Fails(const std::string& sql)
    {
        // A statement can fail either in Parse (syntax, unknown names) or only in Exec, so Exec is
        // tried when Parse succeeds.
        std::int32_t rc = stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size()));
        if (rc >= 0)
            rc = stmt->Exec();
        // Success is itself the test failure, reported with the SQL; "" then never equals an
        // expected SQLSTATE.
        if (rc >= 0) {
            ADD_FAILURE() << sql << " succeeded";
            return "";
        }
        // The SQLSTATE comes from the newest diagnostic; the diagnostic is also deleted there.
        return State();
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    // This is replaced in each SetUp; the previous test's connection is destroyed by the
    // unique_ptr assignment.
    std::unique_ptr<DataBase> db;
    SqlParser* stmt = nullptr; // owned by the connection's statement list
};

// The static members need these out-of-class definitions; they stay null until SetUpTestSuite
// runs.
std::unique_ptr<dicttest::TempHome> SelectTest::home;
std::unique_ptr<e2e::Brindle> SelectTest::server;

// Rows are compared with ==, in order, so each case also fixes the order in which rows come back.
struct Case {
    const char* sql;
    Rows rows;
};

TEST_F(SelectTest, StreamedSelectsFilterAndProject)
{
    // A parenthesised statement with a trailing ';' is accepted. For PROD_PRICE * 2, P-001's price
    // of 4.74 gives 9.48, and RTRIM(UCASE(...)) gives "OAK DESK".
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
    // On a mismatch the SQL is printed with the case. Run closes each result, so the one statement
    // serves all the cases.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, JoinsInnerAndOuter)
{
    // In the LEFT OUTER JOIN, the ORD_TOTAL condition sits in ON, not WHERE. A customer without an
    // order above 5000 still appears once, with NULL order columns. Customer 10042 appears twice
    // because two of its orders pass.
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
        // Without explicit joins the table restricted by a constant is read
        // first: the rows come in order line order, not in product order.
        {"SELECT P.PROD_ID FROM PRODUCT P, ORDERLINE L "
         "WHERE L.LIN_PROD = P.PROD_ID AND L.LIN_ORDER < 200003",
            {"P-007", "P-012", "P-008", "P-001", "P-006"}},
        // WHERE on the null-supplying side keeps only the rows without a match.
        {"SELECT C.CUST_ID FROM CUSTOMER C LEFT OUTER JOIN ORDERS O ON C.CUST_ID = O.ORD_CUST "
         "AND O.ORD_TOTAL > 5000 WHERE O.ORD_NO IS NULL AND C.CUST_ID < 10030",
            {"10007", "10014", "10021"}},
    };
    // Each case runs on the same statement, in the order listed.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, OrderGroupDistinctAndAggregates)
{
    // COUNT(*) over no rows is 0, while MAX and SUM over no rows are NULL. In ORDER BY COUNT(*)
    // DESC, 1, S has 20 orders and comes first; C and O tie at 10 and the second key puts C before
    // O. Every city has four customers, so HAVING COUNT(*) > 9 keeps no group and > 3 keeps all
    // five. The comparison 'p-001' matches nothing.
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
        {"SELECT ORD_STATUS FROM ORDERS GROUP BY ORD_STATUS ORDER BY COUNT(*) DESC, 1",
            {"S", "C", "O"}},
        {"SELECT COUNT(*), MAX(PROD_PRICE), SUM(PROD_PRICE) FROM PRODUCT WHERE PROD_ID = 'none'",
            {"0|NULL|NULL"}},
        {"SELECT COUNT(*), MIN(PROD_PRICE), MAX(PROD_ID) FROM PRODUCT", {"12|4.74|P-012"}},
        {"SELECT COUNT(DISTINCT CUST_CITY) FROM CUSTOMER", {"5"}},
        {"SELECT ORD_STATUS, COUNT(DISTINCT ORD_CUST), COUNT(*) FROM ORDERS GROUP BY ORD_STATUS",
            {"C|5|10", "O|5|10", "S|10|20"}},
        {"SELECT DISTINCT CUST_CITY FROM CUSTOMER",
            {"Cork", "Dublin", "Galway", "Limerick", "Waterford"}},
        {"SELECT DISTINCT COUNT(*) FROM CUSTOMER GROUP BY CUST_CITY", {"4"}},
        // HAVING without GROUP BY is not dropped.
        {"SELECT COUNT(*) FROM PRODUCT HAVING COUNT(*) > 20", {}},
        {"SELECT COUNT(*) FROM PRODUCT HAVING COUNT(*) > 9", {"12"}},
        {"SELECT *, PROD_ID FROM PRODUCT WHERE PROD_ID = 'p-001' OR PROD_ID = 'P-001'",
            {"P-001|Oak desk|4.74|+0000210|P-001"}},
    };
    // As in the other groups, one statement serves every case through Run.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, UnionsAndSubqueries)
{
    // UNION removes the duplicate cities, while UNION ALL keeps P-001 twice. In the
    // left-associative case, (P-001, P-002 UNION P-001) leaves P-001 and P-002, and UNION ALL then
    // appends P-001 again. The EXISTS cases are correlated on C.CUST_ID.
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
        // UNION is left-associative: UNION ALL after it keeps its duplicates.
        {"SELECT PROD_ID FROM PRODUCT WHERE PROD_ID < 'P-003' UNION "
         "SELECT PROD_ID FROM PRODUCT WHERE PROD_ID < 'P-002' UNION ALL "
         "SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'P-001'",
            {"P-001", "P-002", "P-001"}},
        {"SELECT DISTINCT CUST_CITY FROM CUSTOMER WHERE CUST_ID < 10030 UNION ALL "
         "SELECT CUST_CITY FROM CUSTOMER WHERE CUST_ID = 10007",
            {"Cork", "Galway", "Limerick", "Waterford", "Cork"}},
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
    // The cases run in order on the shared statement.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(SelectTest, ParametersBoundAndAtExecution)
{
    // Two markers are used: a double compared with PROD_PRICE and a text compared with PROD_ID.
    const std::string sql = "SELECT PROD_ID FROM PRODUCT WHERE PROD_PRICE > ? AND PROD_ID < ?";
    double price = 300;
    char id[8] = "P-011";
    std::int32_t idLength = SQL_NTS;
    // The string is terminated and the length passed is 0. Parse must succeed, so here the text is
    // read up to its terminator.
    ASSERT_EQ(stmt->Parse(sql.c_str(), 0), 0);
    std::int16_t count = 0;
    // The marker count is known after Parse, before anything is bound.
    stmt->GetNumParams(count);
    EXPECT_EQ(count, 2);
    // Executing with unbound markers fails with -1 and leaves a diagnostic. State() reads that
    // diagnostic and deletes it before the real run.
    EXPECT_EQ(stmt->Exec(), -1) << "parameters never bound";
    EXPECT_FALSE(State().empty());
    ASSERT_EQ(stmt->SetParam(1, SQL_C_DOUBLE, SQL_DOUBLE, 8, &price, nullptr), 0);
    // SQL_NTS in idLength makes id count up to its terminator.
    ASSERT_EQ(stmt->SetParam(2, SQL_C_CHAR, SQL_CHAR, sizeof id, id, &idLength), 0);
    // The lambda reads column 1 of every row until Fetch or GetData returns nonzero. It then
    // closes the result so that Exec can run the same prepared statement again.
    auto fetchAll = [this]() {
        Rows rows;
        char buffer[16];
        std::int32_t length = 0;
        while (stmt->Fetch(0, 0) == 0 && stmt->GetData(1, SQL_C_CHAR, buffer, 16, &length) == 0)
            rows.emplace_back(buffer);
        stmt->ClearExec();
        return rows;
    };
    // Price > 300 and id < 'P-011' keeps P-009 and P-010.
    ASSERT_EQ(stmt->Exec(), 0);
    EXPECT_EQ(fetchAll(), (Rows {"P-009", "P-010"}));
    // Price > 400 and id < 'P-012' leaves only P-011 (454.74). P-010 at 375.99 is now too cheap,
    // and P-012 fails the id test.
    price = 400;
    std::strcpy(id, "P-012");
    ASSERT_EQ(stmt->Exec(), 0) << "executed again with new values";
    EXPECT_EQ(fetchAll(), (Rows {"P-011"}));

    // Setting the bound length to SQL_DATA_AT_EXEC makes Exec return 99 (data needed) instead of
    // running.
    idLength = SQL_DATA_AT_EXEC;
    price = 100;
    ASSERT_EQ(stmt->Exec(), 99);
    void* token = nullptr;
    // ParamData returns 99 again and hands back the parameter's bound buffer address as the token,
    // naming which parameter to send.
    ASSERT_EQ(stmt->ParamData(token), 99);
    EXPECT_EQ(token, id);
    // PutData pieces are appended: "P-00" then "7" gives "P-007".
    ASSERT_EQ(stmt->PutData("P-00", 4), 0);
    ASSERT_EQ(stmt->PutData("7", 1), 0);
    // The last ParamData, with no more parameters to supply, returns 0 and executes the statement.
    // Price > 100 and id < 'P-007' then leaves only P-006, because P-001 to P-005 are all priced
    // below 100.
    ASSERT_EQ(stmt->ParamData(token), 0);
    EXPECT_EQ(fetchAll(), (Rows {"P-006"}));
}

TEST_F(SelectTest, RowsetsComeInForwardOrderAndPositionByNumber)
{
    // The unsorted scan and the sorted one must behave alike. Each pass restores the bindings, the
    // cursor and the rowset size at its end.
    for (const char* sql : {"SELECT PROD_ID FROM PRODUCT WHERE PROD_ID > 'P-002'",
             "SELECT PROD_ID FROM PRODUCT WHERE PROD_ID > 'P-002' ORDER BY PROD_ID"}) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(stmt->Parse(sql, 0), 0);
        ASSERT_EQ(stmt->Exec(), 0);
        char ids[3][8] = {};
        std::int32_t lengths[3] = {};
        // Column 1 is bound to an array of three 8-byte cells. Each rowset fills ids[0..2] and
        // lengths[0..2].
        ASSERT_EQ(stmt->Bind(1, SQL_C_CHAR, ids, 8, lengths), 0);
        stmt->options.rowsetSize = 3;
        std::uint16_t status[3] = {};
        std::uint32_t fetched = 0;
        // ExtendedFetch directions here are the ODBC ones (1 next, 2 first, 3 last, 4 prior),
        // unlike Fetch's 0-based ones. The ids array is cleared before each call, so only the rows
        // of this call are shown.
        auto rowset = [&](std::int32_t type) {
            std::memset(ids, 0, sizeof ids);
            const std::int32_t rc = stmt->ExtendedFetch(type, fetched, status);
            std::string got = std::to_string(rc) + ":";
            for (std::uint32_t i = 0; i < fetched; ++i)
                got += std::string(" ") + ids[i];
            return got;
        };
        // The result holds ten rows, P-003..P-012. After next, prior returns to the first rowset,
        // and last gives the final three rows.
        EXPECT_EQ(rowset(2), "0: P-003 P-004 P-005");
        EXPECT_EQ(rowset(1), "0: P-006 P-007 P-008");
        EXPECT_EQ(rowset(4), "0: P-003 P-004 P-005");
        EXPECT_EQ(rowset(3), "0: P-010 P-011 P-012");
        // Next after the last rowset returns 100 with no rows, and status 3 marks a row slot
        // without a row.
        EXPECT_EQ(rowset(1), "100:");
        EXPECT_EQ(status[0], 3);
        // Prior from past the end gives the last rowset again, and one more prior steps back three
        // rows, to P-007..P-009.
        EXPECT_EQ(rowset(4), "0: P-010 P-011 P-012");
        EXPECT_EQ(rowset(4), "0: P-007 P-008 P-009");
        // An unknown direction fails and leaves a diagnostic.
        EXPECT_EQ(rowset(9), "-1:");
        EXPECT_FALSE(State().empty());

        // Fetch moves one row at a time and writes into ids[0]. It goes last (P-012), prior
        // (P-011), first (P-003), then prior before the first (100), and next back to P-003.
        EXPECT_EQ(stmt->Fetch(3, 0), 0);
        EXPECT_STREQ(ids[0], "P-012");
        EXPECT_EQ(stmt->Fetch(1, 0), 0);
        EXPECT_STREQ(ids[0], "P-011");
        EXPECT_EQ(stmt->Fetch(2, 0), 0);
        EXPECT_STREQ(ids[0], "P-003");
        EXPECT_EQ(stmt->Fetch(1, 0), 100);
        EXPECT_EQ(stmt->Fetch(0, 0), 0);
        EXPECT_STREQ(ids[0], "P-003");

        // A rowset larger than the result ends on rows without data.
        stmt->options.rowsetSize = 3;
        // Last then prior leaves the cursor on P-011, so the next rowset starts at P-012. That is
        // the only row left, so slots 1 and 2 get status 3 while fetched is 1.
        ASSERT_EQ(stmt->Fetch(3, 0), 0);
        stmt->Fetch(1, 0);
        EXPECT_EQ(rowset(1), "0: P-012");
        EXPECT_EQ(fetched, 1u);
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 3);
        EXPECT_EQ(status[2], 3);
        // A warning of any row of the rowset is the rowset's.
        char narrow[3][4] = {};
        // With 4-byte cells, each five-character id keeps three characters plus the terminator.
        // The rowset returns 1 (success with information) although every row is cut. The length
        // still reports the full 5.
        ASSERT_EQ(stmt->Bind(1, SQL_C_CHAR, narrow, 4, lengths), 0);
        std::uint32_t rows = 0;
        EXPECT_EQ(stmt->ExtendedFetch(2, rows, status), 1);
        EXPECT_EQ(rows, 3u);
        EXPECT_STREQ(narrow[2], "P-0");
        EXPECT_EQ(lengths[2], 5);
        // The truncation diagnostic, the bindings and the open result are all dropped, and the
        // rowset size is set back to 1, so the sorted pass starts from the same state.
        DelError(nullptr, nullptr, stmt);
        stmt->Unbind();
        stmt->ClearExec();
        stmt->options.rowsetSize = 1;
    }
}

// PRIOR, LAST and FIRST move through a result by row number whatever the
// result is: a streamed scan or join (which is written out on its first move
// back), a sorted one, a DISTINCT one read from its sort, a FOR UPDATE one.
// A walk of moves is checked against the forward rows of the same statement.
TEST_F(SelectTest, ScrollingMovesByRowNumberOverStreamedAndSortedResults)
{
    // The statements cover a plain scan, a sorted scan, an outer join, DISTINCT, UNION ALL and FOR
    // UPDATE. Each walk result is checked against the forward rows that Run returns for the same
    // text.
    const char* statements[] = {
        "SELECT PROD_ID, PROD_DESC FROM PRODUCT WHERE PROD_ID > 'P-003'",
        "SELECT PROD_ID, PROD_DESC FROM PRODUCT WHERE PROD_ID > 'P-003' ORDER BY PROD_DESC",
        "SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O "
        "ON C.CUST_ID = O.ORD_CUST WHERE C.CUST_ID < 10060",
        "SELECT DISTINCT CUST_CITY FROM CUSTOMER",
        "SELECT CUST_CITY FROM CUSTOMER UNION ALL SELECT PROD_ID FROM PRODUCT",
        // Stays streamed: it restarts and steps forward, locking each row.
        "SELECT PROD_ID, PROD_DESC FROM PRODUCT WHERE PROD_ID > 'P-003' FOR UPDATE",
    };
    // Fetch directions: 0 next, 1 prior, 2 first, 3 last.
    const std::int32_t walk[] = {0, 0, 0, 1, 1, 1, 1, 0, 3, 1, 1, 0, 0, 0, 1, 2, 1, 0, 0, 3, 3, 1};
    // Run uses the statement and closes it first, so each pass parses and executes the statement
    // again before walking.
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const Rows rows = Run(sql);
        // At least four rows are needed so that the opening three forward moves land on real rows
        // before the walk turns back.
        ASSERT_GT(rows.size(), 3u);
        ASSERT_EQ(stmt->Parse(sql, 0), 0);
        ASSERT_EQ(stmt->Exec(), 0);
        const auto n = static_cast<std::int64_t>(rows.size());
        // The model position is traced through the walk: next, next, next brings it to 3. Four
        // priors give 2, 1, 0 and 0, with a fetch of 100 at 0. The following next gives 1, and
        // last gives n.
        std::int64_t at = 0; // 0 before the first row, n + 1 after the last
        for (std::size_t move = 0; move < std::size(walk); ++move) {
            const std::int32_t direction = walk[move];
            // Next stops one past the end at n + 1, and prior stops before the start at 0. First
            // and last jump to 1 and n whatever the position.
            at = direction == 0  ? std::min(at + 1, n + 1)
                : direction == 1 ? std::max<std::int64_t>(at - 1, 0)
                : direction == 2 ? 1
                                 : n;
            const std::int32_t rc = stmt->Fetch(direction, 0);
            // Positions off either end must give 100, and the real cursor must sit there too so
            // that the following move is counted from the same place.
            if (at == 0 || at == n + 1) {
                EXPECT_EQ(rc, 100) << "move " << move;
                continue;
            }
            ASSERT_EQ(rc, 0) << "move " << move << ": " << State();
            std::int32_t columns = 0;
            stmt->GetColNum(columns);
            std::string row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                char buffer[256] = {};
                std::int32_t length = 0;
                EXPECT_GE(stmt->GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                if (c > 1)
                    row += "|";
                row += length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer);
            }
            // The model position is 1-based and rows is 0-based, hence at - 1.
            EXPECT_EQ(row, rows[static_cast<std::size_t>(at - 1)]) << "move " << move;
        }
        // The result is closed before the next statement is parsed.
        stmt->ClearExec();
    }
}

TEST_F(SelectTest, RowLimitAndLongValuesInPieces)
{
    // Six products qualify (P-007..P-012), but only two are wanted.
    ASSERT_EQ(stmt->Parse("SELECT PROD_DESC FROM PRODUCT WHERE PROD_ID >= 'P-007'", 0), 0);
    // The limit is set before Exec and caps the rows the result gives.
    stmt->options.maxRows = 2;
    ASSERT_EQ(stmt->Exec(), 0);
    EXPECT_EQ(stmt->Fetch(0, 0), 0);
    char piece[8];
    std::int32_t length = 0;
    std::string whole;
    std::int32_t rc = 0;
    std::vector<std::int32_t> lengths;
    // An 8-byte buffer takes seven characters per piece. "Paper, A4, 500 sheets" (21 characters)
    // comes as "Paper, ", "A4, 500" and " sheets". The call after the last piece returns 100.
    while ((rc = stmt->GetData(1, SQL_C_CHAR, piece, sizeof piece, &length)) != 100) {
        ASSERT_GE(rc, 0);
        lengths.push_back(length);
        whole += piece;
        ASSERT_LT(lengths.size(), 10u) << "the pieces end";
    }
    EXPECT_EQ(whole, "Paper, A4, 500 sheets");
    // Each call reports the length still left before the piece it returns: 21, then 14, then 7.
    EXPECT_EQ(lengths, (std::vector<std::int32_t> {21, 14, 7}));
    EXPECT_EQ(stmt->Fetch(0, 0), 0);
    // A new Fetch restarts the column, and the seven-character "Stapler" fits whole with its
    // terminator in eight bytes.
    EXPECT_EQ(stmt->GetData(1, SQL_C_CHAR, piece, sizeof piece, &length), 0);
    EXPECT_STREQ(piece, "Stapler") << "a new row starts a new value";
    EXPECT_EQ(stmt->GetData(1, SQL_C_CHAR, piece, sizeof piece, &length), 100);
    // The third Fetch returns 100 only because maxRows is 2.
    EXPECT_EQ(stmt->Fetch(0, 0), 100) << "the row limit";
    // With no current row, and with a column of 0 or past the last column, GetData fails. Fetch
    // direction 9 also fails.
    EXPECT_EQ(stmt->GetData(1, SQL_C_CHAR, piece, sizeof piece, &length), -1);
    EXPECT_EQ(stmt->GetData(0, SQL_C_CHAR, piece, sizeof piece, &length), -1);
    EXPECT_EQ(stmt->GetData(2, SQL_C_CHAR, piece, sizeof piece, &length), -1);
    EXPECT_EQ(stmt->Fetch(9, 0), -1);
    // The limit is a statement option, so it is cleared after the checks.
    stmt->options.maxRows = 0;
}

TEST_F(SelectTest, GetDataWholeInPiecesAndNull)
{
    // A number or text that fits the buffer with its terminator comes whole;
    // one character less of room and it comes in pieces with 01004.
    const std::string sql = "SELECT ORD_TOTAL, ORD_STATUS FROM ORDERS WHERE ORD_CUST = 10007";
    // The expected values come from a plain forward read of the same statement.
    const Rows all = Run(sql);
    ASSERT_FALSE(all.empty());
    // With shortBy 0 the buffer is exactly value + terminator. With shortBy 1 it is one byte
    // short: "-31.98" then comes as "-31.9" with rc 1 and 01004, followed by "8" with rc 0.
    for (const std::size_t shortBy : {0u, 1u}) {
        SCOPED_TRACE(shortBy);
        ASSERT_EQ(stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())), 0);
        ASSERT_EQ(stmt->Exec(), 0);
        for (const std::string& expected : all) {
            ASSERT_EQ(stmt->Fetch(0, 0), 0);
            std::string row;
            for (std::int32_t c = 1; c <= 2; ++c) {
                const std::string value = c == 1 ? expected.substr(0, expected.find('|'))
                                                 : expected.substr(expected.find('|') + 1);
                // Two bytes at least: one holds no character, so a piece never comes.
                std::vector<char> buffer(std::max<std::size_t>(value.size() + 1 - shortBy, 2), '#');
                // A value splits only when the buffer cannot hold all of its characters plus a
                // terminator. "S" in the 2-byte minimum buffer still fits.
                const bool pieces = buffer.size() <= value.size();
                std::int32_t length = 0;
                std::string read;
                std::int32_t rc = 0;
                int calls = 0;
                while ((rc = stmt->GetData(c, SQL_C_CHAR, buffer.data(),
                            static_cast<std::int32_t>(buffer.size()), &length)) != 100) {
                    ASSERT_GE(rc, 0);
                    // Only the first piece of a split value warns; later pieces, and a whole
                    // value, return 0.
                    EXPECT_EQ(rc, read.empty() && pieces ? 1 : 0);
                    EXPECT_EQ(State(), rc == 1 ? "01004" : "");
                    if (read.empty()) {
                        // The first call reports the length of the whole value, not the size of
                        // the piece.
                        EXPECT_EQ(length, static_cast<std::int32_t>(value.size()));
                    }
                    // Each piece is terminated, so appending buffer.data() takes exactly the
                    // characters returned.
                    read += buffer.data();
                    ASSERT_LE(read.size(), value.size());
                    // This caps the loop if 100 were never returned.
                    ASSERT_LT(++calls, 64) << "the pieces end";
                }
                EXPECT_EQ(read, value);
            }
        }
        // Every row has been compared, so the next forward fetch must be the end.
        EXPECT_EQ(stmt->Fetch(0, 0), 100);
        stmt->ClearExec();
    }

    // A NULL leaves the buffer as it was; the next call has no more data.
    const std::string outer = "SELECT P.PROD_ID, L.LIN_NO FROM ORDERLINE L RIGHT OUTER JOIN "
                              "PRODUCT P ON L.LIN_PROD = P.PROD_ID AND L.LIN_ORDER = 200001 "
                              "WHERE P.PROD_ID = 'P-008'";
    // P-008 has no line on order 200001, so LIN_NO is NULL in its row.
    ASSERT_EQ(stmt->Parse(outer.c_str(), static_cast<std::int32_t>(outer.size())), 0);
    ASSERT_EQ(stmt->Exec(), 0);
    ASSERT_EQ(stmt->Fetch(0, 0), 0);
    char buffer[8] = "#######";
    std::int32_t length = 0;
    EXPECT_EQ(stmt->GetData(2, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, SQL_NULL_DATA);
    // The '#' fill is unchanged because a NULL writes nothing into the buffer.
    EXPECT_STREQ(buffer, "#######");
    // The second call on the same NULL column has no more data and returns 100.
    EXPECT_EQ(stmt->GetData(2, SQL_C_CHAR, buffer, sizeof buffer, &length), 100);
    stmt->ClearExec();
}

TEST_F(SelectTest, BadStatementsGetDiagnostics)
{
    // Each case pairs a statement with the SQLSTATE it must end in. 42000 is a syntax or grouping
    // error, 42S22 an unknown column, 42S02 an unknown table, IM001 an unsupported join, HY090 an
    // empty text and 22018 union branches of different column counts.
    struct Bad {
        std::string sql;
        const char* state;
    } cases[] = {
        {"SELECT * FROM PRODUCT P Q", "42000"},
        {"SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'x' garbage", "42000"},
        {"SELECT FROM PRODUCT", "42000"},
        {"SELECT PROD_ID FROM", "42000"},
        {"SELECT PROD_ID", "42000"},
        {"SELECT NOPE FROM PRODUCT", "42S22"},
        {"SELECT X.PROD_ID FROM PRODUCT", "42S22"},
        {"SELECT X FROM NOTABLE", "42S02"},
        {"SELECT * FROM PRODUCT FULL OUTER JOIN CUSTOMER ON PROD_ID = CUST_NAME", "IM001"},
        {"DROP TABLE PRODUCT", "42000"},
        {"{call P}", "42000"},
        {"SELECT 'abc FROM PRODUCT", "42000"},
        {std::string("SELECT PROD_ID FROM PRODUCT") + '\x01', "42000"},
        {"SELECT CUST_CITY, CUST_NAME FROM CUSTOMER GROUP BY CUST_CITY", "42000"},
        {"SELECT PROD_ID, SUM(PROD_PRICE) FROM PRODUCT", "42000"},
        {"SELECT PROD_ID FROM PRODUCT UNION SELECT CUST_ID, CUST_NAME FROM CUSTOMER", "22018"},
        {"SELECT PROD_ID FROM PRODUCT UNION SELECT CUST_CITY FROM CUSTOMER ORDER BY PROD_ID",
            "42000"},
        {"SELECT PROD_ID FROM PRODUCT ORDER BY 2", "42S22"},
        {"SELECT P.PROD_ID FROM PRODUCT P, PRODUCT P", "42000"},
        {"SELECT PROD_ID FROM PRODUCT ORDER BY PROD_ID garbage", "42000"},
        {"", "HY090"},
        {"SELECT PROD_ID FROM PRODUCT WHERE " + std::string(5000, '(') + "1 = 1" +
                std::string(5000, ')'),
            "42000"},
        {"SELECT COUNT(*) FROM PRODUCT P0" +
                [] {
                    // The lambda appends ", PRODUCT P1" through ", PRODUCT P299", so the FROM list
                    // names 300 tables; that statement must be rejected with 42000.
                    std::string more;
                    for (int i = 1; i < 300; ++i)
                        more += ", PRODUCT P" + std::to_string(i);
                    return more;
                }(),
            "42000"},
    };
    // The diagnostic is deleted after each case so that the next Fails reads its own SQLSTATE.
    for (const Bad& c : cases) {
        EXPECT_EQ(Fails(c.sql), c.state) << c.sql.substr(0, 120);
        DelError(nullptr, nullptr, stmt);
    }
    // The statement is still usable.
    EXPECT_EQ(Run("SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'P-001'"), (Rows {"P-001"}));
    // The length given covers the embedded NUL and the text after it, and Parse rejects it.
    const char withNul[] = "SELECT PROD_ID FROM PRODUCT\0 WHERE";
    EXPECT_EQ(stmt->Parse(withNul, sizeof withNul - 1), -1);
    // The failed Parse leaves nothing executed to fetch and nothing prepared to execute.
    EXPECT_EQ(stmt->Fetch(0, 0), -1) << "nothing executed";
    EXPECT_EQ(stmt->Exec(), -1) << "nothing prepared";
}

TEST_F(SelectTest, LongStatementsAndManyTablesArePlannedAndRun)
{
    std::string sql = "SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'P-001'";
    // 1 << 18 is 262144 characters of OR terms, and only the first term matches a row.
    while (sql.size() < (std::size_t {1} << 18))
        sql += " OR PROD_ID = 'none'";
    EXPECT_EQ(Run(sql), (Rows {"P-001"}));

    // Twenty tables joined in a chain: the order is chosen greedily.
    std::string from = "PRODUCT P0";
    // The chain ties each Pi to P(i-1), and only P0 has a constant. The twenty-way join therefore
    // gives exactly one row, P-004, whose description is "Desk lamp".
    std::string where = "P0.PROD_ID = 'P-004'";
    for (int i = 1; i < 20; ++i) {
        from += ", PRODUCT P" + std::to_string(i);
        where += " AND P" + std::to_string(i) + ".PROD_ID = P" + std::to_string(i - 1) + ".PROD_ID";
    }
    EXPECT_EQ(Run("SELECT COUNT(*), MAX(P19.PROD_DESC) FROM " + from + " WHERE " + where),
        (Rows {"1|Desk lamp"}));
}

TEST_F(SelectTest, ARowLockedByAnotherSessionIsAClearError)
{
    // This second connection with its own login is a separate session, so its lock conflicts with
    // this test's statement.
    DataBase other;
    other.dsn.puts("DEMO");
    tRfmConn* session = dicttest::Login(*server);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(other.Connect(dicttest::DemoDirectory().c_str(), session), 0);
    auto* holder = new SqlParser(&other);
    ASSERT_EQ(
        holder->Parse("SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'P-001' FOR UPDATE", 0), 0);
    ASSERT_EQ(holder->Exec(), 0);
    // The fetch under FOR UPDATE holds P-001 locked until holder's result is closed.
    ASSERT_EQ(holder->Fetch(0, 0), 0);

    // FOR UPDATE on a join or on a DISTINCT result is refused when the statement runs.
    EXPECT_EQ(Fails("SELECT PROD_ID FROM PRODUCT P, CUSTOMER C FOR UPDATE"), "42000");
    EXPECT_EQ(Fails("SELECT DISTINCT PROD_ID FROM PRODUCT FOR UPDATE"), "42000");
    ASSERT_EQ(stmt->Parse("SELECT PROD_ID FROM PRODUCT FOR UPDATE", 0), 0);
    ASSERT_EQ(stmt->Exec(), 0);
    std::string text;
    // The scan reaches P-001 first and fails there with "Cannot lock row".
    EXPECT_EQ(stmt->Fetch(0, 0), -1) << "the first row is locked";
    EXPECT_NE(State(&text), "");
    EXPECT_NE(text.find("Cannot lock row"), std::string::npos) << text;
    stmt->ClearExec();
    // Closing holder's result releases P-001, so the same FOR UPDATE statement now reads it.
    holder->ClearExec();
    EXPECT_EQ(
        Run("SELECT PROD_ID FROM PRODUCT WHERE PROD_ID = 'P-001' FOR UPDATE"), (Rows {"P-001"}))
        << "closing the cursor releases the lock";
}

TEST_F(SelectTest, ResultColumnsAreDescribedOnceParsed)
{
    std::int32_t count = -1;
    PString name;
    // Before any Parse there are no columns to describe.
    EXPECT_EQ(stmt->GetColName(1, name), -1) << "nothing parsed";
    ASSERT_EQ(stmt->Parse("SELECT PROD_ID, COUNT(*) AS N FROM PRODUCT GROUP BY PROD_ID", 0), 0);
    // Columns are described after Parse alone, without Exec.
    stmt->GetColNum(count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(stmt->GetColName(2, name), 0);
    EXPECT_STREQ(name.gets(), "N");
    // There are only two columns, so 3 is out of range.
    EXPECT_EQ(stmt->GetColName(3, name), -1);
    ASSERT_EQ(
        stmt->Parse("SELECT PROD_ID FROM PRODUCT UNION SELECT CUST_NAME FROM CUSTOMER", 0), 0);
    ASSERT_EQ(stmt->GetColName(1, name), 0);
    // A union column takes a generated name rather than either branch's column name.
    EXPECT_STREQ(name.gets(), "Union_1");
    std::int32_t length = 0;
    ASSERT_EQ(stmt->GetLength(1, length), 0);
    EXPECT_EQ(length, 30) << "the longest branch's column";
}

TEST_F(SelectTest, AResultMadeByOtherCodeIsFetchedLikeASelect)
{
    // The order of calls is BeginResult, AddNewField for each column, CreateResult, then Write for
    // each row, and ResultReady last. The columns must exist before CreateResult, and the rows
    // before ResultReady, for Fetch to see them.
    StmtRel* result = stmt->BeginResult();
    ASSERT_NE(result, nullptr);
    Attribute text("TABLE_NAME");
    text.setType(T_CHAR, 12, 0);
    Attribute number("ROWS");
    number.setType(T_INTEGER, 10, 0);
    // Both values start in the null kind; each row sets them before Write.
    StmtAttr textValue(db.get(), text, StmtAttr::kKindNull);
    StmtAttr numberValue(db.get(), number, StmtAttr::kKindNull);
    const PString textName = "TABLE_NAME";
    const PString numberName = "ROWS";
    StmtAttr* first = result->AddNewField(&textValue, &textName);
    StmtAttr* second = result->AddNewField(&numberValue, &numberName);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(stmt->CreateResult(), 0);
    const char* names[] = {"ORDERS", "PRODUCT"};
    for (int i = 0; i < 2; ++i) {
        first->FromString(names[i]);
        if (i == 0)
            second->FromDouble(40);
        else
            second->setNullBuffer();
        ASSERT_EQ(result->Write(), 0);
    }
    // After ResultReady the statement describes and fetches these rows like a SELECT result.
    ASSERT_EQ(stmt->ResultReady(), 0);
    std::int32_t count = 0;
    stmt->GetColNum(count);
    EXPECT_EQ(count, 2);
    PString name;
    ASSERT_EQ(stmt->GetColName(2, name), 0);
    EXPECT_STREQ(name.gets(), "ROWS");
    Rows rows;
    while (stmt->Fetch(0, 0) == 0) {
        char a[16] = {};
        char b[16] = {};
        std::int32_t la = 0;
        std::int32_t lb = 0;
        stmt->GetData(1, SQL_C_CHAR, a, sizeof a, &la);
        stmt->GetData(2, SQL_C_CHAR, b, sizeof b, &lb);
        rows.push_back(std::string(a) + "|" + (lb == SQL_NULL_DATA ? "NULL" : b));
    }
    EXPECT_EQ(rows, (Rows {"ORDERS|40", "PRODUCT|NULL"}));
    // Fetch direction 2 (first) returns to ORDERS, so the built result scrolls too.
    EXPECT_EQ(stmt->Fetch(2, 0), 0) << "and it scrolls";
}

// One record type of a multi-record file is a table of its own: records of
// the other types are no rows of it.
TEST(SelectRecordTypeTest, ARecordTypeTableReadsOnlyItsRecords)
{
    // This test keeps its own server and home; it uses none of the SelectTest fixture's shared
    // state.
    dicttest::TempHome home("SelectRecordType");
    std::string error;
    auto server = e2e::Brindle::start("sha1", error);
    ASSERT_NE(server, nullptr) << error;
    std::ifstream in(std::string(EXEC_DICT_DATA) + "/multi.xfd");
    std::string xfd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xfd.empty());
    const std::string dictionary = home.WriteFile("dicts/MULTI.XFD", xfd).string();
    std::string records;
    // Each record is padded with 20 spaces to 40 bytes. Two records carry A after their id, one B
    // and one C.
    for (const char* r : {"0001A     00012TAIL1", "0002B     helloTAIL2", "0003A     00034TAIL3",
             "0004C     xxxxxTAIL4"})
        records += std::string(r) + std::string(20, ' ');
    const std::string data = home.WriteFile("multi.bin", records).string();
    ASSERT_TRUE(server->load(dictionary, data, "multi.dat"));
    home.WriteIni("[DEMO]\n");
    DataBase db;
    db.dsn.puts("DEMO");
    tRfmConn* session = dicttest::Login(*server);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(db.Connect((home.root() / "dicts").string().c_str(), session), 0);
    auto* stmt = new SqlParser(&db);
    auto run = [stmt](const char* sql) {
        Rows rows;
        if (stmt->Parse(sql, 0) != 0 || stmt->Exec() != 0) {
            ADD_FAILURE() << sql;
            return rows;
        }
        char buffer[32];
        std::int32_t length = 0;
        // The loop stops at the end of the result or at the first GetData error.
        while (stmt->Fetch(0, 0) == 0 && stmt->GetData(1, SQL_C_CHAR, buffer, 32, &length) >= 0)
            rows.emplace_back(buffer);
        stmt->ClearExec();
        return rows;
    };
    // MULTI_A gives only 0001 and 0003, MULTI_C only the fourth record's TAIL, and the whole-file
    // table MULTI counts all four records.
    EXPECT_EQ(run("SELECT REC_ID FROM MULTI_A"), (Rows {"0001", "0003"}));
    EXPECT_EQ(run("SELECT X.TAIL FROM MULTI_C X"), (Rows {"TAIL4"}));
    EXPECT_EQ(run("SELECT COUNT(*) FROM MULTI"), (Rows {"4"}));
}

TEST(SelectLostServerTest, AFileServerLostMidScanIsAClearErrorAndTheSessionGoesOn)
{
    // This test keeps its own server so that stopping it affects no other test.
    dicttest::TempHome home("SelectLostServer");
    std::string error;
    auto server = e2e::Brindle::start("sha1", error);
    ASSERT_NE(server, nullptr) << error;
    const std::string demo = dicttest::DemoDirectory();
    ASSERT_TRUE(server->load(demo + "/product.xfd", demo + "/product.dat", "product"));
    home.WriteIni("[DEMO]\n");
    DataBase db;
    db.dsn.puts("DEMO");
    tRfmConn* session = dicttest::Login(*server);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(db.Connect(demo.c_str(), session), 0);
    auto* stmt = new SqlParser(&db);
    ASSERT_EQ(stmt->Parse("SELECT PROD_ID FROM PRODUCT", 0), 0);
    ASSERT_EQ(stmt->Exec(), 0);
    // One row is read while the server is still running.
    ASSERT_EQ(stmt->Fetch(0, 0), 0);
    // This stops the file server in the middle of the scan.
    server.reset();
    std::int32_t rc = 0;
    // Fetches may still succeed after the server is gone, so up to 20 are allowed. The loop stops
    // at the first nonzero code, which must be -1.
    for (int i = 0; i < 20 && rc == 0; ++i)
        rc = stmt->Fetch(0, 0);
    EXPECT_EQ(rc, -1);
    char state[6] = {};
    char message[512] = {};
    ASSERT_EQ(
        GetError(nullptr, nullptr, stmt, state, nullptr, message, sizeof message, nullptr), 0);
    EXPECT_NE(std::string(message).find("Error processing table PRODUCT"), std::string::npos)
        << message;
    // Closing the broken result still succeeds, and the statement can be parsed again.
    EXPECT_EQ(stmt->ClearExec(), 0);
    // A sorted result reads the table at execution (ORDER BY on the key
    // would be read along the key at each fetch instead).
    EXPECT_EQ(stmt->Parse("SELECT PROD_ID FROM PRODUCT P ORDER BY PROD_PRICE", 0), 0);
    // Parse needs no table read and succeeds, but the sort reads the table at Exec, so it is Exec
    // that fails.
    EXPECT_EQ(stmt->Exec(), -1) << "the table cannot be read";
}

} // namespace
