// Where and Condition: search conditions parsed from SQL text and decided over
// one in-memory row of zoned, packed, alphanumeric and date columns (NULLs
// included); NOT pushed down, BETWEEN and IN rewritten, LIKE, IS NULL, EXISTS
// through a fake subquery, join order, the SQL text and its round trip, and
// the diagnostics of malformed text.
#include <gtest/gtest.h>

#include <string>

#include "where_fixture.h"

using where_test::FakeSubqueries;
using where_test::Row;

namespace {

// Each test gets its own WhereTest object. The Row and the FakeSubqueries factory therefore start
// fresh: the factory finds a row, does not fail and has outer order 0, and no subquery texts are
// recorded yet.
class WhereTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // NOTE is set to NULL. KS and UCODE are never set, so they keep the blank fill the Row
        // record starts with.
        row.Set("QTY", "42");
        row.Set("PRICE", "123.45");
        row.Set("NAME", "SMITH");
        row.Set("DT", "20240131");
        row.Set("CODE", "A%B_C");
        row.Set("NOTE", nullptr);
        row.Set("K", "7");
    }

    // The truth of `text` over the row with T current; -1 when it does not
    // parse or evaluate.
    std::int32_t Truth(const std::string& text, StmtRel* current = nullptr)
    {
        // A new Where per call keeps conditions from earlier calls out. With no table given, U is
        // current; U is last in join order, so conditions on T and U are both decided. Because -1
        // covers both parse and evaluation failure, it never collides with the truths 0 and 1.
        auto where = row.NewWhere(&subqueries);
        if (row.Parse(*where, text) != 0)
            return -1;
        std::int32_t result = -1;
        if (where->Eval(current != nullptr ? current : row.u, result) != 0)
            return -1;
        return result;
    }

    // On a parse failure this returns a marker string holding the last diagnostic. That marker
    // does not parse as a condition, so a failure here shows up as a mismatch in the round-trip
    // test.
    std::string Text(const std::string& text)
    {
        auto where = row.NewWhere(&subqueries);
        if (row.Parse(*where, text) != 0)
            return "<parse error: " + row.LastError() + ">";
        PString out;
        where->toString(out);
        return out.gets();
    }

    Row row;
    FakeSubqueries subqueries;
};

// A condition text paired with its expected truth over the row that SetUp fills, 0 or 1.
struct TruthCase {
    const char* text;
    std::int32_t truth;
};

