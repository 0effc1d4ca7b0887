// INSERT, UPDATE and DELETE end to end in process: SqlParser over a real
// brindle serving the demo tables, each test on fresh data. Each statement's
// effect is checked by reading the table back with SELECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "dict/relation.h"
#include "exec/sql_parser.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"
#include "values/sql_lengths.h"

namespace {

using Rows = std::vector<std::string>;

// One connection of the demo data source, with its own statements.
struct Connection {
    // The connection's database, null until Open succeeds; Statement passes db.get() to each new
    // parser, so it is called only after a successful Open.
    std::unique_ptr<DataBase> db;

    // Connects to the running server under the DEMO data source with the demo dictionary
    // directory; false means ConnectTo gave null, and every caller asserts on it.
    bool Open(const e2e::Brindle& server)
    {
        db = dicttest::ConnectTo(server, "DEMO", dicttest::DemoDirectory());
        return db != nullptr;
    }
    SqlParser* Statement() { return new SqlParser(db.get()); } // owned by the connection
};

// The SQLSTATE (and text) of the newest diagnostic of a statement, or "".
std::string State(SqlParser* stmt, std::string* text = nullptr)
{
    // Five SQLSTATE characters plus the terminator; zero-filled so the returned string ends even
    // if fewer bytes are written.
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    // Asks only by statement handle; any nonzero result is taken as "no diagnostic", which is why
    // a statement that succeeded compares equal to "".
    if (GetError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length) != 0)
        return "";
    if (text != nullptr)
        *text = message;
    // The diagnostic is dropped once read: the cursor-name loop calls State after each attempt and
    // expects "" after the one success that follows several failures, which needs the earlier
    // states gone.
    DelError(nullptr, nullptr, stmt);
    return state;
}

// Each test gets its own server with the four demo tables freshly loaded, a temporary home whose
// ini makes DEMO writable but PRODUCT read-only, connection a, and stmt for changing statements;
// reads go through separate statements so stmt keeps what it prepared.
class WriteStatementTest : public ::testing::Test {
protected:
    // The home directory is named after the running test, so no two tests share one.
    WriteStatementTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    void SetUp() override
    {
        std::string error;
        // A null server means the start failed; error then holds the reason printed by the
        // assertion.
        server = e2e::Brindle::start("sha1", error, {"--busy-timeout", "300"});
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        // A table that fails to load ends SetUp through ASSERT, and the test body does not run.
        for (const char* table : {"customer", "orderline", "orders", "product"})
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        // Tables may be changed, except the products.
        home.WriteIni("[DEMO]\nReadOnly=NO\nPRODUCT=product ReadOnly\n");
        // The ini is written before connection a opens; the 23000 refusals on PRODUCT in later
        // tests follow from its ReadOnly setting.
        ASSERT_TRUE(a.Open(*server));
        // The default statement of Change and Fails; it keeps its last parsed text, so a test can
        // run it again with Exec alone.
        stmt = a.Statement();
    }

    // Runs a changing statement: its result, with the row count.
    std::int32_t Change(
        const std::string& sql, std::int32_t* count = nullptr, SqlParser* on = nullptr)
    {
        SqlParser* s = on != nullptr ? on : stmt;
        // A negative Parse result skips Exec and is returned as is; 0 is success, 1 success with a
        // warning (as for the cut text), negative a failure.
        std::int32_t rc = s->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size()));
        if (rc >= 0)
            rc = s->Exec();
        // The row count is read whether or not the statement failed.
        if (count != nullptr)
            s->GetRowCount(*count);
        return rc;
    }

    // The SQLSTATE of a statement that must fail.
    std::string Fails(const std::string& sql, std::string* text = nullptr, SqlParser* on = nullptr)
    {
        SqlParser* s = on != nullptr ? on : stmt;
        // An unexpected success is recorded as a failure and returns "", which also fails the
        // caller's comparison with the expected SQLSTATE.
        if (Change(sql, nullptr, s) >= 0) {
            ADD_FAILURE() << sql << " succeeded";
            return "";
        }
        return State(s, text);
    }

    // Every row of a query, columns as text joined by '|', NULL as "NULL".
    Rows Query(const std::string& sql, SqlParser* on = nullptr)
    {
        // Without on, each query gets a fresh statement of connection a, so reading a table back
        // never replaces what stmt has prepared.
        SqlParser* s = on != nullptr ? on : a.Statement();
        Rows rows;
        std::string text;
        // A failed query is reported with its diagnostic and yields no rows, so a comparison with
        // expected rows fails rather than the test stopping.
        if (s->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0 || s->Exec() < 0) {
            ADD_FAILURE() << sql << ": " << State(s, &text) << " " << text;
            return rows;
        }
        std::int32_t columns = 0;
        s->GetColNum(columns);
        // Fetch returns 0 for each row; any other result ends the loop.
        while (s->Fetch(0, 0) == 0) {
            std::string row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                char buffer[256] = {};
                std::int32_t length = 0;
                // Each column is read as text; a length of SQL_NULL_DATA becomes "NULL", so a row
                // reads like "001|NEW-1|-00012|3.50".
                EXPECT_GE(s->GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                row += (c > 1 ? "|" : "") +
                    (length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer));
            }
            rows.push_back(row);
        }
        // The executed query is cleared before the rows are returned.
        s->ClearExec();
        return rows;
    }

    // COUNT(*) as text, with where appended after " WHERE " when given, e.g. Count("PRODUCT",
    // "PROD_ID = 'P-999'"); "?" when the query does not give exactly one row.
    std::string Count(const std::string& table, const std::string& where = "")
    {
        const Rows rows =
            Query("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where));
        return rows.size() == 1 ? rows[0] : "?";
    }

    // Temporary home of the test, where SetUp writes the ini.
    dicttest::TempHome home;
    // The file server; a test may reset it to cut the connection.
    std::unique_ptr<e2e::Brindle> server;
    // The connection every test uses; tests that need a second session open their own.
    Connection a;
    SqlParser* stmt = nullptr;
};

