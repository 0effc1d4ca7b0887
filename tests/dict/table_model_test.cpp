// The table model: names, storage lengths, dictionary type codes, date
// masks, key parts, layouts, collating tables and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"

namespace {

TEST(TableModel, NamesAreNormalised)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"customer", "CUSTOMER"}, {"9lives", "_9LIVES"}, {"order-line", "ORDER_LINE"}, {"", ""}};
    // Names are upper-cased, a leading digit gets a "_" prefix, and "-" becomes "_"; an empty name
    // stays empty.
    for (const auto& c : cases)
        EXPECT_STREQ(RelBase(c.in, nullptr).name.gets(), c.out) << c.in;

    Attribute filler("filler");
    // A column named "filler" is hidden by its name alone.
    EXPECT_TRUE(filler.IsHidden());
    Attribute amount("amount", nullptr, ATTR_READ_ONLY);
    EXPECT_EQ(amount.flags, ATTR_READ_ONLY);
    // Each Attribute is given a distinct id.
    EXPECT_NE(amount.id, filler.id);
    amount.setName("Filler");
    // setName checks the name again and ignores case, so renaming to "Filler" hides a column that
    // was visible.
    EXPECT_TRUE(amount.IsHidden());
}

TEST(TableModel, SetTypeLengths)
{
    struct Case {
        DataType type;
        SignType sign;
        std::int32_t digits;
        std::int32_t length;
    } cases[] = {
        {T_ALPHA, SIGN_NONE, 12, 12},
        {T_ZONED, SIGN_TRAILING_SEPARATE, 7, 8},
        {T_ZONED, SIGN_LEADING_SEPARATE, 7, 8},
        {T_ZONED, SIGN_TRAILING, 7, 7},
        {T_PACKED, SIGN_TRAILING, 7, 4},
        {T_PACKED, SIGN_NONE, 8, 5},
        {T_PACKED_NOSIGN, SIGN_NONE, 7, 4},
        {T_PACKED_NOSIGN, SIGN_NONE, 8, 4},
        {T_BINARY, SIGN_NONE, 0, 0},
        {T_BINARY, SIGN_NONE, 2, 1},
        {T_BINARY, SIGN_NONE, 4, 2},
        {T_BINARY, SIGN_NONE, 7, 4},
        {T_BINARY, SIGN_NONE, 10, 8},
        {T_BINARY, SIGN_NONE, 18, 8},
        {T_COMP, SIGN_NONE, 5, 5},
        {T_COMP, SIGN_LEADING, 5, 6},
        {T_NATIVE2, SIGN_NONE, 9, 2},
        {T_NATIVE4, SIGN_NONE, 9, 4},
        {T_FLOAT, SIGN_NONE, 0, 4},
        {T_DOUBLE, SIGN_NONE, 0, 8},
        {T_CHAR, SIGN_NONE, 10, 10},
        {T_SMALLINT, SIGN_NONE, 0, 2},
        {T_INTEGER, SIGN_NONE, 0, 4},
        {T_REAL, SIGN_NONE, 0, 4},
        {T_SQLDOUBLE, SIGN_NONE, 0, 8},
        {T_PACKED_ORDERED, SIGN_NONE, 7, 4},
        {T_UNKNOWN, SIGN_NONE, 5, 0},
    };
    // Length is derived from type, sign and digits. A separate sign adds a byte (7 digits become
    // 8). Packed stores two digits per byte plus a sign nibble: 7 digits give 4 bytes, 8 digits
    // give 5. The unsigned packed form needs 4 bytes for 8 digits. Binary rounds up to 1, 2, 4 or
    // 8 bytes. An unknown type has length 0.
    for (const auto& c : cases) {
        Attribute a("X");
        a.sign = c.sign;
        // The scale of 2 is kept whatever the type.
        a.setType(c.type, c.digits, 2);
        EXPECT_EQ(a.length, c.length) << c.type << " " << c.digits;
        EXPECT_EQ(a.digits, c.digits);
        EXPECT_EQ(a.scale, 2);
    }
    Attribute bad("X");
    bad.setType(T_ZONED, 5, 0);
    // An invalid type code leaves the type and length from the previous call unchanged.
    bad.setType(static_cast<DataType>(17), 9, 0);
    EXPECT_EQ(bad.type, T_ZONED);
    EXPECT_EQ(bad.length, 5);
}

