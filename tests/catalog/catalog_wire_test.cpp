// Catalog result sets over the wire: the client library against a spawned
// orla-server connected to a real brindle serving the demo tables and the
// catalog test tables. The rows are described and fetched like the rows of a
// SELECT; SQLColumns and the description of a SELECT agree on the SQL types,
// with and without ExactNumeric; the trace shows each catalog call.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "odbc/session_fixture.h"

namespace {

using Row = std::vector<std::string>;

// Path of the catalog test dictionaries under the source tree named by the ORLA_TEST_SOURCE_DIR
// macro.
std::string CatalogData()
{
    return std::string(ORLA_TEST_SOURCE_DIR) + "/tests/catalog/data";
}

// Path of the demo tables, under the same source tree as CatalogData.
std::string DemoData()
{
    return std::string(ORLA_TEST_SOURCE_DIR) + "/examples/demo";
}

// Each test gets the four demo tables and a PART_LIST table. Every table is loaded into brindle,
// and its dictionary is copied into home/dict, the EfdDirectory that connect writes into the
// settings.
class CatalogWire : public e2e::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A fatal failure in the base setup means brindle or home may not be usable, so loading
        // tables would only add failures after the first one.
        if (HasFatalFailure())
            return;
        namespace fs = std::filesystem;
        // Each demo table is loaded from its .xfd and .dat files, and its dictionary is copied
        // under the same base name.
        for (const char* table : {"customer", "orders", "orderline", "product"}) {
            const std::string xfd = DemoData() + "/" + table + ".xfd";
            ASSERT_TRUE(brindle->load(xfd, DemoData() + "/" + table + ".dat", table));
            fs::copy_file(xfd, home + "/dict/" + table + ".xfd");
        }
        // Two PART_LIST records (329 bytes each) with distinct keys.
        std::string records;
        // Each record is 21 key characters plus 300 spaces plus 8 trailing characters: 21 + 300 +
        // 8 = 329, the record size given above.
        for (const char* key : {"ACME00001BLT000001250", "BOLT00002BLT000002500"})
            records += std::string(key) + std::string(300, ' ') + "20240101";
        const std::string data = home + "/partlist.dat";
        tempHome->WriteFile("partlist.dat", records);
        ASSERT_TRUE(brindle->load(CatalogData() + "/part_list.xfd", data, "partlist"));
        fs::copy_file(CatalogData() + "/part_list.xfd", home + "/dict/part_list.xfd");
    }

    // Connects handle 2 to the brindle data source with `settings` added
    // (allocating environment and connection first unless `again`).
    void connect(const std::string& settings = "", bool again = false)
    {
        // SqlTrace=Yes is what puts the catalog calls into traceText, which the first test checks.
        // `settings` comes last, so keys such as ExactNumeric=Y land inside the same data source
        // section.
        tempHome->WriteIni(std::string("[") + e2e::kDsnBrindle + "]\nEfdDirectory=" + home +
            "/dict\nHost=127.0.0.1\nPort=" + std::to_string(brindle->port()) + "\nSqlTrace=Yes\n" +
            settings);
        // When `again` is set, the connection handle from an earlier connect is reused after its
        // disconnect, so no new environment or connection is allocated.
        if (!again)
            allocateConnection();
        // Handle 2 is the connection handle that every test in this file uses.
        ASSERT_EQ(client.connect(2, e2e::kDsnBrindle, e2e::kUser, e2e::kPassword), kSqlSuccess);
    }

    // Every row of the statement's result: values as text, "NULL" for NULL.
    std::vector<Row> fetchAll(std::uint32_t hstmt)
    {
        std::vector<Row> rows;
        // The loop stops on the first fetch that does not succeed, whether that is the end of the
        // data or an error; the two cases are not told apart here.
        while (sqlSucceeded(client.fetch(hstmt).rc)) {
            const Outcome<std::vector<RowColumn>> row = client.getAllData(hstmt);
            EXPECT_TRUE(sqlSucceeded(row.rc));
            Row values;
            for (const RowColumn& c : row.value)
                values.push_back(c.value.isNull() || c.length < 0 ? "NULL" : c.value.toText());
            rows.push_back(values);
        }
        return rows;
    }

    // Picks the value at `index` from each row. A row that is too short gives "(missing)", so a
    // comparison fails with readable output instead of going out of range.
    static std::vector<std::string> column(const std::vector<Row>& rows, std::size_t index)
    {
        std::vector<std::string> values;
        for (const Row& row : rows)
            values.push_back(index < row.size() ? row[index] : "(missing)");
        return values;
    }
};

