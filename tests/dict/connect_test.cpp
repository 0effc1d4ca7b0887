// DataBase::Connect over local dictionary folders: the catalog it builds
// from dictionaries and settings, view files, and the failures that stop it.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/pkey_object.h"
#include "dict/data_base.h"
#include "dict/rel_object.h"
#include "dict/relation.h"
#include "diag/error_queue.h"
#include "source_fixture.h"

namespace {

using dicttest::TempHome;

// Every queued message of the connection, newest first (taken off the queue).
std::string Messages(DataBase& db)
{
    std::string all;
    char state[6];
    char text[512];
    std::int16_t length = 0;
    std::int32_t native = 0;
    while (GetError(nullptr, &db, nullptr, state, &native, text, sizeof text, &length) == 0)
        all += std::string(state) + " " + text + "\n";
    return all;
}

// Null both when no object has that name and when the object found is not a RelBase.
RelBase* Entry(DataBase& db, const char* name)
{
    RelObject* object = db.GetRelObject(name);
    return object != nullptr && object->IsA(RelBase::Class) ? static_cast<RelBase*>(object)
                                                            : nullptr;
}

// One indexed file, CUSTOMER, on data file "customer" with 68-byte records, as the first test
// checks.
const char* kCustomer = "XFD,02,CUSTOMER,customer,70\n"
                        "00068,00068,001\n"
                        "1,0,0,0\n01\nCUST-ID\n000\n0001,0001\n"
                        "00000,00005,01,00005,000,000,000,CUST-ID\n";

class ConnectTest : public ::testing::Test {
protected:
    ConnectTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    std::string Dir(const std::string& name) const { return (home.root() / name).string(); }
    // Connects data source DEMO whose section holds `settings`.
    std::int32_t ConnectWith(const std::string& settings, const std::string& efdDirectory)
    {
        // Rewrites the settings before each connect, so a test can reconnect with new settings
        // after Clear.
        home.WriteIni("[DEMO]\n" + settings);
        db.dsn.puts("DEMO");
        return db.Connect(efdDirectory.c_str(), nullptr);
    }

