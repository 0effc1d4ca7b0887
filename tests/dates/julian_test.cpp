// Day numbers across the calendar change and their inverse.
#include <gtest/gtest.h>

#include "dates/julian.h"

namespace {

// Builds a date-only record with every time field zero.
tTIMESTAMP_STRUCT Date(int y, int m, int d)
{
    tTIMESTAMP_STRUCT ts {};
    ts.year = static_cast<std::int16_t>(y);
    ts.month = static_cast<std::uint16_t>(m);
    ts.day = static_cast<std::uint16_t>(d);
    return ts;
}

// Day numbers start at 6 for 0001-01-01. Between 28 February and 1 March a difference of 2 means
// 29 February exists, and a difference of 1 means it does not.
TEST(Julian, FixedPoints)
{
    EXPECT_EQ(ToJulian(Date(1, 1, 1)), 6);
    EXPECT_EQ(ToJulian(Date(1, 12, 31)), 6 + 364);
    EXPECT_EQ(ToJulian(Date(2, 1, 1)), 6 + 365);
    // The calendar change: 2 and 14 September 1752 are consecutive days.
    EXPECT_EQ(ToJulian(Date(1752, 9, 14)), ToJulian(Date(1752, 9, 2)) + 1);
    EXPECT_EQ(ToJulian(Date(1752, 9, 14)), kGregorianStartDay);
    // 1700 is a leap year (Julian rule), 1800 and 1900 are not, 2000 is.
    EXPECT_EQ(ToJulian(Date(1700, 3, 1)) - ToJulian(Date(1700, 2, 28)), 2);
    EXPECT_EQ(ToJulian(Date(1900, 3, 1)) - ToJulian(Date(1900, 2, 28)), 1);
    EXPECT_EQ(ToJulian(Date(2000, 3, 1)) - ToJulian(Date(2000, 2, 28)), 2);
    EXPECT_EQ(ToJulian(Date(2001, 1, 1)) - ToJulian(Date(2000, 1, 1)), 366);
}

// expected steps through every calendar day in order, so any gap or repeat in ToJulian fails at
// once.
TEST(Julian, FromJulianInvertsToJulianForEveryDay)
{
    // Every day from 0001-01-01 to 2100-12-31 round-trips, and consecutive
    // dates have consecutive numbers.
    std::int32_t expected = 6;
    for (int y = 1; y <= 2100; ++y) {
        for (int m = 1; m <= 12; ++m) {
            // DayInMonth is indexed by month and then by 1 for a leap year, 0 otherwise.
            const int days = DayInMonth[m][IsLeapYear(y) ? 1 : 0];
            for (int d = 1; d <= days; ++d) {
                // 3 to 13 September 1752 do not exist, so they are skipped.
                if (y == 1752 && m == 9 && d > 2 && d < 14)
                    continue;
                const tTIMESTAMP_STRUCT ts = Date(y, m, d);
                const std::int32_t n = ToJulian(ts);
                ASSERT_EQ(n, expected) << y << '-' << m << '-' << d;
                tTIMESTAMP_STRUCT back {};
                // The hour is preset to 7 to show that FromJulian writes only year, month and day.
                back.hour = 7;
                FromJulian(back, n);
                ASSERT_EQ(back.year, y);
                ASSERT_EQ(back.month, m);
                ASSERT_EQ(back.day, d);
                ASSERT_EQ(back.hour, 7) << "FromJulian touches only the date";
                ++expected;
            }
        }
    }
}

// Day numbers below 6, zero, negative numbers and 2^40 give year 0 with month and day 0, and day 6
// gives year 1. The last day of year 32767, the largest int16 year, converts, and the day after
// gives year 0.
TEST(Julian, FromJulianOutOfRange)
{
    struct Case {
        std::int64_t day;
        int year;
    } cases[] = {{5, 0}, {0, 0}, {-100, 0}, {std::int64_t {1} << 40, 0}, {6, 1}};
    for (const auto& c : cases) {
        tTIMESTAMP_STRUCT ts = Date(9, 9, 9);
        FromJulian(ts, c.day);
        EXPECT_EQ(ts.year, c.year) << c.day;
        if (c.year == 0) {
            EXPECT_EQ(ts.month, 0);
            EXPECT_EQ(ts.day, 0);
        }
    }
    tTIMESTAMP_STRUCT ts {};
    FromJulian(ts, ToJulian(Date(32767, 12, 31)));
    EXPECT_EQ(ts.year, 32767);
    FromJulian(ts, ToJulian(Date(32767, 12, 31)) + 1);
    EXPECT_EQ(ts.year, 0);
}

// '-', '/' and '.' separators, unpadded fields and a trailing carriage return are accepted. Null,
// empty, an invalid month, a missing day, a doubled separator or an oversized year fall back to
// kDefaultJulianBase.
TEST(Julian, BaseFromText)
{
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"0001-01-01", 6},
        {"1900-01-01", ToJulian(Date(1900, 1, 1))},
        {"1900/1/1", ToJulian(Date(1900, 1, 1))},
        {"2000.12.31\r", ToJulian(Date(2000, 12, 31))},
        {"", kDefaultJulianBase},
        {nullptr, kDefaultJulianBase},
        {"1900-13-01", kDefaultJulianBase},
        {"1900-01", kDefaultJulianBase},
        {"1900--01-01", kDefaultJulianBase},
        {"99999999999-01-01", kDefaultJulianBase},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JulianBaseFromText(c.text), c.expected) << (c.text ? c.text : "(null)");
}

} // namespace
