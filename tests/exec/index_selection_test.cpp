// Index selection against a real brindle serving the demo tables: WHERE
// clauses parsed over real table instances, the candidate chosen for each
// table, and scans through the chosen key ranges — forwards and backwards —
// that must return exactly the records a full scan filtered by the same
// condition returns, while loading fewer records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/log.h"
#include "dict/source_fixture.h"
#include "exec/search_index.h"
#include "exec/stmt_rel.h"
#include "exec/weigh_index.h"
#include "expr/expr_scope.h"
#include "expr/where.h"
#include "fsclient/rfm_conn.h"
#include "sql/classify_tokens.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace {

using Bytes = std::string;

// The statement side: table instances over the demo relations, name
// resolution, parameter markers.
class Statement : public ExprScope {
public:
    explicit Statement(DataBase* db_) : db(db_) { }

    StmtRel* Add(const char* relationName, const char* alias, std::uint16_t order)
    {
        Relation* relation = db->GetRelation(relationName, nullptr);
        if (relation == nullptr)
            return nullptr;
        tables.push_back(std::make_unique<StmtRel>(relation, db, alias));
        tables.back()->order = order;
        return tables.back().get();
    }

    void ExprError(std::int32_t, const PString& text) override { errors.emplace_back(text.gets()); }
    StmtAttr* GetTableName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum) override
    {
        for (auto& table : tables) {
            if (qualifier.length() > 0 && strcasecmp(qualifier.gets(), table->name.gets()) != 0)
                continue;
            StmtAttr* field = table->getByName(column);
            if (field == nullptr)
                continue;
            qualifier = table->name;
            if (rel != nullptr)
                *rel = table.get();
            return field;
        }
        ExprError(0, PString("Column not found ") + column);
        return nullptr;
    }
    StmtAttr* NewParam() override
    {
        params.push_back(std::make_unique<StmtAttr>(db, paramShape, StmtAttr::kKindNull));
        return params.back().get();
    }
    DataBase* ScopeDataBase() const override { return db; }
    PString StmtRelName(const StmtRel* rel) const override { return rel->name; }
    std::int32_t StmtRelOrder(const StmtRel* rel) const override { return rel->order; }
    bool FieldExists(StmtAttr&) override { return true; }
    std::time_t StatementTime() override { return 0; }

    // Parses `text` into a new Where (join equalities written as byte 3).
    std::unique_ptr<Where> Parse(const std::string& text)
    {
        auto where = std::make_unique<Where>(this, &ExprScope::GetTableName, 0);
        lexers.push_back(std::make_unique<Lex>(
            text.data(), static_cast<std::int32_t>(text.size()), LexSource::Internal));
        ClassifyTokens(*lexers.back());
        if (where->Parse(*lexers.back(), nullptr) != 0)
            return nullptr;
        return where;
    }

    // Plans the tables in join order: WeighIndex, ChooseIndex, SortIndexes.
    void Plan(Where& where)
    {
        ASSERT_EQ(WeighIndex(where), 0);
        JoinOrderByNumber order;
        for (auto& table : tables)
            table->ChooseIndex(order);
        for (auto& table : tables)
            table->SortIndexes();
    }

    DataBase* db;
    Attribute paramShape {"?"};
    std::vector<std::unique_ptr<StmtRel>> tables;
    std::vector<std::unique_ptr<StmtAttr>> params;
    std::vector<std::unique_ptr<Lex>> lexers;
    std::vector<std::string> errors;
};

Bytes Record(const StmtRel& table)
{
    return Bytes(reinterpret_cast<char*>(table.buffer),
        static_cast<std::size_t>(table.relation->recordLength));
}

std::int32_t KeyOf(const StmtRel& table)
{
    const auto* index = dynamic_cast<const SearchIndex*>(table.keyRange);
    return index != nullptr ? index->indexNumber : 0;
}

