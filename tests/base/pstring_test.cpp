// PString: copies, counted copies, appending, substrings, conversions and
// out-of-range access.
#include <gtest/gtest.h>

#include <string>

#include "base/pstring.h"

namespace {

// Builds the std::string from gets() and length() rather than from the terminator, so zero bytes
// stored inside the text stay visible to the comparisons, where EXPECT_STREQ would stop at the
// first one.
std::string bytes(const PString& s)
{
    return std::string(s.gets(), static_cast<std::size_t>(s.length()));
}

// puts returns the new length. A null text returns 0 and keeps the old text, while an empty text
// empties the string.
TEST(PString, EmptyAndPuts)
{
    PString s;
    EXPECT_STREQ(s.gets(), "");
    EXPECT_EQ(s.length(), 0);

    EXPECT_EQ(s.puts("hello"), 5);
    EXPECT_EQ(s.puts(static_cast<const char*>(nullptr)), 0);
    EXPECT_STREQ(s.gets(), "hello") << "a null text leaves the string unchanged";
    EXPECT_EQ(s.puts(""), 0);
    EXPECT_STREQ(s.gets(), "");
    EXPECT_EQ(s.length(), 0);

    // Constructing from a null text gives an empty string rather than failing.
    PString fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.length(), 0);

    PString other("abc");
    EXPECT_EQ(s.puts(other), 3);
    EXPECT_EQ(s.puts(PString()), 0);
    EXPECT_EQ(s.length(), 0);

    // Self copies must not lose the text.
    other.puts(other);
    other = other;
    // The source points one byte into the string's own buffer, so the copy reads from the storage
    // it replaces; starting from "abc" the result must be "bc".
    other.puts(other.gets() + 1);
    EXPECT_STREQ(other.gets(), "bc");
}

// A counted copy takes exactly n bytes, zero bytes included. A zero or negative count, or a null
// text, leaves an empty string.
TEST(PString, CountedPutsKeepsZeroBytes)
{
    struct Case {
        const char* text;
        std::int32_t n;
        std::int32_t length;
        std::string held;
    } cases[] = {
        {"ab\0cd", 5, 5, std::string("ab\0cd", 5)},
        {"abc", 2, 2, "ab"},
        {"abc", 0, 0, ""},
        {"abc", -1, 0, ""},
        {nullptr, 3, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from "previous", so the checks show that the old text is replaced and
        // not left behind past the new length.
        PString s("previous");
        EXPECT_EQ(s.puts(c.text, c.n), c.length);
        EXPECT_EQ(s.length(), c.length);
        EXPECT_EQ(bytes(s), c.held);
    }
}

// Assigning '\0' gives length 0, so a zero character ends the text. A fill byte of 255 still
// counts as three characters, and a negative fill count gives an empty string.
TEST(PString, CharacterAssignmentAndFillConstruction)
{
    PString s("abc");
    s = 'z';
    EXPECT_STREQ(s.gets(), "z");
    s = '\0';
    EXPECT_EQ(s.length(), 0);

    PString filled(3, '*');
    EXPECT_STREQ(filled.gets(), "***");
    PString unset(3, static_cast<char>(255));
    EXPECT_EQ(unset.length(), 3);
    PString none(-4, 'x');
    EXPECT_EQ(none.length(), 0);
}

// The count is the number of bytes appended and returned. Bytes the text does not supply are
// stored as zeros: a null text with n=2 adds two zero bytes, and a count of 0 or below adds
// nothing.
TEST(PString, Concat)
{
    struct Case {
        const char* start;
        const char* text;
        std::int32_t n;
        std::int32_t returned;
        std::string held;
    } cases[] = {
        {"x", "ab", 4, 4, std::string("xab\0\0", 5)},
        {"x", "abc", 2, 2, "xab"},
        {"", "abc", 3, 3, "abc"},
        {"x", "abc", 0, 0, "x"},
        {"x", "abc", -2, 0, "x"},
        {"x", nullptr, 2, 2, std::string("x\0\0", 3)},
    };
    for (const Case& c : cases) {
        PString s(c.start);
        EXPECT_EQ(s.concat(c.text, c.n), c.returned) << c.start << "+" << c.n;
        EXPECT_EQ(bytes(s), c.held);
    }

    PString s("ab");
    s.concat('c');
    s += "de";
    s += PString("f");
    s += 'g';
    PString tail("hi");
    tail.concatTo(s);
    EXPECT_STREQ(s.gets(), "abcdefghi");
    // Appending the string to itself doubles it, from 9 to 18 bytes, without reading bytes it has
    // just written.
    s.concat(s);
    EXPECT_STREQ(s.gets(), "abcdefghiabcdefghi");
    // A null text appended with += changes nothing, so the length stays 18.
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(s.length(), 18);

    // Appending a piece of the string to itself, while it grows.
    PString grow("0123456789");
    // Each round appends the last 10 bytes taken from the string's own buffer while that buffer
    // grows, so the source may move during the append. After 40 rounds the length is 10 + 40*10 =
    // 410, and the last ten bytes are the digits again.
    for (int i = 0; i < 40; ++i)
        grow.concat(grow.gets() + grow.length() - 10, 10);
    EXPECT_EQ(grow.length(), 410);
    EXPECT_STREQ(grow(400, 10).gets(), "0123456789");
    PString copy(grow);
    EXPECT_EQ(copy.compare(grow), 0);
}

TEST(PString, PlusLeavesOperandsAlone)
{
    const PString left("ab");
    const PString right("cd");
    EXPECT_STREQ((left + "x").gets(), "abx");
    EXPECT_STREQ((left + 'y').gets(), "aby");
    EXPECT_STREQ((left + right).gets(), "abcd");
    EXPECT_STREQ(('z' + right).gets(), "zcd");
    EXPECT_STREQ(("pre" + right).gets(), "precd");
    EXPECT_STREQ(left.gets(), "ab");
    EXPECT_STREQ(right.gets(), "cd");
}

// Here the count is capped at the whole string's length and missing bytes come back as zeros. So
// (1,5) on "abc" gives length 3, "bc\0", and (5,2) gives two zero bytes. A start of INT32_MAX must
// not overflow.
TEST(PString, Substring)
{
    struct Case {
        std::int32_t start;
        std::int32_t count;
        std::int32_t length;
        std::string held;
    } cases[] = {
        {1, 5, 3, std::string("bc\0", 3)},
        {-2, 2, 2, "ab"},
        {0, 3, 3, "abc"},
        {2, 1, 1, "c"},
        {5, 2, 2, std::string("\0\0", 2)},
        {0, 0, 0, ""},
        {0, -3, 0, ""},
        {2147483647, 2, 2, std::string("\0\0", 2)},
    };
    const PString abc("abc");
    for (const Case& c : cases) {
        PString part = abc(c.start, c.count);
        EXPECT_EQ(part.length(), c.length) << c.start << "," << c.count;
        EXPECT_EQ(bytes(part), c.held) << c.start << "," << c.count;
    }
    // With an empty source the cap is 0, so any count gives an empty result.
    EXPECT_EQ(PString()(0, 4).length(), 0);
}

// An index outside the text yields a scratch zero byte. Writes through it are dropped, and a later
// out-of-range read must still see zero.
TEST(PString, IndexOutsideGivesScratchZero)
{
    PString s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s[3], '\0');
    EXPECT_EQ(s[-1], '\0');
    s[1] = 'X';
    s[3] = 'Y';
    s[-5] = 'Z';
    EXPECT_STREQ(s.gets(), "aXc");
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s[10], '\0') << "a lost write must not show through later reads";
    const PString& view = s;
    EXPECT_EQ(view[7], '\0');
}

