// Like and StringCompare: wildcards, the backslash escape, trailing blanks, padding,
// collating tables, and patterns that would blow up a naive backtracking matcher.
#include <gtest/gtest.h>

#include <string>

#include "values/like.h"
#include "values/string_compare.h"
#include "values/token_codes.h"

namespace {

bool Matches(const std::string& value, const std::string& pattern)
{
    return Like(value.data(), pattern.data(), static_cast<std::int32_t>(value.size()),
        static_cast<std::int32_t>(pattern.size()));
}

TEST(Like, MatchesWildcardsEscapesAndTrailingBlanks)
{
    const struct {
        const char* value;
        const char* pattern;
        bool match;
    } cases[] = {
        {"ab", "a%", true},
        {"ab", "_b", true},
        {"ab", "%", true},
        {"ab", "ab%", true},
        {"ab", "a\\b", true},
        {"ab   ", "ab", true}, // trailing blanks of the value
        {"ab", "ab   ", true}, // and of the pattern
        {"abc", "%n", false},
        {"aXc", "a_c", true},
        {"ac", "a_c", false},
        {"AB", "ab", false},    // case-sensitive
        {"a%c", "a\\%c", true}, // escaped wildcard is literal
        {"abc", "a\\%c", false},
        {"a_c", "a\\_c", true},
        {"abc", "a\\_c", false},
        {"ab", "a\\", true}, // a final backslash matches any one character
        {"a", "a\\", false},
        {"abcabd", "%ab_", true}, // backtracking past a first partial match
        {"abcbd", "a%b%d", true},
        {"abcbe", "a%b%d", false},
        {"", "%", true},
        {"", "", true},
        {"x", "", false},
        {"   ", " ", true}, // blanks keep one blank
        {"   ", "_", true},
        {"   ", "__", false},
        {"a b", "a%", true},
        {"abc", "abc%%%", true},
        {"abc", "%%%abc", true},
        {"abc", "abcd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Matches(c.value, c.pattern), c.match)
            << "'" << c.value << "' LIKE '" << c.pattern << "'";
}

TEST(Like, PathologicalPatternsFinish)
{
    // A naive recursive matcher takes exponential time on these.
    const std::string value(5000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i)
        pattern += "%a";
    EXPECT_TRUE(Matches(value, pattern));
    EXPECT_FALSE(Matches(value, pattern + "b"));
    std::string underscores;
    for (int i = 0; i < 100; ++i)
        underscores += "%_";
    EXPECT_FALSE(Matches(value, underscores + "%b"));
}

TEST(StringCompare, PadsTheShorterTextAndHonoursTheCollatingTable)
{
    const struct {
        const char* left;
        const char* right;
        char pad;
        int sign;
    } cases[] = {
        {"AB", "AB   ", ' ', 0},
        {"AB   ", "AB", ' ', 0},
        {"AB", "AB C", ' ', -1},
        {"AB C", "AB", ' ', 1},
        {"AB", "AB\t", ' ', 1},  // a character below the pad
        {"AB", "AB ", '\0', -1}, // zero padding (T_CHAR against T_CHAR)
        {"ABD", "ABC", ' ', 1},
        {"\xE9", "z", ' ', 1}, // bytes are unsigned
        {"", "", ' ', 0},
    };
    for (const auto& c : cases) {
        const std::string l = c.left, r = c.right;
        const int got = StringCompare(l.data(), static_cast<std::int32_t>(l.size()), r.data(),
            static_cast<std::int32_t>(r.size()), nullptr, c.pad);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << "'" << c.left << "' vs '" << c.right << "'";
    }

    // A collating table that puts digits after letters.
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int d = 0; d < 10; ++d)
        table['0' + d] = static_cast<unsigned char>(200 + d);
    EXPECT_EQ(StringCompare("A", 1, "1", 1, nullptr, ' '), 'A' - '1');
    EXPECT_LT(StringCompare("A", 1, "1", 1, table, ' '), 0);
    EXPECT_LT(StringCompare("", 0, "1", 1, table, ' '), 0); // pad against the rest
}

TEST(StringCompare, MapsOperatorsAndLike)
{
    using namespace tokens;
    const struct {
        const char* left;
        std::int32_t op;
        const char* right;
        std::int32_t result;
    } cases[] = {
        {"END", kEqual, "END       ", 1},
        {"END", kIn, "END", 1},
        {"END", kNotEqual, "END ", 0},
        {"A", kLess, "B", 1},
        {"A", kLessEqual, "A", 1},
        {"B", kGreater, "A", 1},
        {"B", kGreaterEqual, "C", 0},
        {"x", kAlwaysTrue, "y", 1},
        {"x", 999, "x", 0}, // unknown operators are false
        {"SMITH", kLike, "SM%", 1},
        {"SMITH", kNotLike, "SM%", 0},
        {"JONES", kNotLike, "SM%", 1},
    };
    for (const auto& c : cases) {
        const std::string l = c.left, r = c.right;
        EXPECT_EQ(StringCompare(l.data(), static_cast<std::int32_t>(l.size()), c.op, r.data(),
                      static_cast<std::int32_t>(r.size()), nullptr, ' '),
            c.result)
            << c.left << " op " << c.op << " " << c.right;
    }
}

} // namespace