// Row: QTY 42, PRICE 123.45, NAME SMITH, DT 2024-01-31, CODE A%B_C, NOTE NULL, K 7.
const TruthCase kTruthCases[] = {
    // Comparisons over zoned, packed, alphanumeric and date columns.
    {"QTY = 42", 1},
    {"QTY <> 42", 0},
    {"QTY != 41", 1},
    {"QTY >= 42 AND QTY <= 42", 1},
    {"QTY < 42", 0},
    {"QTY * 2 > PRICE - 100", 1},
    {"(QTY + 1) = 43", 1},
    {"PRICE = 123.450", 1},
    {"PRICE > 123.45", 0},
    {"PRICE < 123.46", 1},
    {"NAME = 'SMITH'", 1},
    {"NAME > 'SMITG'", 1},
    {"NAME = 'smith'", 0},
    {"DT = {d '2024-01-31'}", 1},
    {"DT > {d '2024-01-01'}", 1},
    {"DT < {d '2024-01-01'}", 0},
    // Precedence and groups: AND binds tighter than OR.
    {"QTY = 42 OR QTY = 1 AND PRICE = 0", 1},
    {"(QTY = 42 OR QTY = 1) AND PRICE = 0", 0},
    {"QTY = 1 AND PRICE = 0 OR NAME = 'SMITH'", 1},
    {"((QTY = 42))", 1},
    {"(QTY IN (41, 42))", 1},
    // NOT pushed down.
    {"NOT QTY = 42", 0},
    {"NOT (QTY = 42)", 0},
    {"NOT (QTY = 1 OR PRICE = 2)", 1},
    {"NOT (QTY = 42 AND NOT (PRICE = 2))", 0},
    {"NOT ((QTY = 1) OR NOT (PRICE = 123.45))", 1},
    {"QTY NOT = 42", 0},
    // BETWEEN and IN, each one subtree whatever surrounds it.
    {"QTY BETWEEN 40 AND 50", 1},
    {"QTY BETWEEN 43 AND 50", 0},
    {"QTY NOT BETWEEN 40 AND 50", 0},
    {"QTY NOT BETWEEN 43 AND 50 AND NAME = 'X'", 0},
    {"NAME = 'X' AND QTY NOT BETWEEN 10 AND 20", 0},
    {"NAME = 'SMITH' AND QTY NOT BETWEEN 10 AND 20", 1},
    {"QTY IN (1, 42, 3)", 1},
    {"QTY IN (1, 2, 3)", 0},
    {"QTY NOT IN (1, 2)", 1},
    {"QTY NOT IN (1, 42)", 0},
    {"QTY NOT IN (1, 2) AND NAME = 'X'", 0},
    {"NOT QTY IN (42) OR NAME = 'SMITH'", 1},
    // LIKE and its escape character.
    {"'SMITH' BETWEEN 'A' AND NAME", 1},
    {"'SMITH' IN ('X', NAME)", 1},
    {"NAME LIKE 'SM%'", 1},
    {"NAME LIKE 'SMITH'", 1},
    {"NAME LIKE 'sm%'", 0},
    {"NAME LIKE '_MITH'", 1},
    {"NAME NOT LIKE 'S_ITH'", 0},
    {"NAME LIKE '%N'", 0},
    {"CODE LIKE 'A\\%B\\_C'", 1},
    {"CODE LIKE 'A\\%%'", 1},
    {"NAME LIKE 'S\\%%'", 0},
    // NULL: every comparison with NULL is false, plain or complemented.
    {"NOTE IS NULL", 1},
    {"NOTE IS NOT NULL", 0},
    {"NOT NOTE IS NULL", 0},
    {"NOT (NOTE IS NULL)", 0},
    {"NOT NOTE IS NOT NULL", 1},
    {"QTY IS NOT NULL", 1},
    {"NOTE = 1", 0},
    {"NOTE <> 1", 0},
    {"NOT (NOTE = 1)", 0},
    {"NOTE < 5", 0},
    {"NOTE >= 5", 0},
    {"NOTE IN (1, 2)", 0},
    {"NOTE NOT IN (1, 2)", 0},
    {"NOTE BETWEEN 1 AND 5", 0},
    {"NOTE NOT BETWEEN 1 AND 5", 0},
    {"NOTE LIKE '%'", 0},
    {"NOTE NOT LIKE '%'", 0},
    {"NOT (NOTE = 1 AND QTY = 42)", 0},
    {"NOT (NOTE = 1 AND QTY = 1)", 1},
    {"NOT (NOTE = 1) OR QTY = 42", 1},
    // EXISTS (the fake subquery finds a row).
    {"EXISTS (SELECT * FROM U)", 1},
    {"NOT EXISTS (SELECT * FROM U)", 0},
    {"QTY = 1 OR EXISTS (SELECT K FROM U WHERE K IN (1, 2))", 1},
};

TEST_F(WhereTest, DecidesEachConditionOverTheRow)
{
    // Diagnostics are not cleared between cases, so the appended LastError may come from an
    // earlier case.
    for (const TruthCase& c : kTruthCases)
        EXPECT_EQ(Truth(c.text), c.truth) << c.text << " -- " << row.LastError();
}

// Printing must keep the meaning and must also be a fixed point. Reprinting the printed text gives
// the same characters, so the printed parentheses and spacing are stable.
TEST_F(WhereTest, TextReadsBackToTheSameTruth)
{
    for (const TruthCase& c : kTruthCases) {
        const std::string text = Text(c.text);
        EXPECT_EQ(Truth(text), c.truth) << c.text << " printed as " << text;
        EXPECT_EQ(Text(text), text) << c.text;
    }
}

