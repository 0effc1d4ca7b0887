// Expression evaluation: operators, every scalar function, NULL propagation,
// the faults that must become NULL or a clamp, and the printer (whose output
// must read back as the same value).
#include <string>

#include <gtest/gtest.h>

#include "expr/scalar_functions.h"
#include "expr_fixture.h"
#include "values/stmt_attr.h"

using expr_test::TestScope;
using expr_test::ValueText;

namespace {

// The record used by every case: A 123.45, B -12.5, C 10, D 0, NAME "ab"
// (ten characters), CODE "ab" (five), BORN 2010-01-31 (packed date), F NULL.
void fill(TestScope& scope)
{
    // Set writes each text into the record buffer, so the column types decide what reads back.
    // Bare A means T.A here: A * (B + C) - D is 123.45 * (-12.5 + 10) - 0 = -308.625.
    scope.Set("T", "A", "123.45");
    scope.Set("T", "B", "-12.5");
    scope.Set("T", "C", "10");
    scope.Set("T", "D", "0");
    scope.Set("T", "NAME", "ab");
    scope.Set("T", "CODE", "ab");
    scope.Set("T", "BORN", "20100131");
    scope.Set("T", "OPT", "7");
    // A null text stores NULL, and the operators and functions below carry it through to their
    // result.
    scope.Set("T", "F", nullptr);
    // U has its own A, so T.A + U.A reads 123.45 + 5 = 128.45. X gives joined expressions a second
    // table.
    scope.Set("U", "A", "5");
    scope.Set("U", "X", "2");
}

// One case: the expression text and the ValueText it must give, "NULL" included.
struct EvalCase {
    const char* text;
    const char* expected;
};

// Returns the value as text, or "<invalid: message>" with the newest diagnostic when Parse gave
// null or an invalid expression. A failing case then shows the parser's reason in the comparison
// instead of dereferencing null.
std::string evaluate(TestScope& scope, const std::string& text)
{
    auto e = scope.Parse(text);
    if (e == nullptr || !e->valid)
        return "<invalid: " + (scope.errors.empty() ? std::string() : scope.errors.back().second) +
            ">";
    return ValueText(*e);
}

// Precedence and left associativity, traced with the record. A - B * C - D is 123.45 - (-12.5 *
// 10) - 0 = 248.45. C - (A + B) is 10 - 110.95 = -100.95. C / ABS(B) is 10 / 12.5 = 0.8. The
// spaced "1 . 5 + 1" is expected to read as 1.5 + 1.
TEST(ExpressionEval, Arithmetic)
{
    const EvalCase cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},
        {"12 / 4 * 3", "9"},
        {"12 / (4 * 3)", "1"},
        {"2 - (3 - 4)", "3"},
        {"- - 5", "5"},
        {"-2 * 3", "-6"},
        {"+7", "7"},
        {"A * (B + C) - D", "-308.625"},
        {"C - (A + B)", "-100.95"},
        {"C / ABS(B)", "0.8"},
        {"T.A + U.A", "128.45"},
        {"A - B * C - D", "248.45"},
        {"1 . 5 + 1", "2.5"},
    };
    for (const EvalCase& c : cases) {
        // A fresh scope per case keeps the diagnostics and stored values of one case from reaching
        // the next. The case text labels any failure.
        TestScope scope;
        fill(scope);
        EXPECT_EQ(evaluate(scope, c.text), c.expected) << c.text;
    }
}

// Each of these must end as NULL, not as an invalid expression or an infinity. That covers
// division by zero, a NULL operand, a domain fault such as SQRT of -1 or LOG of 0, and a result
// out of range such as EXP(1000).
TEST(ExpressionEval, NullAndFaultsGiveNull)
{
    const EvalCase cases[] = {
        {"A - F", "NULL"},
        {"F * 2", "NULL"},
        {"2 / F", "NULL"},
        {"A / D", "NULL"},
        {"0 / D", "NULL"},
        {"-A / 0", "NULL"},
        {"ABS(F)", "NULL"},
        {"SQRT(F)", "NULL"},
        {"ROUND(F, 1)", "NULL"},
        {"ROUND(1, F)", "NULL"},
        {"TRUNCATE(F, 1)", "NULL"},
        {"SQRT(0 - 1)", "NULL"},
        {"LOG(0)", "NULL"},
        {"LOG10(D)", "NULL"},
        {"ACOS(2)", "NULL"},
        {"EXP(1000)", "NULL"},
        {"COT(0)", "NULL"},
        {"F", "NULL"},
    };
    for (const EvalCase& c : cases) {
        TestScope scope;
        fill(scope);
        EXPECT_EQ(evaluate(scope, c.text), c.expected) << c.text;
    }
}

