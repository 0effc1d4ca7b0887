// The text dictionary reader: fixtures with keys over several fields, nested
// OCCURS blocks and directives; every header error; bad input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "diag/error_queue.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/text_file.h"
#include "dict/xfd.h"

namespace fs = std::filesystem;

namespace {

// Joins the DICT_TEST_DATA directory and a fixture name with a slash. The existence of the file is
// not checked, so a missing fixture surfaces as a reader error in the test that uses it.
std::string Fixture(const char* name)
{
    return std::string(DICT_TEST_DATA) + "/" + name;
}

// Walks the reader's field list from FirstItem through the next links and takes each efdField's
// Attribute, keeping list order; NestedOccursBlocks compares that order against dictionary order.
// The pointers belong to the reader and are valid only while it lives.
std::vector<Attribute*> Columns(Efd& reader)
{
    std::vector<Attribute*> out;
    for (PListItem* node = reader.fields.FirstItem(); node != nullptr; node = node->next)
        out.push_back(static_cast<efdField*>(node->object)->getAttr());
    return out;
}

// Linear search by exact name, returning nullptr when absent; tests use that to show a line
// produced no column (SPARE, UNUSED). Names are the reader's converted ones, so a dictionary field
// NO-MASK is looked up as NO_MASK. Several callers dereference the result without a check.
Attribute* Column(Efd& reader, const char* name)
{
    for (Attribute* a : Columns(reader))
        if (a->name == name)
            return a;
    return nullptr;
}

// A dictionary written into a temporary file named <name>.xfd.
class TempDictionary {
public:
    // The directory name carries the process id so separate test processes do not share files. The
    // file is named <name>.xfd because every error text starts with it: the default "BAD" yields
    // messages beginning "BAD.xfd". Writing in binary keeps \r and control bytes exactly as given.
    TempDictionary(const std::string& text, const char* name = "BAD")
    {
        dir = fs::temp_directory_path() / ("orla-xfd-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / (std::string(name) + ".xfd")).string();
        // The unnamed ofstream is flushed and closed at the end of this statement, so the file is
        // complete before any reader opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempDictionary()
    {
        // The error_code overloads keep the destructor from throwing when a file or directory is
        // already gone.
        std::error_code ec;
        fs::remove(path, ec);
        fs::remove(dir, ec); // only once it is empty
    }
    // Public so tests can pass it to the reader; it is the full path of the .xfd file.
    std::string path;

private:
    // Shared by every TempDictionary in this process.
    fs::path dir;
};

TEST(TextFile, LinesAndCompaction)
{
    TextFile file;
    // The text mixes a tab, CRLF, empty lines, quoted runs with blanks, a control byte, a
    // blank-only line and a last line without a newline.
    const std::string text = "a b\t c\r\n\n\n 'x y' \"p q\" r\x0ez\n   \nlast";
    // Assign takes a pointer and a 32-bit length rather than a file, so each pass below restarts
    // on the same bytes.
    file.Assign(text.data(), static_cast<std::int32_t>(text.size()));
    char buffer[32];
    std::vector<std::string> lines;
    while (file.Fgets(buffer, sizeof buffer, true) > 0)
        lines.emplace_back(buffer);
    // A tab ends a line; blanks go except inside quotes; a control byte stops
    // the copy; blank-only lines are skipped.
    EXPECT_EQ(lines, (std::vector<std::string> {"ab", "c", "'x y'\"p q\"r", "last"}));

    file.Assign(text.data(), static_cast<std::int32_t>(text.size()));
    // With compaction off the blanks stay, and the tab still ends the line: "a b" gives 3.
    ASSERT_EQ(file.Fgets(buffer, sizeof buffer, false), 3);
    EXPECT_STREQ(buffer, "a b");

    // A line longer than the buffer is cut and reported.
    const std::string longLine(40, 'x');
    file.Assign(longLine.data(), static_cast<std::int32_t>(longLine.size()));
    bool truncated = false;
    // A 10-byte buffer leaves room for 9 characters and the terminator, so 9 is returned and
    // truncated is set.
    EXPECT_EQ(file.Fgets(buffer, 10, true, &truncated), 9);
    EXPECT_TRUE(truncated);
    // The rest of the cut line is not handed back as a new line; the next call returns 0.
    EXPECT_EQ(file.Fgets(buffer, 10, true, &truncated), 0);

    // Open reports a missing file as 0 rather than failing harder.
    EXPECT_EQ(file.Open("/nonexistent/file.xfd"), 0);
    // A char array, not a literal, so the call receives a writable buffer; per the expectation,
    // dashes become underscores and the copy ends at the \x02 byte.
    char dash[] = "A-B-C\x02rest";
    EXPECT_STREQ(LevaMeno(dash), "A_B_C");
}

// The lowercase .xfd fixture and the uppercase .EFD one must give the same header; full is false,
// so only the header and keys are read.
TEST(Xfd, KeysOverSeveralFields)
{
    for (const char* name : {"keys.xfd", "KEYS2.EFD"}) {
        Xfd header(Fixture(name).c_str(), nullptr, false);
        ASSERT_EQ(header.error, 0) << header.errorText.gets();
        EXPECT_EQ(header.fields.FirstItem(), nullptr) << "a header read has no fields";
        EXPECT_STREQ(header.fileName.gets(), "customer.dat");
        EXPECT_EQ(header.maxRecord, 60);
        EXPECT_EQ(header.minRecord, 60);
        EXPECT_EQ(header.keyCount, 2);
        EXPECT_EQ(header.organisation, 'F');
        auto* key1 = static_cast<xfdKey*>(header.keys.GetFirst());
        auto* key2 = static_cast<xfdKey*>(header.keys.GetNext());
        ASSERT_NE(key2, nullptr);
        EXPECT_FALSE(key1->duplicates);
        EXPECT_TRUE(key2->duplicates);
        EXPECT_EQ(key1->fieldCount, 2);
        // GetAt counts from 0, so index 1 is the second part of key 1, and its partNumber is 2.
        ASSERT_NE(key1->parts.GetAt(1), nullptr);
        EXPECT_STREQ(key1->parts.GetAt(1)->name.gets(), "CUST_ID");
        EXPECT_EQ(key1->parts.GetAt(1)->partNumber, 2);
    }
    // A full read; the name is the file name without directory or extension.
    Xfd full(Fixture("keys.xfd").c_str(), nullptr, true);
    ASSERT_EQ(full.error, 0) << full.errorText.gets();
    EXPECT_STREQ(full.name.gets(), "keys");
    // fieldsEnd equals the 60 of maxRecord and minRecord read above.
    EXPECT_EQ(full.fieldsEnd, 60);
    EXPECT_EQ(Columns(full).size(), 7u) << "the 999 line is not a column";
    EXPECT_EQ(Column(full, "SPARE"), nullptr);

    // Offsets chain with no gaps: 0+2=2, 2+6=8, 8+20=28, 28+8=36, 36+4=40, 40+8=48. CLOSED ends at
    // 48+6=54, short of fieldsEnd 60.
    struct Expect {
        const char* name;
        std::uint32_t offset;
        DataType type;
        std::int32_t length;
        std::int16_t scale;
        const char* mask;
    } expected[] = {
        {"CUST_REGION", 0, T_ALPHA, 2, 0, nullptr},
        {"CUST_ID", 2, T_ZONED, 6, 0, "YYMMDD"},
        {"CUST_NAME", 8, T_ALPHA, 20, 0, nullptr},
        // An 8-character code and a 7-digit amount are not dates.
        {"CUST_CODE", 28, T_ALPHA, 8, 0, nullptr},
        {"BALANCE", 36, T_PACKED, 4, 2, nullptr},
        {"OPENED", 40, T_ZONED, 8, 0, "YYYYMMDD"},
        {"CLOSED", 48, T_ZONED, 6, 0, "DDMMYY"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Attribute* a = Column(full, e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->offset, e.offset);
        EXPECT_EQ(a->type, e.type);
        EXPECT_EQ(a->length, e.length);
        EXPECT_EQ(a->scale, e.scale);
        // A missing mask must come back as nullptr, not as an empty string, so that case is
        // checked with EXPECT_EQ.
        if (e.mask == nullptr)
            EXPECT_EQ(a->DateFormat(), nullptr);
        else
            EXPECT_STREQ(a->DateFormat(), e.mask);
    }
}

// OCCURS copies get an index suffix per level. The expected offsets show an inner step of 10 (10,
// 20, 30) and an outer step of 50: LINE_CODE_2 sits at 6+50=56, and AMOUNT_2_1 at 10+50=60.
TEST(Xfd, NestedOccursBlocks)
{
    Xfd reader(Fixture("occurs.xfd").c_str(), nullptr, true);
    ASSERT_EQ(reader.error, 0) << reader.errorText.gets();
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (Attribute* a : Columns(reader))
        got.emplace_back(a->name.gets(), a->offset);
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"ORDER_NO", 0},
        {"LINE_CODE_1", 6},
        {"AMOUNT_1_1", 10},
        {"AMOUNT_1_2", 20},
        {"AMOUNT_1_3", 30},
        {"LINE_CODE_2", 56},
        {"AMOUNT_2_1", 60},
        {"AMOUNT_2_2", 70},
        {"AMOUNT_2_3", 80},
        {"NOTE", 106},
    };
    // Compared as whole vectors, so an extra, missing or reordered column fails here.
    EXPECT_EQ(got, expected);
    // Record sizes differ, so fieldsEnd is the largest field end.
    EXPECT_EQ(reader.fieldsEnd, 116);
}

TEST(Xfd, DirectiveBeforeAnOccursBlockAppliesToItsFields)
{
    // The outer block repeats twice with step 20 and the inner one twice with step 8. CODE_1 is at
    // 4 and CODE_2 at 24; PART_1_1 is at 8, PART_1_2 at 16 and PART_2_2 at 24+8+4=36, which ends
    // at 44. TAIL then fills 44+16=60, which is exactly the record size. The directive keyword is
    // accepted in upper and lower case.
    const std::string text = "XFD,02,OD,od.dat\n00060,00060,000\n000\n0005,0005\n"
                             "00000,00004,00,00004,000,000,000,HEAD\n"
                             "# REVAVOD READ-ONLY\n"
                             "90001,00002,00020\n"
                             "00004,00004,00,00004,000,000,000,CODE\n"
                             "# revavod hidden\n"
                             "90001,00002,00008\n"
                             "00008,00008,00,00008,000,000,000,PART\n"
                             "90002,\n"
                             "90002,\n"
                             "00044,00016,00,00016,000,000,000,TAIL\n";
    TempDictionary file(text, "OD");
    Xfd reader(file.path.c_str(), nullptr, true);
    ASSERT_EQ(reader.error, 0) << reader.errorText.gets();
    // Fields inside the inner block get both flags, so an outer directive reaches nested blocks.
    // HEAD and TAIL get none, so a directive applies only to the block that follows it.
    const struct {
        const char* name;
        std::uint8_t flags;
    } cases[] = {
        {"HEAD", 0},
        {"CODE_1", ATTR_READ_ONLY},
        {"PART_1_1", ATTR_READ_ONLY | ATTR_HIDDEN},
        {"PART_1_2", ATTR_READ_ONLY | ATTR_HIDDEN},
        {"CODE_2", ATTR_READ_ONLY},
        {"PART_2_2", ATTR_READ_ONLY | ATTR_HIDDEN},
        {"TAIL", 0},
    };
    for (const auto& c : cases) {
        const Attribute* column = Column(reader, c.name);
        ASSERT_NE(column, nullptr) << c.name;
        EXPECT_EQ(column->flags, c.flags) << c.name;
    }

    // The read-only columns keep rows from being inserted or deleted.
    RelBase entry("OD", nullptr);
    entry.access = ACCESS_ALL;
    Relation table(entry);
    // Condition number 0 loads the whole record with no record-type filter.
    ASSERT_EQ(table.ReadXfd(reader, 0), 0);
    // ACCESS_ALL is narrowed to ACCESS_UPDATE because the table holds read-only columns.
    EXPECT_EQ(table.access, ACCESS_UPDATE);
}

TEST(Xfd, DirectivesAndConditions)
{
    Xfd reader(Fixture("multi.xfd").c_str(), nullptr, true);
    ASSERT_EQ(reader.error, 0) << reader.errorText.gets();
    // Four conditions; namedConditions is set because at least some of them carry a table name.
    EXPECT_EQ(reader.conditionCount, 4);
    EXPECT_TRUE(reader.namedConditions);
    EXPECT_EQ(Column(reader, "REC_TYPE")->flags, 0);
    EXPECT_EQ(Column(reader, "SECRET")->flags, ATTR_READ_ONLY | ATTR_HIDDEN);
    EXPECT_EQ(Column(reader, "A_AMOUNT")->flags, 0) << "a plain comment sets nothing";
    EXPECT_EQ(Column(reader, "B_TEXT")->condition, 2);
    // A READ-ONLY TABLE directive sets both flags; the table-level flag is what later drops the
    // table's access to 0.
    EXPECT_EQ(Column(reader, "TAIL")->flags, ATTR_READ_ONLY | ATTR_READ_ONLY_TABLE);
    EXPECT_EQ(Column(reader, "TAIL")->offset, 15u) << "blanks in a field line are ignored";
    EXPECT_EQ(reader.fieldsEnd, 20);

    // GetAt is 0-based, so index 0 is condition 1.
    auto* c1 = static_cast<xfdCond*>(reader.conditions.GetAt(0));
    auto* c2 = static_cast<xfdCond*>(reader.conditions.GetAt(1));
    auto* c3 = static_cast<xfdCond*>(reader.conditions.GetAt(2));
    auto* c4 = static_cast<xfdCond*>(reader.conditions.GetAt(3));
    EXPECT_STREQ(c1->fieldName.gets(), "REC_TYPE");
    EXPECT_STREQ(c1->value.gets(), "'A'");
    EXPECT_STREQ(c1->tableName.gets(), "MULTI_A");
    EXPECT_STREQ(c2->extraWhere.gets(), "AND B_FLAG = 'Y'");
    // c3's expected whereText below is built from the values of c1 and c2 on REC_TYPE, not from a
    // value of its own.
    EXPECT_EQ(c3->kind, 3);
    EXPECT_STREQ(c3->tableName.gets(), "MULTI_C");
    // Operands refer to other conditions by number, here 1 and 2. c4 has no table name, so it
    // never becomes a table.
    EXPECT_EQ(c4->operandA, 1);
    EXPECT_EQ(c4->operandB, 2);
    EXPECT_EQ(c4->tableName.length(), 0);
    EXPECT_STREQ(c1->whereText.gets(), "(MULTI_A.REC_TYPE = 'A')");
    EXPECT_STREQ(c2->whereText.gets(), "(MULTI_B.REC_TYPE = 'B' AND B_FLAG = 'Y')");
    EXPECT_STREQ(c3->whereText.gets(), "(MULTI_C.REC_TYPE != 'A' AND MULTI_C.REC_TYPE != 'B')");
    EXPECT_EQ(c4->whereText.length(), 0) << "unnamed conditions get no text";

    // The named conditions in dictionary order.
    std::vector<std::pair<int, std::string>> named;
    // The iteration state lives in the reader; 0 ends the walk. Only named conditions are
    // returned, so 4 is skipped.
    for (std::int16_t n = reader.getNextTableCond(); n != 0; n = reader.getNextTableCond())
        named.emplace_back(n, reader.getTableCond(n).gets());
    EXPECT_EQ(named,
        (std::vector<std::pair<int, std::string>> {
            {1, "MULTI_A"}, {2, "MULTI_B"}, {3, "MULTI_C"}}));

    // A record-type table takes the common fields and those of its type; the
    // type field itself stays; fields of other types are left out.
    RelBase entry("MULTI_A", nullptr);
    // Starting from ACCESS_ALL makes the drop to 0 below visible.
    entry.access = ACCESS_ALL;
    Relation table(entry);
    // Condition 1 selects the MULTI_A record type.
    ASSERT_EQ(table.ReadXfd(reader, 1), 0);
    std::vector<std::string> names;
    for (Attribute* a = table.attributes.GetFirst(); a != nullptr; a = table.attributes.GetNext())
        names.emplace_back(a->name.gets());
    EXPECT_EQ(
        names, (std::vector<std::string> {"REC_ID", "REC_TYPE", "SECRET", "A_AMOUNT", "TAIL"}));
    EXPECT_EQ(table.access, 0) << "READ-ONLY TABLE";
    // recordLength is checked as computed by ReadXfd for this table, not taken from the
    // dictionary's fieldsEnd of 20.
    EXPECT_EQ(table.recordLength, 40);
    EXPECT_STREQ(table.whereText.gets(), "(MULTI_A.REC_TYPE = 'A')");
    ASSERT_NE(table.tableCondition, nullptr);
    // The table condition is a tree looked up by condition number; node 1 must be bound to the
    // REC_TYPE column.
    EXPECT_EQ(table.tableCondition->Node(1)->column->name, "REC_TYPE");
}

TEST(Xfd, DateMaskRulesAndFieldsEnd)
{
    // The record line allows 10 to 50 bytes. Each field line tries one date rule: a flagged field
    // with no mask, a mask that is not a date, lengths 7 and 5, and another type code. The 999
    // line spans 34+10=44.
    const std::string text = "XFD,02,DM,dm.dat\n00050,00010,000\n000\n0005,0005\n"
                             "00000,00008,01,00008,000,001,000,NO-MASK\n"
                             "00008,00008,01,00008,000,001,000,BAD-MASK,MMDD\n"
                             "00016,00007,01,00007,000,000,000,SEVEN\n"
                             "00023,00005,01,00005,000,000,000,FIVE\n"
                             "00028,00006,23,00006,000,000,000,FLOAT\n"
                             "00034,00010,00,00010,000,000,999,UNUSED\n";
    TempDictionary file(text, "DM");
    Xfd reader(file.path.c_str(), nullptr, true);
    ASSERT_EQ(reader.error, 0) << reader.errorText.gets();
    EXPECT_EQ(Column(reader, "NO_MASK")->DateFormat(), nullptr) << "user type 1 without a mask";
    EXPECT_EQ(Column(reader, "BAD_MASK")->DateFormat(), nullptr) << "not a valid date mask";
    EXPECT_STREQ(Column(reader, "SEVEN")->DateFormat(), "YYYMMDD");
    EXPECT_EQ(Column(reader, "FIVE")->DateFormat(), nullptr);
    EXPECT_EQ(Column(reader, "FLOAT")->DateFormat(), nullptr);
    EXPECT_EQ(Column(reader, "UNUSED"), nullptr);
    // UNUSED yields no column, yet its end of 44 still sets fieldsEnd.
    EXPECT_EQ(reader.fieldsEnd, 44) << "a 999 line still counts for the end of the fields";
}

TEST(Xfd, ConditionTexts)
{
    // T is numeric, C alphanumeric; values are written as SQL literals for
    // their field's type.
    const std::string text = "XFD,02,RT,rt.dat\n00010,00010,000\n007\n"
                             "001,1,T,'1',T_ONE\n"
                             "002,4,C,X,C_BIG\n"
                             "003,2,001,002,BOTH\n"
                             "004,9,001,002,EITHER\n"
                             "005,8,U,\"q\",UNKNOWN_FIELD\n"
                             "006,6,T,7\n"
                             "007,3,T,REST\n"
                             "0002,0002\n"
                             "00000,00001,01,00001,000,000,000,T\n"
                             "00001,00009,00,00009,000,000,000,C\n";
    TempDictionary file(text, "RT");
    Xfd reader(file.path.c_str(), nullptr, true);
    ASSERT_EQ(reader.error, 0) << reader.errorText.gets();
    // Indexed by list position. The nullptr entry is never read, because the loop tests for an
    // empty table name first.
    const char* expected[] = {
        "(T_ONE.T = 1)",
        "(C_BIG.C > 'X')",
        "(BOTH.T = 1 AND BOTH.C > 'X')",
        "((EITHER.T = 1) OR (EITHER.C > 'X'))",
        "(UNKNOWN_FIELD.U NOT = \"q\")",
        nullptr, // unnamed
        "(REST.T != 1 AND REST.T >= 7)",
    };
    int i = 0;
    // i advances in the loop header, so it counts every condition, unnamed ones included.
    for (PListItem* node = reader.conditions.FirstItem(); node != nullptr; node = node->next, ++i) {
        const auto* cond = static_cast<const xfdCond*>(node->object);
        if (cond->tableName.length() == 0)
            EXPECT_EQ(cond->whereText.length(), 0);
        else
            EXPECT_STREQ(cond->whereText.gets(), expected[i]) << cond->tableName.gets();
    }
    // Seven conditions were kept, in file order.
    EXPECT_EQ(i, 7);
}

TEST(Xfd, CompoundConditionSelectsItsTable)
{
    // A record-type table whose condition is an AND or an OR is filtered by
    // that condition like any other record-type table.
    const std::string text = "XFD,02,CT,ct.dat\n00010,00010,000\n004\n"
                             "001,1,REC-TYPE,\"B\"\n"
                             "002,1,REC-FLAG,\"X\"\n"
                             "003,2,001,002,TYPEB\n"
                             "004,9,001,002,EITHER\n"
                             "0003,0003\n"
                             "00000,00001,00,00001,000,000,000,REC-TYPE\n"
                             "00001,00001,00,00001,000,000,000,REC-FLAG\n"
                             "00002,00008,00,00008,000,000,003,B-TEXT\n";
    TempDictionary file(text, "CT");
    Xfd reader(file.path.c_str(), nullptr, true);
    ASSERT_EQ(reader.error, 0) << reader.errorText.gets();
    const struct {
        std::int16_t number;
        const char* table;
        const char* where;
    } cases[] = {
        {3, "TYPEB", "(TYPEB.REC_TYPE = \"B\" AND TYPEB.REC_FLAG = \"X\")"},
        {4, "EITHER", "((EITHER.REC_TYPE = \"B\") OR (EITHER.REC_FLAG = \"X\"))"},
    };
    for (const auto& c : cases) {
        RelBase entry(c.table, nullptr);
        Relation table(entry);
        // Loading by condition 3 or 4 must succeed even though neither names a field directly.
        ASSERT_EQ(table.ReadXfd(reader, c.number), 0) << c.table;
        EXPECT_STREQ(table.whereText.gets(), c.where) << c.table;
        ASSERT_NE(table.tableCondition, nullptr);
        // The condition tree's node for the table's own number holds the AND or OR kind.
        EXPECT_EQ(table.tableCondition->Node(c.number)->kind, c.number == 3 ? COND_AND : COND_OR);
    }
}

TEST(Xfd, HeaderAndStructureErrors)
{
    // The parts are appended in file order, so each case stops just after the part whose error it
    // expects. The rec line declares one key, so key must follow. full is true only where the
    // error lies in the field section, which a header read never reaches.
    const std::string head = "XFD,02,BAD,bad.dat\n";
    const std::string rec = "00010,00010,001\n";
    const std::string key = "0,0,0,0\n01\nK\n";
    const std::string noCond = "000\n";
    struct Case {
        std::string text;
        bool full;
        const char* expected;
    } cases[] = {
        {"", false, "BAD.xfd is empty"},
        {"\n\r\n\t\n", false, "BAD.xfd is empty"},
        {"# only a comment\n", false, "BAD.xfd is empty"},
        {"XFE,02,BAD,bad.dat\n", false, "BAD.xfd corrupted: bad first header parameter"},
        {"XFD;02,BAD,bad.dat\n", false, "BAD.xfd corrupted: bad second header parameter"},
        {"XFD,02;BAD,bad.dat\n", false, "BAD.xfd corrupted: bad second header parameter"},
        {"XFD\n", false, "BAD.xfd corrupted: bad second header parameter"},
        {"XFD,02,BAD\n", false, "BAD.xfd corrupted: bad third header parameter"},
        {"XFD,02,BAD,bad.dat,71\n", false, "BAD.xfd corrupted: bad fifth header parameter"},
        {"XFD,02,BAD,bad.dat,F\n", false, "BAD.xfd corrupted: bad fifth header parameter"},
        {head, false, "BAD.xfd have not record informations at line 2"},
        {head + "00010,00010\n", false, "BAD.xfd have not record informations at line 2"},
        {head + "0001x,00010,000\n", false, "BAD.xfd have not record informations at line 2"},
        {head + rec, false, "BAD.xfd have not first record informations for key 1"},
        {head + rec + "0,0,1\n", false,
            "BAD.xfd syntax error in first record informations for key 1"},
        {head + rec + "0,0,0,0\n", false, "BAD.xfd have not number field informations for key 1"},
        {head + rec + "0,0,0,0\n2\n", false,
            "BAD.xfd have not number field informations for key 1"},
        {head + rec + "0,0,0,0\n02\nK\n", false, "BAD.xfd have not field name 2 for key 1"},
        {head + rec + key, false, "BAD.xfd have not condition number"},
        {head + rec + key + "01\n", false, "BAD.xfd have not condition number"},
        {head + rec + key + "001\n", false, "BAD.xfd condition row not found"},
        {head + rec + key + "001\n01,1,X\n", false, "BAD.xfd condition row not found"},
        {head + rec + key + "001\n001,1,X\n", false, "BAD.xfd condition row not found"},
        {head + rec + key + "001\n001,2,0x1,2\n", false, "BAD.xfd condition row not found"},
        {head + rec + key + noCond, true, "BAD.xfd have not field number"},
        {head + rec + key + noCond + "0001;0001\n", true, "BAD.xfd have not field number"},
        {head + rec + key + noCond + "0001,0001\n00000,00002,00,00002,000,000,000\n", true,
            "BAD.xfd syntax error"},
        {head + rec + key + noCond + "0001,0001\n00000;00002,00,00002,000,000,000,X\n", true,
            "BAD.xfd syntax error"},
        {head + rec + key + noCond + "0001,0001\n0000a,00002,00,00002,000,000,000,X\n", true,
            "BAD.xfd syntax error"},
    };
    for (const auto& c : cases) {
        // Every failure uses error -1, and every text begins with the file name, BAD.xfd.
        SCOPED_TRACE(c.text);
        TempDictionary file(c.text);
        Xfd reader(file.path.c_str(), nullptr, c.full);
        EXPECT_EQ(reader.error, -1);
        EXPECT_STREQ(reader.errorText.gets(), c.expected);
    }
    // The same texts are fine up to the failing part.
    TempDictionary good(
        head + rec + key + noCond + "0001,0001\n00000,00002,00,00002,000,000,000,X\n");
    Xfd reader(good.path.c_str(), nullptr, true);
    EXPECT_EQ(reader.error, 0) << reader.errorText.gets();

    // The organisation: 70, missing, or an empty trailing field that counts as 70.
    for (const char* header : {"XFD,02,BAD,bad.dat,70\n", "XFD,02,BAD,bad.dat,\n",
             "XFD,02,BAD,bad.dat\n", "XFD,02,BAD,bad.dat,070\n"}) {
        TempDictionary file(header + rec + key + noCond);
        Xfd accepted(file.path.c_str(), nullptr, false);
        EXPECT_EQ(accepted.error, 0) << header << accepted.errorText.gets();
        EXPECT_EQ(accepted.organisation, 'F') << header;
        EXPECT_STREQ(accepted.fileName.gets(), "bad.dat") << header;
    }
}

TEST(Xfd, MissingFileAndXml)
{
    // Even when the open fails, name is set from the file name, and errorNative holds the errno.
    Xfd missing("/nonexistent/dir/CUSTOMER.XFD", nullptr, false);
    EXPECT_EQ(missing.error, -1);
    EXPECT_STREQ(missing.errorText.gets(), "/nonexistent/dir/CUSTOMER.XFD not found");
    EXPECT_EQ(missing.errorNative, ENOENT);
    EXPECT_STREQ(missing.name.gets(), "CUSTOMER");

    // An .xml path is read by the XML reader.
    std::unique_ptr<Efd> xml(ReadDictionary("/some/where/ORDERS.xml", nullptr, false));
    EXPECT_EQ(xml->error, -1);
    EXPECT_STREQ(xml->errorText.gets(), "/some/where/ORDERS.xml not found");
    EXPECT_STREQ(xml->name.gets(), "ORDERS");
    std::unique_ptr<Efd> text(ReadDictionary(Fixture("keys.xfd").c_str(), nullptr, false));
    EXPECT_EQ(text->error, 0);
}

TEST(Xfd, FailuresAreQueuedOnTheConnection)
{
    // With a DataBase pointer, reader failures are also queued on the connection.
    DataBase connection;
    {
        TempDictionary file("XFD,02,BAD,bad.dat\n");
        Xfd reader(file.path.c_str(), &connection, false);
        EXPECT_EQ(reader.error, -1);
    }
    // -1 here means an entry is waiting.
    EXPECT_EQ(LookError(nullptr, &connection, nullptr), -1);
    // Five characters of SQL state plus the terminator.
    char state[6];
    std::int32_t native = 0;
    char message[200];
    std::int16_t length = 0;
    ASSERT_EQ(
        GetError(nullptr, &connection, nullptr, state, &native, message, sizeof message, &length),
        0);
    // The queued entry wraps the reader's text in a connection failure with state 08001 and native
    // code -506.
    EXPECT_STREQ(state, "08001");
    EXPECT_EQ(native, -506);
    EXPECT_NE(std::string(message).find(
                  "Unable to establish connection: BAD.xfd have not record informations at line 2"),
        std::string::npos)
        << message;

    Xfd missing("/nonexistent/X.xfd", &connection, false);
    ASSERT_EQ(
        GetError(nullptr, &connection, nullptr, state, &native, message, sizeof message, &length),
        0);
    // Missing-file entries add the errno to the text.
    EXPECT_NE(
        std::string(message).find("/nonexistent/X.xfd not found (errno =2)"), std::string::npos)
        << message;
    // GetError removed both entries, so nothing is left.
    EXPECT_EQ(LookError(nullptr, &connection, nullptr), 0);
}

TEST(Xfd, BadInputIsReportedNotTrusted)
{
    // The record is exactly 50 bytes, with no conditions and one field. Each case breaks one
    // bound, e.g. LATE spans 45+10=55 > 50. For X_2, step 45 puts the second copy at 45..55 > 50.
    const std::string prefix = "XFD,02,BAD,bad.dat\n00050,00050,000\n000\n0001,0001\n";
    const std::string field = "00000,00010,00,00010,000,000,000,";
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {prefix + field + std::string(300, 'N') + "\n",
            "BAD.xfd syntax error: line longer than 256 characters"},
        {prefix + "00045,00010,00,00010,000,000,000,LATE\n",
            "BAD.xfd syntax error: field LATE ends past the record"},
        {prefix + "99999,99999,00,00010,000,000,999,HUGE\n",
            "BAD.xfd syntax error: field HUGE ends past the record"},
        {prefix + "90001,99999,00001\n90001,99999,00001\n" + field + "X\n90002,\n90002,\n",
            "BAD.xfd syntax error: OCCURS blocks too large"},
        {prefix + "90001,00002,00010\n" + field + "X\n",
            "BAD.xfd syntax error: OCCURS block without its end"},
        {prefix + "90001,00003,99999\n" + field + "X\n90002,\n",
            "BAD.xfd syntax error: OCCURS offset past 99999"},
        {prefix + "90001,00002,00045\n" + field + "X\n90002,\n",
            "BAD.xfd syntax error: field X_2 ends past the record"},
        {prefix + "90001,0000x,00010\n", "BAD.xfd syntax error"},
        {prefix + "90001,00002,00010\nshort\n90002,\n", "BAD.xfd syntax error"},
        {"XFD,02,BAD,bad.dat\n00000,00000,000\n", "BAD.xfd have not record informations at line 2"},
        {"XFD,02,BAD,bad.dat\n00010,00020,000\n", "BAD.xfd have not record informations at line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        TempDictionary file(c.text);
        Xfd reader(file.path.c_str(), nullptr, true);
        EXPECT_EQ(reader.error, -1);
        EXPECT_STREQ(reader.errorText.gets(), c.expected);
    }

    // Forty nested block openers exceed the nesting limit before any missing block end is
    // reported.
    std::string nested = prefix;
    for (int i = 0; i < 40; ++i)
        nested += "90001,00001,00000\n";
    TempDictionary deep(nested);
    Xfd reader(deep.path.c_str(), nullptr, true);
    EXPECT_EQ(reader.error, -1);
    EXPECT_STREQ(reader.errorText.gets(), "BAD.xfd syntax error: OCCURS blocks nested too deeply");

    // Binary garbage, and a good dictionary cut at every length: a clean
    // error or a usable read, never a crash.
    std::string garbage;
    // A fixed byte pattern, so every run sees the same input.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    TempDictionary junk(garbage);
    Xfd junkReader(junk.path.c_str(), nullptr, true);
    EXPECT_EQ(junkReader.error, -1);

    std::ifstream in(Fixture("occurs.xfd"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each prefix of a good dictionary must either fail with a non-empty text or succeed. Success
    // is only possible once the field-count line is included.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        TempDictionary cut(whole.substr(0, n));
        Xfd partial(cut.path.c_str(), nullptr, true);
        if (partial.error == 0)
            EXPECT_GT(n, whole.find("0005,0005")) << "a usable read needs the field count";
        else
            EXPECT_GT(partial.errorText.length(), 0);
    }
}

} // namespace
