// Expression parsing: postfix order, names and aliases, aggregates, where the
// expression stops, and the syntax diagnostics.
#include <string>

#include <gtest/gtest.h>

#include "expr_fixture.h"
#include "values/stmt_attr.h"

using expr_test::Postfix;
using expr_test::TestScope;

namespace {

// A source text and the Postfix string its item list must print.
struct PostfixCase {
    const char* text;
    const char* postfix;
};

// An operator whose right operand is a compound part comes after that part and is marked "~" as
// swapped. In A + B * C the product is listed first, so + gets "~", while A * B + C needs no swap.
// Unary minus becomes a multiply by -1. Unary plus and parentheses around one operand vanish, and
// columns print without their table.
TEST(ExpressionParse, BuildsPostfixWithPrecedenceAndSwaps)
{
    const PostfixCase cases[] = {
        {"A - B - C", "A B - C -"},
        {"A / B * C", "A B / C *"},
        {"A + B * C", "B C * A +~"},
        {"A * B + C", "A B * C +"},
        {"A * B - C * D", "A B * C D * -"},
        {"A - B * C - D", "B C * A -~ D -"},
        {"C - (A + B)", "A B + C -~"},
        {"C / ABS(D)", "D [263] C /~"},
        {"A * (B + C) - D", "B C + A *~ D -"},
        {"-A", "-1 A *"},
        {"-A * B", "-1 A * B *"},
        {"- - A", "-1 A * -1 *~"},
        {"+A", "A"},
        {"(A) + (B) * (C)", "A B C * +"},
        {"A - (B) * C", "B C * A -~"},
        {"T.A + U.A", "A A +"},
        {"SUBSTRING(NAME, 1 + 1, 3)", "NAME 1 1 + 3 [350]"},
        {"CONVERT(A, SQL_CHAR)", "A [379]"},
        {"CONVERT(A, char)", "A [379]"},
        {"CONVERT(NAME, DOUBLE)", "NAME [380]"},
        {"{fn UCASE(NAME)}", "NAME [357]"},
        {"'abc'", "abc"},
        {"?", "?"},
    };
    // No fill: only the structure is checked, not values. The first diagnostic is printed when
    // validity fails.
    for (const PostfixCase& c : cases) {
        TestScope scope;
        auto e = scope.Parse(c.text);
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->valid, 1u) << c.text << (scope.errors.empty() ? "" : scope.errors[0].second);
        EXPECT_EQ(Postfix(*e), c.postfix) << c.text;
    }
}

// A text, the first token left unread ("" when all of it was read), and the name the expression
// gets.
struct StopCase {
    const char* text;
    const char* rest;
    const char* name;
};

// A lone column keeps its name, and a literal is named by its text. An alias after AS or a bare
// word is upper-cased (y gives Y), while a quoted one keeps its case. A compound expression is
// "(expression)". An aggregate is named in lower case after its column, "*", or 0 for a compound
// argument. Parsing ends at a comma, a keyword such as FROM, an operator after an aggregate, or an
// unmatched ")".
TEST(ExpressionParse, StopsBeforeTheFirstTokenThatIsNotItsOwn)
{
    const StopCase cases[] = {
        {"'abc' + 1", "+", "abc"},
        {"SUM(A) + 1", "+", "sum(A)"},
        {"A, B", ",", "A"},
        {"A FROM T", "FROM", "A"},
        {"A y", "", "Y"},
        {"A AS total", "", "TOTAL"},
        {"A 'Total'", "", "Total"},
        {"A + B", "", "(expression)"},
        {"COUNT(*)", "", "count(*)"},
        {"SUM(A + B)", "", "sum(0)"},
        {"MAX(NAME) AS top", "", "TOP"},
        {"COUNT(DISTINCT C)", "", "count(C)"},
        {"A) x", ")", "A"},
    };
    for (const StopCase& c : cases) {
        TestScope scope;
        std::string rest;
        auto e = scope.Parse(c.text, true, &rest);
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->valid, 1u) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
        EXPECT_STREQ(e->name.gets(), c.name) << c.text;
    }
}