class IndexTest : public ::testing::Test {
protected:
    IndexTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    void SetUp() override
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        for (const char* table : {"orders", "customer", "orderline"})
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        home.WriteIni("[DEMO]\n");
        db = dicttest::ConnectTo(*server, "DEMO", demo);
        ASSERT_NE(db, nullptr);
    }

    struct Scan {
        std::vector<Bytes> rows; // qualifying records, in the order read
        std::uint32_t loads = 0; // records loaded from the file server
        std::int32_t end = 0;
    };

    // Reads `table` through its key range (or whole) and keeps the records
    // for which `where` holds.
    static Scan Read(StmtRel& table, Where& where, bool backwards)
    {
        Scan scan;
        const std::uint32_t before = table.loads;
        std::int32_t status = backwards ? table.PrevStart() : table.Start();
        while (status == 0) {
            status = backwards ? table.ReadPrev() : table.ReadNext();
            if (status != 0)
                break;
            std::int32_t truth = 0;
            EXPECT_EQ(where.Eval(&table, truth), 0);
            if (truth != 0)
                scan.rows.push_back(Record(table));
        }
        scan.end = status;
        scan.loads = table.loads - before;
        return scan;
    }

    // The same without any key range.
    static Scan ReadAll(StmtRel& table, Where& where)
    {
        KeyRange* chosen = table.keyRange;
        table.keyRange = nullptr;
        Scan scan = Read(table, where, false);
        table.keyRange = chosen;
        return scan;
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
};

struct SingleCase {
    const char* table;
    const char* where;
    std::int32_t key;            // key chosen, 0 for a full scan
    std::int32_t rows;           // qualifying records
    std::int32_t maxLoads;       // records the key range may load, -1 not checked
    const char* param = nullptr; // value of the parameter marker ("NULL" for NULL)
    bool textParam = false;
};