TEST(TableModel, DictionaryTypeCodes)
{
    struct Case {
        std::int32_t kind, size, digits;
        DataType type;
        SignType sign;
        std::int32_t typeDigits;
        bool hidden;
    } cases[] = {
        {1, 5, 5, T_ZONED, SIGN_NONE, 5, false},
        {2, 6, 5, T_ZONED, SIGN_TRAILING_SEPARATE, 5, false},
        {3, 5, 5, T_ZONED, SIGN_TRAILING, 5, false},
        {4, 6, 5, T_ZONED, SIGN_LEADING_SEPARATE, 5, false},
        {5, 5, 5, T_ZONED, SIGN_LEADING, 5, false},
        {6, 6, 5, T_COMP, SIGN_LEADING, 5, false},
        {7, 5, 5, T_COMP, SIGN_NONE, 5, false},
        {8, 3, 5, T_PACKED, SIGN_NONE, 5, false},
        {9, 3, 5, T_PACKED, SIGN_TRAILING, 5, false},
        {10, 3, 5, T_PACKED_NOSIGN, SIGN_NONE, 5, false},
        {11, 4, 9, T_BINARY, SIGN_TRAILING, 9, false},
        {12, 2, 4, T_BINARY, SIGN_NONE, 4, false},
        {13, 2, 4, T_NATIVE2, SIGN_TRAILING, 0, false},
        {14, 4, 9, T_NATIVE4, SIGN_NONE, 0, false},
        {23, 4, 0, T_FLOAT, SIGN_NONE, 0, false},
        {23, 8, 0, T_DOUBLE, SIGN_NONE, 0, false},
        {0, 10, 10, T_ALPHA, SIGN_NONE, 10, false},
        {16, 3, 3, T_ALPHA, SIGN_NONE, 3, false},
        // Special sizes of kinds 6 and 10.
        {6, 4, 10, T_NATIVE4, SIGN_LEADING, 0, false},
        {10, 4, 10, T_NATIVE4, SIGN_NONE, 0, false},
        {10, 8, 18, T_ALPHA, SIGN_LEADING, 8, true},
    };
    // InToTtype maps a dictionary kind plus size and digits to type, sign and digits. Kind 23
    // picks float or double by size (4 or 8), and native types report 0 digits. Kinds 6 and 10
    // with size 4 become 4-byte native. Kind 10 with size 8 and 18 digits becomes a hidden 8-byte
    // alpha column renamed FILLER.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Attribute a("COL");
        a.InToTtype(c.size, c.kind, c.digits, 0);
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.sign, c.sign);
        EXPECT_EQ(a.digits, c.typeDigits);
        EXPECT_EQ(a.IsHidden(), c.hidden);
        if (c.hidden) {
            EXPECT_STREQ(a.name.gets(), "FILLER");
            EXPECT_EQ(a.length, 8);
        }
    }
}

TEST(TableModel, DateMasksAndNumericColumns)
{
    Attribute a("D");
    a.setType(T_ZONED, 8, 0);
    EXPECT_TRUE(a.IsNumeric());
    // Each accepted mask makes the zoned column non-numeric.
    for (const char* mask : {"YYYYMMDD", "JJJJ", "YYEEE"}) {
        a.setDateFmt(mask);
        ASSERT_NE(a.DateFormat(), nullptr) << mask;
        EXPECT_STREQ(a.DateFormat(), mask);
        EXPECT_FALSE(a.IsNumeric());
    }
    for (const char* mask : {"YYMMEEE", "MMDD", static_cast<const char*>(nullptr)}) {
        // A valid mask is set first, so the next call shows that a rejected or null mask clears
        // it.
        a.setDateFmt("YYYYMMDD");
        a.setDateFmt(mask);
        EXPECT_EQ(a.DateFormat(), nullptr);
    }
    // Alpha and char columns are never numeric, while integer is.
    a.setType(T_ALPHA, 8, 0);
    EXPECT_FALSE(a.IsNumeric());
    a.setType(T_CHAR, 8, 0);
    EXPECT_FALSE(a.IsNumeric());
    a.setType(T_INTEGER, 0, 0);
    EXPECT_TRUE(a.IsNumeric());
}