// Values follow the column order LIN_ORDER, LIN_NO, LIN_PROD, LIN_QTY, LIN_AMOUNT: -12 reads back
// as zoned "-00012", 1 + 2 * 3 as "+00007", 0.00005 rounds to "0.00" and -0.005 to "-0.01" at two
// decimals; an alias, lower case, (*) and a trailing semicolon are all accepted.
TEST_F(WriteStatementTest, InsertWritesValuesIntoTheirColumns)
{
    std::int32_t count = -1;
    ASSERT_EQ(Change("INSERT INTO ORDERLINE VALUES (900001, 1, 'NEW-1', -12, 3.5)", &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(
        Change("INSERT INTO ORDERLINE (LIN_NO, LIN_ORDER, LIN_PROD) VALUES (2, 900001, 'NEW-2')",
            &count),
        0);
    ASSERT_EQ(Change("insert into orderline ol (ol.lin_order, lin_no) values (900001, 3)"), 0);
    ASSERT_EQ(Change("INSERT INTO ORDERLINE (*) VALUES (900001, 4, 'X', 1 + 2 * 3, 0.00005)"), 0);
    ASSERT_EQ(Change("INSERT INTO ORDERLINE VALUES (900001, 5, NULL, NULL, -0.005);"), 0);
    EXPECT_EQ(Query("SELECT LIN_NO, LIN_PROD, LIN_QTY, LIN_AMOUNT FROM ORDERLINE "
                    "WHERE LIN_ORDER = 900001"),
        (Rows {"001|NEW-1|-00012|3.50", "002|NEW-2|+00000|0.00", "003|NULL|+00000|0.00",
            "004|X|+00007|0.00", "005|NULL|+00000|-0.01"}))
        << "columns without a value keep the null record (zoned and packed zero, blanks read as "
           "NULL)";
}

// 'ABCDEFGHIJ' has ten characters and LIN_PROD keeps eight, so INSERT and UPDATE both return 1
// with 01004 and the stored value is "KLMNOPQR"; the warning text names the column.
TEST_F(WriteStatementTest, TextLongerThanItsColumnIsCutWithAWarning)
{
    std::string text;
    EXPECT_EQ(Change("INSERT INTO ORDERLINE VALUES (900001, 1, 'ABCDEFGHIJ', 1, 1)"), 1);
    EXPECT_EQ(State(stmt, &text), "01004");
    EXPECT_NE(text.find("LIN_PROD"), std::string::npos) << text;
    EXPECT_EQ(Change("UPDATE ORDERLINE SET LIN_PROD = 'KLMNOPQRST' WHERE LIN_ORDER = 900001"), 1);
    EXPECT_EQ(State(stmt), "01004");
    EXPECT_EQ(
        Query("SELECT LIN_PROD FROM ORDERLINE WHERE LIN_ORDER = 900001"), (Rows {"KLMNOPQR"}));
}

// Six values for five columns, three for two and one selected column for two give 21S01; 1000000
// passes the five digits of LIN_QTY and 1000 the three of LIN_NO (22003); 'text' in a number gives
// 22018; the existing key (200001, 1) and the read-only PRODUCT give 23000.
TEST_F(WriteStatementTest, InsertErrorsChangeNothing)
{
    const std::string before = Count("ORDERLINE");
    struct Case {
        const char* sql;
        const char* state;
    } cases[] = {
        {"INSERT INTO ORDERLINE VALUES (900001, 1, 'A', 1, 1, 99)", "21S01"},
        {"INSERT INTO ORDERLINE (LIN_ORDER, LIN_NO) VALUES (900001, 1, 2)", "21S01"},
        {"INSERT INTO ORDERLINE (LIN_ORDER, LIN_NO) SELECT ORD_NO FROM ORDERS", "21S01"},
        {"INSERT INTO ORDERLINE VALUES (200001, 1, 'DUP', 1, 1)", "23000"},
        {"INSERT INTO ORDERLINE VALUES (900001, 1, 'BIG', 1000000, 1)", "22003"},
        {"INSERT INTO ORDERLINE VALUES (900001, 1000, 'BIG', 1, 1)", "22003"},
        {"INSERT INTO ORDERLINE VALUES (900001, 1, 'A', 'text', 1)", "22018"},
        {"INSERT INTO PRODUCT VALUES ('P-999', 'Nothing', 1, 1)", "23000"},
        {"INSERT ORDERLINE VALUES (900001, 1)", "42000"},
        {"INSERT INTO ORDERLINE, ORDERS VALUES (900001, 1)", "42000"},
        {"INSERT INTO ORDERLINE (NOPE) VALUES (1)", "42S22"},
        {"INSERT INTO ORDERLINE VALUES (900001, 1) EXTRA", "42000"},
    };
    // Each case runs on stmt and its diagnostic is printed beside a wrong SQLSTATE.
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(Fails(c.sql, &text), c.state) << c.sql << ": " << text;
    }
    // No failing statement, even one past its parse, may leave a record behind.
    EXPECT_EQ(Count("ORDERLINE"), before);
    EXPECT_EQ(Count("PRODUCT", "PROD_ID = 'P-999'"), "0");
}

TEST_F(WriteStatementTest, PreparedInsertTakesItsParametersAtEachExecution)
{
    const std::string sql = "INSERT INTO ORDERLINE VALUES (?, ?, 'PARAM', ?, ?)";
    ASSERT_EQ(stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())), 0);
    std::int32_t order = 0, line = 0;
    double quantity = 0;
    char amount[16] = {};
    // SQL_NTS lets the amount text end at its terminator, whatever its length.
    std::int32_t amountLength = SQL_NTS;
    ASSERT_EQ(stmt->SetParam(1, SQL_C_LONG, SQL_INTEGER, 4, &order, nullptr), 0);
    ASSERT_EQ(stmt->SetParam(2, SQL_C_LONG, SQL_INTEGER, 4, &line, nullptr), 0);
    ASSERT_EQ(stmt->SetParam(3, SQL_C_DOUBLE, SQL_DOUBLE, 8, &quantity, nullptr), 0);
    ASSERT_EQ(
        stmt->SetParam(4, SQL_C_CHAR, SQL_DECIMAL, sizeof amount, amount, &amountLength, 9, 2), 0);
    for (int i = 1; i <= 3; ++i) {
        order = 900100;
        line = i;
        quantity = -i * 1.5;
        std::snprintf(amount, sizeof amount, "%d.0%d", i, i);
        ASSERT_EQ(stmt->Exec(), 0) << State(stmt);
    }
    EXPECT_EQ(Query("SELECT LIN_NO, LIN_QTY, LIN_AMOUNT FROM ORDERLINE WHERE LIN_ORDER = 900100"),
        (Rows {"001|-00002|1.01", "002|-00003|2.02", "003|-00005|3.03"}));
    line = 1;
    EXPECT_EQ(stmt->Exec(), -1);
    EXPECT_EQ(State(stmt), "23000");
}