// ORDERS: ORD_NO binary 200001..200040, key 1 unique; ORD_CUST zoned, key 2
// with duplicates (two orders per customer). CUSTOMER: CUST_ID key 1, CUST_CITY
// (Cork, Galway, Limerick, Waterford, Dublin: four each) key 2 with
// duplicates. ORDERLINE: key 1 is LIN_ORDER (binary) and LIN_NO (zoned);
// key 2 LIN_PROD.
const SingleCase kSingleCases[] = {
    // One value and ranges on a unique key, either operand order.
    {"ORDERS", "ORD_NO = 200005", 1, 1, 1},
    {"ORDERS", "200005 = ORD_NO AND ORD_STATUS = 'O'", 1, 1, 1},
    {"ORDERS", "ORD_NO BETWEEN 200010 AND 200014", 1, 5, 5},
    {"ORDERS", "ORD_NO > 200035", 1, 5, 5},
    {"ORDERS", "ORD_NO >= 200035", 1, 6, 6},
    {"ORDERS", "ORD_NO < 200003", 1, 2, 2},
    {"ORDERS", "200003 >= ORD_NO", 1, 3, 3},
    {"ORDERS", "200035 < ORD_NO", 1, 5, 5},
    {"ORDERS", "ORD_NO > 200010 AND ORD_NO < 200013 OR ORD_NO = 200030", 1, 3, 5},
    // IN lists and ORs on one column: one range each, read in key order.
    // (Each range ends with the record after it: one load more per range.)
    {"ORDERS", "ORD_NO IN (200039, 200007, 200002)", 1, 3, 5},
    {"ORDERS", "ORD_NO = 200009 OR ORD_NO = 200005", 1, 2, 3},
    {"ORDERS", "ORD_NO NOT BETWEEN 200003 AND 200038", 1, 4, 5},
    {"ORDERS", "ORD_NO IN (200004, 200005, 200006) OR ORD_NO BETWEEN 200005 AND 200008", 1, 5, 5},
    // ORs over different columns bound nothing.
    {"ORDERS", "ORD_NO = 200005 OR ORD_CUST = 10007", 0, 3, -1},
    {"ORDERS", "ORD_NO <> 200005", 0, 39, -1},
    {"ORDERS", "NOT (ORD_NO = 200005)", 0, 39, -1},
    {"ORDERS", "ORD_NO IS NULL", 0, 0, -1},
    {"ORDERS", "ORD_NO = 200005 OR ORD_NO IS NULL", 0, 1, -1},
    // The key with duplicates, and the longer bounded key winning.
    {"ORDERS", "ORD_CUST = 10021", 2, 2, 2},
    {"ORDERS", "ORD_NO = 200002 AND ORD_CUST = 10021", 2, 1, 2},
    // Equal weights: the key without duplicates wins, whichever comes first.
    {"ORDERS", "ORD_CUST > 10100 AND ORD_NO > 200030", 1, 3, -1},
    {"ORDERS", "ORD_NO > 200030 AND ORD_CUST > 10100", 1, 3, -1},
    // The left bound of two is kept; the WHERE rejects the rest.
    {"ORDERS", "ORD_NO > 200001 AND ORD_NO > 200030", 1, 10, 39},
    // Empty ranges and NULL bounds admit nothing.
    {"ORDERS", "ORD_NO = 200005 AND ORD_NO = 200006", 1, 0, 1},
    {"ORDERS", "ORD_NO BETWEEN 200020 AND 200010", 1, 0, 0},
    {"ORDERS", "ORD_NO > 300000", 1, 0, 0},
    {"ORDERS", "ORD_NO < 100000", 1, 0, 0},
    // Values the key column cannot hold exactly.
    {"ORDERS", "ORD_NO = 200005.5", 1, 0, 1},
    {"ORDERS", "ORD_NO >= 200038.5", 1, 2, 3},
    {"ORDERS", "ORD_NO <= 99999999999", 1, 40, -1},
    {"ORDERS", "ORD_NO >= 99999999999", 1, 0, -1},
    // A bound of another type leaves its side open.
    {"ORDERS", "ORD_NO = 'ABC'", 1, -1, -1},
    // A bound computed from the table's own record is not known at the start.
    {"ORDERS", "ORD_NO = ORD_CUST + 189995", 1, -1, -1},
    // Parameter markers, numeric and NULL.
    {"ORDERS", "ORD_NO = ?", 1, 1, 1, "200017"},
    {"ORDERS", "ORD_NO >= ?", 1, 4, 4, "200037"},
    {"ORDERS", "ORD_NO = ?", 1, 0, 0, "NULL"},
    // Text keys, LIKE prefixes.
    {"CUSTOMER", "CUST_CITY = 'Cork'", 2, 4, 4},
    {"CUSTOMER", "CUST_CITY = ?", 2, 4, 4, "Dublin", true},
    {"CUSTOMER", "CUST_CITY IN ('Galway', 'Cork')", 2, 8, 9},
    // An exclusive start is positioned at its value: the equal keys are read.
    {"CUSTOMER", "CUST_CITY > 'Galway' AND CUST_CITY < 'Waterford'", 2, 4, 8},
    {"CUSTOMER", "CUST_CITY LIKE 'Wa%'", 2, 4, 4},
    {"CUSTOMER", "CUST_CITY LIKE 'Cork'", 2, 4, 4},
    {"CUSTOMER", "CUST_CITY LIKE 'D_blin'", 2, 4, 4},
    {"CUSTOMER", "CUST_CITY LIKE 'Cor\\k%'", 2, 4, 4},
    {"CUSTOMER", "CUST_CITY LIKE '%ork'", 2, 4, 20},
    {"CUSTOMER", "CUST_CITY LIKE 'Z%'", 2, 0, 0},
    {"CUSTOMER", "CUST_CITY = 5", 2, -1, -1},
    {"CUSTOMER", "CUST_ID = 10049 AND CUST_CITY LIKE 'G%'", 1, 1, 1},
    // A key of two columns.
    {"ORDERLINE", "LIN_ORDER = 200003 AND LIN_NO = 2", 1, 1, 1},
    {"ORDERLINE", "LIN_ORDER = 200003 AND LIN_NO > 1", 1, 3, 4},
    {"ORDERLINE", "LIN_ORDER = 200003", 1, 4, 4},
    {"ORDERLINE", "(LIN_ORDER = 200002 OR LIN_ORDER = 200007) AND (LIN_NO = 1 OR LIN_NO = 3)", 1, 4,
        7},
    {"ORDERLINE", "LIN_ORDER = 200007 AND LIN_NO IN (4, 1, 3)", 1, 3, 4},
    {"ORDERLINE", "LIN_ORDER BETWEEN 200002 AND 200003 AND LIN_NO BETWEEN 2 AND 3", 1, 4, 6},
    {"ORDERLINE", "LIN_NO = 2", 0, -1, -1},
    {"ORDERLINE", "LIN_PROD = 'P-007'", 2, -1, -1},
    {"ORDERLINE", "LIN_PROD LIKE 'P-01%' AND LIN_QTY > 3", 2, -1, -1},
};

