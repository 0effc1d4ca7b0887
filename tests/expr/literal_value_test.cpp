// Values made from literal tokens: the column each token gives and the value
// it holds.
#include <string>

#include <gtest/gtest.h>

#include "dict/attribute.h"
#include "sql/token.h"
#include "values/stmt_attr.h"

namespace {

// One token and what StmtAttr makes of it: column type, digits, length, name, date mask and text
// value.
struct LiteralCase {
    toknum code;
    const char* text;
    DataType type;
    std::int32_t digits;
    std::int32_t length;
    const char* name;
    const char* dateMask;
    const char* value; // ToChar text, or "NULL"
};

// Unknown types, NULL and failed conversions all give "NULL". A column with a date format is read
// through ToTsChar, anything else through ToChar.
std::string textOf(StmtAttr& value)
{
    if (value.column->type == T_UNKNOWN || value.isNull())
        return "NULL";
    const char* text = nullptr;
    std::int32_t length = 0;
    if (value.column->dateFormat != nullptr) {
        if (value.ToTsChar(text, length) != 0 || length < 0)
            return "NULL";
    } else if (value.ToChar(text, length) != 0 || length < 0) {
        return "NULL";
    }
    return std::string(text, static_cast<std::size_t>(length));
}

// Number tokens become doubles of length 8. A quoted string becomes T_CHAR with one digit per
// character and a length one more ("it's" gives 4 and 5), and the empty one reads as NULL. Date
// escapes become 17-digit T_CHAR values with a full timestamp mask, and an impossible month gives
// NULL. A marker and NULL have unknown type. Each records its token code as kind, and none is
// bound.
TEST(LiteralValue, EachTokenGivesItsColumnAndValue)
{
    const LiteralCase cases[] = {
        {NUMBER, "12.50", T_SQLDOUBLE, 0, 8, "12.50", nullptr, "12.5"},
        {NUMBER, "-1", T_SQLDOUBLE, 0, 8, "-1", nullptr, "-1"},
        {QUOTED_STRING, "'it's'", T_CHAR, 4, 5, "it's", nullptr, "it's"},
        {QUOTED_STRING, "\"Name\"", T_CHAR, 4, 5, "Name", nullptr, "Name"},
        {QUOTED_STRING, "''", T_CHAR, 0, 1, "", nullptr, "NULL"},
        {DATE_ESCAPE, "d '2010-01-31'}", T_CHAR, 17, 18, "d '2010-01-31'}", "YYYYMMDDHHNNSSTTT",
            "2010-01-31 00:00:00.000"},
        {DATE_ESCAPE, "ts '2010-01-31 10:11:12'}", T_CHAR, 17, 18, "ts '2010-01-31 10:11:12'}",
            "YYYYMMDDHHNNSSTTT", "2010-01-31 10:11:12.000"},
        {DATE_ESCAPE, "d '2010-13-01'}", T_CHAR, 17, 18, "d '2010-13-01'}", "YYYYMMDDHHNNSSTTT",
            "NULL"},
        {static_cast<toknum>('?'), "?", T_UNKNOWN, 0, 0, "?", nullptr, "NULL"},
        {K_NULL, "NULL", T_UNKNOWN, -1, -1, "NULL", nullptr, "NULL"},
    };
    for (const LiteralCase& c : cases) {
        Token token(c.code, c.text);
        StmtAttr value(nullptr, token, c.code);
        EXPECT_EQ(value.column->type, c.type) << c.text;
        EXPECT_EQ(value.column->digits, c.digits) << c.text;
        EXPECT_EQ(value.column->length, c.length) << c.text;
        EXPECT_STREQ(value.name.gets(), c.name) << c.text;
        EXPECT_STREQ(value.column->DateFormat() == nullptr ? "" : value.column->DateFormat(),
            c.dateMask == nullptr ? "" : c.dateMask)
            << c.text;
        EXPECT_EQ(value.kind, c.code) << c.text;
        EXPECT_FALSE(value.isBound()) << c.text;
        EXPECT_EQ(textOf(value), c.value) << c.text;
    }
}

// FromToken returns 1 when text is cut to the column (abcd into 3 gives abc), -1 for a token of
// the wrong kind, and 0 otherwise. A NULL token makes the value NULL. 12.345 into a zoned 4,2
// rounds to 12.35, stored as the digits 1235.
TEST(LiteralValue, FromTokenIntoExistingColumns)
{
    Attribute alpha("X");
    alpha.setType(T_ALPHA, 3, 0);
    StmtAttr text(nullptr, alpha, K_NULL);
    EXPECT_EQ(text.FromToken(Token(QUOTED_STRING, "'abcd'")), 1); // cut to 3
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data), 3), "abc");
    EXPECT_EQ(text.FromToken(Token(NUMBER, "12")), -1);
    EXPECT_EQ(text.FromToken(Token(K_NULL, "NULL")), 0);
    EXPECT_TRUE(text.isNull());

    Attribute zoned("Z");
    zoned.setType(T_ZONED, 4, 2);
    StmtAttr number(nullptr, zoned, K_NULL);
    EXPECT_EQ(number.FromToken(Token(NUMBER, "12.345")), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(number.data), 4), "1235");
    EXPECT_EQ(number.FromToken(Token(QUOTED_STRING, "'12'")), -1);
}

} // namespace