// A table of columns at the given offsets and lengths.
struct Columns {
    // Columns are named "C" plus their offset and made on the heap. The list only receives the
    // pointers, and owned is what the destructor deletes.
    explicit Columns(std::initializer_list<std::pair<std::uint32_t, std::int32_t>> layout)
    {
        for (const auto& [offset, length] : layout) {
            const std::string name = std::string("C").append(std::to_string(offset));
            auto* a = new Attribute(name.c_str());
            a->offset = offset;
            a->length = length;
            list.AddItem(a);
            owned.push_back(a);
        }
    }
    ~Columns()
    {
        for (Attribute* a : owned)
            delete a;
    }
    AttributeList list;
    std::vector<Attribute*> owned;
};

TEST(TableModel, LoadIndexPart)
{
    Columns table({{0, 5}, {5, 5}, {10, 3}, {13, 4}});
    // The description is segment count, duplicates flag, then size and offset for each segment.
    // The first argument 0 means key 1. The 10 bytes at offset 0 cover the columns at 0 and 5,
    // which become parts 1 and 2; the column at 10 is outside the segment.
    LoadIndexPart(0, "1,0,10,0", table.list);
    EXPECT_TRUE(table.owned[0]->IsIndex(1, 1));
    EXPECT_TRUE(table.owned[1]->IsIndex(1, 2));
    EXPECT_FALSE(table.owned[2]->IsIndexNumber(1));
    // Two segments continue the part numbers; duplicates flag "1".
    LoadIndexPart(1, "2,1,3,10,5,0", table.list);
    EXPECT_EQ(table.owned[2]->GetIndexPart(2), 1);
    EXPECT_EQ(table.owned[0]->GetIndexPart(2), 2);
    EXPECT_TRUE(table.owned[0]->IsIndexDups(2));
    EXPECT_FALSE(table.owned[0]->IsIndexDups(1));
    EXPECT_EQ(table.owned[0]->GetIndexNum(2), 2);
    EXPECT_EQ(table.owned[0]->GetIndexNum(1), 1);
    EXPECT_TRUE(table.owned[0]->IsIndexPart(2));
    EXPECT_FALSE(table.owned[3]->IsIndexPart(1));
    // The column at 5 is not in key 2, so it has no entry for that key.
    EXPECT_EQ(table.owned[1]->GetIndex(2), nullptr);

    // Segments that cover no whole column, start nowhere or are malformed add nothing.
    Columns other({{0, 5}, {5, 0}});
    // The descriptions are: a segment covering only part of a column, one starting at offset 2
    // where no column begins, truncated or non-numeric text, an empty string and a negative size.
    for (const char* description :
        {"1,0,3,0", "1,0,5,2", "1,0", "1,0,", "x,0,5,0", "1,0,5", "9,0,5 0", "", "3,1,-5,0"}) {
        LoadIndexPart(2, description, other.list);
        EXPECT_FALSE(other.owned[0]->IsIndexNumber(3)) << description;
    }
    // A null description is accepted and adds nothing.
    LoadIndexPart(2, nullptr, other.list);

    // A malformed segment is skipped; the segments after it still count.
    struct SkipCase {
        const char* description;
        std::int16_t key;
    } skips[] = {
        {"2,0,x,0,5,0", 10},
        {"2,0,5 0,7,5,0", 11}, // no comma after the size
        {"2,0,5,0y,5,0", 12},
        {"3,0,,,5,0,", 13},
    };
    for (const SkipCase& c : skips) {
        // Each description ends with a valid 5-byte segment at 0, so after the bad segment is
        // skipped the column at 0 still becomes part 1 of that key.
        LoadIndexPart(c.key - 1, c.description, other.list);
        EXPECT_TRUE(other.owned[0]->IsIndex(c.key, 1)) << c.description;
    }
    // A zero-length column ends a segment instead of looping.
    LoadIndexPart(3, "1,0,10,0", other.list);
    // The 10-byte segment reaches the zero-length column at 5. The walk stops there, the 5-byte
    // column stays part 1, and the empty column is not added.
    EXPECT_TRUE(other.owned[0]->IsIndex(4, 1));
    EXPECT_FALSE(other.owned[1]->IsIndexNumber(4));
}

