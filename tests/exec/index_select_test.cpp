// Index selection inside SELECT statements over a real brindle serving the
// demo tables: the rows stay those of the condition, while each table loads
// only the records its key ranges admit (counted on the table instances).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/statement_text.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"

namespace {

using Rows = std::vector<std::string>;

class IndexSelectTest : public ::testing::Test {
protected:
    // The demo tables and SIGNED (signed amounts under a key with duplicates,
    // written through SQL) in one dictionary folder. DEMO selects keys (also
    // signed ones); SCAN is the same data source with index selection off.
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("IndexSelectTest");
        std::string error;
        server = e2e::Brindle::start("sha1", error);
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
        const std::string signedXfd = dictionaries + "/signed.xfd";
        std::filesystem::copy_file(std::string(EXEC_TEST_DATA) + "/signed.xfd", signedXfd);
        const std::string empty = (home->root() / "empty.dat").string();
        std::ofstream(empty, std::ios::binary).close();
        ASSERT_TRUE(server->load(signedXfd, empty, "signed"));
        home->WriteIni("[DEMO]\nSignedIndex=YES\nReadOnly=NO\n\n"
                       "[SCAN]\nSignedIndex=YES\nUseIndexes=N\n");
        auto db = dicttest::ConnectTo(*server, "DEMO", dictionaries);
        ASSERT_NE(db, nullptr);
        SqlParser insert(db.get());
        const int amounts[] = {-30, -12, 7, -12, -5, -1, 0, 0, 3, 7, 12, 25, 99, -99, 40};
        int id = 0;
        for (int amount : amounts) {
            ++id;
            const std::string sql = "INSERT INTO SIGNED VALUES (" + std::to_string(id) + ", " +
                std::to_string(amount) + ", 'T" + std::to_string(id) + "')";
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
        ASSERT_NE(db, nullptr);
        stmt = std::make_unique<SqlParser>(db.get());
    }

    std::string Error()
    {
        char state[6] = {};
        char message[512] = {};
        std::int32_t native = 0;
        std::int16_t length = 0;
        if (GetError(nullptr, nullptr, stmt.get(), state, &native, message, sizeof message,
                &length) != 0)
            return "";
        DelError(nullptr, nullptr, stmt.get());
        return std::string(state) + " " + message;
    }

    // Executes the prepared statement and fetches every row (columns as text
    // joined by '|'); `loads` receives the records each table (by name) loaded.
    Rows Execute(std::map<std::string, std::uint32_t>& loads)
    {
        std::map<std::string, std::uint32_t> before;
        for (auto& table : stmt->tables)
            before[table.rel->name.gets()] = table.rel->loads;
        Rows rows;
        if (stmt->Exec() < 0) {
            ADD_FAILURE() << Error();
            return rows;
        }
        for (std::int32_t rc = stmt->Fetch(0, 0); rc != 100; rc = stmt->Fetch(0, 0)) {
            if (rc < 0) {
                ADD_FAILURE() << Error();
                break;
            }
            rows.push_back(exectest::RowText(*stmt));
        }
        for (auto& table : stmt->tables)
            loads[table.rel->name.gets()] = table.rel->loads - before[table.rel->name.gets()];
        stmt->ClearExec();
        return rows;
    }

