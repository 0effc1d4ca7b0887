// The lexer, the classification pass and the keyword table.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sql/classify_tokens.h"
#include "sql/lex.h"
#include "sql/sql_word.h"

namespace {

using Tokens = std::vector<std::pair<std::int32_t, std::string>>;

// Rewinds first, so the list always starts at the first token wherever the cursor stood. The text
// is copied as exactly length() bytes.
Tokens tokensOf(Lex& lex)
{
    Tokens out;
    lex.Rewind();
    for (Token* t = lex.GetToken(); t != nullptr; t = lex.GetToken())
        out.emplace_back(
            t->code, std::string(t->text.gets(), static_cast<size_t>(t->text.length())));
    return out;
}

// Every entry of the table must scan without a fault. classify decides whether ClassifyTokens runs
// before the tokens are read.
Tokens scan(const std::string& text, bool classify)
{
    Lex lex(text.c_str(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(lex.Fault(), LexFault::None) << text;
    if (classify)
        ClassifyTokens(lex);
    return tokensOf(lex);
}

struct ScanCase {
    const char* text;
    bool classify;
    Tokens expected;
};

// Unclassified, words stay WORD ("1E5" and "x|y" included), and a doubled quote inside a string is
// kept as one quote. Classified, words become upper-case IDENTIFIER or K_ keyword codes, and a
// number, dot, number run joins even across blanks ("1 . 5"). A dot without a number on both sides
// stays separate. {d} and {ts} escapes become one DATE_ESCAPE token starting at the letter. {oj}
// and {fn} leave only their inner tokens. {t} and {call} keep their braces.
const ScanCase scanCases[] = {
    {"", false, {}},
    {" \t\r\n ", false, {}},
    {"a<>b", false, {{WORD, "a"}, {NOT_EQUAL, "<>"}, {WORD, "b"}}},
    {"a!=b", false, {{WORD, "a"}, {NOT_EQUAL, "!="}, {WORD, "b"}}},
    {"< <= > >= ! =", false,
        {{'<', "<"}, {LESS_EQUAL, "<="}, {'>', ">"}, {GREATER_EQUAL, ">="}, {'!', "!"},
            {'=', "="}}},
    {"'O''Brien'", false, {{QUOTED_STRING, "'O'Brien'"}}},
    {"''", false, {{QUOTED_STRING, "''"}}},
    {"'it''s' x", false, {{QUOTED_STRING, "'it's'"}, {WORD, "x"}}},
    {"\"Name\"", true, {{QUOTED_STRING, "\"Name\""}}},
    {"\"a'b\"", false, {{QUOTED_STRING, "\"a'b\""}}},
    {"12AB", true, {{IDENTIFIER, "12AB"}}},
    {"1E5", false, {{WORD, "1E5"}}},
    {"1.5", true, {{NUMBER, "1.5"}}},
    {"1 . 5", true, {{NUMBER, "1.5"}}},
    {"1.2.3", false, {{NUMBER, "1.2.3"}}},
    {"12 . 50 + 1", true, {{NUMBER, "12.50"}, {'+', "+"}, {NUMBER, "1"}}},
    {"1 . x", true, {{NUMBER, "1"}, {'.', "."}, {IDENTIFIER, "X"}}},
    {"1 .", true, {{NUMBER, "1"}, {'.', "."}}},
    {".5", true, {{'.', "."}, {NUMBER, "5"}}},
    {"select", true, {{K_SELECT, "SELECT"}}},
    {"SeLeCt", true, {{K_SELECT, "SELECT"}}},
    {"cust_name", true, {{IDENTIFIER, "CUST_NAME"}}},
    {"'abc'", true, {{QUOTED_STRING, "'abc'"}}},
    {"CUST-NAME", true, {{IDENTIFIER, "CUST"}, {'-', "-"}, {IDENTIFIER, "NAME"}}},
    {"{d '2010-01-31'}", false, {{DATE_ESCAPE, "d '2010-01-31'}"}}},
    {"{ ts '2010-01-31 00:00:00'}", false, {{DATE_ESCAPE, "ts '2010-01-31 00:00:00'}"}}},
    {"{oj A LEFT OUTER JOIN B ON A.X = B.X}", true,
        {{IDENTIFIER, "A"}, {K_LEFT, "LEFT"}, {K_OUTER, "OUTER"}, {K_JOIN, "JOIN"},
            {IDENTIFIER, "B"}, {K_ON, "ON"}, {IDENTIFIER, "A"}, {'.', "."}, {IDENTIFIER, "X"},
            {'=', "="}, {IDENTIFIER, "B"}, {'.', "."}, {IDENTIFIER, "X"}}},
    {"{fn UCASE(x)}", true, {{K_UCASE, "UCASE"}, {'(', "("}, {IDENTIFIER, "X"}, {')', ")"}}},
    {"{fn CONCAT({fn UCASE(a)}, b)}", true,
        {{K_CONCAT, "CONCAT"}, {'(', "("}, {K_UCASE, "UCASE"}, {'(', "("}, {IDENTIFIER, "A"},
            {')', ")"}, {',', ","}, {IDENTIFIER, "B"}, {')', ")"}}},
    {"{t '10:00:00'}", true,
        {{'{', "{"}, {IDENTIFIER, "T"}, {QUOTED_STRING, "'10:00:00'"}, {'}', "}"}}},
    {"{call proc}", true, {{'{', "{"}, {K_CALL, "CALL"}, {IDENTIFIER, "PROC"}, {'}', "}"}}},
    {"\v\f", false, {{'\v', "\v"}, {'\f', "\f"}}},
    {"(*+,-./:;=?#$%&@)", false,
        {{'(', "("}, {'*', "*"}, {'+', "+"}, {',', ","}, {'-', "-"}, {'.', "."}, {'/', "/"},
            {':', ":"}, {';', ";"}, {'=', "="}, {'?', "?"}, {'#', "#"}, {'$', "$"}, {'%', "%"},
            {'&', "&"}, {'@', "@"}, {')', ")"}}},
    {"\xc3\xa9t\xc3\xa9 x|y", false, {{WORD, "\xc3\xa9t\xc3\xa9"}, {WORD, "x|y"}}},
    {"CURRENT_TIMESTAMP_28 current_timestamp", true,
        {{K_CURRENT_TIMESTAMP_28, "CURRENT_TIMESTAMP_28"},
            {K_CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP"}}},
};

TEST(Lex, ScansAndClassifiesTheDialect)
{
    for (const ScanCase& c : scanCases)
        EXPECT_EQ(scan(c.text, c.classify), c.expected) << "input: " << c.text;
}

// This constructor reads up to the first zero byte; a null text gives no tokens at all.
TEST(Lex, NulTerminatedConstructorStopsAtTheFirstZero)
{
    Lex lex("a b");
    EXPECT_EQ(tokensOf(lex), (Tokens {{WORD, "a"}, {WORD, "b"}}));
    Lex none(nullptr);
    EXPECT_EQ(none.GetToken(), nullptr);
}

struct FaultCase {
    std::string text;
    LexSource source;
    LexFault fault;
    std::size_t tokensBefore;
};

TEST(Lex, RefusesTextsThatCannotBeStatements)
{
    // tokensBefore is the number of tokens kept ahead of the fault. For example, "select 'abc"
    // keeps "select". From client text, a zero byte is refused even inside a string or an escape,
    // and so are the marker bytes. 256 characters is too long: the quoted case is 1 + 254 + 1 =
    // 256 counting its quotes.
    const FaultCase cases[] = {
        {"select 'abc", LexSource::Client, LexFault::UnterminatedString, 1},
        {"'", LexSource::Client, LexFault::UnterminatedString, 0},
        {"'it''", LexSource::Client, LexFault::UnterminatedString, 0},
        {"\"abc''", LexSource::Client, LexFault::UnterminatedString, 0},
        {"x = {d '2010-01-01'", LexSource::Client, LexFault::UnterminatedEscape, 2},
        {"a \x03 b", LexSource::Client, LexFault::MarkerByte, 1},
        {"\x01", LexSource::Client, LexFault::MarkerByte, 0},
        {"\x05)", LexSource::Client, LexFault::MarkerByte, 0},
        {std::string("a\0b", 3), LexSource::Client, LexFault::NulByte, 1},
        {std::string("'a\0b'", 5), LexSource::Client, LexFault::NulByte, 0},
        {std::string("{d '\0'}", 7), LexSource::Client, LexFault::NulByte, 0},
        {std::string(256, 'A'), LexSource::Client, LexFault::TokenTooLong, 0},
        {std::string(300, '7'), LexSource::Client, LexFault::TokenTooLong, 0},
        {"x '" + std::string(254, 'q') + "'", LexSource::Client, LexFault::TokenTooLong, 1},
        {"{d '" + std::string(300, '1') + "'}", LexSource::Client, LexFault::TokenTooLong, 0},
    };
    for (const FaultCase& c : cases) {
        Lex lex(c.text.data(), static_cast<std::int32_t>(c.text.size()), c.source);
        EXPECT_EQ(lex.Fault(), c.fault) << c.text;
        // Each fault has a non-empty text.
        EXPECT_STRNE(lex.FaultText(), "") << c.text;
        EXPECT_EQ(tokensOf(lex).size(), c.tokensBefore) << c.text;
    }
}

// 255 characters is the longest token kept, and the quotes of a string count toward it: 1 + 253 +
// 1 = 255.
TEST(Lex, LongestTokensAreKept)
{
    std::string word(255, 'W');
    std::string quoted = "'" + std::string(253, 'q') + "'";
    for (const std::string& text : {word, quoted}) {
        Lex lex(text.c_str());
        EXPECT_EQ(lex.Fault(), LexFault::None);
        Token* t = lex.GetToken();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text.length(), 255);
    }
}

// Neither part alone is too long; the joined 200 + 1 + 200 = 401 characters exceeds the limit, so
// the fault comes from ClassifyTokens rather than from the constructor.
TEST(Lex, JoinedNumberOverTheLimitIsAFault)
{
    std::string text = std::string(200, '1') + " . " + std::string(200, '2');
    Lex lex(text.c_str());
    ClassifyTokens(lex);
    EXPECT_EQ(lex.Fault(), LexFault::TokenTooLong);
}

TEST(Lex, InternalTextTurnsMarkerBytesIntoTokens)
{
    // The literal is split after \x03 because "\x03B" would be read as one hex escape that
    // swallows the B.
    Lex lex("A.X\x03"
            "B.X \x01\x02\x04\x05",
        LexSource::Internal);
    ClassifyTokens(lex);
    EXPECT_EQ(lex.Fault(), LexFault::None);
    EXPECT_EQ(tokensOf(lex),
        (Tokens {{IDENTIFIER, "A"}, {'.', "."}, {IDENTIFIER, "X"}, {JOIN_EQUAL, "\x03"},
            {IDENTIFIER, "B"}, {'.', "."}, {IDENTIFIER, "X"}, {BOOL_OPEN, "\x01"},
            {BOOL_CLOSE, "\x02"}, {SUBQUERY_OPEN, "\x04"}, {SUBQUERY_CLOSE, "\x05"}}));
}

// Past the end, GetToken keeps returning null. UngetToken on the first token, or before any,
// returns null and rewinds. After running off the end at "c", UngetToken returns "b" and the next
// GetToken gives "c" again.
TEST(Lex, CursorWalksForwardAndBack)
{
    Lex empty("  ");
    EXPECT_EQ(empty.GetToken(), nullptr);
    EXPECT_EQ(empty.GetToken(), nullptr);
    EXPECT_EQ(empty.UngetToken(), nullptr);

    Lex lex("a b c");
    EXPECT_EQ(lex.UngetToken(), nullptr);
    EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "a");
    EXPECT_EQ(lex.UngetToken(), nullptr); // on the first token: rewinds
    EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "a");
    EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "b");
    EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "c");
    EXPECT_EQ(lex.GetToken(), nullptr);
    EXPECT_EQ(lex.GetToken(), nullptr);
    EXPECT_EQ(std::string(lex.UngetToken()->text.gets()), "b");
    EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "c");
    EXPECT_EQ(lex.GetToken(), nullptr);
}

