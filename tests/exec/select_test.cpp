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
        if (stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0 || stmt->Exec() < 0) {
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

} // namespace