TEST_F(CatalogWire, TablesAreDescribedAndFetchedLikeASelect)
{
    connect();
    const std::uint32_t hstmt = client.allocStmt(2).value;
    const CatalogArg none;
    // With no arguments every table is listed. In the five result columns, the 1-based column 3 is
    // TABLE_NAME, a character column of size 32.
    ASSERT_EQ(client.tables(hstmt, none, none, none, none), kSqlSuccess);
    EXPECT_EQ(client.numResultCols(hstmt).value, 5);
    const Outcome<ColumnDescription> name = client.describeCol(hstmt, 3);
    ASSERT_EQ(name.rc, kSqlSuccess);
    EXPECT_EQ(name.value.name, "TABLE_NAME");
    EXPECT_EQ(name.value.sqlType, 1);
    EXPECT_EQ(name.value.columnSize, 32u);
    const std::vector<Row> rows = fetchAll(hstmt);
    // The 0-based index 2 is TABLE_NAME, in name order. Index 3 is TABLE_TYPE, and index 0, the
    // qualifier, is NULL for all five rows.
    EXPECT_EQ(column(rows, 2),
        (std::vector<std::string> {"CUSTOMER", "ORDERLINE", "ORDERS", "PART_LIST", "PRODUCT"}));
    EXPECT_EQ(column(rows, 3), std::vector<std::string>(5, "TABLE"));
    EXPECT_EQ(column(rows, 0), std::vector<std::string>(5, "NULL"));

    // A pattern with the escape, the list of table types, a qualifier.
    ASSERT_EQ(client.tables(hstmt, none, none, std::string("PART\\_%"), none), kSqlSuccess);
    EXPECT_EQ(column(fetchAll(hstmt), 2), (std::vector<std::string> {"PART_LIST"}));
    // An empty table name with the table type "%" asks for the list of table types instead of
    // tables; TABLE_TYPE then holds TABLE and VIEW.
    ASSERT_EQ(client.tables(hstmt, none, none, std::string(""), std::string("%")), kSqlSuccess);
    EXPECT_EQ(column(fetchAll(hstmt), 3), (std::vector<std::string> {"TABLE", "VIEW"}));
    // A qualifier is refused with SQL_ERROR, and a diagnostic must be there to read afterwards.
    EXPECT_EQ(client.tables(hstmt, std::string("X"), none, none, none), kSqlError);
    EXPECT_NE(nextError(0, 0, hstmt).sqlState, "none");
    endSession(2);
    // The trace is checked only after the session has ended.
    EXPECT_NE(traceText.find("SQLTables(0x"), std::string::npos) << traceText;
    // The pattern appears in the trace as a quoted argument, escape included.
    EXPECT_NE(traceText.find("'PART\\_%'"), std::string::npos) << traceText;
}

TEST_F(CatalogWire, ColumnsAgreeWithTheDescriptionOfASelect)
{
    struct Case {
        const char* settings;
        // The expected DATA_TYPE is 8 (SQL_DOUBLE) by default and 3 (SQL_DECIMAL) with
        // ExactNumeric=Y.
        const char* balanceType; // CUST_BALANCE: 9 digits, 2 decimals
    } const cases[] = {{"", "8"}, {"ExactNumeric=Y\n", "3"}};
    bool again = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // The first pass allocates the connection. Later passes reconnect the same handle, which
        // was disconnected at the end of the previous pass, with the settings rewritten.
        connect(c.settings, again);
        again = true;
        const std::uint32_t catalog = client.allocStmt(2).value;
        const CatalogArg none;
        ASSERT_EQ(client.columns(catalog, none, none, std::string("CUSTOMER"), none), kSqlSuccess);
        std::map<std::string, std::string> types;
        for (const Row& row : fetchAll(catalog)) {
            ASSERT_GE(row.size(), 5u);
            // The 0-based index 3 is COLUMN_NAME and index 4 is DATA_TYPE as text, so the map goes
            // from column name to SQL type.
            types[row[3]] = row[4];
        }
        ASSERT_EQ(types.size(), 5u);
        EXPECT_EQ(types["CUST_BALANCE"], c.balanceType);
        // 11 is the ODBC code for SQL_TIMESTAMP, expected with or without ExactNumeric.
        EXPECT_EQ(types["CUST_SINCE"], "11");

        const std::uint32_t select = client.allocStmt(2).value;
        ASSERT_EQ(client.execDirect(select, "SELECT * FROM CUSTOMER"), kSqlSuccess);
        for (std::uint16_t i = 1; i <= 5; ++i) {
            const Outcome<ColumnDescription> d = client.describeCol(select, i);
            ASSERT_EQ(d.rc, kSqlSuccess);
            // A name that SQLColumns did not report reads "" through operator[], so it fails here
            // with the name shown.
            EXPECT_EQ(std::to_string(d.value.sqlType), types[d.value.name]) << d.value.name;
        }
        // Disconnecting on each pass lets the next connect read the settings written for the next
        // case.
        ASSERT_EQ(client.disconnect(2), kSqlSuccess);
    }
    endSession(2);
}