    Rows Run(const std::string& sql, std::map<std::string, std::uint32_t>& loads)
    {
        if (stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0) {
            ADD_FAILURE() << sql << ": " << Error();
            return {};
        }
        return Execute(loads);
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    static std::string dictionaries;
    std::unique_ptr<DataBase> db;
    std::unique_ptr<SqlParser> stmt;
};

std::unique_ptr<dicttest::TempHome> IndexSelectTest::home;
std::unique_ptr<e2e::Brindle> IndexSelectTest::server;
std::string IndexSelectTest::dictionaries;

TEST_F(IndexSelectTest, SelectsReadOnlyTheRecordsTheirKeysAdmit)
{
    struct Case {
        const char* sql;
        Rows rows;
        std::map<std::string, std::uint32_t> maxLoads; // a range loads one record past its end
    } cases[] = {
        // A whole unique key: the one record, and nothing read past it.
        {"SELECT O.ORD_NO, O.ORD_STATUS FROM ORDERS O WHERE O.ORD_NO = 200005", {"200005|O"},
            {{"O", 1}}},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO IN (200040, 200001) OR ORD_NO = 200020",
            {"200001", "200020", "200040"}, {{"ORDERS", 3}}},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_CUST = 10021 AND ORD_STATUS = 'S'",
            {"200002", "200022"}, {{"ORDERS", 3}}},
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_CITY LIKE 'Lim%' AND CUST_NAME > 'P'",
            {"10091", "10126"}, {{"CUSTOMER", 5}}},
        // The inner table of a join is read through the outer row's value.
        {"SELECT O.ORD_NO, C.CUST_CITY FROM ORDERS O JOIN CUSTOMER C ON C.CUST_ID = O.ORD_CUST "
         "WHERE O.ORD_NO BETWEEN 200001 AND 200003",
            {"200001|Galway", "200002|Limerick", "200003|Waterford"}, {{"O", 4}, {"C", 6}}},
        // An outer join: the ON condition narrows the optional table, and
        // customers without a matching order still come with NULLs.
        {"SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O "
         "ON O.ORD_CUST = C.CUST_ID AND O.ORD_STATUS = 'O' WHERE C.CUST_CITY = 'Cork'",
            {"10007|NULL", "10042|NULL", "10077|NULL", "10112|200005", "10112|200025"},
            {{"C", 5}, {"O", 12}}},
        // A condition on the optional table in WHERE narrows it too.
        {"SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O "
         "ON O.ORD_CUST = C.CUST_ID WHERE C.CUST_ID < 10030 AND O.ORD_NO > 200020",
            {"10007|200040", "10014|200031", "10021|200022", "10028|200033"}, {{"C", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::map<std::string, std::uint32_t> loads;
        EXPECT_EQ(Run(c.sql, loads), c.rows);
        for (const auto& [name, most] : c.maxLoads)
            EXPECT_LE(loads[name], most) << name;
    }
}

TEST_F(IndexSelectTest, ParametersBoundTheKeyAtEachExecution)
{
    const std::string sql = "SELECT ORD_NO, ORD_CUST FROM ORDERS WHERE ORD_NO = ?";
    ASSERT_GE(stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())), 0) << Error();
    std::int32_t value = 0;
    std::int32_t length = 4;
    ASSERT_GE(stmt->SetParam(1, SQL_C_LONG, SQL_INTEGER, 4, &value, &length), 0) << Error();
    const struct {
        std::int32_t number;
        Rows rows;
    } runs[] = {{200017, {"200017|10056"}}, {200039, {"200039|10070"}}, {300000, {}}};
    for (const auto& run : runs) {
        value = run.number;
        std::map<std::string, std::uint32_t> loads;
        EXPECT_EQ(Execute(loads), run.rows) << run.number;
        EXPECT_LE(loads["ORDERS"], run.rows.size()) << run.number;
    }
}

