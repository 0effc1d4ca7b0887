// Record-type conditions bound to a table instance's fields: every kind of
// condition on records of each type, dictionary values quoted or not, the
// values of a write taking the place of the record's, and dictionaries whose
// conditions refer to themselves or to numbers they do not have.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/tab_cond.h"
#include "exec/stmt_tab_cond.h"
#include "values/stmt_attr.h"

namespace {

// Records of 4 bytes: TYPE X(1), CODE 9(3); conditions 1..8 over them.
class StmtTabCondTest : public ::testing::Test {
protected:
    StmtTabCondTest() : type("TYPE"), code("CODE"), elsewhere("ELSEWHERE"), tree(9)
    {
        type.setType(T_ALPHA, 1, 0);
        type.length = 1;
        code.setType(T_ZONED, 3, 0);
        code.offset = 1;
        elsewhere.setType(T_ALPHA, 1, 0);
        elsewhere.length = 1;
        compare(1, type, "'A'", COND_EQUAL);
        compare(2, type, "B", COND_EQUAL);      // unquoted text: a string all the same
        compare(3, code, "'50'", COND_GREATER); // quoted number: compared as a number
        compare(4, type, nullptr, COND_OTHER);
        tree.InsertCompound(5, 1, 3, COND_AND);
        tree.InsertCompound(6, 2, 5, COND_OR);
        tree.InsertCompound(7, 7, 1, COND_AND);   // refers to itself
        tree.InsertCompound(8, 2, 12, COND_OR);   // 12: no such condition
        compare(9, elsewhere, "'A'", COND_EQUAL); // a column the instance does not have
        typeField = new StmtAttr(&db, &type, nullptr);
        codeField = new StmtAttr(&db, &code, nullptr);
        fields.AddItem(typeField);
        fields.AddItem(codeField);
        typeField->setBuffer(record, sizeof record);
        codeField->setBuffer(record, sizeof record);
    }

    void compare(std::int16_t n, Attribute& column, const char* value, std::int16_t kind)
    {
        tree.InsertCompare(n, column.name.gets(), value, kind);
        tree.Node(n)->column = &column;
    }

    // Loads a record (4 characters), or the null record.
    void Load(const char* bytes)
    {
        for (StmtAttr* field : {typeField, codeField})
            field->nullFlag = bytes == nullptr ? 1 : 0;
        if (bytes != nullptr)
            std::memcpy(record, bytes, sizeof record);
    }