// An aggregate keeps its argument's value apart from its accumulator. COUNT(*) has one item and a
// double accumulator. MAX(NAME) reads NAME's own value but accumulates into a separate alpha
// value. SUM(DISTINCT B) records B as its distinct column. Without an aggregate, the accumulator
// is the value itself.
TEST(ExpressionParse, AggregatesGetAccumulators)
{
    TestScope scope;
    auto count = scope.Parse("COUNT(*)");
    ASSERT_EQ(count->valid, 1u);
    EXPECT_EQ(count->aggregate, K_COUNT);
    EXPECT_EQ(count->items.Count(), 1);
    EXPECT_EQ(count->aggregateValue->column->type, T_SQLDOUBLE);
    EXPECT_EQ(count->aggregateValue->kind, K_COUNT);

    auto max = scope.Parse("MAX(NAME)");
    ASSERT_EQ(max->valid, 1u);
    EXPECT_EQ(max->value, &scope.Column("T", "NAME"));
    EXPECT_NE(max->aggregateValue, max->value);
    EXPECT_EQ(max->aggregateValue->column->type, T_ALPHA);
    EXPECT_EQ(max->aggregateValue->kind, K_MAX);

    auto distinct = scope.Parse("SUM(DISTINCT B)");
    ASSERT_EQ(distinct->valid, 1u);
    EXPECT_EQ(distinct->distinctColumns.Count(), 1);
    EXPECT_EQ(distinct->distinctColumns.GetFirst(), &scope.Column("T", "B"));

    auto plain = scope.Parse("A * 2");
    ASSERT_EQ(plain->valid, 1u);
    EXPECT_EQ(plain->aggregate, K_NULL);
    EXPECT_EQ(plain->aggregateValue, plain->value);
    // An exact result is kept as a packed decimal wide enough for it.
    EXPECT_EQ(plain->value->column->type, T_PACKED);
    EXPECT_EQ(plain->value->column->digits, 8);
    EXPECT_EQ(plain->value->column->scale, 2);
    EXPECT_EQ(plain->columns.Count(), 1);
    // The exact form is given up for these: a division, an operand F, a function result, a product
    // of the three M columns, and a literal with 19 fraction digits.
    EXPECT_EQ(scope.Parse("A / 2")->value->column->type, T_SQLDOUBLE);
    EXPECT_EQ(scope.Parse("A + F")->value->column->type, T_SQLDOUBLE);
    EXPECT_EQ(scope.Parse("ABS(A) + 1")->value->column->type, T_SQLDOUBLE);
    EXPECT_EQ(scope.Parse("M1 * M2 * M3")->value->column->type, T_SQLDOUBLE);
    EXPECT_EQ(scope.Parse("1.1234567890123456789 + A")->value->column->type, T_SQLDOUBLE);
    // Only T is referenced here, giving order 1. Adding a U column raises the highest order to 2.
    EXPECT_EQ(plain->getHighestStmtRelOrder(), 1);

    auto joined = scope.Parse("T.A + U.X");
    EXPECT_EQ(joined->getHighestStmtRelOrder(), 2);

    // CONCAT gives a T_CHAR of 255. This is the same cap that holds the concatenation of two
    // SPACE(200) to 255.
    auto text = scope.Parse("CONCAT(NAME, CODE)");
    ASSERT_EQ(text->valid, 1u);
    EXPECT_EQ(text->value->column->type, T_CHAR);
    EXPECT_EQ(text->value->column->digits, 255);
}

// A text, whether aggregates are allowed, and the one diagnostic expected: number 12 for syntax,
// 15 for an unknown column.
struct ErrorCase {
    const char* text;
    bool aggregates;
    std::int32_t number;
    const char* message;
};