// ROUND moves halves toward positive infinity (2.5 gives 3, -2.5 gives -2). It truncates its
// places (1.9 acts as 1, so 1.26 gives 1.3). A huge places count keeps the value whole, and a huge
// negative one leaves 0. TRUNCATE cuts toward zero. ASIN(1) * 2 - ACOS(-1) is pi - pi = 0. CONVERT
// of text that is no number, like NAME, gives 0.
TEST(ExpressionEval, NumericFunctions)
{
    const EvalCase cases[] = {
        {"ABS(B)", "12.5"},
        {"ABS(3)", "3"},
        {"SIGN(B)", "-1"},
        {"SIGN(D)", "0"},
        {"SIGN(A)", "1"},
        {"CEILING(1.2)", "2"},
        {"CEILING(0 - 1.2)", "-1"},
        {"FLOOR(0 - 1.2)", "-2"},
        {"FLOOR(A)", "123"},
        {"SQRT(16)", "4"},
        {"EXP(0)", "1"},
        {"LOG(1)", "0"},
        {"LOG10(1000)", "3"},
        {"COS(0)", "1"},
        {"SIN(0)", "0"},
        {"TAN(0)", "0"},
        {"ATAN(0)", "0"},
        {"ASIN(1) * 2 - ACOS(0 - 1)", "0"},
        {"ROUND(1.25, 1)", "1.3"},
        {"ROUND(3.14159, 3)", "3.142"},
        {"ROUND(1234, -2)", "1200"},
        {"ROUND(1234, 0 - 2)", "1200"},
        {"ROUND(2.5, 0)", "3"},
        {"ROUND(-2.5, 0)", "-2"},
        {"ROUND(1.26, 1.9)", "1.3"},
        {"ROUND(A, 99999999999)", "123.45"},
        {"ROUND(A, -99999999999)", "0"},
        {"TRUNCATE(2.99, 0)", "2"},
        {"TRUNCATE(-2.01, 0)", "-2"},
        {"TRUNCATE(-1.55, 1)", "-1.5"},
        {"TRUNCATE(0.29, 2)", "0.29"},
        {"TRUNCATE(1.1, 1)", "1.1"},
        {"TRUNCATE(1234.5, -2)", "1200"},
        {"TRUNCATE(A, 99999999999)", "123.45"},
        {"TRUNCATE(A, -99999999999)", "0"},
        {"CONVERT('12.5', SQL_DOUBLE)", "12.5"},
        {"CONVERT(NAME, DOUBLE)", "0"},
        {"CONVERT(A, DOUBLE)", "123.45"},
    };
    for (const EvalCase& c : cases) {
        TestScope scope;
        fill(scope);
        EXPECT_EQ(evaluate(scope, c.text), c.expected) << c.text;
    }
}

