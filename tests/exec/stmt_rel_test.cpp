// Table cursors against a real brindle serving the demo tables: scans in both
// directions, starts on key ranges (primary and alternate keys, several
// ranges), end of data, a file the server refuses, the file server lost in the
// middle of a scan; and sort relations that keep NULL through the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/source_fixture.h"
#include "exec/key_range.h"
#include "exec/sort.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "values/stmt_attr.h"

namespace {

using Bytes = std::string;

// ORDERLINE: 26-byte records; key 1 is LIN-ORDER (4 bytes at 0) with LIN-NO
// (3 bytes at 4), key 2 is LIN-PROD (8 bytes at 7, duplicates).
constexpr std::int32_t kLineLength = 26;

// Key ranges over one key column given as raw bytes: the range [lo, hi] on
// `length` bytes at `offset` of key `key`; the key's later parts (`restOffset`,
// `restLength`) are filled with zero bytes or 0xFF for the start.
class ByteRanges : public KeyRange {
public:
    // Keeps a reference to `table`: Set writes into its buffer and Column reads from it, so the
    // ranges must not outlive the table. Each pair is an inclusive range, compared byte by byte on
    // the key column only.
    ByteRanges(StmtRel& table_, std::int32_t key_, std::int32_t offset_, std::int32_t length_,
        std::int32_t restOffset_, std::int32_t restLength_,
        std::vector<std::pair<Bytes, Bytes>> ranges_)
        : table(table_), key(key_), offset(offset_), length(length_), restOffset(restOffset_),
          restLength(restLength_), ranges(std::move(ranges_))
    {
    }

    std::int32_t KeyNumber() const override { return key; }
    // First, Last, Next and Prev only move within the list; moving past either end returns false
    // and leaves `current` where it was. For example, with two ranges, Next at index 1 asks for
    // index 2, fails, and `current` stays 1.
    bool First() override { return Move(0); }
    bool Last() override { return Move(static_cast<int>(ranges.size()) - 1); }
    bool Next() override { return Move(current + 1); }
    bool Prev() override { return Move(current - 1); }
    // Pads the key's later parts with 0x00 at the start and 0xFF at the end, so the range begins
    // before and ends after every record with that column value. For key 1 the order column is
    // bytes 0..3 and LIN-NO is padded at bytes 4..6.
    void SetStartKey() override { Set(ranges[current].first, 0x00); }
    void SetEndKey() override { Set(ranges[current].second, 0xFF); }
    // Only the key column of the record now in the buffer is compared, not the padded parts. So
    // the range [a, b] admits every line number of orders a to b.
    bool WithinStart() override { return Column() >= ranges[current].first; }
    bool WithinEnd() override { return Column() <= ranges[current].second; }

    // Counts every Set call, which covers SetEndKey as well as SetStartKey.
    int starts = 0; // how often the cursor started a range

private:
    bool Move(int to)
    {
        if (to < 0 || to >= static_cast<int>(ranges.size()))
            return false;
        current = to;
        return true;
    }
    // Whatever the buffer holds: the record just read, or the key a Set just wrote.
    Bytes Column() const { return Bytes(reinterpret_cast<char*>(table.buffer) + offset, length); }
    // Overwrites the record in the table's buffer. With `restLength` 0, as for the alternate key,
    // the memset writes nothing.
    void Set(const Bytes& value, std::uint8_t fill)
    {
        ++starts;
        std::memcpy(table.buffer + offset, value.data(), static_cast<std::size_t>(length));
        std::memset(table.buffer + restOffset, fill, static_cast<std::size_t>(restLength));
    }