// The texts are concatenated, so "ac" shows that "b" has left the list.
TEST(Lex, DeleteTokenKeepsTheCursorMeaningful)
{
    auto texts = [](Lex& lex) {
        std::string out;
        for (const auto& [code, text] : tokensOf(lex))
            out += text;
        return out;
    };
    {
        Lex lex("a b c");
        lex.GetToken();
        lex.GetToken();
        // With owned tokens DeleteToken frees the current token and returns null. The cursor then
        // stands so that the next GetToken gives the token that followed it.
        EXPECT_EQ(lex.DeleteToken(), nullptr); // b, owned: deleted
        EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "c");
        EXPECT_EQ(texts(lex), "ac");
    }
    {
        Lex lex("a b");
        lex.GetToken();
        lex.DeleteToken(); // the first: the next GetToken gives the new first
        EXPECT_EQ(std::string(lex.GetToken()->text.gets()), "b");
    }
    {
        Lex lex("a b");
        lex.GetToken();
        lex.GetToken();
        lex.DeleteToken(); // the last: the next GetToken gives null
        EXPECT_EQ(lex.GetToken(), nullptr);
        EXPECT_EQ(texts(lex), "a");
    }
    {
        Lex lex("a");
        lex.GetToken();
        lex.DeleteToken();
        EXPECT_EQ(lex.GetToken(), nullptr);
        // With no current token left, DeleteToken does nothing and returns null.
        EXPECT_EQ(lex.DeleteToken(), nullptr);
    }
}