// Every row is copied with LIN_ORDER raised by 1000000, and the count equals the rows before, so
// rows inserted during the statement are not read back by its own SELECT; 200001 and its copy
// 1200001 hold the same products and quantities.
TEST_F(WriteStatementTest, InsertSelectCopiesRowsOnceEvenFromItsOwnTable)
{
    const std::string before = Count("ORDERLINE");
    std::int32_t count = -1;
    EXPECT_EQ(Change("INSERT INTO ORDERLINE SELECT LIN_ORDER + 1000000, LIN_NO, LIN_PROD, LIN_QTY, "
                     "LIN_AMOUNT FROM ORDERLINE",
                  &count),
        0);
    EXPECT_EQ(std::to_string(count), before);
    EXPECT_EQ(Count("ORDERLINE"), std::to_string(2 * std::stoi(before)));
    EXPECT_EQ(Query("SELECT LIN_PROD, LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 1200001"),
        Query("SELECT LIN_PROD, LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001"));
    // A SELECT with no rows inserts nothing and still succeeds with a count of 0.
    EXPECT_EQ(Change("INSERT INTO ORDERLINE (LIN_ORDER, LIN_NO) SELECT ORD_NO + 5000000, 1 FROM "
                     "ORDERS WHERE ORD_NO < 0",
                  &count),
        0);
    EXPECT_EQ(count, 0);
}

// Each record's new LIN_QTY comes from its own old value; the read-back puts LIN_QTY - 1 first so
// it can be compared directly with the quantity read before.
TEST_F(WriteStatementTest, UpdateComputesItsValuesFromEachRecord)
{
    const Rows before = Query("SELECT LIN_NO, LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001");
    ASSERT_FALSE(before.empty());
    std::int32_t count = -1;
    ASSERT_EQ(Change("UPDATE ORDERLINE SET LIN_QTY = LIN_QTY + 1, LIN_AMOUNT = LIN_AMOUNT * 2 "
                     "WHERE LIN_ORDER = 200001",
                  &count),
        0);
    EXPECT_EQ(count, static_cast<std::int32_t>(before.size()));
    const Rows after =
        Query("SELECT LIN_QTY - 1, LIN_NO, LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The text after '|' is the old quantity such as "+00012"; stol takes the sign and leading
        // zeros, giving 12.
        const std::string wasQty = before[i].substr(before[i].find('|') + 1);
        EXPECT_EQ(std::stol(after[i].substr(0, after[i].find('|'))), std::stol(wasQty)) << after[i];
    }
    // Running the prepared statement again adds one more.
    ASSERT_EQ(stmt->Exec(), 0);
    const Rows twice = Query("SELECT LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001");
    EXPECT_EQ(std::stol(twice[0]), std::stol(before[0].substr(before[0].find('|') + 1)) + 2);

    // A key column changed by the statement: every record is changed once.
    const std::string products = Count("ORDERLINE", "LIN_PROD = 'P-007'");
    // Records whose LIN_PROD changes move within that key, yet the count equals the records
    // matched before and none is left at P-007.
    ASSERT_EQ(
        Change("UPDATE ORDERLINE SET LIN_PROD = 'Q-007' WHERE LIN_PROD = 'P-007'", &count), 0);
    EXPECT_EQ(std::to_string(count), products);
    EXPECT_EQ(Count("ORDERLINE", "LIN_PROD = 'Q-007'"), products);
    EXPECT_EQ(Count("ORDERLINE", "LIN_PROD = 'P-007'"), "0");
}

// Searched UPDATE and DELETE read only the key range of their condition, and
// an UPDATE that moves records along the key it scans meets each one once.
TEST_F(WriteStatementTest, UpdateAndDeleteReadTheirKeyRangeAndVisitEachRecordOnce)
{
    // The customer of each order, by order number.
    auto customers = [this]() {
        // Order number text to customer number, read from all orders.
        std::map<std::string, long> byOrder;
        for (const std::string& row : Query("SELECT ORD_NO, ORD_CUST FROM ORDERS"))
            byOrder[row.substr(0, row.find('|'))] = std::stol(row.substr(row.find('|') + 1));
        return byOrder;
    };
    const auto before = customers();
    // The demo data has 40 orders.
    ASSERT_EQ(before.size(), 40u);
    std::int32_t count = -1;
    // Counted before the change, to compare with the statement's row count.
    const std::string moved = Count("ORDERS", "ORD_CUST BETWEEN 10000 AND 10060");
    // The records move ahead of the scan along the key it reads.
    ASSERT_EQ(Change("UPDATE ORDERS SET ORD_CUST = ORD_CUST + 7 WHERE ORD_CUST BETWEEN 10000 "
                     "AND 10060",
                  &count),
        0)
        << State(stmt);
    EXPECT_EQ(std::to_string(count), moved);
    // The relation's loads may exceed the changed rows by one at most.
    EXPECT_LE(stmt->tables[0].rel->loads, static_cast<std::uint32_t>(count) + 1);
    const auto ahead = customers();
    for (const auto& [order, customer] : before)
        EXPECT_EQ(ahead.at(order), customer <= 10060 ? customer + 7 : customer) << order;

    // Records moved behind the scan: each one changed once as well.
    ASSERT_EQ(
        Change("UPDATE ORDERS SET ORD_CUST = ORD_CUST - 7 WHERE ORD_CUST > 10000", &count), 0);
    EXPECT_EQ(count, 40);
    for (const auto& [order, customer] : customers())
        EXPECT_EQ(customer, ahead.at(order) - 7) << order;

    // The extra condition on LIN_NO leaves the key range of LIN_ORDER to limit the reads, checked
    // by the same loads bound.
    const std::string lines = Count("ORDERLINE", "LIN_ORDER BETWEEN 200003 AND 200005");
    ASSERT_EQ(Change("DELETE FROM ORDERLINE WHERE LIN_ORDER BETWEEN 200003 AND 200005 AND "
                     "LIN_NO > 0",
                  &count),
        0);
    EXPECT_EQ(std::to_string(count), lines);
    EXPECT_LE(stmt->tables[0].rel->loads, static_cast<std::uint32_t>(count) + 1);
    EXPECT_EQ(Count("ORDERLINE", "LIN_ORDER BETWEEN 200003 AND 200005"), "0");
}