    StmtRel& table;
    std::int32_t key, offset, length, restOffset, restLength;
    std::vector<std::pair<Bytes, Bytes>> ranges;
    int current = 0;
};

// The demo order lines as loaded, each record as bytes.
std::vector<Bytes> DemoLines()
{
    // Reads the raw file in load order. A trailing partial record is dropped by the loop test: for
    // example, 60 bytes give two records and the last 8 bytes are ignored. A missing file gives an
    // empty vector.
    std::ifstream in(dicttest::DemoDirectory() + "/orderline.dat", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Bytes> lines;
    for (std::size_t at = 0; at + kLineLength <= all.size(); at += kLineLength)
        lines.push_back(all.substr(at, kLineLength));
    return lines;
}

Bytes Record(const StmtRel& table)
{
    return Bytes(reinterpret_cast<char*>(table.buffer), kLineLength);
}

// Each test gets its own brindle with orderline and customer loaded, its own home and ini, and a
// connection to DEMO, so tests do not see each other's changes.
class CursorTest : public ::testing::Test {
protected:
    CursorTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    void SetUp() override
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        for (const char* table : {"orderline", "customer"})
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        home.WriteIni("[DEMO]\n");
        db = dicttest::ConnectTo(*server, "DEMO", demo);
        ASSERT_NE(db, nullptr);
        lines = db->GetRelation("ORDERLINE", nullptr);
        ASSERT_NE(lines, nullptr);
    }

    // Every record of a scan, in the order read.
    static std::vector<Bytes> Scan(
        StmtRel& table, bool backwards, std::int32_t* endStatus = nullptr)
    {
        std::vector<Bytes> got;
        // A start that fails returns no records, and its status becomes `endStatus`. Otherwise
        // reading stops at the first non-zero status, normally 110 at end of data.
        std::int32_t status = backwards ? table.PrevStart() : table.Start();
        while (status == 0) {
            status = backwards ? table.ReadPrev() : table.ReadNext();
            if (status == 0)
                got.push_back(Record(table));
        }
        if (endStatus != nullptr)
            *endStatus = status;
        return got;
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
    Relation* lines = nullptr;
};

TEST_F(CursorTest, ScansTheWholeFileInKeyOrderBothWaysAndClearsNullFlags)
{
    StmtRel table(lines, db.get(), "L");
    EXPECT_STREQ(table.name.gets(), "L");
    // 101 is the status before any open; the refused-file test shows the same 101 after a failed
    // open.
    EXPECT_EQ(table.status, 101);
    ASSERT_EQ(table.Open(), 0);
    EXPECT_EQ(table.Open(), 0) << "a second open is harmless";

    std::vector<Bytes> expected = DemoLines();
    // The first 7 bytes are key 1, LIN-ORDER plus LIN-NO, so this is the key order the scan must
    // match.
    std::sort(expected.begin(), expected.end(),
        [](const Bytes& a, const Bytes& b) { return a.compare(0, 7, b, 0, 7) < 0; });

    table.Clear();
    std::int32_t end = 0;
    const std::vector<Bytes> forwards = Scan(table, false, &end);
    EXPECT_EQ(end, 110);
    EXPECT_EQ(forwards, expected);
    // The flags are checked after the whole scan, so the last record read must leave every field
    // non-NULL.
    for (StmtAttr* f = table.GetFirstField(); f != nullptr; f = table.GetNextField())
        EXPECT_EQ(f->nullFlag, 0) << f->name.gets() << ": a loaded record is not NULL";
    EXPECT_EQ(table.ReadNext(), 110) << "end of data stays end of data";

    // Scan starts again with PrevStart, so end of data from the forward scan does not block a new
    // scan.
    const std::vector<Bytes> backwards = Scan(table, true, &end);
    EXPECT_EQ(end, 110);
    // The four-iterator form of equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(expected.rbegin(), expected.rend(), backwards.begin(), backwards.end()));
    EXPECT_EQ(table.Close(), 0);
    EXPECT_EQ(table.isOpen, 0u);
}

TEST_F(CursorTest, KeyRangesStartAtTheirKeyAndStopPastTheirEnd)
{
    const std::vector<Bytes> all = DemoLines();
    auto order = [](const Bytes& r) { return r.substr(0, 4); };
    auto product = [](const Bytes& r) { return r.substr(7, 8); };
    ASSERT_GE(all.size(), 30u);
    // Three order numbers of the data: two adjacent-ish and one far apart.
    std::vector<Bytes> orders;
    for (const Bytes& r : all)
        orders.push_back(order(r));
    std::sort(orders.begin(), orders.end());
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    ASSERT_GE(orders.size(), 10u);
    // Orders 4 to 7 lie between b and c, so the first case has records between its two ranges that
    // the cursor must skip.
    const Bytes a = orders[2], b = orders[3], c = orders[8];
    // Taken from a loaded record, so the alternate-key range matches at least one record.
    const Bytes wanted = product(all[0]);

    struct Case {
        const char* name;
        std::int32_t key, offset, length, restOffset, restLength;
        std::vector<std::pair<Bytes, Bytes>> ranges;
        std::function<bool(const Bytes&)> in;
        std::function<bool(const Bytes&, const Bytes&)> keyLess;
    } cases[] = {
        {"primary key, two ranges", 1, 0, 4, 4, 3, {{a, b}, {c, c}},
            [&](const Bytes& r) { return (order(r) >= a && order(r) <= b) || order(r) == c; },
            [](const Bytes& x, const Bytes& y) { return x.compare(0, 7, y, 0, 7) < 0; }},
        {"alternate key with duplicates", 2, 7, 8, 7, 0, {{wanted, wanted}},
            [&](const Bytes& r) { return product(r) == wanted; },
            // Duplicates come in the order they were loaded.
            [](const Bytes& x, const Bytes& y) { return x.compare(7, 8, y, 7, 8) < 0; }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        StmtRel table(lines, db.get());
        ASSERT_EQ(table.Open(), 0);
        ByteRanges ranges(
            table, tc.key, tc.offset, tc.length, tc.restOffset, tc.restLength, tc.ranges);
        table.keyRange = &ranges;

        std::vector<Bytes> expected;
        std::copy_if(all.begin(), all.end(), std::back_inserter(expected), tc.in);
        // copy_if keeps load order, and stable_sort keeps that order among equal keys.
        std::stable_sort(expected.begin(), expected.end(), tc.keyLess);
        ASSERT_FALSE(expected.empty());

        std::int32_t end = 0;
        EXPECT_EQ(Scan(table, false, &end), expected);
        EXPECT_EQ(end, 110);
        // A forward scan over two ranges sets a key exactly twice; any extra Set, such as an end
        // key or a restart, would fail this.
        EXPECT_EQ(ranges.starts, static_cast<int>(tc.ranges.size()))
            << "each range is started once, the records between them are skipped";

        // The same range object serves the backward scan, starting again with Last.
        const std::vector<Bytes> backwards = Scan(table, true, &end);
        EXPECT_EQ(end, 110);
        // For key 2 only the count is checked, because the order of duplicates read backwards is
        // not asserted.
        if (tc.key == 1) {
            EXPECT_TRUE(
                std::equal(expected.rbegin(), expected.rend(), backwards.begin(), backwards.end()));
        } else {
            EXPECT_EQ(backwards.size(), expected.size());
        }
    }
}

TEST_F(CursorTest, AFileTheServerRefusesLeavesTheTableClosedWithItsStatus)
{
    // A copy of the order-line relation whose file name climbs out of the root directory.
    Relation refused(*lines);
    refused.directory.puts("/");
    refused.fileName.puts("../../outside");
    StmtRel table(&refused, db.get());
    const std::int32_t status = table.Open();
    EXPECT_NE(status, 0);
    // 147 is the status for a lost file server, as the next test shows; here the server must have
    // answered with a refusal.
    EXPECT_NE(status, 147) << "the server answered";
    EXPECT_EQ(table.isOpen, 0u);
    // The failed open leaves the table in its unopened state, so each read returns 101.
    EXPECT_EQ(table.Start(), 101);
    EXPECT_EQ(table.ReadNext(), 101);

    // The connection is still good for other tables.
    StmtRel good(lines, db.get());
    ASSERT_EQ(good.Open(), 0);
    ASSERT_EQ(good.Start(), 0);
    EXPECT_EQ(good.ReadNext(), 0);
}

TEST_F(CursorTest, LosingTheFileServerMidScanIsAClearStatusAndTheSessionGoesOn)
{
    // Held by a pointer so that it can be destroyed before the same file is opened again below.
    auto table = std::make_unique<StmtRel>(lines, db.get());
    ASSERT_EQ(table->Open(), 0);
    ASSERT_EQ(table->Start(), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(table->ReadNext(), 0);

    server.reset(); // brindle is gone
    // Records already read ahead still come; the first read that needs the
    // file server tells.
    std::int32_t lost = 0;
    // Read-ahead may still hand out records after the server is gone; the loop stops at the first
    // non-zero status. If end of data (110) came first, the check below would fail.
    for (int i = 0; i < 200 && lost == 0; ++i)
        lost = table->ReadNext();
    EXPECT_EQ(lost, 147);
    EXPECT_STRNE(rfm_conn_errmsg(db->connection), "");
    EXPECT_EQ(table->ReadPrev(), 147);
    EXPECT_EQ(table->Start(), 147);
    EXPECT_EQ(table->Close(), 0);
    table.reset();

    StmtRel again(lines, db.get());
    // Both outcomes are accepted: a failed open keeps 147 in `status`.
    if (again.Open() == 0) {
        // A handle kept by the connection's cache: reading tells.
        EXPECT_EQ(again.Start(), 147);
    } else {
        EXPECT_EQ(again.status, 147);
    }

    // Work that needs no file server still runs on the same connection.
    StmtRel sorted(nullptr, db.get());
    sorted.SetRel();
    Attribute number("N");
    number.setType(T_INTEGER, 10, 0);
    StmtAttr value(db.get(), number, StmtAttr::kKindNull);
    ASSERT_NE(sorted.AddNewField(&value), nullptr);
    ASSERT_EQ(sorted.Create(), 0);
    StmtAttr* field = sorted.GetFirstField();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->FromDouble(7), 0);
    ASSERT_EQ(sorted.Write(), 0);
    ASSERT_EQ(sorted.Start(), 0);
    EXPECT_EQ(sorted.ReadNext(), 0);
}

TEST_F(CursorTest, FieldsByNameIgnoringCaseButNotPrefixes)
{
    StmtRel table(lines, db.get());
    PString wanted("lin_qty");
    StmtAttr* field = table.getByName(wanted);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->name.gets(), "LIN_QTY");
    PString prefix("LIN_QT");
    EXPECT_EQ(table.getByName(prefix), nullptr);
    PString cursor;
    EXPECT_EQ(table.GetCursorName(cursor), 0);
    EXPECT_STREQ(cursor.gets(), lines->fileName.gets());
}

// A sort relation of (signed zoned amount, text) ordered by the amount.
class SortRelationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 5-digit zoned number with the sign carried in its last byte, so values such as -10 and
        // -5 can be stored.
        amount.sign = SIGN_TRAILING;
        amount.setType(T_ZONED, 5, 0);
        text.setType(T_ALPHA, 8, 0);
    }