// Each bad text must leave a non-null expression with valid 0 and exactly one diagnostic, its
// message matched character for character. A keyword that expects "(" reports the token found, or
// NULL at the end. Type checks refuse text where a number is needed and numbers where text is
// needed.
TEST(ExpressionParse, ReportsSyntaxErrors)
{
    const ErrorCase cases[] = {
        {"", true, 12, "Unexpected end of statement"},
        {"A +", true, 12, "Unaspected end of statement"},
        {"SUM(A)", false, 12, "Aggregate function not allowed in that context"},
        {"SUM A", true, 12, "expected '(' found: 'A'"},
        {"SUM", true, 12, "expected '(' found: NULL "},
        {"ABS", true, 12, "expected '(' found: NULL "},
        {"ABS A", true, 12, "expected '(' found: 'A'"},
        {"AVG(", true, 12, "Unaspected end of statement"},
        {"COUNT(", true, 12, "Unaspected end of statement"},
        {"COUNT(* A", true, 12, "expected ')' found: 'A'"},
        {"COUNT(*", true, 12, "expected ')' found: NULL "},
        {"1 + SUM(A)", true, 12, "Invalid token SUM"},
        {"A + FROM", true, 12, "Invalid token FROM"},
        {"NULL", true, 12, "Invalid token NULL"},
        {"(A", true, 12, "Missing parenthesis before end"},
        {"(A, B)", true, 12, "Missing parenthesis before ,"},
        {"SUBSTRING(NAME, 1)", true, 12, "Missing comma before )"},
        {"ROUND(A", true, 12, "Missing comma before end"},
        {"CONVERT(A)", true, 12, "Missing comma before )"},
        {"CONVERT(A,", true, 12, "Expected <data type>, found <end statement>"},
        {"CONVERT(A, INTEGER)", true, 12, "Expected <data type>, found < INTEGER>"},
        {"CONVERT(A, FOO)", true, 12, "Unsupported data type < FOO>"},
        {"CONVERT(A, CHAR", true, 12, "Missing parenthesis before end"},
        {"A AS", true, 12, "Invalid token near end"},
        {"A AS +", true, 12, "Invalid token near +"},
        {"T.", true, 12, "Unexpected end of line"},
        {"T.+", true, 12, "Invalid token near +"},
        {"T.NOPE", true, 15, "Column not found: T.NOPE"},
        {"NOPE + 1", true, 15, "Column not found: NOPE"},
        {"SUM DISTINCT", true, 12, "expected '(' found: 'DISTINCT'"},
        {"SUM(DISTINCT", true, 12, "Expected <column name> found <end of statement>"},
        {"SUM(DISTINCT 1)", true, 12, "Expected <column name> found 1>"},
        {"SUM(DISTINCT A", true, 12, "Expected <)> found <end of statement>"},
        {"SUM(DISTINCT A B", true, 12, "Expected <)> found B>"},
        {"SUM(DISTINCT NAME)", true, 12, "Not numeric argument for distinct function"},
        {"AVG(NAME)", true, 12, "Invalid AVG argument"},
        {"SUM(CONCAT(NAME, 'x'))", true, 12, "Invalid SUM argument"},
        {"NAME * 2", true, 12, "Invalid operands in arithmetic expression"},
        {"ABS(NAME)", true, 12, "Invalid argument in function"},
        {"LENGTH(A)", true, 12, "Invalid arguments in string function"},
        {"UCASE(A)", true, 12, "Invalid argument in string function"},
        {"CHAR(NAME)", true, 12, "Invalid argument in string function"},
        {"CONCAT(NAME, A)", true, 12, "Invalid operands in string function"},
        {"ROUND(NAME, 1)", true, 12, "Invalid argument in ROUND/TRUNCATE"},
        {"LOCATE(NAME, NAME, NAME)", true, 12, "Invalid operands in string function"},
        {"SUBSTRING(A, 1, 2)", true, 12, "Invalid operands in string function"},
        {"CURRENT_TIMESTAMP(1)", true, 12, "Invalid argument in string function"},
        // An unknown function name is a column name; a keyword that is no function is
        // no item; a wrong argument count misses a comma or a parenthesis.
        {"FOO(1)", true, 15, "Column not found: FOO"},
        {"WHERE(1)", true, 12, "Invalid token WHERE"},
        {"ABS(1, 2)", true, 12, "Missing parenthesis before ,"},
        {"CONCAT('a')", true, 12, "Missing comma before )"},
        {"LOCATE('a', 'b')", true, 12, "Missing comma before )"},
        {"ROUND(1, 2, 3)", true, 12, "Missing parenthesis before ,"},
        {"ABS()", true, 12, "Invalid token )"},
    };
    // A fresh scope per case, so the diagnostic counted belongs to this text alone. Requiring one
    // entry shows the parser stops at its first fault.
    for (const ErrorCase& c : cases) {
        TestScope scope;
        auto e = scope.Parse(c.text, c.aggregates);
        ASSERT_NE(e, nullptr) << c.text;
        EXPECT_EQ(e->valid, 0u) << c.text;
        ASSERT_EQ(scope.errors.size(), 1u) << c.text;
        EXPECT_EQ(scope.errors[0].first, c.number) << c.text;
        EXPECT_EQ(scope.errors[0].second, c.message) << c.text;
    }
}

// Markers of unknown type are admitted in any argument, and a date column or date escape is
// admitted as text for LENGTH and CONCAT. Numeric results of ROUND, TRUNCATE, ASCII and LENGTH
// combine with arithmetic.
TEST(ExpressionParse, AcceptsWhatVerifyAdmits)
{
    for (const char* text : {"?", "CHAR(?)", "SPACE(?)", "CONVERT(?, CHAR)", "CONVERT(?, DOUBLE)",
             "CONCAT(NAME, 'x')", "LOCATE('b', NAME, 1)", "CURRENT_TIMESTAMP('YYYY')",
             "LENGTH(BORN)", "CONCAT(BORN, {d '2010-01-01'})", "ROUND(A, 2) + TRUNCATE(B, 1)",
             "ASCII(NAME) + LENGTH(CODE)",
             // A marker not bound yet: its expression is verified again at execution.
             "? + 1", "A * ?"}) {
        TestScope scope;
        auto e = scope.Parse(text);
        ASSERT_NE(e, nullptr) << text;
        EXPECT_EQ(e->valid, 1u) << text << (scope.errors.empty() ? "" : scope.errors[0].second);
    }
}