TEST_F(WhereTest, PrintsTheRewrittenCondition)
{
    // Each case shows a rewrite the printer exposes. NOT (A OR B) becomes A' AND B'; BETWEEN
    // becomes >= AND <=; IN becomes an OR of equalities; NOT IN becomes an AND of inequalities. OR
    // groups print in parentheses and AND chains do not. IS [NOT] NULL prints with a trailing
    // space and NOT LIKE with a leading one.
    const struct {
        const char* text;
        const char* printed;
    } cases[] = {
        {"NOT (QTY = 1 OR PRICE = 2)", "T.QTY<>1 AND T.PRICE<>2"},
        {"NOT (QTY = 1 AND NOT (PRICE = 2))", "(T.QTY<>1 OR T.PRICE=2)"},
        {"QTY NOT BETWEEN 1 AND 5", "(T.QTY<1 OR T.QTY>5)"},
        {"QTY BETWEEN 1 AND 5", "T.QTY>=1 AND T.QTY<=5"},
        {"QTY NOT IN (1, 2, 3)", "T.QTY<>1 AND T.QTY<>2 AND T.QTY<>3"},
        {"QTY IN (1, 2)", "(T.QTY=1 OR T.QTY=2)"},
        {"QTY IN (1, 2, 3) OR (PRICE = 1 OR PRICE = 2)",
            "(T.QTY=1 OR T.QTY=2 OR T.QTY=3 OR T.PRICE=1 OR T.PRICE=2)"},
        {"(QTY = 1 OR QTY = 2) AND (QTY = 3 OR QTY = 4)",
            "(T.QTY=1 OR T.QTY=2) AND (T.QTY=3 OR T.QTY=4)"},
        {"'ab' BETWEEN 'a' AND NAME", "'ab'>='a' AND 'ab'<=T.NAME"},
        {"\"x\" IN ('x', NAME)", "('x'='x' OR 'x'=T.NAME)"},
        {"QTY IS NOT NULL", "T.QTY IS NOT NULL "},
        {"NOT QTY IS NULL", "T.QTY IS NOT NULL "},
        {"NAME NOT LIKE 'S%'", " NOT T.NAME LIKE 'S%'"},
        {"QTY = 1 OR PRICE = 2 AND NAME = 'X'", "(T.QTY=1 OR T.PRICE=2 AND T.NAME='X')"},
        {"QTY > 1 AND (PRICE < 2 OR NAME >= 'A')", "T.QTY>1 AND (T.PRICE<2 OR T.NAME>='A')"},
        {"NOT EXISTS (SELECT * FROM U WHERE K = 1)", "NOT EXISTS (SELECT * FROM U WHERE K = 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.text), c.printed) << c.text;
}

TEST_F(WhereTest, EmptyConditionIsTrueAndASecondParseIsAndedOn)
{
    // A Where with no conditions evaluates to 1. This needs no subquery factory.
    auto where = row.NewWhere();
    std::int32_t result = 0;
    ASSERT_EQ(where->Eval(row.t, result), 0);
    EXPECT_EQ(result, 1);

    ASSERT_EQ(row.Parse(*where, "QTY = 42 OR QTY = 1"), 0);
    ASSERT_EQ(row.Parse(*where, "NAME = 'X'"), 0);
    // The conditions are held in postfix order. A second Parse appends its subtree and then an
    // AND, so the whole reads (QTY=42 OR QTY=1) AND NAME='X', which is 1 AND 0 = 0 here.
    EXPECT_EQ(where->conditions.GetLast()->op, K_AND);
    ASSERT_EQ(where->Eval(row.t, result), 0);
    EXPECT_EQ(result, 0);

    // A failing parse leaves what was there.
    const std::int32_t before = where->conditions.Count();
    // Parse returns -1, and the count must equal the count taken before the call.
    EXPECT_EQ(row.Parse(*where, "QTY ="), -1);
    EXPECT_EQ(where->conditions.Count(), before);

    where->Clear();
    EXPECT_EQ(where->conditions.Count(), 0);
    ASSERT_EQ(where->Eval(row.t, result), 0);
    EXPECT_EQ(result, 1);
}

// U has join order 2. While only T is current, each condition that needs K is undecided and counts
// as 1. With U current, K=7 decides them: 5≠7, 42≠7, NOT(7=7) and 7 IS NULL are all 0.
TEST_F(WhereTest, ConditionOnALaterTableWaitsForIt)
{
    // K of U (join order 2) is 7.
    for (const char* text : {"K = 5", "QTY = K", "NOT (K = 7)", "K IS NULL"}) {
        auto where = row.NewWhere();
        ASSERT_EQ(row.Parse(*where, text), 0) << text;
        std::int32_t result = -1;
        ASSERT_EQ(where->Eval(row.t, result), 0);
        EXPECT_EQ(result, 1) << text << " with T current";
        ASSERT_EQ(where->Eval(row.u, result), 0);
        EXPECT_EQ(result, 0) << text << " with U current";
    }
}

TEST_F(WhereTest, ConditionWaitingAtATableNeedNotRun)
{
    // WaitsAt promises Eval's 1 for any records; T is read first, U second.
    struct Case {
        const char* text;
        bool waitsAtT;
    };
    // waitsAtT is true only where every branch needs K. K=5 OR QTY=1 and K=QTY AND NAME LIKE 'S%'
    // each have a part decidable with T alone. The uncorrelated EXISTS, with outer order 0, is
    // decided at once.
    const Case cases[] = {
        {"K = 5", true},
        {"QTY = K", true},
        {"K = 5 AND K = 6", true},
        {"NOT (K = 7) OR K IS NULL", true},
        {"K = 5 OR QTY = 1", false},
        {"QTY = 1", false},
        {"K = QTY AND NAME LIKE 'S%'", false},
        {"EXISTS (SELECT * FROM X WHERE K = 1)", false},
    };
    for (const Case& c : cases) {
        auto where = row.NewWhere(&subqueries);
        ASSERT_EQ(row.Parse(*where, c.text), 0) << c.text;
        EXPECT_EQ(where->WaitsAt(row.t), c.waitsAtT) << c.text;
        // U is last in join order, so nothing can wait past it.
        EXPECT_FALSE(where->WaitsAt(row.u)) << c.text;
        // The cast gives the initializer list the element type const char*, so nullptr can sit
        // beside the strings. Setting QTY to 1, 2 and NULL shows a waiting condition yields 1
        // whatever T holds. Cases that do not wait are only required to evaluate without error.
        for (const char* qty : {"1", "2", static_cast<const char*>(nullptr)}) {
            row.Set("QTY", qty);
            std::int32_t result = -1;
            ASSERT_EQ(where->Eval(row.t, result), 0) << c.text;
            if (c.waitsAtT) {
                EXPECT_EQ(result, 1) << c.text;
            }
        }
    }
}

TEST_F(WhereTest, CorrelatedExistsWaitsForTheTablesItRefersTo)
{
    // found is read through a pointer on every Exists call. Changing it after parsing changes the
    // next answer without a new parse.
    subqueries.found = 0;
    // The factory copies outerOrder into each subquery when it is parsed. This must therefore be
    // set before the Parse below.
    subqueries.outerOrder = 2; // the subquery refers to a column of U
    auto where = row.NewWhere(&subqueries);
    ASSERT_EQ(row.Parse(*where, "EXISTS (SELECT * FROM V WHERE V.A = U.K)"), 0);
    std::int32_t result = -1;
    ASSERT_EQ(where->Eval(row.t, result), 0);
    EXPECT_EQ(result, 1) << "undecided while only T is current";
    ASSERT_EQ(where->Eval(row.u, result), 0);
    EXPECT_EQ(result, 0);
    subqueries.found = 1;
    ASSERT_EQ(where->Eval(row.u, result), 0);
    EXPECT_EQ(result, 1);

    // An uncorrelated one is decided at once, and run afresh each time.
    subqueries.outerOrder = 0;
    subqueries.found = 0;
    auto plain = row.NewWhere(&subqueries);
    ASSERT_EQ(row.Parse(*plain, "NOT EXISTS (SELECT * FROM V)"), 0);
    ASSERT_EQ(plain->Eval(row.t, result), 0);
    EXPECT_EQ(result, 1);
    subqueries.found = 1;
    ASSERT_EQ(plain->Eval(row.t, result), 0);
    EXPECT_EQ(result, 0);

    // A failing subquery fails the evaluation.
    subqueries.fails = true;
    EXPECT_EQ(plain->Eval(row.t, result), -1);
}

TEST_F(WhereTest, ExistsSubqueryTextReadsBackAsWritten)
{
    auto where = row.NewWhere(&subqueries);
    // Only the text inside the EXISTS parentheses reaches the factory. The trailing AND QTY = 42
    // stays in the outer condition, so exactly one text is recorded.
    ASSERT_EQ(row.Parse(*where,
                  "EXISTS (SELECT * FROM U WHERE NAME = 'O''Brien' AND D = {d '2024-01-31'} "
                  "AND (K + 1) * 2 > 3 AND Q = \"a\"\"b\") AND QTY = 42"),
        0)
        << row.LastError();
    ASSERT_EQ(subqueries.texts.size(), 1U);
    // Tokens are rejoined with single spaces, so (K + 1) becomes ( K + 1 ). Quoted strings with
    // doubled quotes and the {d ...} literal come back as written.
    EXPECT_EQ(subqueries.texts[0],
        "SELECT * FROM U WHERE NAME = 'O''Brien' AND D = {d '2024-01-31'} "
        "AND ( K + 1 ) * 2 > 3 AND Q = \"a\"\"b\"");
    Lex again(subqueries.texts[0].c_str());
    // The rebuilt text must lex again with no fault under Lex's default source.
    EXPECT_EQ(again.Fault(), LexFault::None);
}

// IN (SELECT col ...) is handed to the factory as an EXISTS subquery. The selected expression is
// equated to the printed outer operand, such as T.QTY or (T.QTY+1). DISTINCT and ORDER BY are
// dropped, and an existing WHERE is parenthesized and ANDed. NOT IN also accepts either side being
// NULL and then negates. With found 1 that gives 0, against 1 for IN.
TEST_F(WhereTest, InSubqueryBecomesACorrelatedExists)
{
    const struct {
        const char* condition;
        const char* subquery;
        std::int32_t result; // the fake subquery finds a row
    } cases[] = {
        {"QTY IN (SELECT K FROM U)", "SELECT * FROM U WHERE K = T.QTY", 1},
        {"QTY + 1 IN (SELECT DISTINCT U.K * 2 FROM U WHERE K > 1 OR Q = 'x' ORDER BY 1)",
            "SELECT * FROM U WHERE ( K > 1 OR Q = 'x' ) AND U . K * 2 = (T.QTY+1)", 1},
        {"QTY NOT IN (SELECT K FROM U WHERE (K) IN (1, 2))",
            "SELECT * FROM U WHERE ( ( K ) IN ( 1 , 2 ) ) AND ( K = T.QTY OR K IS NULL OR "
            "T.QTY IS NULL )",
            0},
    };
    for (const auto& c : cases) {
        // Clearing the texts lets each case check that exactly one subquery was parsed.
        subqueries.texts.clear();
        auto where = row.NewWhere(&subqueries);
        ASSERT_EQ(row.Parse(*where, c.condition), 0) << c.condition << ": " << row.LastError();
        ASSERT_EQ(subqueries.texts.size(), 1U) << c.condition;
        EXPECT_EQ(subqueries.texts[0], c.subquery) << c.condition;
        std::int32_t result = -1;
        // The factory's outer order is 0 here, so the subquery is decided with T current.
        EXPECT_EQ(where->Eval(row.t, result), 0) << c.condition;
        EXPECT_EQ(result, c.result) << c.condition;
    }
}

TEST_F(WhereTest, PreExecutionChecksReachOperandsAndSubqueries)
{
    auto where = row.NewWhere(&subqueries);
    ASSERT_EQ(row.Parse(*where, "QTY + 1 > PRICE AND EXISTS (SELECT * FROM U)"), 0);
    // verifyExpression returns 0 while the fake's Verify passes. It turns to -1 once verifyFails,
    // read through a pointer, is set after parsing.
    EXPECT_EQ(where->verifyExpression(), 0);
    subqueries.verifyFails = true;
    EXPECT_EQ(where->verifyExpression(), -1);
}

TEST_F(WhereTest, NotOverAJoinEqualityIsRefused)
{
    auto where = row.NewWhere();
    // LexSource::Internal is used to pass the \x03 operator, which the tests call a join equality.
    // Pushing NOT onto it fails, as Complement does for JOIN_EQUAL. The parse then fails with this
    // message and keeps no conditions.
    EXPECT_EQ(row.Parse(*where, "NOT (QTY \x03 K AND QTY = 1)", LexSource::Internal), -1);
    EXPECT_EQ(row.LastError(), "Unknown operator in Invert");
    EXPECT_EQ(where->conditions.Count(), 0);
    EXPECT_EQ(row.Parse(*where, "QTY NOT \x03 K", LexSource::Internal), -1);
    EXPECT_EQ(row.LastError(), "Unknown operator in Invert");
}

TEST_F(WhereTest, IsNullOfAFieldMissingFromTheRecordType)
{
    // QTY belongs to record type 1, which the current record is not.
    row.Column("QTY")->column->condition = 1;
    // QTY's buffer still holds 42 from SetUp. The three results therefore come from FieldExists
    // reporting the field absent, not from its bytes.
    row.missing = row.Column("QTY");
    EXPECT_EQ(Truth("QTY IS NULL"), 1);
    EXPECT_EQ(Truth("QTY IS NOT NULL"), 0);
    EXPECT_EQ(Truth("QTY = 42"), 0);
}

TEST_F(WhereTest, JoinEqualityIsAlwaysTrueInTheRowCondition)
{
    auto where = row.NewWhere();
    ASSERT_EQ(row.Parse(*where, "(QTY \x03 K) AND (K \x03 QTY)", LexSource::Internal), 0)
        << row.LastError();
    std::int32_t result = -1;
    // With U current, 42 and 7 differ, yet the result is 1. The join equality does not filter the
    // row. It prints qualified with no spaces around the operator.
    ASSERT_EQ(where->Eval(row.u, result), 0);
    EXPECT_EQ(result, 1);
    PString out;
    where->toString(out);
    EXPECT_STREQ(out.gets(), "T.QTY\x03U.K AND U.K\x03T.QTY");
}

// A successful Parse stops before the token that ends the condition and leaves it unread. That
// token includes an unmatched ")".
TEST_F(WhereTest, StopsBeforeTheTokenThatEndsTheCondition)
{
    const struct {
        const char* text;
        const char* next;
    } cases[] = {
        {"QTY = 1 ORDER BY QTY", "ORDER"},
        {"(QTY = 1 OR QTY = 2) GROUP BY QTY", "GROUP"},
        {"QTY IN (1, 2) UNION SELECT", "UNION"},
        {"QTY = 1 FOR UPDATE", "FOR"},
        {"QTY = 1) AND", ")"},
    };
    for (const auto& c : cases) {
        auto where = row.NewWhere();
        ASSERT_EQ(row.Parse(*where, c.text), 0) << c.text << " -- " << row.LastError();
        // row.lexers keeps each lexer alive. The last one belongs to the Parse just made, so its
        // next token is the one that ended the condition.
        Token* next = row.lexers.back()->GetToken();
        ASSERT_NE(next, nullptr) << c.text;
        EXPECT_STREQ(next->text.gets(), c.next) << c.text;
    }
    // After a start token: only what follows it is read.
    auto where = row.NewWhere();
    // This lexer is built directly, not through Row::Parse, so it gets no fault check. Only the
    // tokens after the WHERE token are given to Parse.
    Lex lex("SELECT * FROM T WHERE QTY = 42");
    ClassifyTokens(lex);
    Token* start = nullptr;
    // The empty loop consumes tokens up to and including WHERE. start is left pointing at it.
    while ((start = lex.GetToken()) != nullptr && start->code != K_WHERE) { }
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(where->Parse(lex, start), 0) << row.LastError();
    // No token is left: the whole condition was read.
    EXPECT_EQ(lex.GetToken(), nullptr);
    std::int32_t result = 0;
    ASSERT_EQ(where->Eval(row.t, result), 0);
    EXPECT_EQ(result, 1);
}

struct ErrorCase {
    const char* text;
    const char* message;
};

// Each case must give exactly one ERR_SYNTAX diagnostic, and the message is compared verbatim,
// spelling included. Parse must return -1 and keep no conditions, including the IN subquery checks
// on column count, FROM and GROUP BY.
TEST_F(WhereTest, MalformedConditionsGetOneSyntaxDiagnostic)
{
    const ErrorCase cases[] = {
        {"", "Unaspected end of statement"},
        {"NOT", "Unaspected end of statement"},
        {"QTY", "Unaspected end of statement"},
        {"QTY = 1 AND", "Unaspected end of statement"},
        {"QTY 5", "Expected cfrt operator found <5>"},
        {"QTY = 1 5", "Unexpected token <5> in WHERE clause"},
        {"(QTY = 1 OR QTY = 2) QTY", "Unexpected token <QTY> in WHERE clause"},
        {"((QTY = 1) QTY = 2)", "Missing parenthesis before QTY"},
        {"QTY BETWEEN 1", "Expected <AND>, found <end statement>"},
        {"QTY BETWEEN 1 OR 2", "Expected <AND>, found <OR>"},
        {"QTY IN", "Expected <(>, found <end statement>"},
        {"QTY IN 1", "Expected <(>, found <1>"},
        {"QTY IN (1, 2", "Expected <)>, found <end statement>"},
        {"QTY IN (1 2)", "Expected <)>, found <2>"},
        {"QTY IN (SELECT K, Q FROM U)", "The subquery of IN must select exactly one column"},
        {"QTY IN (SELECT * FROM U)", "The subquery of IN must select exactly one column"},
        {"QTY IN (SELECT K)", "<FROM> expected in the subquery of IN"},
        {"QTY IN (SELECT K FROM U GROUP BY K)",
            "IN with a subquery that has GROUP BY, HAVING or UNION is not supported"},
        {"QTY IN (SELECT K FROM U", "Missing parenthesis before end"},
        {"QTY IS", "Unexpected end of statement after <IS>"},
        {"QTY IS NOT 5", "NULL expected, found <5>"},
        {"EXISTS", "Empty statement after <EXISTS>"},
        {"EXISTS QTY", "<(> expected, found <QTY>"},
        {"EXISTS (SELECT * FROM U", "Missing parenthesis before end"},
    };
    for (const ErrorCase& c : cases) {
        // Clearing first lets the size check count only this case's diagnostics.
        row.diagnostics.clear();
        auto where = row.NewWhere(&subqueries);
        EXPECT_EQ(row.Parse(*where, c.text), -1) << c.text;
        ASSERT_EQ(row.diagnostics.size(), 1U) << c.text;
        EXPECT_EQ(row.diagnostics[0].number, ERR_SYNTAX) << c.text;
        EXPECT_EQ(row.diagnostics[0].text, c.message) << c.text;
        EXPECT_EQ(where->conditions.Count(), 0) << c.text;
    }
}

TEST_F(WhereTest, OperandDiagnosticsComeFromTheExpression)
{
    // These failures come from the operand parser. Only the count of diagnostics is checked, not
    // their number or text.
    for (const char* text : {"NOT NOT QTY = 1", "QTY = ", "NOPE = 1", "(QTY = 1", "QTY = (1"}) {
        row.diagnostics.clear();
        auto where = row.NewWhere();
        EXPECT_EQ(row.Parse(*where, text), -1) << text;
        EXPECT_EQ(row.diagnostics.size(), 1U) << text;
    }
}

TEST_F(WhereTest, ExistsNeedsASubqueryFactoryAndAParsedSubquery)
{
    auto bare = row.NewWhere();
    // A Where without a factory cannot parse EXISTS.
    EXPECT_EQ(row.Parse(*bare, "EXISTS (SELECT * FROM U)"), -1);
    EXPECT_EQ(row.LastError(), "EXISTS without SubQuery");

    // With refuse set, ParseSubquery records the text and returns nullptr. The QTY = 1 parsed
    // earlier in the same call is dropped too, so the count is 0.
    subqueries.refuse = true;
    row.diagnostics.clear();
    auto where = row.NewWhere(&subqueries);
    EXPECT_EQ(row.Parse(*where, "QTY = 1 AND EXISTS (SELECT * FROM U)"), -1);
    EXPECT_EQ(where->conditions.Count(), 0);
}

TEST_F(WhereTest, NestingIsBoundedAndLongChainsNeedNoDepth)
{
    // Deep parentheses: a diagnostic, whatever their kind.
    for (const std::string& open : {std::string("("), std::string("NOT (")}) {
        std::string text;
        // 5000 openings exceed the nesting bound for plain and NOT parentheses alike, with the
        // same message.
        for (int i = 0; i < 5000; ++i)
            text += open;
        text += "QTY = 1";
        text += std::string(5000, ')');
        row.diagnostics.clear();
        auto where = row.NewWhere();
        EXPECT_EQ(row.Parse(*where, text), -1);
        EXPECT_EQ(row.LastError(), "Too many nested parentheses");
    }
    {
        // 1<<20 openings inside the subquery text must make Parse fail. Which message is given is
        // not checked.
        std::string text = "EXISTS (SELECT * FROM U WHERE " + std::string(1 << 20, '(');
        auto where = row.NewWhere(&subqueries);
        EXPECT_EQ(row.Parse(*where, text), -1);
    }
    // Nesting up to the bound parses.
    {
        // Exactly MaxNesting levels must still parse and evaluate.
        const int depth = Where::MaxNesting;
        std::string text = std::string(depth, '(') + "QTY = 42" + std::string(depth, ')');
        EXPECT_EQ(Truth(text), 1) << row.LastError();
    }
    // Long flat chains and lists: no recursion per operator.
    std::string chain = "QTY = 0";
    std::string list = "QTY IN (0";
    // The chain reads QTY = 0 AND QTY <> -1 OR QTY = 2 OR QTY = 3 AND QTY <> -4 and so on. Since
    // 42 % 3 == 0, it holds the term QTY = 42 AND QTY <> -43 (43 % 3 == 1), which is true. The
    // list 0..19999 contains 42. Both are 20000 operators long.
    for (int i = 1; i < 20000; ++i) {
        chain += (i % 3 == 1 ? " AND QTY <> -" : " OR QTY = ") + std::to_string(i);
        list += ", " + std::to_string(i);
    }
    list += ")";
    EXPECT_EQ(Truth(chain), 1);
    EXPECT_EQ(Truth(list), 1);
    // A long list prints as one group and reads back.
    const std::string printed = Text(list);
    EXPECT_EQ(Truth(printed), 1) << row.LastError();
    // The negated list is a NOT IN with 42 present, hence 0.
    EXPECT_EQ(Truth("NOT (" + list + ")"), 0);
}

TEST_F(WhereTest, CorruptedPostfixListsAreReported)
{
    auto where = row.NewWhere(&subqueries);
    where->conditions.AddItem(new Condition(K_AND, &row));
    std::int32_t result = 0;
    EXPECT_EQ(where->Eval(row.t, result), -1);
    EXPECT_EQ(row.LastError(), "Corrupted RPN stack (i)");
    EXPECT_EQ(row.diagnostics.back().number, ERR_UNKNOWN);

    where->Clear();
    ASSERT_EQ(row.Parse(*where, "EXISTS (SELECT * FROM U)"), 0);
    // The postfix list is now EXISTS, EXISTS, AND. Deleting the last Condition and then the
    // current entry removes the AND, leaving two operands with no operator.
    ASSERT_EQ(row.Parse(*where, "EXISTS (SELECT * FROM U)"), 0);
    delete where->conditions.GetLast();
    where->conditions.DeleteCurrent(); // drop the joining AND
    EXPECT_EQ(where->Eval(row.t, result), -1);
    EXPECT_EQ(row.LastError(), "Corrupted RPN stack (iv)");

    // A Condition built directly as K_EXISTS has no subquery, so its Eval fails with the same
    // message as the parse check.
    auto exists = std::make_unique<Condition>(K_EXISTS, &row);
    EXPECT_EQ(exists->Eval(row.t, result), -1);
    EXPECT_EQ(row.LastError(), "EXISTS without SubQuery");
}

// Complement swaps each pair in both directions, so applying it twice returns the operator. <
// pairs with >=, = with <>, AND with OR, and so on. A null scope is enough for these.
TEST(ConditionTest, ComplementPairsAndUnknownOperators)
{
    const toknum pairs[][2] = {
        {toknum('<'), GREATER_EQUAL},
        {toknum('='), NOT_EQUAL},
        {toknum('>'), LESS_EQUAL},
        {K_AND, K_OR},
        {K_BETWEEN, NOT_BETWEEN},
        {K_EXISTS, NOT_EXISTS},
        {K_IN, NOT_IN},
        {K_LIKE, NOT_LIKE},
        {IS_NULL, IS_NOT_NULL},
    };
    for (const auto& pair : pairs) {
        for (int side = 0; side < 2; ++side) {
            Condition node(pair[side], nullptr);
            ASSERT_EQ(node.Complement(), 0);
            EXPECT_EQ(node.op, pair[1 - side]);
        }
    }
    // JOIN_EQUAL has no complement. The call returns -1 and sets op to 0.
    Condition join(JOIN_EQUAL, nullptr);
    EXPECT_EQ(join.Complement(), -1);
    EXPECT_EQ(join.op, toknum(0));
}

TEST_F(WhereTest, ComplementTurnsOnlyTheLastSubtree)
{
    auto where = row.NewWhere();
    ASSERT_EQ(row.Parse(*where, "QTY = 1"), 0);
    // Postfix is now QTY=1, PRICE=2, NAME='X', OR, AND. With the AND removed, the last subtree is
    // the OR group, and Complement turns only that. De Morgan gives PRICE<>2 AND NAME<>'X'.
    ASSERT_EQ(row.Parse(*where, "PRICE = 2 OR NAME = 'X'"), 0);
    // QTY=1, PRICE=2, NAME='X', OR, AND: the last subtree is the whole.
    delete where->conditions.GetLast();
    where->conditions.DeleteCurrent(); // the joining AND, added back below
    where->Complement();
    where->conditions.AddItem(new Condition(K_AND, &row));
    PString out;
    where->toString(out);
    // Re-adding the AND joins QTY=1 unchanged. With no OR left, nothing is parenthesized.
    EXPECT_STREQ(out.gets(), "T.QTY=1 AND T.PRICE<>2 AND T.NAME<>'X'");
}

} // namespace