// The bytes of a key as the file server describes it; anything malformed,
// short, long or out of range is -1.
TEST(TableModel, KeyDescriptionBytes)
{
    const struct {
        const char* description;
        std::int32_t bytes;
    } cases[] = {
        {"1,0,10,0", 10},
        {"2,1,3,10,5,0", 8},
        {" 2 , 0 , 4 , 0 , 3 , 4 ", 7},
        {"1,0,10,0,", 10},
        {"", -1},
        {"1,0", -1},
        {"1,0,5", -1},
        {"0,0", -1},
        {"x,0,5,0", -1},
        {"1,x,5,0", -1},
        {"2,0,5,0", -1},
        {"1,0,5,0,3,4", -1},
        {"1,0,-5,0", -1},
        {"1,0,0,0", -1},
        {"1,0,5,-1", -1},
        {"1,0,5,0y", -1},
        {"2,0,2147483647,0,1,0", -1},
        {"1,0,99999999999999999999,0", -1},
    };
    // The result is the sum of the segment sizes: "2,1,3,10,5,0" gives 3 + 5 = 8. Blanks around
    // numbers and a trailing comma are accepted. A segment count that disagrees with the segments
    // given, a size of 0 or less, a negative offset, trailing junk, a number out of range, or a
    // total above INT32_MAX (2147483647 + 1) gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(KeyDescriptionBytes(c.description), c.bytes) << c.description;
    EXPECT_EQ(KeyDescriptionBytes(nullptr), -1);
}

TEST(TableModel, RelationLayoutAndCopies)
{
    RelBase entry("orders", nullptr);
    entry.fileName.puts("orders.dat");
    entry.organisation = ORG_INDEXED;
    entry.keyBytes = {7, -1};
    std::vector<unsigned char> sequence(256);
    for (int i = 0; i < 256; ++i)
        sequence[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i);
    // The table is reversed, so entry i maps to 255 - i: entry 255 maps to 0 and entry 0 to 255.
    entry.setCollating(sequence.data());
    ASSERT_NE(entry.Collating(), nullptr);
    EXPECT_EQ(entry.Collating()[255], 0);
    EXPECT_EQ(entry.Collating()['A'], 255 - 'A');

    Relation table(entry);
    EXPECT_STREQ(table.fileName.gets(), "orders.dat");
    EXPECT_EQ(table.keyBytes, entry.keyBytes);
    EXPECT_NE(table.Collating(), entry.Collating()) << "deep copy";
    EXPECT_EQ(table.Collating()[0], 255);

    Attribute a("A");
    a.setType(T_ALPHA, 3, 0);
    Attribute b("B");
    b.setType(T_ZONED, 4, 0);
    // AddInvis adds a hidden copy that keeps the source's id and points back to this table.
    Attribute* ca = table.AddInvis(a);
    Attribute* cb = table.AddInvis(b);
    EXPECT_TRUE(ca->IsHidden());
    EXPECT_EQ(ca->id, a.id);
    EXPECT_EQ(ca->relation, &table);
    ca->flags = 0;
    table.visible.AddItem(ca);
    table.visible.AddItem(cb);
    // With no record length yet, visible columns are laid end to end: A has 3 bytes at 0, B has 4
    // zoned digits at 3, and the record length is 3 + 4 = 7.
    table.BufferCalc();
    EXPECT_EQ(ca->offset, 0u);
    EXPECT_EQ(cb->offset, 3u);
    EXPECT_EQ(table.recordLength, 7);
    cb->offset = 99;
    table.BufferCalc();
    EXPECT_EQ(cb->offset, 99u) << "a known record length keeps every offset";

    // SetInvis takes the original b, hides the table's copy cb and removes it from the visible
    // list.
    table.SetInvis(b);
    EXPECT_TRUE(cb->IsHidden());
    EXPECT_EQ(table.visible.Count(), 1);

    // The copy makes new column objects with the same ids, pointing to the copy. It also carries
    // both entries in attributes.
    Relation copy(table);
    ASSERT_EQ(copy.visible.Count(), 1);
    EXPECT_NE(copy.visible.GetFirst(), ca);
    EXPECT_EQ(copy.visible.GetFirst()->id, ca->id);
    EXPECT_EQ(copy.visible.GetFirst()->relation, &copy);
    EXPECT_EQ(copy.attributes.Count(), 2);

    // A Relation built from a DataBase pointer, null here, is a sort relation named SORT with open
    // mode 2.
    Relation sort(static_cast<DataBase*>(nullptr));
    EXPECT_STREQ(sort.name.gets(), "SORT");
    EXPECT_EQ(sort.organisation, ORG_SORT);
    EXPECT_EQ(sort.openMode, 2u);
}

