// The catalog tests' data source: brindle, dictionaries, a connection.
#include "catalog_fixture.h"

#include <filesystem>
#include <fstream>

#include "dict/data_base.h"
#include "exec/sql_parser.h"
#include "exec/stmt_rel.h"
#include "values/stmt_attr.h"

namespace cattest {
namespace {

// These names serve both as the file stems of each table's .xfd and .dat files in the demo
// directory and as the names the tables are loaded under.
const char* const kDemoTables[] = {"customer", "orders", "orderline", "product"};

std::string CatalogData()
{
    // ORLA_TEST_SOURCE_DIR is a macro defined at build time. The tests read their dictionaries
    // from it and never write there.
    return std::string(ORLA_TEST_SOURCE_DIR) + "/tests/catalog/data";
}

// Five PART_LIST records: two makers, groups with duplicates, distinct prices.
std::string PartRecords()
{
    // Each record is maker(4) + number(5) + group(3) + price(9) + 300 blanks + date(8) = 329
    // bytes, with no separator between records. The layout must match part_list.xfd.
    struct Part {
        const char *maker, *number, *group, *price, *date;
    } const parts[] = {
        {"ACME", "00001", "BLT", "000001250", "20240101"},
        {"ACME", "00002", "BLT", "000002500", "20240215"},
        {"BOLT", "00003", "NUT", "000000075", "20230630"},
        {"BOLT", "00004", "BLT", "000010000", "20221231"},
        {"CLAW", "00005", "SAW", "000099999", "20200101"},
    };
    std::string all;
    for (const Part& p : parts) {
        std::string record = std::string(p.maker) + p.number + p.group + p.price;
        record += std::string(300, ' ');
        record += p.date;
        all += record;
    }
    return all;
}

} // namespace

// Reads until ReadNext returns nonzero. A field set as null, or a text whose ToChar length is
// negative, becomes "NULL". Non-text fields go through ToLong. For an all-blank text,
// find_last_not_of gives npos, and npos + 1 is 0, so the erase leaves "".
std::vector<Row> Rows(StmtRel& result)
{
    std::vector<Row> rows;
    while (result.ReadNext() == 0) {
        Row row;
        for (StmtAttr* f = result.GetFirstField(); f != nullptr; f = result.GetNextField()) {
            if (f->nullFlag != 0) {
                row.push_back("NULL");
                continue;
            }
            if (f->column->type == T_CHAR) {
                const char* text = nullptr;
                std::int32_t length = 0;
                f->ToChar(text, length);
                if (length < 0) {
                    row.push_back("NULL");
                    continue;
                }
                std::string s(text, static_cast<std::size_t>(length));
                s.erase(s.find_last_not_of(' ') + 1);
                row.push_back(s);
            } else {
                std::int32_t value = 0;
                std::int32_t length = 0;
                f->ToLong(value, length);
                row.push_back(length < 0 ? "NULL" : std::to_string(value));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

Row ColumnNames(StmtRel& result)
{
    Row names;
    for (StmtAttr* f = result.GetFirstField(); f != nullptr; f = result.GetNextField())
        names.push_back(f->name.gets());
    return names;
}

// The temporary home is named after the running test, so tests do not share dictionaries or ini
// files.
CatalogTest::CatalogTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name())
{
}

CatalogTest::~CatalogTest()
{
    // Result and statement were built on db, so they are released before the connection, and the
    // column list before the statement.
    result.reset();
    columns.DeleteAll();
    statement.reset();
    db.reset();
}

std::string CatalogTest::DictionaryFolder() const
{
    return home.path() + "/dict";
}

// Starts a brindle, loads each demo table, and copies its dictionary into the home so a test can
// rename or break it. Two small files are written for PART_LIST and PARTXLIST. ghost.xfd is copied
// but no data is loaded for it.
void CatalogTest::SetUp()
{
    std::string error;
    server = e2e::Brindle::start("sha1", error);
    ASSERT_NE(server, nullptr) << error;
    namespace fs = std::filesystem;
    fs::create_directories(DictionaryFolder());
    const std::string demo = dicttest::DemoDirectory();
    for (const char* table : kDemoTables) {
        const std::string xfd = demo + "/" + table + ".xfd";
        ASSERT_TRUE(server->load(xfd, demo + "/" + table + ".dat", table)) << table;
        fs::copy_file(xfd, DictionaryFolder() + "/" + table + ".xfd");
    }
    const fs::path parts = home.WriteFile("partlist.dat", PartRecords());
    ASSERT_TRUE(server->load(CatalogData() + "/part_list.xfd", parts.string(), "partlist"));
    // Two 10-byte records, each a 4-digit id followed by a 6-letter name.
    const fs::path xlist = home.WriteFile("partxlist.dat", "0001WIDGET0002GADGET");
    ASSERT_TRUE(server->load(CatalogData() + "/partxlist.xfd", xlist.string(), "partxlist"));
    for (const char* dictionary : {"part_list.xfd", "partxlist.xfd", "ghost.xfd"})
        fs::copy_file(CatalogData() + "/" + dictionary, DictionaryFolder() + "/" + dictionary);
}

void CatalogTest::Connect(const std::string& settings, const std::string& folder)
{
    // The same release order as the destructor. The old objects must go before db is replaced.
    result.reset();
    columns.DeleteAll();
    statement.reset();
    db.reset();
    // Writes the settings under the [CAT] section that ConnectTo then opens.
    home.WriteIni("[CAT]\n" + settings);
    db = dicttest::ConnectTo(*server, "CAT", folder.empty() ? DictionaryFolder() : folder);
    ASSERT_NE(db, nullptr);
    statement = std::make_unique<SqlParser>(db.get());
    // A fresh result for the catalog calls to fill on the new connection.
    result = std::make_unique<StmtRel>(nullptr, db.get());
}

} // namespace cattest
