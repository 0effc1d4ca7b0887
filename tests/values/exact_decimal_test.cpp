// ExactDecimal: parsing and formatting, exact arithmetic with overflow detection, and
// StmtAttr reading and storing exact decimals in every numeric storage format.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dict/data_base.h"
#include "values/exact_decimal.h"
#include "values/stmt_attr.h"

using values::ExactDecimal;

namespace {

// D parses text into an ExactDecimal and records a non-fatal failure when Parse rejects it, so one
// bad literal in a table does not stop the loop that uses it.
ExactDecimal D(const char* text)
{
    ExactDecimal d;
    EXPECT_TRUE(ExactDecimal::Parse(text, d)) << text;
    return d;
}

// S formats into a buffer of kMaxTextLength plus one byte for the terminator, and checks that
// Format's returned count equals the length of the terminated text.
std::string S(const ExactDecimal& d)
{
    char text[ExactDecimal::kMaxTextLength + 1];
    const int n = d.Format(text);
    EXPECT_EQ(n, static_cast<int>(std::string(text).size()));
    return text;
}

// Parsing normalizes signs, surrounding blanks, leading zeros and a bare point, but trailing
// fraction zeros stay, because they carry the scale: "12.340" keeps three places and formats back
// with all three.
TEST(ExactDecimal, ParsesAndFormatsPlainDecimals)
{
    const struct {
        const char* in;
        const char* out;
    } ok[] = {
        {"0", "0"}, {"-0.05", "-0.05"}, {".5", "0.5"}, {"7.", "7"}, {"  +12.340  ", "12.340"},
        {"000123", "123"}, {"9999999999999999.99", "9999999999999999.99"},
        {"-99999999999999999999999999999999999999", "-99999999999999999999999999999999999999"},
        {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001"},
        {"00000000000000000000000000000000000000000001", "1"}, // leading zeros are free
    };
    for (const auto& c : ok)
        EXPECT_EQ(S(D(c.in)), c.out) << c.in;

    // The rejected rows mark the limits: 38 significant digits and a scale of at most 38.
    // Exponents, stray letters, inner blanks and a second point are also refused.
    const char* bad[] = {"", "-", ".", "1e3", "12a", "1.2.3", "1 2",
        "123456789012345678901234567890123456789",    // 39 digits
        "0.000000000000000000000000000000000000001"}; // scale 39
    // The output starts at 42 so the test can show that a failed Parse leaves it unchanged.
    for (const char* text : bad) {
        ExactDecimal d = ExactDecimal::FromInteger(42);
        EXPECT_FALSE(ExactDecimal::Parse(text, d)) << text;
        EXPECT_EQ(S(d), "42") << "output untouched for " << text;
    }
}

// Add, Sub and Mul return false on overflow instead of producing a wrong value. The result scale
// follows the operands: a sum keeps the larger scale ("0.00"), and a product adds the scales, so
// -1.25 times 0.2 gives -0.250 at scale 3.
TEST(ExactDecimal, AddsSubtractsAndMultipliesExactly)
{
    enum Op { Add, Sub, Mul };
    const struct {
        const char* a;
        Op op;
        const char* b;
        const char* result; // nullptr: overflow, the caller falls back to doubles
    } cases[] = {
        {"0.1", Add, "0.2", "0.3"},
        {"9999999999999999.99", Add, "-9999999999999999.99", "0.00"},
        {"1.5", Sub, "2.25", "-0.75"},
        {"123456789012345678", Mul, "1000", "123456789012345678000"},
        {"-1.25", Mul, "0.2", "-0.250"},
        {"99999999999999999999999999999999999999", Add, "1", nullptr},
        {"-99999999999999999999999999999999999999", Sub, "1", nullptr},
        {"99999999999999999999", Mul, "99999999999999999999", nullptr},
        {"10000000000000000000", Mul, "10000000000000000000", nullptr}, // 39 digits
        // Scales add up past 38: trailing zeros are dropped while they can be.
        {"0.10000000000000000000", Mul, "0.10000000000000000000",
            "0.01000000000000000000000000000000000000"},
        {"0.00000000000000000001", Mul, "0.00000000000000000001", nullptr},
        // Rescaling one side past 128 bits is an overflow, not a wrong sum.
        {"99999999999999999999999999999999999999", Add, "0.00000000000000000000000000000000000001",
            nullptr},
    };
    // r starts at 7 so an overflowing operation can be shown to leave its output unchanged, as
    // Parse does.
    for (const auto& c : cases) {
        ExactDecimal r = ExactDecimal::FromInteger(7);
        const ExactDecimal a = D(c.a), b = D(c.b);
        const bool ok = c.op == Add ? ExactDecimal::Add(a, b, r)
            : c.op == Sub           ? ExactDecimal::Sub(a, b, r)
                                    : ExactDecimal::Mul(a, b, r);
        if (c.result == nullptr) {
            EXPECT_FALSE(ok) << c.a << " op " << c.b;
            EXPECT_EQ(S(r), "7");
        } else {
            EXPECT_TRUE(ok) << c.a << " op " << c.b;
            EXPECT_EQ(S(r), c.result) << c.a << " op " << c.b;
        }
    }
}

// A value, its negation and a third amount are summed both exactly and as doubles. The exact sum
// equals the third amount to the cent. The double sum, printed to two places, does not.
TEST(ExactDecimal, SumOfMoneyDoesNotDriftWhereDoublesDo)
{
    const char* amounts[] = {"9999999999999999.99", "-9999999999999999.99", "1234567890123456.78"};
    ExactDecimal sum;
    double doubleSum = 0;
    for (const char* a : amounts) {
        // sum is both an operand and the result here, so Add must allow its output to alias an
        // input.
        ASSERT_TRUE(ExactDecimal::Add(sum, D(a), sum));
        doubleSum += D(a).ToDouble();
    }
    EXPECT_EQ(S(sum), "1234567890123456.78");
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.2f", doubleSum);
    EXPECT_STRNE(shown, "1234567890123456.78"); // what doubles give instead
    // The exact total converts to the same double that the compiler gives for the literal.
    EXPECT_EQ(sum.ToDouble(), 1234567890123456.78);
}

// Compare may return any negative, zero or positive int, so only its sign is checked, in both
// argument orders. The rows cover different scales, negative zero, two integers one apart that
// round to the same double, and operands whose scales differ by 38. Those operands cannot both be
// written at one scale within 38 digits.
TEST(ExactDecimal, ComparesAcrossScalesAndSigns)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.50", "1.5", 0},
        {"-0.01", "0", -1},
        {"0", "-0.00", 0},
        {"123456789012345678", "123456789012345679", -1}, // equal as doubles
        {"99999999999999999999999999999999999999", "0.00000000000000000000000000000000000001", 1},
        {"-99999999999999999999999999999999999999", "-0.1", -1},
        {"0.00000000000000000000000000000000000001", "1", -1},
    };
    for (const auto& c : cases) {
        const int r = ExactDecimal::Compare(D(c.a), D(c.b));
        // (r > 0) - (r < 0) folds any magnitude to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int back = ExactDecimal::Compare(D(c.b), D(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

// DivideRounded takes a decimal, an integer divisor and a result scale. Halves round away from
// zero: -2.5 / 2 = -1.25 becomes -1.3, and 1.235 at two places becomes 1.24. A negative divisor
// flips the sign, as in 30 / -4 = -7.5.
TEST(ExactDecimal, RoundsHalfAwayFromZeroWhenDividingAndRescaling)
{
    ExactDecimal r;
    ASSERT_TRUE(ExactDecimal::DivideRounded(D("10"), 3, 4, r));
    EXPECT_EQ(S(r), "3.3333");
    ASSERT_TRUE(ExactDecimal::DivideRounded(D("-2.5"), 2, 1, r));
    EXPECT_EQ(S(r), "-1.3");
    ASSERT_TRUE(ExactDecimal::DivideRounded(D("1.235"), 1, 2, r));
    EXPECT_EQ(S(r), "1.24");
    ASSERT_TRUE(ExactDecimal::DivideRounded(D("30"), -4, 1, r));
    EXPECT_EQ(S(r), "-7.5");
    // Division by zero fails rather than producing a value.
    EXPECT_FALSE(ExactDecimal::DivideRounded(D("1"), 0, 2, r));
    // Thirty-eight nines at scale 2 would need 40 digits, so the division fails.
    EXPECT_FALSE(ExactDecimal::DivideRounded(D("99999999999999999999999999999999999999"), 1, 2, r));

    // Rescale uses the same rounding: -1.25 at scale 1 becomes -1.3. Raising the scale only
    // appends zeros.
    ASSERT_TRUE(D("-1.25").Rescale(1, r));
    EXPECT_EQ(S(r), "-1.3");
    ASSERT_TRUE(D("2.5").Rescale(3, r));
    EXPECT_EQ(S(r), "2.500");
    // Thirty-eight nines at scale 1 would need 39 digits.
    EXPECT_FALSE(D("99999999999999999999999999999999999999").Rescale(1, r));
}

TEST(ExactDecimal, ConvertsToTheNearestDouble)
{
    EXPECT_EQ(D("0.1").ToDouble(), 0.1);
    EXPECT_EQ(D("-123.45").ToDouble(), -123.45);
    EXPECT_EQ(D("12345678901234567890.123").ToDouble(), 12345678901234567890.123);
    EXPECT_EQ(D("0.00000000000000000000000000000000000001").ToDouble(), 1e-38);
}

// Exact reads and stores through StmtAttr.
class ExactValueTest : public ::testing::Test {
protected:
    // Make builds a fresh StmtAttr with its own storage on the fixture's db. Its Attribute is
    // named "V" and gets the given type, digits, scale and sign, with a trailing sign by default.
    std::unique_ptr<StmtAttr> Make(
        DataType type, std::int32_t digits, std::int16_t scale = 0, SignType sign = SIGN_TRAILING)
    {
        Attribute a("V");
        a.sign = sign;
        a.setType(type, digits, scale);
        return std::make_unique<StmtAttr>(&db, a, StmtAttr::kKindNull);
    }
    // Text reads through ToChar and expects it to return 0. A negative length means NULL and is
    // shown as "<NULL>", so tables can compare it as plain text.
    static std::string Text(StmtAttr& v)
    {
        const char* t = nullptr;
        std::int32_t n = 0;
        EXPECT_EQ(v.ToChar(t, n), 0);
        return n < 0 ? "<NULL>" : std::string(t, static_cast<std::size_t>(n));
    }
    // Shared by every value the fixture makes; tests change its flags to change how values encode.
    DataBase db;
};

// Each stored text is written with FromString and read back with ToExact. On success ToExact
// reports a length of 16 whatever the storage format. A double column, and text that is not a
// plain decimal, make it return -1.
TEST_F(ExactValueTest, ReadsEveryExactStorageFormatExactly)
{
    const struct {
        DataType type;
        std::int32_t digits;
        std::int16_t scale;
        const char* stored;
        const char* exact; // nullptr: not readable exactly
    } cases[] = {
        {T_PACKED, 18, 2, "1234567890123456.78", "1234567890123456.78"},
        {T_PACKED, 18, 2, "-9999999999999999.99", "-9999999999999999.99"},
        {T_ZONED, 18, 2, "-1234567890123456.78", "-1234567890123456.78"},
        {T_BINARY, 18, 2, "-1234567890123456.78", "-1234567890123456.78"},
        {T_COMP, 5, 3, "-12.345", "-12.345"},
        {T_PACKED_NOSIGN, 6, 1, "12345.6", "12345.6"},
        {T_PACKED_ORDERED, 5, 2, "-123.45", "-123.45"},
        {T_PACKED, 38, 0, "12345678901234567890123456789012345678",
            "12345678901234567890123456789012345678"},
        {T_NATIVE4, 9, 0, "-2000000", "-2000000"},
        {T_INTEGER, 10, 0, "123456", "123456"},
        {T_CHAR, 24, 0, "  1234567890123456.78 ", "1234567890123456.78"},
        {T_SQLDOUBLE, 8, 0, "0.5", nullptr},
        {T_CHAR, 10, 0, "1e3", nullptr},
    };
    for (const auto& c : cases) {
        auto v = Make(c.type, c.digits, c.scale);
        ASSERT_EQ(v->FromString(c.stored), 0) << c.stored;
        ExactDecimal d;
        std::int32_t length = 0;
        const std::int32_t rc = v->ToExact(d, length);
        if (c.exact == nullptr) {
            EXPECT_EQ(rc, -1) << c.stored;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.stored;
        EXPECT_EQ(length, 16);
        // Compare is used rather than text equality, so a read that comes back at a different
        // scale still passes.
        EXPECT_EQ(ExactDecimal::Compare(d, D(c.exact)), 0) << c.stored << " read " << S(d);
    }
}

// A freshly made value reads as NULL: ToExact returns 0 with length -1, not an error.
TEST_F(ExactValueTest, NullReadsAsNullAndCorruptBytesAreNotExact)
{
    auto v = Make(T_PACKED, 5, 0);
    ExactDecimal d;
    std::int32_t length = 0;
    EXPECT_EQ(v->ToExact(d, length), 0);
    EXPECT_EQ(length, -1);

    // A SMALLINT holding its NULL image reads as NULL even with nullFlag cleared, so the bytes
    // alone can mark NULL.
    auto small = Make(T_SMALLINT, 5);
    small->setNullBuffer(); // 0x8000
    small->nullFlag = 0;
    EXPECT_EQ(small->ToExact(d, length), 0);
    EXPECT_EQ(length, -1);

    ASSERT_EQ(v->FromString("123"), 0);
    // In this five-digit packed field the third byte holds the sign nibble. Once that nibble is
    // invalid, ToExact returns -1 instead of a number.
    v->data[2] = 0x3E; // invalid sign nibble
    EXPECT_EQ(v->ToExact(d, length), -1);
}

// FromExact rounds extra fraction digits half away from zero: 12.35 at scale 1 gives 12.4. It
// returns -1 and leaves NULL when the integer digits exceed digits minus scale, before or after
// rounding. For example, 9999.95 rounds to 10000.0, which needs six digits in a five-digit field.
// Integer targets drop the fraction. A double target holds the nearest double, shown with its full
// expansion.
TEST_F(ExactValueTest, StoresExactlyIntoEveryNumericFormat)
{
    const struct {
        DataType type;
        std::int32_t digits;
        std::int16_t scale;
        const char* value;
        std::int32_t rc;
        const char* text;
    } cases[] = {
        {T_PACKED, 18, 2, "1234567890123456.78", 0, "1234567890123456.78"},
        {T_ZONED, 18, 2, "-9999999999999999.99", 0, "-9999999999999999.99"},
        {T_BINARY, 18, 2, "1234567890123456.78", 0, "1234567890123456.78"},
        {T_PACKED, 5, 1, "12.35", 0, "12.4"}, // rounded half up to the scale
        {T_PACKED, 5, 1, "-12.35", 0, "-12.4"},
        {T_PACKED, 5, 1, "12345.6", -1, "<NULL>"}, // high digits would be lost
        {T_PACKED, 5, 1, "9999.95", -1, "<NULL>"}, // rounding carries past the digits
        {T_PACKED, 38, 0, "-12345678901234567890123456789012345678", 0,
            "-12345678901234567890123456789012345678"},
        {T_NATIVE4, 9, 0, "-2000000.9", 0, "-2000000"}, // fraction dropped
        {T_SMALLINT, 5, 0, "40000", -1, "<NULL>"},
        {T_SQLDOUBLE, 8, 0, "0.1", 0, "0.100000000000000005551115123125782702"},
        {T_CHAR, 20, 0, "-0.05", 0, "-0.05"},
    };
    for (const auto& c : cases) {
        auto v = Make(c.type, c.digits, c.scale);
        EXPECT_EQ(v->FromExact(D(c.value)), c.rc) << c.value;
        EXPECT_EQ(Text(*v), c.text) << c.value;
    }
}

} // namespace

// For each db option setting, and for columns of odd and even digit count, unsigned, and 38
// digits, FromExact must write the same packed bytes as FromString of the same text. The two store
// paths must therefore agree on sign nibbles and padding.
TEST_F(ExactValueTest, PackedBytesMatchTheTextEncoderUnderEverySignConvention)
{
    const char* numbers[] = {
        "0", "-0.00", "1.5", "-1.5", "12345.67", "-99999.99", "0.01", "123.456"};
    const struct {
        std::int32_t digits;
        std::int16_t scale;
        SignType sign;
    } columns[] = {
        {7, 2, SIGN_TRAILING}, {8, 2, SIGN_TRAILING}, {7, 2, SIGN_NONE}, {38, 2, SIGN_TRAILING}};
    // options 0 to 3 select no flags, cblFlags alone, cblFlags with cblFlagsM, and cblFlags with
    // cblFlagsN.
    for (int options = 0; options < 4; ++options) {
        db.cblFlags = options != 0;
        db.cblFlagsM = options == 2;
        db.cblFlagsN = options == 3;
        for (const auto& c : columns)
            for (const char* number : numbers) {
                auto exact = Make(T_PACKED, c.digits, c.scale, c.sign);
                auto text = Make(T_PACKED, c.digits, c.scale, c.sign);
                ASSERT_EQ(exact->FromExact(D(number)), 0) << number;
                ASSERT_EQ(text->FromString(number), 0) << number;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(exact->data),
                              static_cast<std::size_t>(exact->column->length)),
                    std::string(reinterpret_cast<const char*>(text->data),
                        static_cast<std::size_t>(text->column->length)))
                    << number << " in " << c.digits << "," << c.scale << " sign " << c.sign
                    << " options " << options;
            }
    }
}