    Attribute amount {"AMOUNT"};
    Attribute text {"TEXT"};
};

TEST_F(SortRelationTest, NullSurvivesTheSortAndSortsLowest)
{
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        // Null relation and null database: a sort relation needs neither.
        StmtRel result(nullptr, nullptr);
        result.SetRel();
        StmtAttr amountValue(nullptr, amount, StmtAttr::kKindNull);
        StmtAttr textValue(nullptr, text, StmtAttr::kKindNull);
        StmtAttr* a = result.AddNewField(&amountValue);
        StmtAttr* t = result.AddNewField(&textValue);
        ASSERT_TRUE(a != nullptr && t != nullptr);
        result.DefineOrderGroup({{&amount, descending}}, &result.orderCriteria);
        ASSERT_EQ(result.orderCriteria->Count(), 1);
        // A sort relation must be made with Create; Open refuses it with 117.
        EXPECT_EQ(result.Open(), 117) << "a sort relation is created, not opened";
        ASSERT_EQ(result.Create(), 0);

        struct Row {
            const char* amount; // null: NULL
            const char* text;
        };
        // Two NULLs and two rows of -5 test the order of ties. The expected lists keep ties in
        // write order in both directions (null1 before null2, minus5 before again5), and NULL
        // sorts below every value.
        const Row rows[] = {{"-5", "minus5"}, {nullptr, "null1"}, {"0", "zero"}, {"-10", "minus10"},
            {"3", "three"}, {nullptr, "null2"}, {"-5", "again5"}};
        for (const Row& row : rows) {
            // setNullBuffer marks the row NULL; the rows after it read back without NULL, so
            // FromString clears that mark.
            if (row.amount == nullptr)
                a->setNullBuffer();
            else
                ASSERT_EQ(a->FromString(row.amount), 0);
            ASSERT_EQ(t->FromString(row.text), 0);
            ASSERT_EQ(result.Write(), 0);
        }
        // A sort relation refuses rewrite and delete with 127. The seven expected rows show that
        // neither call changed anything.
        EXPECT_EQ(result.UpdCurrent(), 127);
        EXPECT_EQ(result.DelCurrent(), 127);

        std::vector<std::string> got;
        ASSERT_EQ(result.Start(), 0);
        while (result.ReadNext() == 0) {
            const char* chars = nullptr;
            std::int32_t length = 0;
            ASSERT_EQ(t->ToChar(chars, length), 0);
            std::string row(chars, static_cast<std::size_t>(length));
            // Trims the blanks that pad the 8-byte alpha field. For an all-blank field,
            // find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is erased.
            row.erase(row.find_last_not_of(' ') + 1);
            // `nullFlag` is set again by each read, so it belongs to the row just read.
            got.push_back((a->nullFlag != 0 ? "NULL " : "") + row);
        }
        std::vector<std::string> expected = {
            "NULL null1", "NULL null2", "minus10", "minus5", "again5", "zero", "three"};
        if (descending)
            expected = {"three", "zero", "minus5", "again5", "minus10", "NULL null1", "NULL null2"};
        EXPECT_EQ(got, expected);

        // Backwards: the same rows in reverse.
        std::vector<std::string> back;
        // A backward read must give exactly the reverse of the forward read, including the order
        // of ties.
        ASSERT_EQ(result.PrevStart(), 0);
        while (result.ReadPrev() == 0) {
            const char* chars = nullptr;
            std::int32_t length = 0;
            ASSERT_EQ(t->ToChar(chars, length), 0);
            std::string row(chars, static_cast<std::size_t>(length));
            row.erase(row.find_last_not_of(' ') + 1);
            back.push_back((a->nullFlag != 0 ? "NULL " : "") + row);
        }
        EXPECT_TRUE(std::equal(got.rbegin(), got.rend(), back.begin(), back.end()));
    }
}

} // namespace