// one and two live on the stack while dot and three are allocated with new, because ClassifyTokens
// deletes the tokens it drops when it joins 2 . 3.
TEST(Lex, WalksAForeignListWithoutOwningIt)
{
    Token one(IDENTIFIER, "ONE");
    Token two(NUMBER, "2");
    Token* three = new Token(NUMBER, "3");
    Token* dot = new Token(static_cast<toknum>('.'), ".");
    TokenList list;
    list.AddItem(&one);
    list.AddItem(&two);
    list.AddItem(dot);
    list.AddItem(three);
    {
        Lex lex(list);
        EXPECT_FALSE(lex.OwnsTokens());
        EXPECT_EQ(lex.GetToken(), &one);
        EXPECT_EQ(lex.GetToken(), &two);
        ClassifyTokens(lex); // joins 2 . 3, deleting the two tokens it drops
        // After ClassifyTokens the cursor starts again from the first token.
        EXPECT_EQ(lex.GetToken(), &one);
        EXPECT_EQ(lex.GetToken(), &two);
        EXPECT_EQ(lex.GetToken(), nullptr);
        lex.Rewind();
        lex.GetToken();
        EXPECT_EQ(lex.DeleteToken(), &one); // unlinked and handed back
    }
    // Four tokens, minus dot and three dropped by the join, minus one unlinked by DeleteToken,
    // leaves one.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(std::string(two.text.gets()), "2.3");
}

TEST(SqlWord, TableIsSortedWithConsecutiveCodes)
{
    // Codes must run without gaps from K_ABS in table order, the words must rise strictly by
    // strcmp, and FindResKey must find each word under its own code.
    for (std::int32_t i = 0; i < SqlWordCount; ++i) {
        EXPECT_EQ(SqlWord[i].code, K_ABS + i);
        if (i > 0) {
            EXPECT_LT(std::strcmp(SqlWord[i - 1].word, SqlWord[i].word), 0) << SqlWord[i].word;
        }
        EXPECT_EQ(FindResKey(SqlWord[i].word), SqlWord[i].code) << SqlWord[i].word;
    }
    // Prefixes, extensions, lower case and the empty text are all reported as IDENTIFIER.
    for (const char* other :
        {"", "A", "AAA", "ZZZ", "SELECTS", "abs", "CURRENT_TIMESTAMP_2", "WHEREX", "LOG1"})
        EXPECT_EQ(FindResKey(other), IDENTIFIER) << other;
    EXPECT_EQ(FindResKey(nullptr), IDENTIFIER);
}

} // namespace
