// Catalog result sets over a real brindle: table and column patterns ("%",
// "_", the escape, an empty name), table types, the column descriptions
// (dates, long texts, ExactNumeric), keys over several fields, duplicate
// keys, keys on signed fields (SignedIndex), the row identifier, the type
// table, and tables whose description cannot be loaded.
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog_fixture.h"
#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/stmt_rel.h"
#include "odbc/odbc_catalog.h"

namespace cattest {
namespace {

struct Diagnostic {
    // The five-character state, or "none" when GetError returns nonzero.
    std::string state;
    std::string message;
};

Diagnostic NextError(SqlParser& statement)
{
    // Six bytes hold the five-character state and its terminator.
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    // Only the statement handle is given, so this reads that statement's diagnostics. A nonzero
    // return is reported as state "none", which the tests use to assert that no error was queued.
    if (GetError(nullptr, nullptr, &statement, state, &native, message, sizeof message, &length) !=
        0)
        return {"none", ""};
    return {state, message};
}

NamePattern P(const char* text)
{
    // -3 is the ODBC SQL_NTS length, so the pattern runs to the terminating zero.
    return NamePattern(text, -3);
}

// One column of the rows.
std::vector<std::string> Column(const std::vector<Row>& rows, std::size_t index)
{
    std::vector<std::string> values;
    // row.at throws on a short row, so a missing column fails the test instead of reading past the
    // row.
    for (const Row& row : rows)
        values.push_back(row.at(index));
    return values;
}

// The expected listing order is by byte value: PARTXLIST comes before PART_LIST because 'X' (0x58)
// sorts below '_' (0x5F). GHOST is absent because its data file is never loaded.
const std::vector<std::string> kAllTables = {
    "CUSTOMER", "ORDERLINE", "ORDERS", "PARTXLIST", "PART_LIST", "PRODUCT"};

// A default or null pattern matches anything, but an empty text matches nothing. Patterns are
// upper-cased, and a count cuts the text ("CUSTOMERS", 8 is CUSTOMER), yet a zero byte still ends
// it. '_' matches exactly one character unless escaped, so "ORDER_" misses ORDERLINE.
TEST(NamePatternTest, CopiesUpperCasesAndMatches)
{
    struct Case {
        NamePattern pattern;
        const char* name;
        bool matches;
    } const cases[] = {
        {NamePattern(), "ANY", true},
        {NamePattern(nullptr, 5), "ANY", true},
        {NamePattern("", -3), "ANY", false},
        {NamePattern("cust%", -3), "CUSTOMER", true},
        {NamePattern("CUSTOMERS", 8), "CUSTOMER", true},
        {NamePattern("CUS\0TOMER", 9), "CUS", true},
        {NamePattern("PART_LIST", -3), "PARTXLIST", true},
        {NamePattern("PART\\_LIST", -3), "PARTXLIST", false},
        {NamePattern("PART\\_LIST", -3), "PART_LIST", true},
        {NamePattern("ORDER_", -3), "ORDERLINE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pattern.Matches(std::string(c.name)), c.matches)
            << "'" << c.pattern.str() << "' against " << c.name;
}

using CatalogTables = CatalogTest;

TEST_F(CatalogTables, PatternsTypesAndTheListOfTableTypes)
{
    // An empty owner text with length 0 is accepted here, while a non-empty owner is refused (see
    // AQualifierOrOwnerIsRefused).
    Connect();
    struct Case {
        const char* name; // null: no argument
        const char* type;
        std::vector<std::string> names;
        std::vector<std::string> types;
    } const cases[] = {
        {nullptr, nullptr, kAllTables, std::vector<std::string>(kAllTables.size(), "TABLE")},
        {"%", "%", kAllTables, std::vector<std::string>(kAllTables.size(), "TABLE")},
        {"PART_LIST", nullptr, {"PARTXLIST", "PART_LIST"}, {"TABLE", "TABLE"}},
        {"PART\\_LIST", nullptr, {"PART_LIST"}, {"TABLE"}},
        {"part%", "'TABLE'", {"PARTXLIST", "PART_LIST"}, {"TABLE", "TABLE"}},
        {"ORDER_", nullptr, {"ORDERS"}, {"TABLE"}},
        {"GHOST", nullptr, {}, {}}, // no data file
        {"%", "VIEW", {}, {}},
        {"%", "SYNONYM", {}, {}},
        {"", nullptr, {"NULL", "NULL"}, {"TABLE", "VIEW"}},
        {"", "%", {"NULL", "NULL"}, {"TABLE", "VIEW"}},
        {"", "VIEW", {"NULL"}, {"VIEW"}},
        {"", "SYNONYM", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.name ? c.name : "(none)") + " / " + (c.type ? c.type : "(none)"));
        // A new Catalog per case over the shared result and columns, so each call replaces the
        // previous result set.
        Catalog catalog(db.get(), statement.get(), *result, columns);
        ASSERT_EQ(catalog.Tables(NamePattern(), NamePattern("", 0), NamePattern(c.name, -3),
                      NamePattern(c.type, -3)),
            0);
        EXPECT_EQ(ColumnNames(*result),
            (Row {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
        const std::vector<Row> rows = Rows(*result);
        EXPECT_EQ(Column(rows, 2), c.names);
        EXPECT_EQ(Column(rows, 3), c.types);
        // Qualifier, owner and remarks are NULL in each listed row.
        for (const Row& row : rows) {
            EXPECT_EQ(row[0], "NULL");
            EXPECT_EQ(row[1], "NULL");
            EXPECT_EQ(row[4], "NULL");
        }
        // Even when nothing matches, no diagnostic is queued.
        EXPECT_EQ(NextError(*statement).state, "none");
    }
}

// A qualifier or owner with text makes Tables return -1 and queue a diagnostic.
TEST_F(CatalogTables, AQualifierOrOwnerIsRefused)
{
    Connect();
    Catalog catalog(db.get(), statement.get(), *result, columns);
    EXPECT_EQ(catalog.Tables(P("X"), NamePattern(), NamePattern(), NamePattern()), -1);
    EXPECT_NE(NextError(*statement).state, "none");
    EXPECT_EQ(catalog.Tables(NamePattern(), P("OWNER"), NamePattern(), NamePattern()), -1);
    EXPECT_NE(NextError(*statement).state, "none");
}

using CatalogViews = CatalogTest;

// Views are created through SqlParser on this connection. In the listing they follow all tables,
// so "P%" gives PX_VIEW after PRODUCT rather than in name order.
TEST_F(CatalogViews, ViewsAreListedAfterTablesWithTheirColumns)
{
    Connect();
    for (const char* definition :
        {"CREATE VIEW A_PARTS (MAKER, PRICE) AS SELECT PART_MAKER, PART_PRICE FROM PART_LIST",
            "CREATE VIEW PX_VIEW AS SELECT PX_ID FROM PARTXLIST"}) {
        SqlParser maker(db.get());
        // The queued message is printed when parsing or execution fails.
        ASSERT_EQ(maker.Parse(definition, -1), 0) << NextError(maker).message;
        ASSERT_EQ(maker.Exec(), 0) << NextError(maker).message;
    }
    std::vector<std::string> allNames = kAllTables;
    allNames.insert(allNames.end(), {"A_PARTS", "PX_VIEW"});
    std::vector<std::string> allTypes(kAllTables.size(), "TABLE");
    allTypes.insert(allTypes.end(), {"VIEW", "VIEW"});
    struct Case {
        const char* name;
        const char* type;
        std::vector<std::string> names;
        std::vector<std::string> types;
    } const cases[] = {
        {nullptr, nullptr, allNames, allTypes},
        {"%", "VIEW", {"A_PARTS", "PX_VIEW"}, {"VIEW", "VIEW"}},
        {"%", "TABLE", kAllTables, std::vector<std::string>(kAllTables.size(), "TABLE")},
        {"P%", nullptr, {"PARTXLIST", "PART_LIST", "PRODUCT", "PX_VIEW"},
            {"TABLE", "TABLE", "TABLE", "VIEW"}},
        {"A\\_PARTS", "'VIEW'", {"A_PARTS"}, {"VIEW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.name ? c.name : "(none)") + " / " + (c.type ? c.type : "(none)"));
        Catalog catalog(db.get(), statement.get(), *result, columns);
        ASSERT_EQ(catalog.Tables(NamePattern(), NamePattern(), NamePattern(c.name, -3),
                      NamePattern(c.type, -3)),
            0);
        const std::vector<Row> rows = Rows(*result);
        EXPECT_EQ(Column(rows, 2), c.names);
        EXPECT_EQ(Column(rows, 3), c.types);
    }

    // A view column is described by the column it shows, under its own name.
    Catalog catalog(db.get(), statement.get(), *result, columns);
    ASSERT_EQ(catalog.Columns(P("A\\_PARTS"), NamePattern()), 0);
    // MAKER and PRICE repeat the type, precision, length and scale of PART_MAKER and PART_PRICE
    // under the view's own column names.
    const std::vector<Row> expected = {
        {"NULL", "NULL", "A_PARTS", "MAKER", "1", "CHAR", "4", "4", "0", "NULL", "1", "NULL"},
        {"NULL", "NULL", "A_PARTS", "PRICE", "8", "NUMERIC", "9", "11", "2", "10", "1", "NULL"},
    };
    EXPECT_EQ(Rows(*result), expected);
    // The "%ID" pattern spans tables and views. The view's row again comes after the tables.
    ASSERT_EQ(catalog.Columns(P("P%"), P("%ID")), 0);
    std::vector<std::string> names;
    for (const Row& row : Rows(*result))
        names.push_back(row[2] + "." + row[3]);
    EXPECT_EQ(
        names, (std::vector<std::string> {"PARTXLIST.PX_ID", "PRODUCT.PROD_ID", "PX_VIEW.PX_ID"}));

    // Views live on their connection only.
    Connect();
    Catalog fresh(db.get(), statement.get(), *result, columns);
    ASSERT_EQ(fresh.Tables(NamePattern(), NamePattern(), P("%"), P("VIEW")), 0);
    EXPECT_TRUE(Rows(*result).empty());
}

using CatalogColumns = CatalogTest;

// Rows follow the dictionary's field order, not name order. The 300-byte PART_NOTE is described
// with type -1 while the shorter texts use 1, and PART_DATE is a TIMESTAMP of precision 23.
TEST_F(CatalogColumns, DescriptionsInDictionaryOrder)
{
    Connect();
    Catalog catalog(db.get(), statement.get(), *result, columns);
    ASSERT_EQ(catalog.Columns(P("PART\\_LIST"), NamePattern()), 0);
    EXPECT_EQ(ColumnNames(*result),
        (Row {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
            "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS"}))
        << "the order column stays hidden";
    // qualifier, owner, table, column, type, name, precision, length, scale,
    // radix, nullable, remarks
    const std::vector<Row> expected = {
        {"NULL", "NULL", "PART_LIST", "PART_MAKER", "1", "CHAR", "4", "4", "0", "NULL", "1",
            "NULL"},
        {"NULL", "NULL", "PART_LIST", "PART_NO", "8", "NUMERIC", "5", "5", "0", "10", "1", "NULL"},
        {"NULL", "NULL", "PART_LIST", "PART_GROUP", "1", "CHAR", "3", "3", "0", "NULL", "1",
            "NULL"},
        {"NULL", "NULL", "PART_LIST", "PART_PRICE", "8", "NUMERIC", "9", "11", "2", "10", "1",
            "NULL"},
        {"NULL", "NULL", "PART_LIST", "PART_NOTE", "-1", "CHAR", "300", "300", "0", "NULL", "1",
            "NULL"},
        {"NULL", "NULL", "PART_LIST", "PART_DATE", "11", "TIMESTAMP", "23", "16", "0", "10", "1",
            "NULL"},
    };
    EXPECT_EQ(Rows(*result), expected);
}

// Rows are sorted by table name, then by position in the dictionary. The escaped "%\\_ID" needs a
// literal underscore before ID. An empty table or column pattern, or the unlisted GHOST, gives no
// rows.
TEST_F(CatalogColumns, PatternsOverEveryTableSortedByTableThenPosition)
{
    Connect();
    struct Case {
        const char* table;
        const char* column;
        std::vector<std::string> names; // table.column
    } const cases[] = {
        {nullptr, "%\\_ID", {"CUSTOMER.CUST_ID", "PARTXLIST.PX_ID", "PRODUCT.PROD_ID"}},
        {"PART_LIST", "P%",
            {"PARTXLIST.PX_ID", "PARTXLIST.PX_NAME", "PART_LIST.PART_MAKER", "PART_LIST.PART_NO",
                "PART_LIST.PART_GROUP", "PART_LIST.PART_PRICE", "PART_LIST.PART_NOTE",
                "PART_LIST.PART_DATE"}},
        {"PART%", "", {}},
        {"", nullptr, {}},
        {"GHOST", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.table ? c.table : "(none)") + " / " + (c.column ? c.column : "(none)"));
        Catalog catalog(db.get(), statement.get(), *result, columns);
        ASSERT_EQ(catalog.Columns(NamePattern(c.table, -3), NamePattern(c.column, -3)), 0);
        std::vector<std::string> names;
        for (const Row& row : Rows(*result))
            names.push_back(row[2] + "." + row[3]);
        EXPECT_EQ(names, c.names);
    }
}

// Without ExactNumeric, or with N, all three columns report 8. With Y or yes, PART_PRICE and
// CUST_BALANCE report 3 while PART_NO keeps 8.
TEST_F(CatalogColumns, ExactNumericDescribesDecimalsAndLongNumbersAsDecimal)
{
    struct Case {
        const char* settings;
        std::vector<std::string> types; // PART_NO, PART_PRICE, CUST_BALANCE
    } const cases[] = {
        {"", {"8", "8", "8"}},
        {"ExactNumeric=Y\n", {"8", "3", "3"}},
        {"ExactNumeric=yes\n", {"8", "3", "3"}},
        {"ExactNumeric=N\n", {"8", "8", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Connect(c.settings);
        Catalog catalog(db.get(), statement.get(), *result, columns);
        ASSERT_EQ(catalog.Columns(NamePattern(), NamePattern()), 0);
        std::vector<std::string> types;
        for (const Row& row : Rows(*result))
            if (row[3] == "PART_NO" || row[3] == "PART_PRICE" || row[3] == "CUST_BALANCE")
                types.push_back(row[4]);
        // Exactly three rows confirm that each of these column names appears once across all
        // tables.
        ASSERT_EQ(types.size(), 3u);
        // Sorted by table: CUSTOMER first.
        EXPECT_EQ(types, (std::vector<std::string> {c.types[2], c.types[0], c.types[1]}));
    }
}

TEST_F(CatalogColumns, ATableWhoseDescriptionFailsIsSkippedWhereverItStands)
{
    // The first and the last table of the catalog in turn lose their
    // dictionary after connecting: the others are listed in full either way.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first" : "last");
        Connect();
        std::vector<std::string> order;
        // Collects the listed tables in the connection's catalog order, so that "first" and "last"
        // mean the ends of that order.
        for (PListItem* node = db->catalog.FirstItem(); node != nullptr; node = node->next) {
            auto* entry = static_cast<RelBase*>(node->object);
            if (entry->Exists())
                order.push_back(entry->name.gets());
        }
        ASSERT_EQ(order.size(), kAllTables.size());
        const std::string broken = first ? order.front() : order.back();
        std::string path;
        for (PListItem* node = db->catalog.FirstItem(); node != nullptr; node = node->next) {
            auto* entry = static_cast<RelBase*>(node->object);
            if (broken == entry->name.gets())
                path = entry->dictionaryPath.gets();
        }
        ASSERT_FALSE(path.empty());
        const std::filesystem::path kept = home.root() / "kept.xfd";
        // The dictionary is moved away after connecting, so the connection still lists the table
        // but cannot load its description.
        std::filesystem::rename(path, kept);
        Catalog catalog(db.get(), statement.get(), *result, columns);
        // The call returns 1, with a 42S02 diagnostic naming the broken table, while the other
        // tables' rows are still produced.
        EXPECT_EQ(catalog.Columns(NamePattern(), NamePattern()), 1);
        std::vector<std::string> tables;
        for (const Row& row : Rows(*result))
            if (tables.empty() || tables.back() != row[2])
                tables.push_back(row[2]);
        std::vector<std::string> expected = kAllTables;
        std::erase(expected, broken);
        EXPECT_EQ(tables, expected);
        const Diagnostic e = NextError(*statement);
        EXPECT_EQ(e.state, "42S02");
        EXPECT_NE(e.message.find(broken), std::string::npos) << e.message;
        // Restores the dictionary before the next round connects again.
        std::filesystem::rename(kept, path);
    }
}

using CatalogKeys = CatalogTest;

// The first row describes the table itself: type 0 and cardinality 5, one per record written by
// PartRecords. Key rows have type 3 and one row per key field. Asking for all keys adds the
// non-unique key on PART_GROUP, whose groups repeat. SignedIndex=YES adds the unique key on
// PART_PRICE.
TEST_F(CatalogKeys, StatisticsOfUniqueAndAllKeys)
{
    // table, non-unique, index qualifier, index name, type, seq, column,
    // collation, cardinality, pages, filter
    auto key = [](const char* nonUnique, const char* index, const char* seq, const char* column) {
        return Row {"NULL", "NULL", "PART_LIST", nonUnique, "NULL", index, "3", seq, column, "A",
            "NULL", "NULL", "NULL"};
    };
    const Row tableRow = {"NULL", "NULL", "PART_LIST", "NULL", "NULL", "NULL", "0", "NULL", "NULL",
        "NULL", "5", "NULL", "NULL"};
    struct Case {
        const char* settings;
        std::int32_t unique;
        std::vector<Row> rows;
    } const cases[] = {
        {"", kSqlIndexUnique,
            {tableRow, key("0", "PART_LIST_01", "1", "PART_MAKER"),
                key("0", "PART_LIST_01", "2", "PART_NO"),
                key("0", "PART_LIST_02", "1", "PART_NO")}},
        {"", kSqlIndexAll,
            {tableRow, key("0", "PART_LIST_01", "1", "PART_MAKER"),
                key("0", "PART_LIST_01", "2", "PART_NO"), key("0", "PART_LIST_02", "1", "PART_NO"),
                key("1", "PART_LIST_03", "1", "PART_GROUP")}},
        {"SignedIndex=YES\n", kSqlIndexUnique,
            {tableRow, key("0", "PART_LIST_01", "1", "PART_MAKER"),
                key("0", "PART_LIST_01", "2", "PART_NO"), key("0", "PART_LIST_02", "1", "PART_NO"),
                key("0", "PART_LIST_04", "1", "PART_PRICE")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.unique == kSqlIndexAll ? "all" : "unique"));
        Connect(c.settings);
        Catalog catalog(db.get(), statement.get(), *result, columns);
        // A lower-case name works because patterns are upper-cased.
        ASSERT_EQ(catalog.Statistics(P("part_list"), c.unique), 0);
        EXPECT_EQ(ColumnNames(*result),
            (Row {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER",
                "INDEX_NAME", "TYPE", "SEQ_IN_INDEX", "COLUMN_NAME", "COLLATION", "CARDINALITY",
                "PAGES", "FILTER_CONDITION"}));
        EXPECT_EQ(Rows(*result), c.rows);
    }
}

TEST_F(CatalogKeys, StatisticsIndexNamesAndTablesWithoutRows)
{
    Connect();
    Catalog catalog(db.get(), statement.get(), *result, columns);
    // One table row plus one row for each key field, with the key names in the INDEX_NAME column.
    ASSERT_EQ(catalog.Statistics(P("CUSTOMER"), kSqlIndexAll), 0);
    const std::vector<Row> rows = Rows(*result);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Column(rows, 5), (std::vector<std::string> {"NULL", "CUSTOMER_01", "CUSTOMER_02"}));
    EXPECT_EQ(Column(rows, 8), (std::vector<std::string> {"NULL", "CUST_ID", "CUST_CITY"}));

    // No name, an empty name and GHOST give no rows and no diagnostic, while an unknown name gives
    // -1 and 42S02.
    for (const NamePattern& none : {NamePattern(), P(""), P("GHOST")}) {
        SCOPED_TRACE(none.str());
        ASSERT_EQ(catalog.Statistics(none, kSqlIndexAll), 0);
        EXPECT_TRUE(Rows(*result).empty());
        EXPECT_EQ(NextError(*statement).state, "none");
    }
    EXPECT_EQ(catalog.Statistics(P("NOPE"), kSqlIndexAll), -1);
    EXPECT_EQ(NextError(*statement).state, "42S02");
}

TEST_F(CatalogKeys, SpecialColumnsNameTheHighestUniqueKeyOnce)
{
    // scope, column, data type, type name, precision, length, scale, pseudo
    struct Case {
        const char* settings;
        std::int32_t columnType;
        const char* table;
        std::vector<Row> rows;
    } const cases[] = {
        // PART_NO belongs to the unique keys 1 and 2: written once.
        {"", kSqlBestRowid, "PART_LIST", {{"0", "PART_NO", "8", "NUMERIC", "5", "8", "0", "1"}}},
        {"SignedIndex=YES\n", kSqlBestRowid, "PART_LIST",
            {{"0", "PART_PRICE", "8", "NUMERIC", "9", "8", "2", "1"}}},
        {"SignedIndex=YES\nExactNumeric=Y\n", kSqlBestRowid, "PART_LIST",
            {{"0", "PART_PRICE", "3", "NUMERIC", "9", "11", "2", "1"}}},
        {"", kSqlBestRowid, "ORDERLINE",
            {{"0", "LIN_ORDER", "8", "NUMERIC", "9", "8", "0", "1"},
                {"0", "LIN_NO", "8", "NUMERIC", "3", "8", "0", "1"}}},
        {"", kSqlRowver, "PART_LIST", {}},
        {"", kSqlBestRowid, "GHOST", {}},
        {"", kSqlBestRowid, "", {}},
    };
    // Each case connects with its own settings, since SignedIndex and ExactNumeric are read from
    // the connection's ini section.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + c.table + " " + std::to_string(c.columnType));
        Connect(c.settings);
        Catalog catalog(db.get(), statement.get(), *result, columns);
        ASSERT_EQ(catalog.SpecialColumns(c.columnType, P(c.table)), 0);
        EXPECT_EQ(Rows(*result), c.rows);
    }
}

using CatalogRecordTypes = CatalogTest;

// A multi-record file is a table for the whole file and one table per named
// record type, each with the common columns and only those of its own type;
// the text and the XML dictionary of the example describe the same tables.
TEST_F(CatalogRecordTypes, EveryRecordTypeIsATableWithItsOwnColumns)
{
    // The multi-record example is loaded only for this test. ORLA_MULTIRECORD_DIR is a build-time
    // macro.
    const std::string example = ORLA_MULTIRECORD_DIR;
    ASSERT_TRUE(server->load(example + "/mixed.xfd", example + "/mixed.dat", "mixed"));
    const std::vector<std::string> tables = {
        "CUSTOMERS", "KEYS_100", "MIXED", "ORDERS", "OTHERS", "PAYMENTS"};
    const struct {
        const char* table;
        std::vector<std::string> columns;
    } described[] = {
        {"MIXED",
            {"REC_KEY", "REC_TYPE", "CUS_NAME", "CUS_CITY", "ORD_AMOUNT", "ORD_STATUS", "ORD_NOTE",
                "PAY_AMOUNT", "PAY_METHOD", "OTH_TEXT"}},
        {"CUSTOMERS", {"REC_KEY", "REC_TYPE", "CUS_NAME", "CUS_CITY"}},
        {"ORDERS", {"REC_KEY", "REC_TYPE", "ORD_AMOUNT", "ORD_STATUS", "ORD_NOTE"}},
        {"PAYMENTS", {"REC_KEY", "REC_TYPE", "PAY_AMOUNT", "PAY_METHOD"}},
        {"KEYS_100", {"REC_KEY", "REC_TYPE"}},
        {"OTHERS", {"REC_KEY", "REC_TYPE", "OTH_TEXT"}},
    };
    for (const char* dictionary : {"mixed.xfd", "mixed.xml"}) {
        SCOPED_TRACE(dictionary);
        // Each dictionary gets its own folder, so the connection sees only that one description of
        // the file.
        const std::string folder = home.path() + "/" + dictionary + ".d";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(example + "/" + dictionary, folder + "/" + dictionary);
        Connect("", folder);
        Catalog catalog(db.get(), statement.get(), *result, columns);
        ASSERT_EQ(catalog.Tables(NamePattern(), NamePattern(), NamePattern(), NamePattern()), 0);
        std::vector<Row> rows = Rows(*result);
        EXPECT_EQ(Column(rows, 2), tables);
        EXPECT_EQ(Column(rows, 3), std::vector<std::string>(tables.size(), "TABLE"));
        for (const auto& d : described) {
            SCOPED_TRACE(d.table);
            ASSERT_EQ(catalog.Columns(P(d.table), NamePattern()), 0);
            rows = Rows(*result);
            EXPECT_EQ(Column(rows, 3), d.columns);
            EXPECT_EQ(Column(rows, 2), std::vector<std::string>(d.columns.size(), d.table));
        }
        // A column of one record type belongs to the whole file and to that
        // type's table only; the common key column to every table.
        ASSERT_EQ(catalog.Columns(NamePattern(), P("ORD\\_NOTE")), 0);
        EXPECT_EQ(Column(Rows(*result), 2), (std::vector<std::string> {"MIXED", "ORDERS"}));
        // A record-type table's best row identifier is the common key REC_KEY.
        ASSERT_EQ(catalog.SpecialColumns(kSqlBestRowid, P("PAYMENTS")), 0);
        EXPECT_EQ(Column(Rows(*result), 1), (std::vector<std::string> {"REC_KEY"}));
        EXPECT_EQ(NextError(*statement).state, "none");
    }
}

using CatalogTypes = CatalogTest;

TEST_F(CatalogTypes, TypeTableByDataType)
{
    Connect();
    Catalog catalog(db.get(), statement.get(), *result, columns);
    // One row per type, in ascending order of the data-type column. For CHAR the row gives a
    // maximum of 255, quotes as prefix and suffix, and "length" as its create parameter.
    ASSERT_EQ(catalog.TypeInfo(kSqlAllTypes), 0);
    const std::vector<Row> rows = Rows(*result);
    EXPECT_EQ(Column(rows, 1),
        (std::vector<std::string> {"-1", "1", "2", "3", "4", "5", "6", "7", "8", "11", "12"}));
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[1],
        (Row {"CHAR", "1", "255", "'", "'", "length", "1", "1", "3", "NULL", "0", "NULL", "CHAR",
            "NULL", "NULL"}));
    EXPECT_EQ(rows[4][0], "INTEGER");
    EXPECT_EQ(rows[4][12], "NULL");
    EXPECT_EQ(rows[4][14], "0");

    ASSERT_EQ(catalog.TypeInfo(9), 0) << "SQL_DATE has no row";
    EXPECT_TRUE(Rows(*result).empty());
    // Asking for one code gives only that code's row.
    ASSERT_EQ(catalog.TypeInfo(11), 0);
    EXPECT_EQ(Column(Rows(*result), 0), (std::vector<std::string> {"TIMESTAMP"}));
}

using CatalogCalls = CatalogTest;

TEST_F(CatalogCalls, HandlesAndStringLengthsAreChecked)
{
    Connect();
    // A null handle, or a connection passed where a statement is expected, returns -2 without
    // queueing a diagnostic on the statement.
    EXPECT_EQ(SQLTables(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), -2);
    EXPECT_EQ(SQLGetTypeInfo(db.get(), 0), -2) << "a connection is not a statement";
    EXPECT_EQ(NextError(*statement).state, "none");

    // A length below 0 other than SQL_NTS is refused when a text is given.
    EXPECT_EQ(SQLTables(statement.get(), nullptr, -5, nullptr, 0, "%", -5, nullptr, 0), -1);
    EXPECT_EQ(NextError(*statement).state, "HY090");
    EXPECT_EQ(SQLColumns(statement.get(), nullptr, -5, nullptr, -7, "CUSTOMER", -3, nullptr, 0), 0)
        << "absent texts have no length to check";
    // A length of -2 with a text is refused just as -5 is.
    EXPECT_EQ(SQLStatistics(statement.get(), nullptr, 0, nullptr, 0, "PART_LIST", -2, 0, 0), -1);
    EXPECT_EQ(NextError(*statement).state, "HY090");
    // A counted name stops at its length.
    EXPECT_EQ(
        SQLSpecialColumns(statement.get(), 1, nullptr, 0, nullptr, 0, "PART_LISTXYZ", 9, 0, 0), 0);
    EXPECT_EQ(NextError(*statement).state, "none");
}

} // namespace
} // namespace cattest