    DataBase db;
    Attribute type;
    Attribute code;
    Attribute elsewhere;
    TabCond tree;
    std::uint8_t record[4] = {};
    StmtAttr* typeField = nullptr;
    StmtAttr* codeField = nullptr;
    PCopyList<StmtAttr> fields;
};

TEST_F(StmtTabCondTest, EveryKindOnRecordsOfEachType)
{
    StmtTabCond conditions(tree, fields, &db);
    const struct {
        const char* record; // null: the null record of an outer join
        std::string holds;  // conditions 1..9, 'T' or '.'
    } cases[] = {
        {"A100", "T.T.TT..."},
        {"A020", "T........"},
        {"B020", ".T...T.T."},
        {"C060", "..TT....."},
        {" 000", "...T....."},
        // No comparison holds on NULL, so the "other" condition does.
        {nullptr, "...T....."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record != nullptr ? c.record : "(null record)");
        Load(c.record);
        std::string got;
        for (std::int32_t n = 1; n <= 9; ++n)
            got += conditions.EvalCond(n) ? 'T' : '.';
        EXPECT_EQ(got, c.holds);
        EXPECT_TRUE(conditions.EvalCond(0));
        EXPECT_FALSE(conditions.EvalCond(10));
        EXPECT_FALSE(conditions.EvalCond(-1));
    }
}

TEST_F(StmtTabCondTest, EachCallJudgesTheRecordAsItIsNow)
{
    StmtTabCond conditions(tree, fields, &db);
    Load("A100");
    EXPECT_TRUE(conditions.EvalCond(5));
    std::memcpy(record, "B", 1); // changed in place, as a write does
    EXPECT_FALSE(conditions.EvalCond(5));
    EXPECT_TRUE(conditions.EvalCond(6));
}

TEST_F(StmtTabCondTest, ValuesOfAWriteTakeThePlaceOfTheRecords)
{
    StmtTabCond conditions(tree, fields, &db);
    Load("A100");
    Attribute textColumn("NEWTYPE");
    textColumn.setType(T_CHAR, 1, 0);
    StmtAttr newType(&db, textColumn, StmtAttr::kKindString);
    ASSERT_EQ(newType.FromString("B"), 0);
    const StmtTabCond::ValueOf values = [&](std::int32_t columnId) {
        return columnId == type.id ? &newType : nullptr;
    };
    EXPECT_FALSE(conditions.EvalCond(1, values));
    EXPECT_TRUE(conditions.EvalCond(2, values));
    EXPECT_TRUE(conditions.EvalCond(3, values)) << "CODE is not given: the record's is read";
    EXPECT_FALSE(conditions.EvalCond(4, values));
    // A NULL new type is of no named type.
    newType.setNullBuffer();
    EXPECT_FALSE(conditions.EvalCond(1, values));
    EXPECT_FALSE(conditions.EvalCond(2, values));
    // Without values the record decides again.
    EXPECT_TRUE(conditions.EvalCond(1));
}

// A text value is compared as the table's condition text reads it: as
// written when unquoted, else between its quotes with a doubled quote as one.
TEST(StmtTabCondValues, QuotesOfTextValues)
{
    DataBase db;
    Attribute name("NAME");
    name.setType(T_ALPHA, 8, 0);
    name.length = 8;
    const char* const written[] = {
        "'O''BRIEN'", "O'BRIEN", "\"O'BRIEN\"", "'O'BRIEN'", "\"A\"\"B\"", "'O''BRIE'", "OBRIEN"};
    TabCond tree(7);
    for (std::int16_t n = 1; n <= 7; ++n) {
        tree.InsertCompare(n, "NAME", written[n - 1], COND_EQUAL);
        tree.Node(n)->column = &name;
    }
    PCopyList<StmtAttr> fields;
    auto* field = new StmtAttr(&db, &name, nullptr);
    fields.AddItem(field);
    std::uint8_t record[8] = {};
    field->setBuffer(record, sizeof record);
    StmtTabCond conditions(tree, fields, &db);
    const struct {
        const char* record;
        std::string holds; // conditions 1..7
    } cases[] = {{"O'BRIEN ", "TTTT..."}, {"A\"B     ", "....T.."}, {"OBRIEN  ", "......T"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        std::memcpy(record, c.record, sizeof record);
        field->nullFlag = 0;
        std::string got;
        for (std::int32_t n = 1; n <= 7; ++n)
            got += conditions.EvalCond(n) ? 'T' : '.';
        EXPECT_EQ(got, c.holds);
    }
}

// Numbers in a dictionary are compared as numbers, quoted or not, whatever
// their size; a value that is no number never holds.
TEST(StmtTabCondValues, NumberValues)
{
    DataBase db;
    Attribute amount("AMOUNT");
    amount.setType(T_ZONED, 5, 2);
    const char* const written[] = {
        "'123.45'", "123.450", "1E2", "12X", "", "''", "99999999999999999999999999999999999999999"};
    TabCond tree(7);
    for (std::int16_t n = 1; n <= 7; ++n) {
        tree.InsertCompare(n, "AMOUNT", written[n - 1], n <= 2 ? COND_EQUAL : COND_LESS);
        tree.Node(n)->column = &amount;
    }
    PCopyList<StmtAttr> fields;
    auto* field = new StmtAttr(&db, &amount, nullptr);
    fields.AddItem(field);
    std::uint8_t record[5] = {};
    field->setBuffer(record, sizeof record);
    StmtTabCond conditions(tree, fields, &db);
    const struct {
        const char* record;
        std::string holds; // conditions 1..7
    } cases[] = {{"12345", "TT....T"}, {"00099", "..T...T"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        std::memcpy(record, c.record, sizeof record);
        field->nullFlag = 0;
        std::string got;
        for (std::int32_t n = 1; n <= 7; ++n)
            got += conditions.EvalCond(n) ? 'T' : '.';
        EXPECT_EQ(got, c.holds);
    }
}

} // namespace