TEST(ExpressionEval, StringFunctions)
{
    // CONVERT to CHAR writes a double with far more digits than %.15g, so 0.1 shows its binary
    // value. The packed date BORN reads as eight characters of text.
    const EvalCase cases[] = {
        {"SUBSTRING('abcdef', 2, 3)", "bcd"},
        {"SUBSTRING('abc', 2, 10)", "bc"},
        {"SUBSTRING('abc', 0, 2)", "ab"},
        {"SUBSTRING('abc', 5, 1)", "NULL"}, // the empty string reads as NULL
        {"SUBSTRING('abc', 2, -1)", "NULL"},
        {"SUBSTRING('abc', -99999999999, 99999999999)", "abc"},
        {"SUBSTRING(NAME, 1, 1)", "a"},
        {"LOCATE('b', 'abcb', 1)", "2"},
        {"LOCATE('b', 'abcb', 3)", "4"},
        {"LOCATE('x', 'abc', 1)", "0"},
        {"LOCATE('', 'abc', 2)", "2"},
        {"LOCATE('b', 'abc', 99999999999)", "0"},
        {"LOCATE('b', NAME, 1)", "2"},
        {"LENGTH(NAME)", "10"},
        {"LENGTH(RTRIM(NAME))", "2"},
        {"LENGTH('')", "0"},
        {"CONCAT('ab', 'cd')", "abcd"},
        {"CONCAT(CODE, 'x')", "ab   x"},
        {"CONCAT(LTRIM('  a '), RTRIM(' b  '))", "a  b"},
        {"LCASE('AbC')", "abc"},
        {"LOWER(NAME)", "ab        "},
        {"UCASE(NAME)", "AB        "},
        {"UPPER(SUBSTRING('abcdef', 2, 2))", "BC"},
        {"ASCII('A')", "65"},
        {"ASCII(NAME)", "97"},
        {"ASCII('')", "0"},
        {"ASCII(CHAR(200))", "-56"},
        {"CHAR(65)", "A"},
        {"CHAR(321)", "A"},
        {"CHAR(66.9)", "B"},
        {"SPACE(3)", "   "},
        {"LENGTH(SPACE(3))", "3"},
        {"LENGTH(SPACE(0 - 5))", "0"},
        {"LENGTH(SPACE(99999999999))", "255"},
        {"LENGTH(CONCAT(SPACE(200), SPACE(200)))", "255"},
        {"CONVERT(1.5, SQL_CHAR)", "1.5"},
        {"CONVERT(0.1, SQL_CHAR)", "0.100000000000000005551115123125782702"},
        {"CONVERT('x', CHAR)", "x"},
        {"LENGTH(BORN)", "8"},
        {"CONCAT(BORN, '!')", "20100131!"},
        {"'O''Brien'", "O'Brien"},
    };
    for (const EvalCase& c : cases) {
        TestScope scope;
        fill(scope);
        EXPECT_EQ(evaluate(scope, c.text), c.expected) << c.text;
    }
}

// A blank text stores NULL. Inside CONCAT or LENGTH that NULL counts as the empty string, giving
// "x" and 0.
TEST(ExpressionEval, BlankTextIsNullAndNullTextIsEmpty)
{
    TestScope scope;
    fill(scope);
    scope.Set("T", "NAME", "");
    EXPECT_EQ(evaluate(scope, "NAME"), "NULL");
    EXPECT_EQ(evaluate(scope, "CONCAT(NAME, 'x')"), "x");
    EXPECT_EQ(evaluate(scope, "LENGTH(NAME)"), "0");
}

// Both timestamps come from StatementTime, the fixture's fixed clock, so they agree to the second.
// The _28 form is 28 years earlier, with the same month, day and time.
TEST(ExpressionEval, CurrentTimestampUsesTheStatementClock)
{
    TestScope scope;
    auto now = scope.Parse("CURRENT_TIMESTAMP('YYYY-MM-DD HH:NN:SS')");
    auto minus28 = scope.Parse("CURRENT_TIMESTAMP_28('YYYY-MM-DD HH:NN:SS')");
    ASSERT_TRUE(now->valid && minus28->valid);
    const std::string a = ValueText(*now);
    const std::string b = ValueText(*minus28);
    ASSERT_EQ(a.size(), 19u) << a;
    ASSERT_EQ(b.size(), 19u) << b;
    EXPECT_EQ(std::stoi(a.substr(0, 4)) - 28, std::stoi(b.substr(0, 4)));
    EXPECT_EQ(a.substr(4), b.substr(4));
    EXPECT_TRUE(a.rfind("2010-0", 0) == 0 || a.rfind("2010-01-31", 0) == 0) << a;
}

// FieldExists is asked at evaluation, not at parse: both expressions are parsed while it returns
// true. Once conditionTrue is false, OPT reads as NULL both alone and under an operator (before
// that, 7 + 1 = 8).
TEST(ExpressionEval, MissingFieldOfARecordTypeIsNull)
{
    TestScope scope;
    fill(scope);
    auto single = scope.Parse("OPT");
    auto compound = scope.Parse("OPT + 1");
    EXPECT_EQ(ValueText(*compound), "8");
    scope.conditionTrue = false;
    EXPECT_EQ(ValueText(*single), "NULL");
    EXPECT_EQ(ValueText(*compound), "NULL");
}