TEST_F(IndexTest, KeyRangesReadExactlyTheQualifyingRecordsBothWays)
{
    for (const SingleCase& c : kSingleCases) {
        SCOPED_TRACE(std::string(c.table) + ": " + c.where);
        Statement statement(db.get());
        if (c.textParam)
            statement.paramShape.setType(T_CHAR, 30, 0);
        else
            statement.paramShape.setType(T_SQLDOUBLE, 15, 0);
        StmtRel* table = statement.Add(c.table, "T", 1);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Open(), 0);
        std::unique_ptr<Where> where = statement.Parse(c.where);
        ASSERT_NE(where, nullptr) << (statement.errors.empty() ? "" : statement.errors.back());
        for (auto& param : statement.params) {
            if (std::strcmp(c.param, "NULL") == 0)
                param->setNullBuffer();
            else
                ASSERT_GE(param->FromString(c.param), 0);
        }
        statement.Plan(*where);
        EXPECT_EQ(KeyOf(*table), c.key);

        // 110 end of data, 111 no record at the start position.
        const Scan all = ReadAll(*table, *where);
        ASSERT_EQ(all.end, 110);
        const Scan forwards = Read(*table, *where, false);
        EXPECT_TRUE(forwards.end == 110 || forwards.end == 111) << forwards.end;
        const Scan backwards = Read(*table, *where, true);
        EXPECT_TRUE(backwards.end == 110 || backwards.end == 111) << backwards.end;

        std::vector<Bytes> expected = all.rows;
        std::vector<Bytes> got = forwards.rows;
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << "forwards";
        EXPECT_TRUE(std::equal(forwards.rows.rbegin(), forwards.rows.rend(), backwards.rows.begin(),
            backwards.rows.end()))
            << "backwards reads the same records in reverse";
        if (c.rows >= 0) {
            EXPECT_EQ(static_cast<std::int32_t>(forwards.rows.size()), c.rows);
        }
        if (c.maxLoads >= 0) {
            EXPECT_LE(static_cast<std::int32_t>(forwards.loads), c.maxLoads + 1) << "forwards";
            EXPECT_LE(static_cast<std::int32_t>(backwards.loads), c.maxLoads + 1) << "backwards";
        }
        EXPECT_TRUE(statement.errors.empty()) << statement.errors.front();
    }
}