// One prepared UPDATE run three times with the amount changed between runs, then a prepared DELETE
// whose limit changes between runs.
TEST_F(WriteStatementTest, PreparedUpdateAndDeleteTakeTheirParameters)
{
    const std::string sql =
        "UPDATE ORDERLINE SET LIN_AMOUNT = ?, LIN_QTY = LIN_QTY WHERE LIN_ORDER = ?";
    std::string text;
    ASSERT_EQ(stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())), 0)
        << State(stmt, &text) << " " << text;
    std::int32_t order = 200001;
    double amount = 0;
    ASSERT_EQ(stmt->SetParam(1, SQL_C_DOUBLE, SQL_DOUBLE, 8, &amount, nullptr), 0);
    ASSERT_EQ(stmt->SetParam(2, SQL_C_LONG, SQL_INTEGER, 4, &order, nullptr), 0);
    const Rows before = Query("SELECT LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001");
    amount = -0.00005;
    ASSERT_EQ(stmt->Exec(), 0) << State(stmt);
    // -0.00005 rounds to a zero at two decimals and reads back as "0.00", not "-0.00".
    EXPECT_EQ(Query("SELECT DISTINCT LIN_AMOUNT FROM ORDERLINE WHERE LIN_ORDER = 200001"),
        (Rows {"0.00"}))
        << "rounded to the column's scale, a zero without sign";
    // 1234.565 reads back as 1234.57.
    amount = 1234.565;
    ASSERT_EQ(stmt->Exec(), 0) << State(stmt);
    EXPECT_EQ(Query("SELECT DISTINCT LIN_AMOUNT FROM ORDERLINE WHERE LIN_ORDER = 200001"),
        (Rows {"1234.57"}));
    // 1e7 does not fit LIN_AMOUNT: 22003, and the quantities stay as they were read before.
    amount = 1e7;
    EXPECT_EQ(stmt->Exec(), -1);
    EXPECT_EQ(State(stmt), "22003");
    EXPECT_EQ(Query("SELECT LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001"), before);

    // A second statement of connection a, so the UPDATE prepared on stmt stays untouched.
    auto* remove = a.Statement();
    const std::string del = "DELETE FROM ORDERLINE WHERE LIN_ORDER = ? AND LIN_QTY > ?";
    ASSERT_EQ(remove->Parse(del.c_str(), static_cast<std::int32_t>(del.size())), 0);
    std::int32_t limit = 0;
    ASSERT_EQ(remove->SetParam(1, SQL_C_LONG, SQL_INTEGER, 4, &order, nullptr), 0);
    ASSERT_EQ(remove->SetParam(2, SQL_C_LONG, SQL_INTEGER, 4, &limit, nullptr), 0);
    // Quantities are not above 1000, so nothing is deleted; with limit 0 every line of order
    // 200001 goes, as the count equals the earlier row count.
    limit = 1000;
    std::int32_t count = -1;
    ASSERT_EQ(remove->Exec(), 0);
    remove->GetRowCount(count);
    EXPECT_EQ(count, 0);
    limit = 0;
    ASSERT_EQ(remove->Exec(), 0);
    remove->GetRowCount(count);
    EXPECT_EQ(count, static_cast<std::int32_t>(before.size()));
    EXPECT_EQ(Count("ORDERLINE", "LIN_ORDER = 200001"), "0");
}

