// XML dictionaries on a connected data source against a real brindle: the
// multi-record example (written by GnuCOBOL, loaded with its text dictionary)
// described by its XML dictionary, read from a local folder and from the file
// server; every record-type table loads with its key layout.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/error_queue.h"
#include "source_fixture.h"

namespace {

using dicttest::Login;
using dicttest::TempHome;
using e2e::Brindle;

// Joins the example directory macro and a file name with '/'.
std::string Example(const char* name)
{
    return std::string(ORLA_MULTIRECORD_DIR) + "/" + name;
}

// Reads a whole file in binary mode into a string, to be copied into the home folder or onto the
// file server.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drains the connection's diagnostics, one "state text" line per record, until GetError returns
// non-zero; the 6-byte state buffer fits a five-character SQLSTATE and its terminator.
std::string Messages(const DiagConnection* connection)
{
    std::string all;
    char state[6];
    char text[512];
    std::int16_t length = 0;
    std::int32_t native = 0;
    while (GetError(nullptr, connection, nullptr, state, &native, text, sizeof text, &length) == 0)
        all += std::string(state) + " " + text + "\n";
    return all;
}

std::vector<std::string> Visible(Relation& relation)
{
    std::vector<std::string> names;
    for (Attribute* a = relation.visible.GetFirst(); a != nullptr; a = relation.visible.GetNext())
        names.push_back(a->name.gets());
    return names;
}

class XmlSourceTest : public ::testing::Test {
protected:
    // Each test gets a home named after it; the server is loaded with the example's text
    // dictionary and data under "mixed". Start failures are only EXPECTed, so every test ASSERTs
    // the server first.
    XmlSourceTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        std::string error;
        server = Brindle::start("sha1", error);
        EXPECT_NE(server, nullptr) << error;
        if (server != nullptr) {
            EXPECT_TRUE(server->load(Example("mixed.xfd"), Example("mixed.dat"), "mixed"));
        }
        home.WriteIni("[DEMO]\n");
    }

    // Replaces db on each call, so every connection starts fresh; returns DataBase::Connect's
    // result, 0 on success and -1 on failure in these tests.
    std::int32_t Connect(const std::string& efdDirectory)
    {
        db = std::make_unique<DataBase>();
        db->dsn.puts("DEMO");
        tRfmConn* session = Login(*server);
        EXPECT_NE(session, nullptr);
        return db->Connect(efdDirectory.c_str(), session);
    }

    // Every table of the example loads from the XML dictionary.
    void ExpectTables()
    {
        std::vector<std::string> catalog;
        for (PListItem* node = db->catalog.FirstItem(); node != nullptr; node = node->next)
            catalog.push_back(static_cast<RelObject*>(node->object)->name.gets());
        EXPECT_EQ(catalog,
            (std::vector<std::string> {
                "MIXED", "CUSTOMERS", "ORDERS", "PAYMENTS", "KEYS_100", "OTHERS"}));

        // MIXED is the whole record: all ten columns and no where text.
        Relation* mixed = db->GetRelation("MIXED", nullptr);
        ASSERT_NE(mixed, nullptr) << Messages(db.get());
        EXPECT_EQ(mixed->attributes.Count(), 10);
        EXPECT_EQ(mixed->keyCount, 1) << "the key layout comes from the file server";
        EXPECT_TRUE(mixed->whereText.length() == 0);

        Relation* payments = db->GetRelation("PAYMENTS", nullptr);
        ASSERT_NE(payments, nullptr) << Messages(db.get());
        EXPECT_EQ(payments->conditionNumber, 5);
        EXPECT_EQ(Visible(*payments),
            (std::vector<std::string> {"REC_KEY", "REC_TYPE", "PAY_AMOUNT", "PAY_METHOD"}));
        EXPECT_STREQ(
            payments->whereText.gets(), "((PAYMENTS.REC_TYPE = 'P') OR (PAYMENTS.REC_TYPE = 'Q'))");
        ASSERT_NE(payments->tableCondition, nullptr);
        // Node(5) is the PAYMENTS condition, an OR of two record types.
        EXPECT_EQ(payments->tableCondition->Node(5)->kind, COND_OR);

        Relation* range = db->GetRelation("KEYS_100", nullptr);
        ASSERT_NE(range, nullptr) << Messages(db.get());
        EXPECT_STREQ(
            range->whereText.gets(), "(KEYS_100.REC_KEY >= 100 AND KEYS_100.REC_KEY < 200)");
        for (const char* name : {"CUSTOMERS", "ORDERS", "OTHERS"})
            EXPECT_NE(db->GetRelation(name, nullptr), nullptr) << name << Messages(db.get());
    }

    TempHome home;
    std::unique_ptr<Brindle> server;
    std::unique_ptr<DataBase> db;
};

TEST_F(XmlSourceTest, LocalXmlDictionary)
{
    ASSERT_NE(server, nullptr);
    home.WriteFile("dicts/mixed.xml", ReadText(Example("mixed.xml")));
    // A plain directory path makes the connection read its dictionaries from local disk.
    ASSERT_EQ(Connect((home.root() / "dicts").string()), 0) << Messages(db.get());
    ExpectTables();
}

TEST_F(XmlSourceTest, XmlDictionaryFromTheFileServer)
{
    ASSERT_NE(server, nullptr);
    // A directory given with a leading ':' is read from the file server, and its efdrmt.dir lists
    // the dictionary files, one per line.
    ASSERT_TRUE(server->write_file("dicts/efdrmt.dir", "mixed.xml\n"));
    ASSERT_TRUE(server->write_file("dicts/mixed.xml", ReadText(Example("mixed.xml"))));
    ASSERT_EQ(Connect(":dicts"), 0) << Messages(db.get());
    ExpectTables();

    // A broken dictionary on the file server fails the connection with its path.
    ASSERT_TRUE(server->write_file("bad/efdrmt.dir", "broken.xml\n"));
    // The text ends inside the opening tag, so parsing fails and the connection fails with it.
    ASSERT_TRUE(server->write_file("bad/broken.xml", "<table name='x' maxRecLen='10'"));
    EXPECT_EQ(Connect(":bad"), -1);
    EXPECT_NE(Messages(db.get()).find("Error parsing :bad/broken.xml"), std::string::npos);
    // The dictionary is listed but never written, so the connection reports it as not found.
    ASSERT_TRUE(server->write_file("gone/efdrmt.dir", "absent.xml\n"));
    EXPECT_EQ(Connect(":gone"), -1);
    EXPECT_NE(Messages(db.get()).find(":gone/absent.xml not found"), std::string::npos);
}

} // namespace