    TempHome home;
    DataBase db;
};

TEST_F(ConnectTest, FirstDictionaryOfANameWinsAndRecordTypesGetTheirOwnEntries)
{
    // The folders are searched in the order given, separated by a space; CUSTOMER.XFD in "one"
    // wins over customer.xfd in "two", as fileName "customer" and dictionaryPath show.
    home.WriteFile("one/CUSTOMER.XFD", kCustomer);
    std::string second = kCustomer;
    second.replace(second.find(",customer,"), 10, ",other,");
    home.WriteFile("two/customer.xfd", second);
    // Created empty, then overwritten with the multi-record-type test dictionary; notes.txt is not
    // a dictionary and adds no entry.
    home.WriteFile("two/MULTI.XFD", "");
    std::filesystem::copy_file(std::string(DICT_TEST_DATA) + "/multi.xfd",
        home.root() / "two/MULTI.XFD", std::filesystem::copy_options::overwrite_existing);
    home.WriteFile("two/notes.txt", "not a dictionary");

    ASSERT_EQ(ConnectWith("", Dir("one") + " " + Dir("two")), 0) << Messages(db);
    RelBase* customer = Entry(db, "CUSTOMER");
    ASSERT_NE(customer, nullptr);
    EXPECT_STREQ(customer->fileName.gets(), "customer");
    // Empty directory: no per-table path and no prefix supplied one.
    EXPECT_EQ(customer->directory.length(), 0);
    EXPECT_EQ(customer->maxRecord, 68u);
    EXPECT_EQ(customer->organisation, ORG_INDEXED);
    EXPECT_EQ(customer->access, 0) << "read-only unless ReadOnly=NO";
    EXPECT_EQ(std::string(customer->dictionaryPath.gets()), Dir("one") + "/CUSTOMER.XFD");

    // The file and its three named record types, all on the same data file.
    std::vector<std::string> names;
    for (PListItem* node = db.catalog.FirstItem(); node != nullptr; node = node->next)
        names.push_back(static_cast<RelObject*>(node->object)->name.gets());
    EXPECT_EQ(
        names, (std::vector<std::string> {"CUSTOMER", "MULTI", "MULTI_A", "MULTI_B", "MULTI_C"}));
    RelBase* typeB = Entry(db, "MULTI_B");
    ASSERT_NE(typeB, nullptr);
    // Record types are numbered 1 to 3 in order, and the file entry itself is 0.
    EXPECT_EQ(typeB->conditionNumber, 2);
    EXPECT_STREQ(typeB->fileName.gets(), Entry(db, "MULTI")->fileName.gets());
    EXPECT_EQ(Entry(db, "MULTI_C")->conditionNumber, 3);
    EXPECT_EQ(Entry(db, "MULTI")->conditionNumber, 0);
}

// The table's own setting, FileCase, FileSuffix, ReadOnly and Replace.
struct PlacementCase {
    const char* label;
    const char* settings;
    const char* directory;
    const char* fileName;
    std::uint8_t access;
};

class PlacementTest : public ConnectTest, public ::testing::WithParamInterface<PlacementCase> { };

TEST_P(PlacementTest, PlacesTheDataFile)
{
    const PlacementCase& c = GetParam();
    home.WriteFile("dicts/customer.xfd", kCustomer);
    ASSERT_EQ(ConnectWith(c.settings, Dir("dicts")), 0) << Messages(db);
    RelBase* customer = Entry(db, "CUSTOMER");
    ASSERT_NE(customer, nullptr);
    EXPECT_STREQ(customer->directory.gets(), c.directory);
    EXPECT_STREQ(customer->fileName.gets(), c.fileName);
    EXPECT_EQ(customer->access, c.access);
}

INSTANTIATE_TEST_SUITE_P(Settings, PlacementTest,
    ::testing::Values(
        PlacementCase {"FullPathWriteAllowed", "CUSTOMER=/data/sales/cust WriteAllowed\n",
            "/data/sales", "cust", ACCESS_ALL},
        PlacementCase {"NameReadOnlyOverridesDefault", "ReadOnly=no\nCUSTOMER=cust.dat ReadOnly\n",
            "", "cust.dat", 0},
        PlacementCase {
            "PlainNameTakesDefault", "ReadOnly=NO\nCUSTOMER=cust\n", "", "cust", ACCESS_ALL},
        PlacementCase {"TrailingBlanksCut", "CUSTOMER=/data/cust   \n", "/data", "cust", 0},
        PlacementCase {"BackslashPath", "CUSTOMER=\\\\srv\\cust\n", "\\\\srv", "cust", 0},
        PlacementCase {
            "UpperCaseWithSuffix", "FileCase=2\nFileSuffix=dat\n", "", "CUSTOMER.dat", 0},
        PlacementCase {"LowerCase", "FileCase=1\nCUSTOMER=CUST\n", "", "cust", 0},
        PlacementCase {"Replaced", "Replace=$D=/srv/data\nCUSTOMER=$D/cust WriteAllowed\n",
            "/srv/data", "cust", ACCESS_ALL}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.label; });

TEST_F(ConnectTest, ReadOnlyDriverMakesEveryTableReadOnly)
{
    home.WriteFile("dicts/customer.xfd", kCustomer);
    // accessMode 1 overrides the source's ReadOnly=NO for every table.
    db.accessMode = 1;
    ASSERT_EQ(ConnectWith("ReadOnly=NO\n", Dir("dicts")), 0) << Messages(db);
    EXPECT_EQ(Entry(db, "CUSTOMER")->access, 0);
}

TEST_F(ConnectTest, FailuresStopTheConnection)
{
    struct Case {
        const char* file;
        const char* content;
        const char* settings;
        const char* message;
    };
    // A per-table value without a full path, an .XML dictionary with the wrong first tag, and a
    // truncated XFD; each must fail with -1, state 08001 and its own text.
    const Case cases[] = {
        {"customer.xfd", kCustomer, "CUSTOMER=@nodirectory\n",
            "Expected full path name found <@nodirectory>"},
        {"orders.XML", "<xml/>", "", "orders.XML: invalid first tag name xml"},
        {"broken.xfd", "XFD,02,BROKEN\nnonsense\n", "", "broken.xfd corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh home and DataBase per case, so one failure cannot leave state for the next.
        TempHome local(std::string("fail-") + c.file);
        local.WriteFile(std::string("dicts/") + c.file, c.content);
        local.WriteIni(std::string("[DEMO]\n") + c.settings);
        DataBase fresh;
        fresh.dsn.puts("DEMO");
        EXPECT_EQ(fresh.Connect((local.root() / "dicts").c_str(), nullptr), -1);
        const std::string messages = Messages(fresh);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_NE(messages.find("08001"), std::string::npos) << messages;
    }
}

TEST_F(ConnectTest, ViewFilesAreReadAndKeptForTheSqlFrontEnd)
{
    home.WriteFile("dicts/customer.xfd", kCustomer);
    // Shows the text normalization: "\r\n" and "\n" become one space each, the tab is kept, and a
    // space ends the text even without a final newline.
    home.WriteFile("dicts/rich.vfd", "CREATE VIEW RICH AS\r\nSELECT CUST_ID\n\tFROM CUSTOMER");
    ASSERT_EQ(ConnectWith("", Dir("dicts")), 0) << Messages(db);
    ASSERT_EQ(db.viewFiles.Count(), 1);
    const auto* view = static_cast<PStringKeyObject*>(db.viewFiles.FirstItem()->object);
    EXPECT_EQ(std::string(view->key.gets()), Dir("dicts") + "/rich.vfd");
    EXPECT_STREQ(view->Value()->gets(), "CREATE VIEW RICH AS SELECT CUST_ID \tFROM CUSTOMER ");
    // A view file is never a table.
    EXPECT_EQ(db.GetRelObject("RICH"), nullptr);
}

TEST_F(ConnectTest, ConnectingAgainAfterClearStartsFromNothing)
{
    home.WriteFile("dicts/customer.xfd", kCustomer);
    // Two prefixes; after Clear the catalog is empty, and reconnecting reads the prefixes again,
    // giving 2, not 4.
    ASSERT_EQ(ConnectWith("FilePrefix=/a /b\n", Dir("dicts")), 0);
    ASSERT_EQ(db.Clear(), 0);
    EXPECT_EQ(db.catalog.Count(), 0);
    ASSERT_EQ(db.Connect(Dir("dicts").c_str(), nullptr), 0);
    EXPECT_EQ(db.catalog.Count(), 1);
    EXPECT_EQ(db.filePrefixes.Count(), 2) << "prefixes are read once per connection";
}

TEST_F(ConnectTest, ConnectingToAnotherSourceTakesItsDefaults)
{
    // The second data source sets none of the keys the first one set: each
    // setting falls back to its default instead of keeping the first value.
    home.WriteFile("dicts/customer.xfd", kCustomer);
    home.WriteIni("[DEMO]\nCblFlags=-Dcm\nSignedIndex=yes\nStringsNotNull=yes\n"
                  "JulianBaseDate=1900-01-01\n"
                  "[PLAIN]\nFilePrefix=/data\n");
    db.dsn.puts("DEMO");
    ASSERT_EQ(db.Connect(Dir("dicts").c_str(), nullptr), 0);
    EXPECT_TRUE(db.cblFlags && db.cblFlagsM);
    EXPECT_TRUE(db.signedIndex && db.stringsNotNull);
    // DEMO's JulianBaseDate moves julianBase from 6, the value PLAIN falls back to below.
    EXPECT_NE(db.julianBase, 6);
    ASSERT_EQ(db.Clear(), 0);

    db.dsn.puts("PLAIN");
    ASSERT_EQ(db.Connect(Dir("dicts").c_str(), nullptr), 0);
    EXPECT_FALSE(db.cblFlags);
    EXPECT_FALSE(db.cblFlagsM);
    EXPECT_FALSE(db.cblFlagsN);
    EXPECT_FALSE(db.signedIndex);
    EXPECT_FALSE(db.stringsNotNull);
    EXPECT_EQ(db.julianBase, 6);
    ASSERT_EQ(db.filePrefixes.Count(), 1);
    EXPECT_STREQ(db.filePrefixes.GetAt(0)->gets(), "/data");
}

TEST_F(ConnectTest, BatchReadsSetsTheLargestReadAheadOrTurnsItOff)
{
    home.WriteFile("dicts/customer.xfd", kCustomer);
    struct Case {
        const char* setting;
        std::int32_t batch;
    } cases[] = {
        {"", DataBase::kBatchReadsDefault},
        {"BatchReads=0\n", 0},
        {"BatchReads=no\n", 0},
        {"BatchReads=N\n", 0},
        {"BatchReads=64\n", 64},
        {"BatchReads=99999999999\n", DataBase::kBatchReadsMax},
        {"BatchReads=-5\n", DataBase::kBatchReadsDefault},
        {"BatchReads=lots\n", DataBase::kBatchReadsDefault},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ConnectWith(c.setting, Dir("dicts")), 0) << c.setting;
        EXPECT_EQ(db.batchReads, c.batch) << c.setting;
        // Cleared between cases so each Connect reads the setting afresh.
        ASSERT_EQ(db.Clear(), 0);
    }
}

TEST_F(ConnectTest, JoinCacheSetsTheStartsBeforeAnInnerTableIsHeldOrTurnsItOff)
{
    home.WriteFile("dicts/customer.xfd", kCustomer);
    struct Case {
        const char* setting;
        std::int32_t starts;
    } cases[] = {
        {"", DataBase::kJoinCacheDefault},
        {"JoinCache=0\n", 0},
        {"JoinCache=No\n", 0},
        {"JoinCache=n\n", 0},
        {"JoinCache=1\n", 1},
        {"JoinCache=0500\n", 500},
        {"JoinCache=99999999999\n", INT32_MAX},
        {"JoinCache=-5\n", DataBase::kJoinCacheDefault},
        {"JoinCache=often\n", DataBase::kJoinCacheDefault},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ConnectWith(c.setting, Dir("dicts")), 0) << c.setting;
        EXPECT_EQ(db.joinCache, c.starts) << c.setting;
        ASSERT_EQ(db.Clear(), 0);
    }
}