// A parameter marker in arithmetic of SET or VALUES is a number, also when
// the application binds it as character data: it takes the shape of the other
// operand (a numeric column) or of the target column.
TEST_F(WriteStatementTest, MarkersInArithmeticTakeTheirTypeFromTheirContext)
{
    // One text buffer per marker; both lengths stay SQL_NTS, so each value ends at its terminator.
    char text[2][16] = {};
    std::int32_t lengths[2] = {SQL_NTS, SQL_NTS};
    // Copies the value into that marker's buffer and binds it as character data.
    auto bind = [&](SqlParser* s, std::int32_t number, const char* value) {
        std::snprintf(text[number - 1], sizeof text[0], "%s", value);
        return s->SetParam(
            number, SQL_C_CHAR, SQL_CHAR, sizeof text[0], text[number - 1], &lengths[number - 1]);
    };
    const std::string update = "UPDATE ORDERLINE SET LIN_QTY = ? * 2, LIN_AMOUNT = LIN_AMOUNT + "
                               "? WHERE LIN_ORDER = 200001 AND LIN_NO = 1";
    std::string message;
    ASSERT_EQ(stmt->Parse(update.c_str(), static_cast<std::int32_t>(update.size())), 0)
        << State(stmt, &message) << " " << message;
    // "21" times 2 stores 42 in LIN_QTY, and "0.25" is added to the amount read before.
    ASSERT_EQ(bind(stmt, 1, "21"), 0);
    ASSERT_EQ(bind(stmt, 2, "0.25"), 0);
    const Rows before =
        Query("SELECT LIN_AMOUNT FROM ORDERLINE WHERE LIN_ORDER = 200001 AND LIN_NO = 1");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(stmt->Exec(), 0) << State(stmt, &message) << " " << message;
    const Rows after =
        Query("SELECT LIN_QTY, LIN_AMOUNT FROM ORDERLINE WHERE LIN_ORDER = 200001 AND LIN_NO = 1");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(std::stol(after[0].substr(0, after[0].find('|'))), 42);
    EXPECT_DOUBLE_EQ(
        std::stod(after[0].substr(after[0].find('|') + 1)), std::stod(before[0]) + 0.25);
    // Again with new values; a product too large for the column is refused.
    ASSERT_EQ(bind(stmt, 1, "-3"), 0);
    ASSERT_EQ(bind(stmt, 2, "0"), 0);
    ASSERT_EQ(stmt->Exec(), 0) << State(stmt, &message) << " " << message;
    EXPECT_EQ(Count("ORDERLINE", "LIN_ORDER = 200001 AND LIN_NO = 1 AND LIN_QTY = -6"), "1");
    // 60000 times 2 is 120000, beyond five digits: 22003, and the quantity stays -6.
    ASSERT_EQ(bind(stmt, 1, "60000"), 0);
    EXPECT_EQ(stmt->Exec(), -1);
    EXPECT_EQ(State(stmt), "22003");
    EXPECT_EQ(Count("ORDERLINE", "LIN_ORDER = 200001 AND LIN_NO = 1 AND LIN_QTY = -6"), "1");

    // VALUES: the target column gives the shape of `? * ?`.
    const std::string insert = "INSERT INTO ORDERLINE VALUES (900001, ? * ?, 'T', 1, 1)";
    ASSERT_EQ(stmt->Parse(insert.c_str(), static_cast<std::int32_t>(insert.size())), 0);
    ASSERT_EQ(bind(stmt, 1, "4"), 0);
    ASSERT_EQ(bind(stmt, 2, "5"), 0);
    ASSERT_EQ(stmt->Exec(), 0) << State(stmt, &message) << " " << message;
    EXPECT_EQ(Count("ORDERLINE", "LIN_ORDER = 900001 AND LIN_NO = 20"), "1");

    // Parsed again as a text value, the marker bound as text is text once more.
    const std::string named = "UPDATE ORDERLINE SET LIN_PROD = ? WHERE LIN_ORDER = 900001";
    // The markers stay bound over the new Parse: only text[0] is rewritten, and "P-XYZ" is stored
    // as text in LIN_PROD.
    ASSERT_EQ(stmt->Parse(named.c_str(), static_cast<std::int32_t>(named.size())), 0);
    std::snprintf(text[0], sizeof text[0], "%s", "P-XYZ");
    ASSERT_EQ(stmt->Exec(), 0) << State(stmt, &message) << " " << message;
    EXPECT_EQ(Count("ORDERLINE", "LIN_PROD = 'P-XYZ'"), "1");
}