// The oracle: every statement runs with index selection on (DEMO) and off
// (SCAN, which reads every file whole and sorts every ORDER BY). The rows must
// be the same, and the indexed plan may load at most `most` records of
// `table`: the qualifying ones, and one past the end of each range.
TEST_F(IndexSelectTest, KeyRangesGiveTheRowsOfAFullScan)
{
    auto scanDb = dicttest::ConnectTo(*server, "SCAN", dictionaries);
    ASSERT_NE(scanDb, nullptr);
    auto scan = std::make_unique<SqlParser>(scanDb.get());
    struct Case {
        const char* sql;
        const char* table;
        std::uint32_t most;
        bool ordered; // ORDER BY: the order counts too
    } cases[] = {
        // One key column: equality, ranges both ways, past either end of the file.
        {"SELECT ORD_NO, ORD_CUST FROM ORDERS WHERE ORD_NO = 200007", "ORDERS", 1, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO > 200035", "ORDERS", 6, false},
        {"SELECT ORD_NO FROM ORDERS WHERE 200004 >= ORD_NO", "ORDERS", 5, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO >= 200038 AND ORD_NO < 900000", "ORDERS", 3,
            false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO < 100", "ORDERS", 1, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO > 200040", "ORDERS", 1, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO BETWEEN 200011 AND 200014", "ORDERS", 5, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO IN (200030, 200002, 200030, 500000)", "ORDERS", 3,
            false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO < 200003 OR ORD_NO BETWEEN 200020 AND 200021 "
         "OR ORD_NO > 200039",
            "ORDERS", 8, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO NOT BETWEEN 200002 AND 200039", "ORDERS", 40,
            false},
        // A key with duplicates.
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_CUST = 10021", "ORDERS", 3, false},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_CUST IN (10021, 10007) AND ORD_STATUS <> 'X'",
            "ORDERS", 6, false},
        // Text keys: LIKE prefixes, whole values, IS NULL.
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_CITY LIKE 'L%'", "CUSTOMER", 5, false},
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_CITY LIKE 'Cork'", "CUSTOMER", 5, false},
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_CITY LIKE '%k'", "CUSTOMER", 20, false},
        {"SELECT CUST_ID FROM CUSTOMER WHERE CUST_CITY IS NULL OR CUST_CITY = 'Cork'", "CUSTOMER",
            20, false},
        // A key over two fields: leading parts.
        {"SELECT LIN_ORDER, LIN_NO FROM ORDERLINE WHERE LIN_ORDER = 200003 AND LIN_NO >= 2",
            "ORDERLINE", 4, false},
        {"SELECT LIN_ORDER, LIN_NO FROM ORDERLINE WHERE LIN_ORDER BETWEEN 200010 AND 200012 AND "
         "LIN_NO = 1",
            "ORDERLINE", 9, false},
        {"SELECT LIN_ORDER, LIN_NO FROM ORDERLINE WHERE (LIN_ORDER = 200005 OR LIN_ORDER = "
         "200009) AND (LIN_NO = 1 OR LIN_NO = 3)",
            "ORDERLINE", 6, false},
        {"SELECT LIN_ORDER, LIN_NO FROM ORDERLINE WHERE LIN_NO = 2", "ORDERLINE", 100, false},
        // Joins: the inner table is read by its key for each outer row.
        {"SELECT O.ORD_NO, C.CUST_NAME FROM ORDERS O JOIN CUSTOMER C ON C.CUST_ID = O.ORD_CUST "
         "WHERE O.ORD_NO < 200005",
            "C", 8, false},
        {"SELECT L.LIN_NO, O.ORD_NO FROM ORDERLINE L, ORDERS O WHERE L.LIN_ORDER = O.ORD_NO AND "
         "O.ORD_CUST = 10021",
            "L", 8, false},
        // Outer joins: the optional table is narrowed by its ON condition only.
        {"SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O ON O.ORD_CUST = "
         "C.CUST_ID WHERE O.ORD_NO IS NULL",
            "O", 60, false},
        {"SELECT C.CUST_ID, O.ORD_NO FROM CUSTOMER C LEFT OUTER JOIN ORDERS O ON O.ORD_CUST = "
         "C.CUST_ID AND O.ORD_NO > 200030 WHERE C.CUST_CITY = 'Cork'",
            "O", 12, false},
        // ORDER BY read along a key, backwards for DESC.
        {"SELECT ORD_NO FROM ORDERS ORDER BY ORD_NO DESC", "ORDERS", 40, true},
        {"SELECT ORD_NO FROM ORDERS WHERE ORD_NO > 200031 ORDER BY ORD_NO DESC", "ORDERS", 10,
            true},
        {"SELECT ORD_CUST FROM ORDERS WHERE ORD_CUST < 10030 ORDER BY ORD_CUST DESC", "ORDERS", 9,
            true},
        {"SELECT LIN_ORDER, LIN_NO FROM ORDERLINE WHERE LIN_ORDER < 200004 ORDER BY LIN_ORDER "
         "DESC, LIN_NO DESC",
            "ORDERLINE", 10, true},
        {"SELECT O.ORD_NO, C.CUST_ID FROM ORDERS O JOIN CUSTOMER C ON C.CUST_ID = O.ORD_CUST "
         "WHERE O.ORD_NO BETWEEN 200010 AND 200020 ORDER BY O.ORD_NO DESC",
            "O", 12, true},
        // Signed numbers (SignedIndex=YES): their images do not sort as
        // their values, so the file is read whole.
        {"SELECT S_ID FROM SIGNED WHERE S_AMT = -12", "SIGNED", 15, false},
        {"SELECT S_ID FROM SIGNED WHERE S_AMT IN (-5, 7, -99)", "SIGNED", 15, false},
        {"SELECT S_ID FROM SIGNED WHERE S_AMT = 0", "SIGNED", 15, false},
        {"SELECT S_ID FROM SIGNED WHERE S_AMT < 0", "SIGNED", 15, false},
        {"SELECT S_ID FROM SIGNED WHERE S_AMT BETWEEN -12 AND 7", "SIGNED", 15, false},
        {"SELECT S_ID FROM SIGNED WHERE S_AMT > -6 AND S_AMT <= 40", "SIGNED", 15, false},
        {"SELECT S_AMT FROM SIGNED ORDER BY S_AMT DESC", "SIGNED", 15, true},
    };
    const std::map<std::string, std::uint32_t> fileRecords = {
        {"ORDERS", 40}, {"CUSTOMER", 20}, {"ORDERLINE", 100}, {"SIGNED", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::map<std::string, std::uint32_t> loads;
        std::map<std::string, std::uint32_t> scanLoads;
        Rows rows = Run(c.sql, loads);
        std::swap(stmt, scan);
        Rows expected = Run(c.sql, scanLoads);
        std::swap(stmt, scan);
        if (!c.ordered) {
            std::sort(rows.begin(), rows.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(rows, expected);
        // Without index selection a table of its own is read whole.
        const auto whole = fileRecords.find(c.table);
        if (whole != fileRecords.end()) {
            EXPECT_EQ(scanLoads[c.table], whole->second);
        }
        EXPECT_LE(loads[c.table], c.most)
            << "rows " << rows.size() << ", whole scan " << scanLoads[c.table];
    }
}

// ORDER BY ... DESC on a key streams the rows from the end of the key: the
// first row comes after one record is loaded, and FIRST, LAST and PRIOR move
// through the key in that order.
TEST_F(IndexSelectTest, DescendingKeyOrderIsReadBackwardsWithoutSorting)
{
    const std::string sql =
        "SELECT ORD_NO FROM ORDERS WHERE ORD_NO BETWEEN 200003 AND 200036 ORDER BY ORD_NO DESC";
    ASSERT_GE(stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())), 0) << Error();
    ASSERT_EQ(stmt->Exec(), 0) << Error();
    StmtRel& orders = *stmt->tables[0].rel;
    const std::uint32_t before = orders.loads;
    auto fetch = [this](std::int32_t direction) {
        if (stmt->Fetch(direction, 0) != 0)
            return std::string("none");
        char buffer[32] = {};
        std::int32_t length = 0;
        stmt->GetData(1, SQL_C_CHAR, buffer, sizeof buffer, &length);
        std::string text = buffer;
        return text.erase(0, text.find_first_not_of(' '));
    };
    EXPECT_EQ(fetch(0), "200036");
    EXPECT_EQ(orders.loads - before, 1u);
    EXPECT_EQ(fetch(0), "200035");
    EXPECT_EQ(fetch(3), "200003"); // last
    EXPECT_EQ(fetch(1), "200004"); // prior
    EXPECT_EQ(fetch(2), "200036"); // first
    EXPECT_EQ(fetch(1), "none");
}

} // namespace