// One parsed expression is evaluated again after each Set, with no new parse. RTRIM and UPPER of
// "ab" plus CHAR(10 + 55) give "ABA". Then "xyz" and 11 + 55 = 66 give "XYZB". A blank NAME reads
// as NULL and adds nothing to CONCAT, leaving "B".
TEST(ExpressionEval, ReevaluatesPerRow)
{
    TestScope scope;
    fill(scope);
    auto e = scope.Parse("CONCAT(UPPER(RTRIM(NAME)), CHAR(C + 55)) AS k");
    ASSERT_TRUE(e->valid);
    EXPECT_EQ(ValueText(*e), "ABA");
    scope.Set("T", "NAME", "xyz");
    scope.Set("T", "C", "11");
    EXPECT_EQ(ValueText(*e), "XYZB");
    scope.Set("T", "NAME", "");
    EXPECT_EQ(ValueText(*e), "B");
}

// The exact text of a decimal result.
std::string exactText(TestScope& scope, const std::string& text)
{
    // Reads the result through ToChar instead of ValueText's %.15g, so every digit of a packed
    // decimal shows.
    auto e = scope.Parse(text);
    if (e == nullptr || !e->valid)
        return "<invalid>";
    // getValueUpdated evaluates the expression before its value is read.
    StmtAttr* value = e->getValueUpdated();
    if (value->isNull())
        return "NULL";
    const char* chars = nullptr;
    std::int32_t length = 0;
    if (value->ToChar(chars, length) != 0 || length < 0)
        return "<error>";
    return std::string(chars, static_cast<std::size_t>(length));
}

// M1 + M2 cancels exactly to 0, leaving all 18 digits of M3. 0.1 + 0.2 is exactly 0.3 here, unlike
// in doubles. M3 * M3 keeps 34 digits with scale 4. A * 2 + C is 246.90 + 10 = 256.90, keeping A's
// scale of 2.
TEST(ExpressionEval, DecimalArithmeticIsExact)
{
    const EvalCase cases[] = {
        {"9999999999999999.99 + -9999999999999999.99 + 1234567890123456.78", "1234567890123456.78"},
        {"M1 + M2 + M3", "1234567890123456.78"},
        {"M3 - M1 - M2", "1234567890123456.78"},
        {"M3 * 100 - M3 * 99", "1234567890123456.78"},
        {"0.1 + 0.2", "0.3"},
        {"M3 * M3", "1524157875323883652796829976527.9684"},
        {"A * 2 + C", "256.90"},
        {"-M3", "-1234567890123456.78"},
        {"M1 + F", "NULL"},
        {"M1 + OPTNULL", "NULL"},
    };
    for (const EvalCase& c : cases) {
        TestScope scope;
        fill(scope);
        scope.Set("T", "M1", "9999999999999999.99");
        scope.Set("T", "M2", "-9999999999999999.99");
        scope.Set("T", "M3", "1234567890123456.78");
        std::string text = c.text;
        // OPTNULL is only a case label: it runs M1 + M2 with M2 set to NULL.
        if (text == "M1 + OPTNULL") {
            scope.Set("T", "M2", nullptr);
            text = "M1 + M2";
        }
        EXPECT_EQ(exactText(scope, text), c.expected) << c.text;
    }
    // Division stays on doubles, and a product past 38 digits falls back to them.
    TestScope scope;
    fill(scope);
    scope.Set("T", "M3", "1234567890123456.78");
    EXPECT_EQ(ValueText(*scope.Parse("M3 / 1")), "1.23456789012346e+15");
    scope.Set("T", "M1", "9999999999999999.99");
    EXPECT_EQ(ValueText(*scope.Parse("M1 * M1 * M1")), "1e+48");
}

// A source text and the exact text toString must print for it.
struct PrintCase {
    const char* text;
    const char* printed;
};