TEST_F(ConnectTest, HashGroupsSetsTheGroupsAggregatedInMemoryOrTurnsItOff)
{
    home.WriteFile("dicts/customer.xfd", kCustomer);
    struct Case {
        const char* setting;
        std::int32_t groups;
    } cases[] = {
        {"", DataBase::kHashGroupsDefault},
        {"HashGroups=0\n", 0},
        {"HashGroups=No\n", 0},
        {"HashGroups=n\n", 0},
        {"HashGroups=1\n", 1},
        {"HashGroups=0500\n", 500},
        {"HashGroups=99999999999\n", INT32_MAX},
        {"HashGroups=-5\n", DataBase::kHashGroupsDefault},
        {"HashGroups=many\n", DataBase::kHashGroupsDefault},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ConnectWith(c.setting, Dir("dicts")), 0) << c.setting;
        EXPECT_EQ(db.hashGroups, c.groups) << c.setting;
        ASSERT_EQ(db.Clear(), 0);
    }
}

TEST_F(ConnectTest, LocalFixedRecordFilesAreOpenedInTheFileSystem)
{
    home.WriteFile("data/fixed.dat", std::string(40, 'x'));
    RelBase entry("FIXED", &db);
    entry.organisation = ORG_BINARY;
    entry.fileName.puts("fixed.dat");
    Relation table(entry);
    // /nowhere is tried first and fails, so the file is found under the data folder.
    db.FillFilePrefix(("/nowhere " + Dir("data")).c_str());

    // Without an access record only existence is checked; the folder found and existsAnswer 1 are
    // recorded.
    EXPECT_TRUE(table.FileOpenExists());
    EXPECT_EQ(std::string(table.directory.gets()), Dir("data"));
    EXPECT_EQ(table.existsAnswer, 1u);
    accessType access;
    ASSERT_TRUE(table.FileOpenExists(&access));
    // A binary-organisation table is opened as a plain descriptor, read-only because access is 0,
    // so the write fails.
    ASSERT_GE(access.descriptor, 0);
    char byte = 0;
    EXPECT_EQ(::read(access.descriptor, &byte, 1), 1);
    EXPECT_EQ(::write(access.descriptor, &byte, 1), -1) << "read-only table, read-only descriptor";
    db.FileClose(table, access);
    EXPECT_EQ(access.descriptor, -1);

    Relation missing(entry);
    missing.fileName.puts("missing.dat");
    EXPECT_FALSE(missing.FileOpenExists());
    // A missing file gives existsAnswer 2.
    EXPECT_EQ(missing.existsAnswer, 2u);
}

} // namespace