// One scope serves every parse here, so diagnostics pile up and back() reads the newest.
// kMaxNesting parentheses are accepted and one more level is refused. 2^20 opening parentheses and
// 200 nested ABS calls are refused as well. A flat chain of 50001 operands, alternating "* - A"
// and "+ A", is still valid.
TEST(ExpressionParse, NestingIsBoundedAndLongChainsDoNotRecurse)
{
    TestScope scope;
    std::string deep(Expression::kMaxNesting, '(');
    deep += "A" + std::string(Expression::kMaxNesting, ')');
    auto ok = scope.Parse(deep);
    EXPECT_EQ(ok->valid, 1u);

    std::string tooDeep(Expression::kMaxNesting + 1, '(');
    tooDeep += "A" + std::string(Expression::kMaxNesting + 1, ')');
    auto refused = scope.Parse(tooDeep);
    EXPECT_EQ(refused->valid, 0u);
    ASSERT_FALSE(scope.errors.empty());
    EXPECT_EQ(scope.errors.back().first, 12);
    EXPECT_EQ(scope.errors.back().second, "Expression nested too deeply");

    std::string manyParens(1 << 20, '(');
    auto huge = scope.Parse(manyParens);
    EXPECT_EQ(huge->valid, 0u);

    std::string deepFunctions;
    for (int i = 0; i < 200; ++i)
        deepFunctions += "ABS(";
    deepFunctions += "A" + std::string(200, ')');
    EXPECT_EQ(scope.Parse(deepFunctions)->valid, 0u);

    std::string chain = "A";
    for (int i = 0; i < 50000; ++i)
        chain += i % 2 ? " + A" : " * - A";
    auto longChain = scope.Parse(chain);
    EXPECT_EQ(longChain->valid, 1u);
}

// A copy keeps the name, the postfix list and the column pointers, but gets its own result value
// and its own literals. Destroying the original leaves the copy working: with A at 1.5 it yields
// 1.5 * 2 + LENGTH('xyz') = 3 + 3 = 6.
TEST(ExpressionParse, CopiesOwnTheirLiteralsAndShareColumns)
{
    TestScope scope;
    auto original = scope.Parse("A * 2 + LENGTH('xyz') AS total");
    ASSERT_EQ(original->valid, 1u);
    Expression copy(*original);
    EXPECT_STREQ(copy.name.gets(), "TOTAL");
    EXPECT_EQ(Postfix(copy), Postfix(*original));
    EXPECT_EQ(copy.columns.Count(), 1);
    EXPECT_EQ(copy.columns.GetFirst(), &scope.Column("T", "A"));
    EXPECT_NE(copy.value, original->value);
    // Literals are copied: the two lists hold different values.
    EXPECT_NE(copy.items.GetAt(1)->value, original->items.GetAt(1)->value);

    // A copied aggregate still reads the shared column but gets a fresh accumulator of the same
    // kind.
    auto aggregate = scope.Parse("MAX(A)");
    Expression aggregateCopy(*aggregate);
    EXPECT_EQ(aggregateCopy.value, &scope.Column("T", "A"));
    EXPECT_NE(aggregateCopy.aggregateValue, aggregate->aggregateValue);
    EXPECT_EQ(aggregateCopy.aggregateValue->kind, K_MAX);
    original.reset();
    scope.Set("T", "A", "1.5");
    EXPECT_EQ(expr_test::ValueText(copy), "6");
}

// Wrapping one column keeps its name and uses the column itself as the value. A quoted token, here
// with a null scope, becomes a T_CHAR literal named by its text without the outer quotes, keeping
// the inner one.
TEST(ExpressionParse, WrapsAColumnOrALiteral)
{
    TestScope scope;
    Expression column(&scope, &scope.Column("T", "A"));
    EXPECT_EQ(column.valid, 1u);
    EXPECT_STREQ(column.name.gets(), "A");
    EXPECT_EQ(column.columns.Count(), 1);
    EXPECT_EQ(column.value, &scope.Column("T", "A"));

    Expression literal(nullptr, Token(QUOTED_STRING, "'it's'"));
    EXPECT_EQ(literal.valid, 1u);
    EXPECT_STREQ(literal.name.gets(), "it's");
    EXPECT_EQ(literal.value->column->type, T_CHAR);
    EXPECT_EQ(expr_test::ValueText(literal), "it's");
}

} // namespace
