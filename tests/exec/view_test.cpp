// Views over the record-type tables of a multi-record file, in process: the
// example file written by GnuCOBOL (examples/multirecord), its customers
// (keys 20, 120, 220), orders (keys 40, 140, 240, amounts 200.50, 701.75,
// 1203.00) and payments told apart by REC-TYPE. A view over a record-type
// table reads only that type's records, in every instance of the view, also
// on the inner side of an outer join.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/view_files.h"
#include "values/cfield.h"

namespace {

using Rows = std::vector<std::string>;

std::string Example(const char* name)
{
    return std::string(ORLA_MULTIRECORD_DIR) + "/" + name;
}

class ViewTest : public ::testing::Test {
protected:
    ViewTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    void SetUp() override { Start({}); }

    // Brindle with the example, and a connection whose dictionary folder holds
    // its text dictionary and `files` (name, contents).
    void Start(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        ASSERT_TRUE(server->load(Example("mixed.xfd"), Example("mixed.dat"), "mixed"));
        std::ifstream in(Example("mixed.xfd"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        home.WriteFile("dicts/mixed.xfd", text.str());
        for (const auto& [name, contents] : files)
            home.WriteFile("dicts/" + name, contents);
        home.WriteIni("[DEMO]\n");
        db = dicttest::ConnectTo(*server, "DEMO", home.root() / "dicts");
        ASSERT_NE(db, nullptr);
    }

    std::string Diagnostic(SqlParser& statement)
    {
        char state[6] = {};
        char message[512] = {};
        if (GetError(nullptr, nullptr, &statement, state, nullptr, message, sizeof message,
                nullptr) != 0)
            return "";
        return std::string(state) + " " + message;
    }

    // Runs a statement; the rows of a SELECT, sorted, columns joined by '|'
    // (numbers as their zoned fields display them).
    Rows Run(const std::string& sql)
    {
        Rows rows;
        SqlParser statement(db.get());
        if (statement.Parse(sql.c_str(), -1) < 0 || statement.Exec() < 0) {
            ADD_FAILURE() << sql << ": " << Diagnostic(statement);
            return rows;
        }
        std::int32_t columns = 0;
        statement.GetColNum(columns);
        while (columns > 0) {
            const std::int32_t rc = statement.Fetch(0, 0);
            if (rc == 100)
                break;
            if (rc < 0) {
                ADD_FAILURE() << sql << ": " << Diagnostic(statement);
                break;
            }
            std::string row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                char buffer[256] = {};
                std::int32_t length = 0;
                EXPECT_GE(statement.GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                row += (c > 1 ? "|" : "") +
                    (length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer));
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
};

TEST_F(ViewTest, ViewsOverRecordTypeTables)
{
    Run("CREATE VIEW BIG_ORDERS AS SELECT REC_KEY, ORD_AMOUNT FROM ORDERS WHERE ORD_AMOUNT > 500");
    Run("CREATE VIEW CUST_ORD AS SELECT C.CUS_NAME, O.ORD_AMOUNT FROM CUSTOMERS C "
        "INNER JOIN ORDERS O ON O.REC_KEY = C.REC_KEY + 20");
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT REC_KEY, ORD_AMOUNT FROM BIG_ORDERS", {"00140|0000701.75", "00240|0001203.00"}},
        // Two instances of the view, each with its own record-type condition.
        {"SELECT A.REC_KEY, B.REC_KEY FROM BIG_ORDERS A, BIG_ORDERS B WHERE A.REC_KEY < B.REC_KEY",
            {"00140|00240"}},
        // A view joining two record types of the same file.
        {"SELECT CUS_NAME, ORD_AMOUNT FROM CUST_ORD",
            {"Customer 01|0000200.50", "Customer 06|0000701.75", "Customer 11|0001203.00"}},
        // The view on the inner side of an outer join keeps every customer.
        {"SELECT C.CUS_NAME, V.REC_KEY FROM CUSTOMERS C LEFT OUTER JOIN BIG_ORDERS V "
         "ON V.REC_KEY = C.REC_KEY + 20",
            {"Customer 01|NULL", "Customer 06|00140", "Customer 11|00240"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
}

TEST_F(ViewTest, ViewFilesDefineViewsAndAFailingFileIsReported)
{
    db.reset();
    server.reset();
    Start({{"good.vfd", "CREATE VIEW CUSTS (NAME)\n  AS SELECT CUS_NAME\r\n  FROM CUSTOMERS\n"},
        {"bad.VFD", "CREATE VIEW BAD AS SELECT NO_SUCH_COLUMN FROM CUSTOMERS"}});
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(RunViewFiles(*db), 1);
    char message[512] = {};
    ASSERT_EQ(
        GetError(nullptr, db.get(), nullptr, nullptr, nullptr, message, sizeof message, nullptr),
        0);
    const std::string text = message;
    EXPECT_NE(text.find("bad.VFD: view not defined"), std::string::npos) << text;
    EXPECT_NE(text.find("NO_SUCH_COLUMN"), std::string::npos) << text;
    EXPECT_EQ(db->viewFiles.Count(), 0);
    EXPECT_EQ(db->GetRelView("BAD"), nullptr);
    EXPECT_EQ(Run("SELECT NAME FROM CUSTS"), (Rows {"Customer 01", "Customer 06", "Customer 11"}));
}

} // namespace