TEST_F(IndexTest, ParameterValuesAreTakenAtEachExecution)
{
    Statement statement(db.get());
    statement.paramShape.setType(T_SQLDOUBLE, 15, 0);
    StmtRel* table = statement.Add("ORDERS", "O", 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Open(), 0);
    std::unique_ptr<Where> where = statement.Parse("ORD_NO IN (?, ?)");
    ASSERT_NE(where, nullptr);
    ASSERT_EQ(statement.params.size(), 2u);
    statement.Plan(*where);
    ASSERT_EQ(KeyOf(*table), 1);

    const struct {
        const char* a;
        const char* b;
        std::vector<std::uint32_t> numbers;
    } runs[] = {
        {"200030", "200004", {200004, 200030}},
        {"200004", "200004", {200004}},
        {"NULL", "200040", {200040}},
    };
    for (const auto& run : runs) {
        for (int i = 0; i < 2; ++i) {
            const char* text = i == 0 ? run.a : run.b;
            if (std::strcmp(text, "NULL") == 0)
                statement.params[i]->setNullBuffer();
            else
                ASSERT_GE(statement.params[i]->FromString(text), 0);
        }
        table->SortIndexes();
        const Scan scan = Read(*table, *where, false);
        std::vector<std::uint32_t> numbers;
        for (const Bytes& r : scan.rows) {
            const auto* b = reinterpret_cast<const unsigned char*>(r.data());
            numbers.push_back((std::uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
        }
        EXPECT_EQ(numbers, run.numbers) << run.a << ", " << run.b;
        EXPECT_LE(scan.loads, 2 * run.numbers.size());
    }
}

// Nested loops over ORDERS and CUSTOMER: each table read through its chosen
// range, the inner one started again for every outer row.
struct JoinCase {
    const char* where;
    bool customersFirst;
    std::int32_t ordersKey;
    std::int32_t customersKey;
    std::int32_t pairs;
    bool customerOptional = false;
};

const JoinCase kJoinCases[] = {
    // The inner table is read through the join column of the outer row; the
    // outer table's candidate bounded only by the inner table weighs nothing.
    {"C.CUST_ID \x03 O.ORD_CUST", false, 0, 1, 40},
    {"O.ORD_CUST = C.CUST_ID", false, 0, 1, 40},
    {"C.CUST_ID \x03 O.ORD_CUST", true, 2, 0, 40},
    {"C.CUST_ID \x03 O.ORD_CUST AND O.ORD_NO < 200005", false, 1, 1, 4},
    {"C.CUST_ID \x03 O.ORD_CUST AND C.CUST_CITY = 'Cork'", false, 0, 1, 8},
    {"C.CUST_ID \x03 O.ORD_CUST AND C.CUST_CITY = 'Cork'", true, 2, 2, 8},
    {"C.CUST_ID \x03 O.ORD_CUST AND O.ORD_CUST \x03 10021", false, 2, 1, 2},
    // With an outer join, a join equality narrows only the optional table:
    // the ON condition's constant must not drop rows of the other one.
    {"C.CUST_ID \x03 O.ORD_CUST AND O.ORD_CUST \x03 10021", false, 0, 1, 40, true},
};

TEST_F(IndexTest, JoinColumnsOfEarlierTablesBoundTheInnerScan)
{
    for (const JoinCase& c : kJoinCases) {
        SCOPED_TRACE(c.where);
        Statement statement(db.get());
        StmtRel* orders = statement.Add("ORDERS", "O", c.customersFirst ? 2 : 1);
        StmtRel* customers = statement.Add("CUSTOMER", "C", c.customersFirst ? 1 : 2);
        ASSERT_NE(orders, nullptr);
        ASSERT_NE(customers, nullptr);
        customers->outerJoin = c.customerOptional ? 1 : 0;
        ASSERT_EQ(orders->Open(), 0);
        ASSERT_EQ(customers->Open(), 0);
        std::unique_ptr<Where> where = statement.Parse(c.where);
        ASSERT_NE(where, nullptr);
        // A join equality always holds in the row condition (the ON condition
        // decides it); the reference filter spells it as a comparison.
        std::string plain = c.where;
        std::replace(plain.begin(), plain.end(), '\x03', '=');
        std::unique_ptr<Where> filter = statement.Parse(plain);
        ASSERT_NE(filter, nullptr);
        statement.Plan(*where);
        EXPECT_EQ(KeyOf(*orders), c.ordersKey);
        EXPECT_EQ(KeyOf(*customers), c.customersKey);
        if (c.customerOptional)
            continue; // the outer join's NULL rows are the executor's

        StmtRel* outer = c.customersFirst ? customers : orders;
        StmtRel* inner = c.customersFirst ? orders : customers;
        // Pairs found through the ranges, and by reading both tables whole.
        auto join = [&](bool ranges) {
            KeyRange* outerRange = outer->keyRange;
            KeyRange* innerRange = inner->keyRange;
            if (!ranges)
                outer->keyRange = inner->keyRange = nullptr;
            std::vector<Bytes> pairs;
            std::uint32_t innerLoads = 0;
            for (std::int32_t s = outer->Start(); s == 0;) {
                s = outer->ReadNext();
                if (s != 0)
                    break;
                const std::uint32_t before = inner->loads;
                for (std::int32_t t = inner->Start(); t == 0;) {
                    t = inner->ReadNext();
                    if (t != 0)
                        break;
                    std::int32_t truth = 0;
                    EXPECT_EQ(filter->Eval(inner, truth), 0);
                    if (truth != 0)
                        pairs.push_back(Record(*orders) + Record(*customers));
                }
                innerLoads += inner->loads - before;
            }
            outer->keyRange = outerRange;
            inner->keyRange = innerRange;
            std::sort(pairs.begin(), pairs.end());
            return std::make_pair(pairs, innerLoads);
        };
        const auto [ranged, innerLoads] = join(true);
        const auto [whole, wholeLoads] = join(false);
        EXPECT_EQ(ranged, whole);
        EXPECT_EQ(static_cast<std::int32_t>(ranged.size()), c.pairs);
        if (inner->keyRange != nullptr) {
            EXPECT_LT(innerLoads, wholeLoads / 4) << "the inner table is not read whole per row";
        }
    }
}

TEST_F(IndexTest, TheTraceShowsTheRangesAndOneChoicePerTable)
{
    const std::string path = home.path() + "/trace.log";
    Trace.OpenPath(path.c_str());
    ASSERT_TRUE(Trace.IsOpen());
    {
        Statement statement(db.get());
        ASSERT_NE(statement.Add("ORDERS", "O", 1), nullptr);
        ASSERT_NE(statement.Add("CUSTOMER", "C", 2), nullptr);
        std::unique_ptr<Where> where =
            statement.Parse("C.CUST_ID \x03 O.ORD_CUST AND C.CUST_CITY LIKE 'Co%'");
        ASSERT_NE(where, nullptr);
        statement.Plan(*where);
    }
    Trace.Close();
    Trace.SetOn(false);
    std::ifstream in(path);
    std::vector<std::string> chosen;
    std::string all;
    for (std::string line; std::getline(in, line);) {
        all += line + "\n";
        if (line.rfind("--->Choose", 0) == 0)
            chosen.push_back(line);
    }
    EXPECT_EQ(chosen,
        (std::vector<std::string> {
            "--->Choose tab=O, no index found", "--->Choose tab=C, att=CUST_ID, num=1, val=0x400"}))
        << all;
    EXPECT_NE(all.find("--->Index[0] CUST_CITY, part=1, num=2, par=CUSTOMER"), std::string::npos)
        << all;
    EXPECT_NE(
        all.find("--->Cond start ([>=],[O.ORD_CUST]), end ([<=],[O.ORD_CUST])"), std::string::npos)
        << all;
}

TEST_F(IndexTest, RestartsAtALaterRangeDoNotSkipItsRecords)
{
    // Ranges (200002, line <= 1) and (200004, any line): the record that ends
    // the first range is (200002, 2); the restart at 200004 must not keep its
    // line number in the open part, or it would pass over (200004, 1).
    Statement statement(db.get());
    StmtRel* table = statement.Add("ORDERLINE", "L", 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Open(), 0);
    const char* texts[] = {
        "(LIN_ORDER = 200002 AND LIN_NO <= 1) OR (LIN_ORDER = 200004 AND LIN_NO = LIN_NO * 1)",
        "(LIN_ORDER = 200002 AND LIN_NO = 3) OR LIN_ORDER = 200003 AND LIN_NO >= 0",
        "(LIN_ORDER = 200002 AND LIN_NO = 3) OR (LIN_ORDER = 200007 AND LIN_NO < 3)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::unique_ptr<Where> where = statement.Parse(text);
        ASSERT_NE(where, nullptr);
        table->ClearIndexes();
        statement.Plan(*where);
        EXPECT_EQ(KeyOf(*table), 1);
        Scan all = ReadAll(*table, *where);
        Scan ranged = Read(*table, *where, false);
        EXPECT_EQ(ranged.rows, all.rows);
        EXPECT_LT(ranged.loads, all.loads);
        Scan backwards = Read(*table, *where, true);
        std::reverse(backwards.rows.begin(), backwards.rows.end());
        EXPECT_EQ(backwards.rows, all.rows);
    }
}

TEST_F(IndexTest, TooManyRangesFallBackToOneOpenRange)
{
    // 45 x 45 ranges on the two parts of a key from an AND of two IN lists:
    // more than are kept, so the candidate reads the key whole; an IN list on
    // a column of no key part leaves the other key's ranges alone. Huge ORs
    // bound nothing and are weighed in linear time.
    auto in = [](const char* column, int first, int step, int count) {
        std::string text = std::string(column) + " IN (";
        for (int i = 0; i < count; ++i)
            text += (i ? ", " : "") + std::to_string(first + step * i);
        return text + ")";
    };
    std::string huge = "LIN_ORDER = 200003";
    for (int i = 0; i < 5000; ++i)
        huge += " OR LIN_ORDER = 1";
    const struct {
        std::string where;
        std::size_t ranges; // 0: no key range
    } cases[] = {
        {in("LIN_ORDER", 200001, 1, 45) + " AND " + in("LIN_NO", 1, 1, 45), 1},
        {in("LIN_ORDER", 200001, 1, 45) + " AND " + in("LIN_QTY", 1, 1, 45), 45},
        {huge, 0},
    };
    for (const auto& c : cases) {
        Statement statement(db.get());
        StmtRel* table = statement.Add("ORDERLINE", "L", 1);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Open(), 0);
        std::unique_ptr<Where> where = statement.Parse(c.where);
        ASSERT_NE(where, nullptr);
        statement.Plan(*where);
        auto* index = dynamic_cast<SearchIndex*>(table->keyRange);
        EXPECT_EQ(index != nullptr ? index->ranges.size() : 0u, c.ranges);
        const Scan all = ReadAll(*table, *where);
        EXPECT_FALSE(all.rows.empty());
        EXPECT_EQ(Read(*table, *where, false).rows, all.rows);
    }
}

TEST_F(IndexTest, KeyColumnsWhoseBytesDoNotSortAsValuesBoundNothing)
{
    // Signed images never sort as their values, SignedIndex or not.
    struct {
        DataType type;
        SignType sign;
        const char* mask;
        bool usable;
    } cases[] = {
        {T_ZONED, SIGN_NONE, nullptr, true},
        {T_ZONED, SIGN_TRAILING, nullptr, false},
        {T_PACKED, SIGN_TRAILING, nullptr, false},
        {T_BINARY, SIGN_NONE, nullptr, true},
        {T_BINARY, SIGN_TRAILING, nullptr, false},
        {T_NATIVE4, SIGN_NONE, nullptr, false},
        {T_DOUBLE, SIGN_NONE, nullptr, false},
        {T_PACKED_ORDERED, SIGN_TRAILING, nullptr, true},
        {T_ALPHA, SIGN_NONE, nullptr, true},
        {T_ZONED, SIGN_NONE, "YYYYMMDD", true},
        {T_ALPHA, SIGN_NONE, "YYYY-MM-DD", true},
        {T_ZONED, SIGN_NONE, "DDMMYYYY", false},
        {T_ZONED, SIGN_NONE, "YYMMDD", false},
    };
    for (const auto& c : cases) {
        Attribute column("K");
        column.sign = c.sign;
        column.setType(c.type, 8, 0);
        if (c.mask != nullptr)
            column.setDateFmt(c.mask);
        EXPECT_EQ(KeyOrderFollowsValues(column), c.usable)
            << c.type << " " << c.sign << " " << (c.mask ? c.mask : "");
    }
}

} // namespace