TEST_F(CatalogWire, KeysAndTypes)
{
    connect();
    const std::uint32_t hstmt = client.allocStmt(2).value;
    const CatalogArg none;
    struct Case {
        // 0 asks for unique indexes only (SQL_INDEX_UNIQUE) and 1 asks for all of them
        // (SQL_INDEX_ALL). That is why PART_LIST_03 appears only in the second case.
        std::uint16_t unique;
        std::vector<std::string> index; // INDEX_NAME.COLUMN_NAME after the table row
    } const cases[] = {
        {0, {"PART_LIST_01.PART_MAKER", "PART_LIST_01.PART_NO", "PART_LIST_02.PART_NO"}},
        {1,
            {"PART_LIST_01.PART_MAKER", "PART_LIST_01.PART_NO", "PART_LIST_02.PART_NO",
                "PART_LIST_03.PART_GROUP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unique);
        ASSERT_EQ(client.statistics(hstmt, none, none, std::string("PART_LIST"), c.unique, 0),
            kSqlSuccess);
        const std::vector<Row> rows = fetchAll(hstmt);
        ASSERT_FALSE(rows.empty());
        // Index 6 is TYPE, where 0 means the table statistics row. Index 10 is CARDINALITY: the
        // two records loaded in SetUp.
        EXPECT_EQ(rows[0].at(6), "0") << "the table row comes first";
        EXPECT_EQ(rows[0].at(10), "2") << "its cardinality";
        std::vector<std::string> index;
        // Index 5 is INDEX_NAME and index 8 is COLUMN_NAME. A two-column index such as
        // PART_LIST_01 gives one row per column.
        for (std::size_t i = 1; i < rows.size(); ++i)
            index.push_back(rows[i].at(5) + "." + rows[i].at(8));
        EXPECT_EQ(index, c.index);
    }

    ASSERT_EQ(
        client.specialColumns(hstmt, 1, none, none, std::string("PART_LIST"), 0, 0), kSqlSuccess);
    EXPECT_EQ(column(fetchAll(hstmt), 1), (std::vector<std::string> {"PART_NO"}));

    // Type 0 (SQL_ALL_TYPES) lists every type. Index 1 is DATA_TYPE, in ascending order of type
    // code.
    ASSERT_EQ(client.getTypeInfo(hstmt, 0), kSqlSuccess);
    const std::vector<Row> types = fetchAll(hstmt);
    EXPECT_EQ(column(types, 1),
        (std::vector<std::string> {"-1", "1", "2", "3", "4", "5", "6", "7", "8", "11", "12"}));
    // LITERAL_PREFIX and LITERAL_SUFFIX: a quote for texts, a zero-length
    // string (not NULL) for numbers; LOCAL_TYPE_NAME NULL for numbers.
    ASSERT_EQ(types.size(), 11u);
    // types[1] is the row of type 1 and types[4] the row of type 4. Because fetchAll turns NULL
    // into "NULL", the "" expected here can only be a zero-length value.
    EXPECT_EQ(types[1][3], "'");
    EXPECT_EQ(types[4][3], "");
    EXPECT_EQ(types[4][4], "");
    EXPECT_EQ(types[4][12], "NULL");
    // Type 9 is not among the codes listed above, so the result set has no rows.
    ASSERT_EQ(client.getTypeInfo(hstmt, 9), kSqlSuccess);
    EXPECT_TRUE(fetchAll(hstmt).empty());
    endSession(2);
}

} // namespace