TEST(PString, NumbersAndCase)
{
    struct Case {
        const char* text;
        std::int32_t asLong;
        double asDouble;
    } cases[] = {
        {"  42abc", 42, 42.0},
        {"-17", -17, -17.0},
        {"x12", 0, 0.0},
        {"", 0, 0.0},
        {"3.75", 3, 3.75},
        {"99999999999", 2147483647, 99999999999.0},
        {"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const Case& c : cases) {
        PString s(c.text);
        EXPECT_EQ(s.ToLong(), c.asLong) << c.text;
        EXPECT_DOUBLE_EQ(s.ToDouble(), c.asDouble) << c.text;
    }

    // toUpper and toLower return the string itself, so gets() can be chained; digits and blanks
    // are unchanged.
    PString s("MiXed 1");
    EXPECT_STREQ(s.toUpper().gets(), "MIXED 1");
    EXPECT_STREQ(s.toLower().gets(), "mixed 1");

    // The last case is INT32_MIN, whose magnitude does not fit in an int32.
    struct Decimal {
        std::int32_t value;
        const char* text;
    } decimals[] = {{-305, "-305"}, {0, "0"}, {7, "7"}, {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"}};
    for (const Decimal& d : decimals)
        EXPECT_STREQ(ToPString(d.value).gets(), d.text);
}

TEST(PString, PrintsAndCompare)
{
    PString s;
    EXPECT_EQ(s.prints("%s=%d", "n", 12), 4);
    EXPECT_STREQ(s.gets(), "n=12");
    const std::string wide(300, 'w');
    EXPECT_EQ(s.prints("%s", wide.c_str()), 300) << "long results are kept whole";
    EXPECT_EQ(s.prints("%s", ""), 0);
    EXPECT_EQ(s.length(), 0);

    EXPECT_LT(PString("abc").compare("abd"), 0);
    EXPECT_EQ(PString("abc").compare(PString("abc")), 0);
    EXPECT_GT(PString("b").compare("a"), 0);
    // A null text compares below any non-empty string.
    EXPECT_GT(PString("a").compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_TRUE(PString("x") == "x");
}

} // namespace