TEST_F(WriteStatementTest, UpdateRefusesWhatItMayNotChange)
{
    const Rows before = Query("SELECT * FROM ORDERLINE");
    struct Case {
        const char* sql;
        const char* state;
    } cases[] = {
        {"UPDATE ORDERLINE SET LIN_QTY = 1", "42000"},
        {"UPDATE ORDERLINE SET LIN_NO = 5 WHERE LIN_ORDER = 200001 AND LIN_NO = 1", "23000"},
        {"UPDATE ORDERLINE SET LIN_QTY = 100000 WHERE LIN_ORDER = 200001", "22003"},
        {"UPDATE ORDERLINE SET LIN_QTY = 'x' WHERE LIN_ORDER = 200001", "22018"},
        {"UPDATE PRODUCT SET PROD_STOCK = 1 WHERE PROD_ID = 'P-001'", "23000"},
        {"UPDATE ORDERLINE, ORDERS SET LIN_QTY = 1 WHERE LIN_NO = 1", "42000"},
        {"UPDATE ORDERLINE LIN_QTY = 1 WHERE LIN_NO = 1", "42000"},
        {"UPDATE ORDERLINE SET LIN_QTY 1 WHERE LIN_NO = 1", "42000"},
        {"UPDATE ORDERLINE SET LIN_QTY = WHERE LIN_NO = 1", "42000"},
        {"UPDATE ORDERLINE SET NOPE = 1 WHERE LIN_NO = 1", "42S22"},
        {"UPDATE ORDERLINE SET LIN_QTY = 1 WHERE LIN_NO = 1 LIN_QTY = 2", "42000"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(Fails(c.sql, &text), c.state) << c.sql << ": " << text;
    }
    EXPECT_EQ(Query("SELECT * FROM ORDERLINE"), before);
    std::int32_t count = -1;
    // Setting the key column to its own value is no duplicate and counts one changed row.
    EXPECT_EQ(
        Change("UPDATE ORDERLINE SET LIN_NO = 1 WHERE LIN_ORDER = 200001 AND LIN_NO = 1", &count),
        0)
        << "the primary key keeps its value";
    EXPECT_EQ(count, 1);
}

TEST_F(WriteStatementTest, AFailureMidwaySaysHowManyRecordsItChanged)
{
    // The quantities times 20000 fit five digits only below 5; the scan meets
    // some of those before the first that does not fit.
    ASSERT_NE(Count("ORDERLINE", "LIN_QTY >= 5"), "0");
    std::string text;
    EXPECT_EQ(
        Fails("UPDATE ORDERLINE SET LIN_QTY = LIN_QTY * 20000 WHERE LIN_NO >= 1", &text), "22003");
    std::int32_t count = -1;
    // The count is read after the failure; when records were changed, the message must give that
    // same number.
    stmt->GetRowCount(count);
    EXPECT_GE(count, 0);
    if (count > 0) {
        EXPECT_NE(text.find(std::to_string(count) + " records changed"), std::string::npos) << text;
    }
}

// Statements with stray or missing tokens, several tables or no FROM fail with 42000 and PRODUCT
// refuses with 23000, all before anything is deleted.
TEST_F(WriteStatementTest, DeleteTakesOnlyWhatItsConditionSelects)
{
    const std::string all = Count("ORDERLINE");
    const std::string first = Count("ORDERLINE", "LIN_ORDER = 200001");
    // Leftover tokens are errors: nothing is deleted.
    for (const char* bad :
        {"DELETE FROM ORDERLINE WHRE LIN_ORDER = 200001", "DELETE FROM ORDERLINE X Y",
            "DELETE FROM ORDERLINE, ORDERS", "DELETE ORDERLINE", "DELETE FROM ORDERLINE WHERE"}) {
        EXPECT_EQ(Fails(bad), "42000") << bad;
    }
    EXPECT_EQ(Fails("DELETE FROM PRODUCT WHERE PROD_ID = 'P-001'"), "23000");
    EXPECT_EQ(Count("ORDERLINE"), all);

    std::int32_t count = -1;
    // An alias with or without AS qualifies the columns; the count equals the lines counted first.
    ASSERT_EQ(Change("DELETE FROM ORDERLINE AS X WHERE X.LIN_ORDER = 200001", &count), 0);
    EXPECT_EQ(std::to_string(count), first);
    EXPECT_EQ(Count("ORDERLINE"), std::to_string(std::stoi(all) - count));
    // The same condition again finds nothing left: success with 0.
    ASSERT_EQ(Change("DELETE FROM ORDERLINE L WHERE L.LIN_ORDER = 200001", &count), 0);
    EXPECT_EQ(count, 0);
    // DELETE without WHERE is accepted and removes every remaining line.
    ASSERT_EQ(Change("DELETE FROM ORDERLINE", &count), 0);
    EXPECT_EQ(std::to_string(count), std::to_string(std::stoi(all) - std::stoi(first)));
    EXPECT_EQ(Count("ORDERLINE"), "0");
}

TEST_F(WriteStatementTest, RollbackUndoesStatementsAndCommitKeepsThem)
{
    // A second session, to show what a's uncommitted changes look like from outside.
    Connection b;
    ASSERT_TRUE(b.Open(*server));
    SqlParser* other = b.Statement();
    const Rows before = Query("SELECT * FROM ORDERLINE");
    // From here on a's statements stay in one transaction until Rollback or Commit.
    ASSERT_EQ(a.db->SetAutoCommit(false), 0);

    ASSERT_EQ(Change("DELETE FROM ORDERLINE WHERE LIN_ORDER = 200001"), 0);
    ASSERT_EQ(Change("INSERT INTO ORDERLINE VALUES (900001, 1, 'T', 1, 1)"), 0);
    // A statement that fails in the middle leaves its changes to the rollback.
    EXPECT_EQ(Fails("UPDATE ORDERLINE SET LIN_QTY = LIN_QTY * 20000 WHERE LIN_NO >= 1"), "22003");
    // Query without on runs on connection a and sees its own uncommitted changes, including those
    // made before the failing UPDATE stopped.
    EXPECT_NE(Query("SELECT * FROM ORDERLINE"), before);
    EXPECT_EQ(Query("SELECT * FROM ORDERLINE", other), before) << "not committed: not seen";
    // Rollback undoes the delete, the insert and the partial update alike.
    ASSERT_EQ(a.db->Rollback(), 0);
    EXPECT_EQ(Query("SELECT * FROM ORDERLINE"), before);

    ASSERT_EQ(Change("UPDATE ORDERLINE SET LIN_QTY = 7 WHERE LIN_ORDER = 200001"), 0);
    ASSERT_EQ(a.db->Commit(), 0);
    // After Commit the other session reads the quantity 7 as zoned "+00007".
    EXPECT_EQ(Query("SELECT DISTINCT LIN_QTY FROM ORDERLINE WHERE LIN_ORDER = 200001", other),
        (Rows {"+00007"}));
}

TEST_F(WriteStatementTest, PositionedUpdateAndDeleteChangeTheCursorsRecord)
{
    // A cursor of connection a whose SELECT is FOR UPDATE; stmt, another statement of a, changes
    // its current row by the cursor's name.
    SqlParser* cursor = a.Statement();
    const std::string select = "SELECT LIN_ORDER, LIN_NO FROM ORDERLINE FOR UPDATE";
    ASSERT_EQ(cursor->Parse(select.c_str(), static_cast<std::int32_t>(select.size())), 0);
    ASSERT_EQ(cursor->Exec(), 0);
    PString name;
    ASSERT_EQ(cursor->GetCursorName(name), 0);
    ASSERT_GT(name.length(), 0u);
    // The primary key of the cursor's current row, as a condition.
    auto current = [&]() {
        char order[32] = {}, line[32] = {};
        std::int32_t length = 0;
        EXPECT_EQ(cursor->GetData(1, SQL_C_CHAR, order, sizeof order, &length), 0);
        EXPECT_EQ(cursor->GetData(2, SQL_C_CHAR, line, sizeof line, &length), 0);
        return std::string("LIN_ORDER = ") + order + " AND LIN_NO = " + line;
    };
    // Two fetches, so the positioned statements act on the second row.
    ASSERT_EQ(cursor->Fetch(0, 0), 0);
    ASSERT_EQ(cursor->Fetch(0, 0), 0);
    const std::string second = current();

    std::int32_t count = -1;
    ASSERT_EQ(
        Change(std::string("UPDATE ORDERLINE SET LIN_QTY = -3 WHERE CURRENT OF ") + name.gets(),
            &count),
        0)
        << State(stmt);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Query("SELECT LIN_QTY FROM ORDERLINE WHERE " + second), (Rows {"-00003"}));
    // Only one row got -3, so the positioned UPDATE touched the current record only.
    EXPECT_EQ(Count("ORDERLINE", "LIN_QTY = -3"), "1");
    // Another session meets the locked records of the cursor at once.
    Connection b;
    ASSERT_TRUE(b.Open(*server));
    SqlParser* other = b.Statement();
    const auto started = std::chrono::steady_clock::now();
    // The third fetched row is the one b's update then meets.
    ASSERT_EQ(cursor->Fetch(0, 0), 0); // the third row, locked
    const std::string third = current();
    std::string text;
    EXPECT_NE(Fails("UPDATE ORDERLINE SET LIN_QTY = 1 WHERE " + third, &text, other), "");
    EXPECT_NE(text.find("locked"), std::string::npos) << text;
    // The refusal must name the lock and arrive within 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    ASSERT_EQ(
        Change(std::string("DELETE FROM ORDERLINE WHERE CURRENT OF ") + name.gets(), &count), 0)
        << State(stmt);
    EXPECT_EQ(count, 1);
    // The positioned DELETE removes the third row, where the cursor now stands; the second row is
    // still there.
    EXPECT_EQ(Count("ORDERLINE", third), "0");
    EXPECT_EQ(Count("ORDERLINE", second), "1");
    cursor->ClearExec();
    // Once the cursor is cleared its name finds nothing (HY010), the same as an unknown name.
    EXPECT_EQ(Fails(std::string("DELETE FROM ORDERLINE WHERE CURRENT OF ") + name.gets()), "HY010");
    EXPECT_EQ(Fails("DELETE FROM ORDERLINE WHERE CURRENT OF NOCURSOR"), "HY010");
}

