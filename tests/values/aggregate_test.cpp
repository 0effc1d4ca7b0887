// Aggregation: COUNT, MIN, MAX, SUM and AVG over groups with NULL rows, exact money
// sums, the fallback to doubles, the accumulator layouts and the double step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "values/field_shape.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"

using namespace tokens;

namespace {

struct Col {
    DataType type;
    std::int32_t digits;
    std::int16_t scale = 0;
    SignType sign = SIGN_TRAILING;
};

const Col kZoned5 {T_ZONED, 5};
const Col kPacked18 {T_PACKED, 18, 2};
const Col kPacked38 {T_PACKED, 38, 0};
const Col kDouble {T_SQLDOUBLE, 8};
const Col kInteger {T_INTEGER, 10};

constexpr const char* kNull = nullptr;

class AggregateTest : public ::testing::Test {
protected:
    std::unique_ptr<StmtAttr> Value(const Col& c)
    {
        Attribute a("V");
        a.sign = c.sign;
        a.setType(c.type, c.digits, c.scale);
        return std::make_unique<StmtAttr>(&db, a, StmtAttr::kKindNull);
    }
    // Runs one group through an accumulator laid out by AggregateColumn (or of type
    // `accumulator` when given) and returns its text after the last row.
    std::string Run(std::int32_t kind, const Col& argument, const std::vector<const char*>& rows,
        const Col* accumulator = nullptr)
    {
        auto source = Value(argument);
        Attribute layout("A");
        if (accumulator != nullptr) {
            layout.sign = accumulator->sign;
            layout.setType(accumulator->type, accumulator->digits, accumulator->scale);
        } else {
            StmtAttr::AggregateColumn(kind, *source->column, layout);
        }
        StmtAttr acc(&db, layout, kind);
        // The same rows taken in without storing, the result stored once at the end.
        StmtAttr once(&db, layout, kind);
        std::uint32_t row = 0;
        for (const char* r : rows) {
            if (r == nullptr)
                source->setNullBuffer();
            else
                EXPECT_EQ(source->FromString(r), 0) << r;
            acc.Aggregate(++row, *source);
            once.Accumulate(row, *source);
        }
        once.StoreAggregate();
        EXPECT_EQ(Text(once), Text(acc));
        return Text(acc);
    }
    // The text of a T_SQLDOUBLE holding x.
    std::string DoubleText(double x)
    {
        auto v = Value(kDouble);
        v->FromDouble(x);
        return Text(*v);
    }
    static std::string Text(StmtAttr& v)
    {
        const char* t = nullptr;
        std::int32_t n = 0;
        EXPECT_EQ(v.ToChar(t, n), 0);
        return n < 0 ? "<NULL>" : std::string(t, static_cast<std::size_t>(n));
    }
    DataBase db;
};

struct Case {
    const char* what;
    std::int32_t kind;
    Col argument;
    std::vector<const char*> rows;
    const char* result;
};

TEST_F(AggregateTest, AggregatesGroupsWithNullRows)
{
    const Case cases[] = {
        {"AVG skips NULL rows", kAvg, kZoned5, {"10", kNull, "20"}, "15.000000"},
        {"AVG of doubles skips NULL rows", kAvg, kDouble, {"10", kNull, "20"}, "15"},
        {"SUM", kSum, kZoned5, {"10", kNull, "20"}, "30"},
        {"COUNT", kCount, kZoned5, {"10", kNull, "20"}, "2"},
        {"MIN after a NULL first row", kMin, kZoned5, {kNull, "5", "3"}, "+00003"},
        {"MAX", kMax, kZoned5, {"-4", kNull, "-7"}, "-00004"},
        {"SUM of NULLs", kSum, kZoned5, {kNull, kNull}, "<NULL>"},
        {"AVG of NULLs", kAvg, kDouble, {kNull}, "<NULL>"},
        {"MIN of NULLs", kMin, kZoned5, {kNull, kNull}, "<NULL>"},
        {"COUNT of NULLs", kCount, kZoned5, {kNull, kNull}, "0"},
        {"AVG rounds once, half away from zero", kAvg, kZoned5, {"10", "20", "25"}, "18.333333"},
        {"AVG negative", kAvg, kZoned5, {"-1", "-2"}, "-1.500000"},
        {"SUM of doubles", kSum, kDouble, {"0.5", "0.25"}, "0.75"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.kind, c.argument, c.rows), c.result) << c.what;
}

TEST_F(AggregateTest, MoneySumsAreExact)
{
    // Doubles give 1234567890123456.75 here.
    EXPECT_EQ(Run(kSum, kPacked18,
                  {"9999999999999999.99", "-9999999999999999.99", "1234567890123456.78"}),
        "1234567890123456.78");
    // An 18-digit amount comes back unchanged from SUM, MIN, MAX and AVG.
    for (std::int32_t kind : {kSum, kMin, kMax})
        EXPECT_EQ(Run(kind, kPacked18, {"9999999999999999.99"}), "9999999999999999.99") << kind;
    EXPECT_EQ(Run(kAvg, kPacked18, {"1234567890123456.78", kNull, "1234567890123456.78"}),
        "1234567890123456.78000000");
    // MIN and MAX decide exactly between amounts that are equal as doubles.
    EXPECT_EQ(Run(kMax, kPacked18, {"1234567890123456.77", "1234567890123456.78"}),
        "1234567890123456.78");
    EXPECT_EQ(Run(kMin, kPacked18, {"1234567890123456.78", "1234567890123456.77"}),
        "1234567890123456.77");
    // Sums wider than the argument still fit the 38-digit accumulator.
    EXPECT_EQ(Run(kSum, kPacked18, {"9999999999999999.99", "9999999999999999.99"}),
        "19999999999999999.98");
    EXPECT_EQ(Run(kSum, kInteger, {"2147483647", "2147483647"}), "4294967294");
}

TEST_F(AggregateTest, ADoubleAccumulatorGetsTheExactSumRoundedOnce)
{
    // 0.1 + 0.2 is 0.30000000000000004 in doubles; the exact sum stored is 0.3.
    EXPECT_EQ(Run(kSum, {T_PACKED, 5, 1}, {"0.1", "0.2"}, &kDouble), DoubleText(0.3));
    EXPECT_NE(DoubleText(0.3), DoubleText(0.1 + 0.2));
}

TEST_F(AggregateTest, OverflowFallsBackToDoublesOrStaysNull)
{
    const char* big = "99999999999999999999999999999999999999";
    // The exact sum passes 38 digits: a double accumulator takes the double sum...
    EXPECT_EQ(Run(kSum, kPacked38, {big, big}, &kDouble), DoubleText(2e38));
    // ...a decimal one cannot hold it and stays NULL instead of losing digits.
    EXPECT_EQ(Run(kSum, kPacked38, {big, big}), "<NULL>");
    const Col kPacked5 {T_PACKED, 5, 0};
    EXPECT_EQ(Run(kSum, kZoned5, {"99999", "1"}, &kPacked5), "<NULL>");
    // A double row switches the group to doubles.
    EXPECT_EQ(Run(kSum, kDouble, {"1", "2"}, &kPacked5), "3");
}

TEST_F(AggregateTest, RowOneStartsANewGroup)
{
    auto source = Value(kZoned5);
    Attribute layout("A");
    StmtAttr::AggregateColumn(kAvg, *source->column, layout);
    StmtAttr acc(&db, layout, kAvg);
    const char* groups[][2] = {{"10", "20"}, {"1", "2"}};
    for (const auto& g : groups) {
        source->FromString(g[0]);
        acc.Aggregate(1, *source);
        source->FromString(g[1]);
        acc.Aggregate(2, *source);
    }
    EXPECT_EQ(Text(acc), "1.500000");
}

TEST_F(AggregateTest, AccumulatorLayouts)
{
    const struct {
        std::int32_t kind;
        Col argument;
        DataType type;
        std::int32_t digits;
        std::int16_t scale;
    } cases[] = {
        {kSum, {T_PACKED, 7, 2}, T_PACKED, 38, 2},
        {kAvg, {T_PACKED, 7, 2}, T_PACKED, 38, 8},
        {kAvg, {T_ZONED, 18, 15}, T_PACKED, 38, 18},
        {kAvg, {T_ZONED, 30, 20}, T_PACKED, 38, 20},
        {kSum, {T_NATIVE4, 9, 0}, T_PACKED, 38, 0},
        {kSum, kDouble, T_SQLDOUBLE, 8, 0},
        {kAvg, {T_FLOAT, 4, 0}, T_SQLDOUBLE, 8, 0},
        {kCount, kPacked18, T_SQLDOUBLE, 8, 0},
        {kMax, {T_BINARY, 9, 3}, T_BINARY, 9, 3},
    };
    for (const auto& c : cases) {
        auto argument = Value(c.argument);
        Attribute out("A");
        StmtAttr::AggregateColumn(c.kind, *argument->column, out);
        EXPECT_EQ(out.type, c.type) << c.kind << " of " << c.argument.type;
        EXPECT_EQ(out.digits, c.digits) << c.kind << " of " << c.argument.type;
        EXPECT_EQ(out.scale, c.scale) << c.kind << " of " << c.argument.type;
    }
    // A date column is no number to sum exactly.
    Attribute date("D");
    date.setType(T_ZONED, 8, 0);
    date.setDateFmt("YYYYMMDD");
    Attribute out("A");
    StmtAttr::AggregateColumn(kSum, date, out);
    EXPECT_EQ(out.type, T_SQLDOUBLE);
}

TEST(CalcAggregate, StepsSumAndRunningMeanOverNonNullValues)
{
    const struct {
        std::int32_t kind;
        double current;
        double value;
        std::int64_t count;
        double result;
    } cases[] = {
        {kSum, 10, 20, 2, 30}, {kSum, kDoubleNull, 5, 1, 5}, {kSum, 7, kDoubleNull, 1, 7},
        {kSum, kDoubleNull, kDoubleNull, 0, kDoubleNull}, {kAvg, 10, 20, 2, 15},
        {kAvg, 15, kDoubleNull, 2, 15}, // a NULL row changes nothing
        {kAvg, kDoubleNull, 4, 1, 4}, {kAvg, 12, 6, 3, 10},
        {kCount, 1, 2, 2, 2}, // not a double step: value unchanged
    };
    for (const auto& c : cases) {
        double v = c.value;
        CalcAggregate(c.kind, c.current, v, c.count);
        EXPECT_EQ(v, c.result) << c.kind << " " << c.current << " " << c.value;
    }
}

} // namespace
