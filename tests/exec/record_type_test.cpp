// Multi-record files through table cursors: the example file written by
// GnuCOBOL (one 40-byte record layout per REC-TYPE), described by its XML
// dictionary and read through the whole-file table and each record-type
// table; every record type's fields decode to the values the COBOL program
// wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/source_fixture.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "values/stmt_attr.h"

namespace {

std::string Example(const char* name)
{
    return std::string(ORLA_MULTIRECORD_DIR) + "/" + name;
}

std::string Text(StmtAttr* field)
{
    const char* text = nullptr;
    std::int32_t length = 0;
    if (field == nullptr || field->ToChar(text, length) != 0 || text == nullptr)
        return "<none>";
    std::string out(text, static_cast<std::size_t>(length));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

double Number(StmtAttr* field)
{
    double value = 0;
    std::int32_t length = 0;
    if (field == nullptr || field->ToDouble(value, length) != 0)
        return NAN;
    return value;
}

class RecordTypeTest : public ::testing::Test {
protected:
    RecordTypeTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    void SetUp() override
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        ASSERT_TRUE(server->load(Example("mixed.xfd"), Example("mixed.dat"), "mixed"));
        std::ifstream in(Example("mixed.xml"), std::ios::binary);
        std::stringstream xml;
        xml << in.rdbuf();
        home.WriteFile("dicts/mixed.xml", xml.str());
        home.WriteIni("[DEMO]\n");
        db = dicttest::ConnectTo(*server, "DEMO", home.root() / "dicts");
        ASSERT_NE(db, nullptr);
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
};

// What the COBOL program wrote for record n (1..15): key n * 20, type
// "COPQX"[(n - 1) % 5] and that type's fields.
TEST_F(RecordTypeTest, EveryRecordTypeDecodesThroughItsTables)
{
    const struct {
        const char* table;
        std::string types; // the record types the table's condition selects
    } tables[] = {{"MIXED", "COPQX"}, {"CUSTOMERS", "C"}, {"ORDERS", "O"}, {"PAYMENTS", "PQ"},
        {"OTHERS", "X"}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        Relation* relation = db->GetRelation(t.table, nullptr);
        ASSERT_NE(relation, nullptr);
        StmtRel cursor(relation, db.get());
        ASSERT_EQ(cursor.Open(), 0);
        std::int32_t status = cursor.Start();
        int records = 0;
        int checked = 0;
        while (status == 0 && (status = cursor.ReadNext()) == 0) {
            ++records;
            const int n = static_cast<int>(Number(cursor.getByName(PString("REC_KEY")))) / 20;
            ASSERT_TRUE(n >= 1 && n <= 15);
            const char type = "COPQX"[(n - 1) % 5];
            ASSERT_EQ(Text(cursor.getByName(PString("REC_TYPE"))), std::string(1, type));
            // Record-type filtering belongs to statements; a cursor reads the
            // whole file, so only the records of the table's types are checked.
            if (t.types.find(type) == std::string::npos)
                continue;
            ++checked;
            const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
            switch (type) {
            case 'C':
                EXPECT_EQ(Text(cursor.getByName(PString("CUS_NAME"))), "Customer " + nn);
                EXPECT_EQ(Text(cursor.getByName(PString("CUS_CITY"))), "Dublin");
                break;
            case 'O':
                EXPECT_DOUBLE_EQ(Number(cursor.getByName(PString("ORD_AMOUNT"))), n * 100.25);
                EXPECT_EQ(Text(cursor.getByName(PString("ORD_STATUS"))), "S");
                EXPECT_EQ(Text(cursor.getByName(PString("ORD_NOTE"))), "Order " + nn);
                break;
            case 'P':
            case 'Q':
                EXPECT_NEAR(Number(cursor.getByName(PString("PAY_AMOUNT"))), n * -12.34, 1e-9);
                EXPECT_EQ(Text(cursor.getByName(PString("PAY_METHOD"))), "CARD");
                break;
            default: EXPECT_EQ(Text(cursor.getByName(PString("OTH_TEXT"))), "Free text " + nn);
            }
        }
        EXPECT_EQ(status, 110);
        EXPECT_EQ(records, 15);
        EXPECT_EQ(checked, 3 * static_cast<int>(t.types.size()));
        // A record-type table has only its own fields besides the common ones.
        if (std::string(t.table) == "CUSTOMERS") {
            EXPECT_EQ(cursor.getByName(PString("ORD_AMOUNT")), nullptr);
        }
        cursor.Close();
    }
}

} // namespace