// Cursor names: a statement has one of its own from the start; a name set on
// it is what positioned statements of the connection find it by (ignoring
// case), once per connection.
TEST_F(WriteStatementTest, CursorNamesFindTheCursorAcrossStatements)
{
    // Two statements of one connection, each with its own generated name.
    SqlParser* cursor = a.Statement();
    SqlParser* other = a.Statement();
    PString own;
    PString otherOwn;
    ASSERT_EQ(cursor->GetCursorName(own), 0);
    ASSERT_EQ(other->GetCursorName(otherOwn), 0);
    EXPECT_EQ(std::string(own.gets()).rfind("SQL_CUR", 0), 0u) << own.gets();
    EXPECT_STRNE(own.gets(), otherOwn.gets());

    const struct {
        const char* name;
        const char* state;
    } names[] = {{"", "34000"}, {"1ORDERS", "34000"}, {"SQL_CUR9", "34000"}, {"sqlcurX", "34000"},
        {"A-B", "34000"}, {"ABCDEFGHIJKLMNOPQRS", "34000"}, {"Lines_1", ""}};
    for (const auto& n : names) {
        EXPECT_EQ(cursor->SetCursorName(n.name, SQL_NTS), *n.state != '\0' ? -1 : 0) << n.name;
        EXPECT_EQ(State(cursor), n.state) << n.name;
    }
    // Length 7 takes "LINES_1" out of "LINES_1xyz" and replaces "Lines_1".
    EXPECT_EQ(cursor->SetCursorName("LINES_1xyz", 7), 0) << "the length counts";
    // "lines_1" differs from the cursor's name only in case, so other gets 3C000.
    EXPECT_EQ(other->SetCursorName("lines_1", SQL_NTS), -1);
    EXPECT_EQ(State(other), "3C000");
    // A negative length other than SQL_NTS is refused with HY090.
    EXPECT_EQ(other->SetCursorName("LINES_2", -5), -1);
    EXPECT_EQ(State(other), "HY090");
    PString name;
    ASSERT_EQ(cursor->GetCursorName(name), 0);
    // The name reads back as the last one set, "LINES_1".
    EXPECT_STREQ(name.gets(), "LINES_1");

    const std::string select = "SELECT LIN_ORDER, LIN_NO FROM ORDERLINE WHERE LIN_ORDER = 200002";
    ASSERT_EQ(cursor->Parse(select.c_str(), static_cast<std::int32_t>(select.size())), 0);
    ASSERT_EQ(cursor->Exec(), 0);
    ASSERT_EQ(cursor->Fetch(0, 0), 0);
    char line[32] = {};
    std::int32_t length = 0;
    ASSERT_EQ(cursor->GetData(2, SQL_C_CHAR, line, sizeof line, &length), 0);
    std::int32_t count = -1;
    // other names the cursor in lower case and changes exactly its fetched row of order 200002.
    ASSERT_EQ(
        Change("UPDATE ORDERLINE SET LIN_QTY = 31 WHERE CURRENT OF lines_1", &count, other), 0)
        << State(other);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Count("ORDERLINE",
                  std::string("LIN_ORDER = 200002 AND LIN_NO = ") + line + " AND LIN_QTY = 31"),
        "1");
    // The generated name no longer names it.
    EXPECT_EQ(
        Fails(std::string("DELETE FROM ORDERLINE WHERE CURRENT OF ") + own.gets(), nullptr, other),
        "HY010");
    // A name set again on the same statement is no duplicate.
    EXPECT_EQ(cursor->SetCursorName("LINES_1", SQL_NTS), 0);
}

TEST_F(WriteStatementTest, AFileServerLostBeforeTheWriteIsAGeneralError)
{
    ASSERT_FALSE(Query("SELECT * FROM ORDERLINE WHERE LIN_NO = 1").empty());
    // Resetting the server stops the file server the connection uses.
    server.reset();
    // Each statement fails with HY000 and reports 0 rows changed.
    for (const char* sql : {"INSERT INTO ORDERLINE VALUES (900001, 1, 'LOST', 1, 1)",
             "UPDATE ORDERLINE SET LIN_QTY = 1 WHERE LIN_NO = 1",
             "DELETE FROM ORDERLINE WHERE LIN_NO = 1"}) {
        std::string text;
        EXPECT_EQ(Fails(sql, &text), "HY000") << sql;
        std::int32_t count = -1;
        stmt->GetRowCount(count);
        EXPECT_EQ(count, 0) << sql;
    }
}

// The multi-record file WMULTI (tests/exec/data/wmulti.xfd): 20-byte records
// of REC-ID 9(4) and REC-TYPE X, then A-AMOUNT 9(5) in A records or B-TEXT
// X(5) in B records, both at offset 5; three records to begin with.
class WriteRecordTypeTest : public ::testing::Test {
protected:
    // A fixed home name, shared by both tests of this fixture.
    WriteRecordTypeTest() : home("WriteRecordType") { }