// Printing follows the postfix order, so A * (B + C) - D comes out with B + C first. Columns gain
// their table, LCASE, UCASE, SQL_CHAR and SQL_DOUBLE take their plain spellings, and unary minus
// prints as -1*. Each printed text is parsed again in the same scope and must give the source's
// value.
TEST(ExpressionPrint, PrintsSqlThatReadsBackAsTheSameValue)
{
    const PrintCase cases[] = {
        {"A * (B + C) - D", "((T.B+T.C)*T.A-T.D)"},
        {"'O''Brien'", "'O''Brien'"},
        {"{d '2010-01-31'}", "{d '2010-01-31'}"},
        {"{ts '2010-01-31 10:11:12'}", "{ts '2010-01-31 10:11:12'}"},
        {"LCASE(NAME)", "LOWER(T.NAME)"},
        {"UCASE(NAME)", "UPPER(T.NAME)"},
        {"CONVERT(A, SQL_CHAR)", "CONVERT(T.A, CHAR)"},
        {"CONVERT(NAME, SQL_DOUBLE)", "CONVERT(T.NAME, DOUBLE)"},
        {"SUBSTRING(NAME, 1, 2)", "SUBSTRING(T.NAME,1,2)"},
        {"A / (B * C)", "T.A/(T.B*T.C)"},
        {"A / B * C", "T.A/T.B*T.C"},
        {"C - (A + B)", "(T.C-(T.A+T.B))"},
        {"C / ABS(B)", "T.C/ABS(T.B)"},
        {"-A", "-1*T.A"},
        {"A - -B", "(T.A--1*T.B)"},
        {"A / -B", "T.A/(-1*T.B)"},
        {"1.50 + U.X", "(1.50+U.X)"},
        {"ROUND(A, 1) + TRUNCATE(B, 0)", "(ROUND(T.A,1)+TRUNCATE(T.B,0))"},
        {"LOCATE('b', NAME, 1)", "LOCATE('b',T.NAME,1)"},
        {"CURRENT_TIMESTAMP('YYYY')", "CURRENT_TIMESTAMP('YYYY')"},
    };
    for (const PrintCase& c : cases) {
        TestScope scope;
        fill(scope);
        auto e = scope.Parse(c.text);
        ASSERT_TRUE(e != nullptr && e->valid) << c.text;
        PString printed;
        e->toString(printed);
        EXPECT_STREQ(printed.gets(), c.printed) << c.text;
        // The source value is taken before the second parse. Both parses bind the same columns of
        // this scope.
        const std::string before = ValueText(*e);
        auto again = scope.Parse(printed.gets());
        ASSERT_TRUE(again != nullptr && again->valid) << printed.gets();
        EXPECT_EQ(ValueText(*again), before) << c.text << " printed as " << printed.gets();
    }
}

// The printed text is not checked here, only that it reads back to the same value.
TEST(ExpressionPrint, RoundTripKeepsValuesOfMixedExpressions)
{
    const char* texts[] = {
        "A / B / C * D + 1",
        "A / (B / (C * 2))",
        "A - (B - (C - 1))",
        "(A + B) * (C - 1) / (2 * B)",
        "2 * -(A + 1) / -B",
        "ABS(A - B) * SIGN(B) - ROUND(A / 7, 2)",
        "LENGTH(CONCAT(NAME, CODE)) * 2",
        "SUBSTRING(CONCAT('it''s ', NAME), 2, 4)",
    };
    for (const char* text : texts) {
        TestScope scope;
        fill(scope);
        auto e = scope.Parse(text);
        ASSERT_TRUE(e != nullptr && e->valid) << text;
        PString printed;
        e->toString(printed);
        auto again = scope.Parse(printed.gets());
        ASSERT_TRUE(again != nullptr && again->valid) << printed.gets();
        EXPECT_EQ(ValueText(*again), ValueText(*e)) << text << " printed as " << printed.gets();
    }
}

TEST(ScalarFunctions, ClampToIntNeverOverflows)
{
    EXPECT_EQ(ClampToInt(1e300), 2147483647);
    EXPECT_EQ(ClampToInt(-1e300), -2147483647 - 1);
    // Arithmetic with a NaN stays NaN, so the argument is NaN.
    EXPECT_EQ(ClampToInt(0.0 / 0.0 * 0 + __builtin_nan("")), 0);
    EXPECT_EQ(ClampToInt(-2.9), -2);
    EXPECT_EQ(ClampToInt(2147483646.5), 2147483646);
}

} // namespace