TEST(TableModel, ConnectionSettingValues)
{
    DataBase db;
    // These are a new DataBase's defaults, which ReadSettings leaves alone when a setting is
    // absent.
    EXPECT_EQ(db.julianBase, 6);
    EXPECT_EQ(db.autoCommit, 1);
    EXPECT_EQ(db.maxOpenCache, 10);
    // Pairs are "$NAME=value" separated by blanks. $X keeps "$DATA/x" as text.
    db.FillReplace("$DATA=/srv/data $X=$DATA/x");
    PString path("$DATA/a $X");
    // The replaced "$X" becomes "$DATA/x", and that inserted "$DATA" is not expanded again.
    db.ReplaceChar(path);
    EXPECT_STREQ(path.gets(), "/srv/data/a $DATA/x") << "inserted text is not searched again";
    // Entries are split on blanks, and quotes keep an entry with a blank together. Replacements
    // are applied, and the extra blanks at the ends produce no empty entries.
    db.FillFilePrefix("  $DATA \"/with blank\"  rel");
    std::vector<std::string> prefixes;
    for (PString* p = db.filePrefixes.GetFirst(); p != nullptr; p = db.filePrefixes.GetNext())
        prefixes.emplace_back(p->gets());
    EXPECT_EQ(prefixes, (std::vector<std::string> {"/srv/data", "/with blank", "rel"}));
}

TEST(TableModel, ListsDictionaryFiles)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orla-list-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "one");
    fs::create_directories(root / "with blank");
    // Extensions XFD, EFD, VFD and XML match in any case. "d.txt", ".XFD" with no base name and
    // "e.xfdx" do not, leaving five matches with Z.XFD.
    for (const char* name : {"A.XFD", "b.efd", "V1.vfd", "c.Xml", "d.txt", ".XFD", "e.xfdx"})
        std::ofstream(root / "one" / name) << "x";
    std::ofstream(root / "with blank" / "Z.XFD") << "x";

    DataBase db;
    PStringCopyList list;
    // Directories are separated by blanks, and the one with a blank is quoted. The nonexistent
    // directory contributes nothing.
    const std::string value =
        (root / "one").string() + "  \"" + (root / "with blank").string() + "\" /nonexistent";
    db.LoadXfdNames(value.c_str(), list);
    std::vector<std::string> found;
    for (PString* p = list.GetFirst(); p != nullptr; p = list.GetNext())
        found.emplace_back(p->gets());
    ASSERT_EQ(found.size(), 5u);
    // Directories in order; entries in the order the directory yields them.
    EXPECT_EQ(found.back(), (root / "with blank" / "Z.XFD").string());
    // Only the first directory's entries are sorted, because their order is whatever the directory
    // listing gives. Each result is the directory plus "/" plus the name.
    std::sort(found.begin(), found.end() - 1);
    const std::string one = (root / "one").string() + "/";
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end() - 1),
        (std::vector<std::string> {one + "A.XFD", one + "V1.vfd", one + "b.efd", one + "c.Xml"}));
    fs::remove_all(root);
}

} // namespace