    // Copies the dictionary in as WMULTI.XFD, writes the three 20-byte records to a data file,
    // loads both into the server and connects db directly through a login session, without the
    // Connection helper.
    void SetUp() override
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::filesystem::path dictionaries = home.root() / "dicts";
        std::filesystem::create_directories(dictionaries);
        std::filesystem::copy_file(
            std::string(ORLA_WRITE_DATA) + "/wmulti.xfd", dictionaries / "WMULTI.XFD");
        std::string records;
        // "0001A00012" is REC-ID 0001, type A and amount 00012; ten spaces pad each record to 20
        // bytes.
        for (const char* r : {"0001A00012", "0002Bhello", "0003A00034"})
            records += std::string(r) + std::string(10, ' ');
        const std::string data = (home.root() / "wmulti.bin").string();
        {
            // The stream is a temporary, closed at the end of this block, so the file is complete
            // before load reads it.
            std::ofstream(data, std::ios::binary) << records;
        }
        ASSERT_TRUE(server->load((dictionaries / "WMULTI.XFD").string(), data, "wmulti.dat"));
        home.WriteIni("[DEMO]\nReadOnly=NO\n");
        db.dsn.puts("DEMO");
        tRfmConn* session = dicttest::Login(*server);
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(db.Connect(dictionaries.string().c_str(), session), 0);
        stmt = new SqlParser(&db);
    }

    // "ok", or the SQLSTATE of the failure.
    std::string run(const std::string& sql, std::int32_t* count = nullptr)
    {
        std::int32_t rc = stmt->Parse(sql.c_str(), 0);
        if (rc >= 0)
            rc = stmt->Exec();
        if (count != nullptr)
            stmt->GetRowCount(*count);
        // Success is "ok", failure the SQLSTATE, so tests compare a single string.
        return rc < 0 ? State(stmt) : std::string("ok");
    }

    // Runs on stmt itself, replacing whatever it had parsed; "?" when any step fails.
    std::string count(const char* table)
    {
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
        char buffer[32] = {};
        std::int32_t length = 0;
        if (stmt->Parse(sql.c_str(), 0) != 0 || stmt->Exec() != 0 || stmt->Fetch(0, 0) != 0)
            return std::string("?");
        stmt->GetData(1, SQL_C_CHAR, buffer, sizeof buffer, &length);
        stmt->ClearExec();
        return std::string(buffer);
    }

    // The first 10 bytes of every record of the file, in key order.
    std::vector<std::string> records()
    {
        std::vector<std::string> out;
        Relation* relation = db.GetRelation("WMULTI", nullptr);
        if (relation == nullptr)
            return out;
        StmtRel cursor(relation, &db);
        if (cursor.Open() != 0 || cursor.Start() != 0)
            return out;
        // ReadNext returns 0 for each record; the first 10 bytes of the buffer hold REC-ID,
        // REC-TYPE and the five-byte field.
        while (cursor.ReadNext() == 0)
            out.emplace_back(reinterpret_cast<const char*>(cursor.buffer), 10);
        cursor.Close();
        return out;
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    // The database object of this fixture, connected in SetUp.
    DataBase db;
    SqlParser* stmt = nullptr; // owned by the connection
};

// A table that is one record type of a multi-record file writes and changes
// only records of its type, and deletes only those.
TEST_F(WriteRecordTypeTest, ARecordTypeTableKeepsToItsType)
{
    // Type A goes in, type B is refused with 23000, and changing record 1 to type B is refused
    // too.
    EXPECT_EQ(run("INSERT INTO WMULTI_A (REC_ID, REC_TYPE, A_AMOUNT) VALUES (5, 'A', 7)"), "ok");
    EXPECT_EQ(run("INSERT INTO WMULTI_A (REC_ID, REC_TYPE, A_AMOUNT) VALUES (6, 'B', 7)"), "23000");
    EXPECT_EQ(run("UPDATE WMULTI_A SET REC_TYPE = 'B' WHERE REC_ID = 1"), "23000");
    std::int32_t changed = -1;
    // Records 1, 3 and 5 are the A rows; record 2 is not counted.
    EXPECT_EQ(run("UPDATE WMULTI_A SET A_AMOUNT = A_AMOUNT + 1 WHERE REC_ID > 0", &changed), "ok");
    EXPECT_EQ(changed, 3) << "the B record is no row of WMULTI_A";
    // Deleting all of WMULTI_A removes those three and leaves record 2, the one row of WMULTI_B
    // and of WMULTI.
    EXPECT_EQ(run("DELETE FROM WMULTI_A", &changed), "ok");
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(count("WMULTI_B"), "1");
    EXPECT_EQ(count("WMULTI"), "1");
}

// Through the whole-file table: a value for a field of another record type
// is not written over the fields of the record's own type, and a field the
// record gains with its type (or has from its INSERT) without a value gets
// its NULL image, not the bytes of another layout.
TEST_F(WriteRecordTypeTest, AWriteFillsOnlyTheFieldsOfTheNewRecordsType)
{
    // Record 7 is type B, so B_TEXT "hello" is written and A_AMOUNT 12 is not.
    EXPECT_EQ(run("INSERT INTO WMULTI (REC_ID, REC_TYPE, A_AMOUNT, B_TEXT) "
                  "VALUES (7, 'B', 12, 'hello')"),
        "ok");
    // Record 8 is type A, so 'zzzzz' is not written and its amount is 00000.
    EXPECT_EQ(run("INSERT INTO WMULTI (REC_ID, REC_TYPE, B_TEXT) VALUES (8, 'A', 'zzzzz')"), "ok");
    EXPECT_EQ(run("INSERT INTO WMULTI (REC_ID, REC_TYPE) VALUES (9, 'A')"), "ok");
    // B_TEXT on the A record 1 leaves its amount 00012.
    EXPECT_EQ(run("UPDATE WMULTI SET B_TEXT = 'xx' WHERE REC_ID = 1"), "ok");
    // Record 2 turns A and its amount becomes 00000, not the bytes of "hello".
    EXPECT_EQ(run("UPDATE WMULTI SET REC_TYPE = 'A' WHERE REC_ID = 2"), "ok");
    // Record 3 turns B with "moved"; 99 belongs to the A layout and is not written.
    EXPECT_EQ(run("UPDATE WMULTI SET REC_TYPE = 'B', B_TEXT = 'moved', A_AMOUNT = 99 "
                  "WHERE REC_ID = 3"),
        "ok");
    // Copies of 1 (type A) and 3 (now B) become 11 with amount 00005 and 13 with "copy" padded to
    // five characters.
    EXPECT_EQ(run("INSERT INTO WMULTI (REC_ID, REC_TYPE, B_TEXT, A_AMOUNT) "
                  "SELECT REC_ID + 10, REC_TYPE, 'copy', 5 FROM WMULTI WHERE REC_ID IN (1, 3)"),
        "ok");
    // Records come back in key order, 11 and 13 after the original ones.
    EXPECT_EQ(records(),
        (std::vector<std::string> {"0001A00012", "0002A00000", "0003Bmoved", "0007Bhello",
            "0008A00000", "0009A00000", "0011A00005", "0013Bcopy "}));
}

} // namespace
