// Decimal text: alignment to fields, in-place rounding, myAtof.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "values/decimal_text.h"
#include "values/digit_run.h"
#include "values/machine_field.h"

namespace {

// The run is shown as a sign character and then exactly count digits, so leading zeros and width
// stay visible.
std::string Align(const char* text, int digits, int scale)
{
    values::DigitRun run;
    values::AlignDecimalText(text, digits, scale, run);
    return std::string(run.negative ? "-" : "+") + std::string(run.digits, run.count);
}

// Rounding is half-up on the magnitude, and a carry past the field's top digit is lost. For
// example, "999.995" at 5 digits and 2 places rounds to 1000.00, and keeping the last five digits
// leaves 00000.
TEST(AlignDecimalText, PlacesEveryDigitExactly)
{
    struct Case {
        const char* text;
        int digits, scale;
        const char* run;
    } cases[] = {
        {"123.45", 5, 2, "+12345"},
        {"-123.45", 7, 2, "-0012345"},
        {"12.345", 4, 2, "+1235"},
        {"12.344", 4, 2, "+1234"},
        {"-0.005", 3, 2, "-001"},
        {"-0.004", 3, 2, "+000"},    // rounds to zero, which is positive
        {"999.995", 5, 2, "+00000"}, // carry past the field's top is dropped
        {"123456", 4, 0, "+3456"},
        {".75", 2, 2, "+75"},
        {"7.", 2, 1, "+70"},
        {"1e3", 5, 0, "+01000"},
        {"-2.5E-1", 3, 2, "-025"},
        {"1.0000000000000000e+300", 3, 0, "+000"},
        {"123456789012345678", 18, 0, "+123456789012345678"},
        {"0.123456789012345678", 18, 18, "+123456789012345678"},
        {"", 3, 0, "+000"},
        {"   ", 2, 1, "+00"},
        {"x-y5", 1, 0, "-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Align(c.text, c.digits, c.scale), c.run) << c.text;
}

TEST(AlignDecimalText, ReadsOnlyTheGivenLength)
{
    values::DigitRun run;
    const char text[] = {'1', '2', '3', '4'}; // not terminated
    // Only the two given characters are read. Aligned to 3 digits, "12" becomes "012".
    EXPECT_TRUE(values::AlignDecimalText(std::string_view(text, 2), 3, 0, run));
    EXPECT_EQ(std::string(run.digits, 3), "012");
    EXPECT_FALSE(values::AlignDecimalText("no digits", 3, 0, run));
}

TEST(Round, RoundsInPlace)
{
    struct Case {
        const char* in;
        int places;
        const char* out;
    } cases[] = {
        {"9.96", 1, "10.00"}, // carry in front
        {"1.24", 1, "1.20"},
        {"-1.25", 1, "-1.30"},
        {"  0.5", 0, "  1.0"},
        {"12.3", 2, "12.3"}, // nothing to drop
        {"123", 0, "123"},   // no point
        {"99.5", 0, "100.0"},
    };
    for (const Case& c : cases) {
        char buffer[48];
        std::strcpy(buffer, c.in);
        values::Round(buffer, c.places, sizeof buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char tight[5] = "9.9";
    // "9.9" plus its terminator fills 4 bytes, and "10.0" would need 5, so the buffer stays
    // unchanged.
    values::Round(tight, 0, 4); // the carry would not fit: left alone
    EXPECT_STREQ(tight, "9.9");
}

TEST(MyAtof, ParsesNumbersAndStopsAtTheFirstMisfit)
{
    EXPECT_DOUBLE_EQ(myAtof("1.5e3"), 1500.0);
    EXPECT_DOUBLE_EQ(myAtof("-2E-2"), -0.02);
    EXPECT_DOUBLE_EQ(myAtof("  +12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(myAtof(".25"), 0.25);
    EXPECT_DOUBLE_EQ(myAtof("3e"), 3.0);
    EXPECT_EQ(myAtof("abc"), 0.0);
    EXPECT_EQ(myAtof(nullptr), 0.0);
    EXPECT_EQ(myAtof("1e600"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(myAtof("-1e600"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(myAtof("1e-600"), 0.0);
    EXPECT_EQ(myAtof("0.1"), 0.1); // correctly rounded
    // The length argument limits parsing to the first five characters.
    EXPECT_EQ(myAtof("12345678901234567", 5), 12345.0);
}

} // namespace

// The number texts of machine fields are exactly printf's, at every precision
// the values use, for values whose texts fill the buffer or need an exponent.
TEST(MachineFieldText, MatchesPrintf)
{
    std::vector<double> doubles = {0.0, -0.0, 0.1, 0.25, -1.5, 1e-4, 5e-5, 123456789.125,
        9007199254740993.0, 1e15, 1e16, -1e17, 1e300, -1e-300, 4.9e-324,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::nan("")};
    // A fixed seed and three shift-xor steps give the same 2000 values on every run. Each state is
    // read once as raw double bits, with non-finite results replaced by 1.0. It is read again as
    // its top 44 bits over 100, which gives values with two decimals.
    std::uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 2000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value = 0;
        std::memcpy(&value, &state, sizeof value);
        doubles.push_back(std::isfinite(value) ? value : 1.0);
        doubles.push_back(static_cast<double>(static_cast<std::int64_t>(state >> 20)) / 100.0);
    }
    char ours[values::kTextSize];
    char theirs[values::kTextSize];
    for (const double value : doubles)
        for (const int precision : {18, 36}) {
            const int n = values::FormatFloating(value, precision, ours);
            std::snprintf(theirs, sizeof theirs, "%.*g", precision, value);
            ASSERT_STREQ(ours, theirs) << value << " at " << precision;
            ASSERT_EQ(n, static_cast<int>(std::strlen(theirs)));
        }
    for (const std::int64_t value : {std::int64_t {0}, std::int64_t {-1}, std::int64_t {42},
             std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        const int n = values::FormatInteger(value, ours);
        std::snprintf(theirs, sizeof theirs, "%lld", static_cast<long long>(value));
        EXPECT_STREQ(ours, theirs);
        EXPECT_EQ(n, static_cast<int>(std::strlen(theirs)));
    }
    // The largest 64-bit unsigned value needs 20 digits, which is one more than the signed
    // maximum.
    EXPECT_EQ(values::FormatUnsigned(std::numeric_limits<std::uint64_t>::max(), ours), 20);
    EXPECT_STREQ(ours, "18446744073709551615");
}
