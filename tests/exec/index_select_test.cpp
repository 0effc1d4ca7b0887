// Index selection inside SELECT statements over a real brindle serving the
// demo tables: the rows stay those of the condition, while each table loads
// only the records its key ranges admit (counted on the table instances).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"

namespace {

using Rows = std::vector<std::string>;

class IndexSelectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("IndexSelectTest");
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        for (const char* table : {"customer", "orders"})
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
        db = dicttest::ConnectTo(*server, "DEMO", dicttest::DemoDirectory());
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
        std::int32_t columns = 0;
        stmt->GetColNum(columns);
        for (std::int32_t rc = stmt->Fetch(0, 0); rc != 100; rc = stmt->Fetch(0, 0)) {
            if (rc < 0) {
                ADD_FAILURE() << Error();
                break;
            }
            std::string row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                char buffer[256] = {};
                std::int32_t length = 0;
                EXPECT_GE(stmt->GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                std::string text = length == SQL_NULL_DATA ? "NULL" : buffer;
                text.erase(0, text.find_first_not_of(' ')); // binary numbers come padded
                row += (c > 1 ? "|" : "") + text;
            }
            rows.push_back(row);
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
    std::unique_ptr<DataBase> db;
    std::unique_ptr<SqlParser> stmt;
};

std::unique_ptr<dicttest::TempHome> IndexSelectTest::home;
std::unique_ptr<e2e::Brindle> IndexSelectTest::server;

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

} // namespace
