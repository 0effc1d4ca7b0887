// Date masks: parsing, printing, literal recognition and mask validity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dates/date_mask.h"
#include "dates/julian.h"

namespace {

// One parse row: mask, text, Julian base, expected result and the fields expected afterwards.
// Failing rows expect every field to be zero.
struct ParseCase {
    const char* mask;
    const char* text;
    std::int32_t base;
    bool ok;
    int year, month, day, hour, minute, second;
    std::uint32_t fraction;
};

// 2023-02-31 parses, so the day is checked against 31 only. With YY, 00–39 become 20xx and 40–99
// become 19xx. With YYY, "999" gives 1999, "024" gives 2024 and "124" gives 1124. JJJJ counts from
// base 6, the number of 0001-01-01, so "0365" is day 371, which is 0002-01-01. A short text is
// right-aligned, so in "240305" under YYYYMMDD the year field receives only "24".
const ParseCase kParseCases[] = {
    {"YYYYMMDD", "20240229", 6, true, 2024, 2, 29, 0, 0, 0, 0},
    {"YYYYMMDD", "20230231", 6, true, 2023, 2, 31, 0, 0, 0, 0}, // day 31 passes the check
    {"YYYYMMDD", "20231301", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"YYYYMMDD", "20230132", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"YYYYMMDD", "00000000", 6, false, 0, 0, 0, 0, 0, 0, 0},
    // Two- and three-digit year windows.
    {"YYMMDD", "391231", 6, true, 2039, 12, 31, 0, 0, 0, 0},
    {"YYMMDD", "400101", 6, true, 1940, 1, 1, 0, 0, 0, 0},
    {"YYMMDD", "991231", 6, true, 1999, 12, 31, 0, 0, 0, 0},
    {"YYMMDD", "000101", 6, true, 2000, 1, 1, 0, 0, 0, 0},
    {"YYYMMDD", "9990101", 6, true, 1999, 1, 1, 0, 0, 0, 0},
    {"YYYMMDD", "0240101", 6, true, 2024, 1, 1, 0, 0, 0, 0},
    {"YYYMMDD", "1240101", 6, true, 1124, 1, 1, 0, 0, 0, 0},
    // Masks without days give the first of the month.
    {"YYYYMM", "202403", 6, true, 2024, 3, 1, 0, 0, 0, 0},
    // Ordinal dates.
    {"YYYYEEE", "2024060", 6, true, 2024, 2, 29, 0, 0, 0, 0},
    {"YYYYEEE", "2023060", 6, true, 2023, 3, 1, 0, 0, 0, 0},
    {"YYYYEEE", "2024366", 6, true, 2024, 12, 31, 0, 0, 0, 0},
    {"YYYYEEE", "2023366", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"YYYYEEE", "2023000", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"YYEEE", "00366", 6, true, 2000, 12, 31, 0, 0, 0, 0},
    // Julian day numbers from a base.
    {"JJJJ", "0000", 6, true, 1, 1, 1, 0, 0, 0, 0},
    {"JJJJ", "0365", 6, true, 2, 1, 1, 0, 0, 0, 0},
    // Time fields, A as hour, separators and the fraction as a plain number.
    {"YYYY-MM-DD HH:NN:SS.TTT", "2024-03-05 23:59:58.123", 6, true, 2024, 3, 5, 23, 59, 58, 123},
    {"YYYYMMDDAANNSS", "20240305010203", 6, true, 2024, 3, 5, 1, 2, 3, 0},
    {"YYYYMMDDHHNNSSTTT", "20240305240000000", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"YYYYMMDDHHNNSS", "20240305126000", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"YYYYMMDDHHNNSS", "20240305120060", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"{ts 'YYYY-MM-DD HH:NN:SS.TTT'}", "{ts '2024-03-05 10:11:12.005'}", 6, true, 2024, 3, 5, 10,
        11, 12, 5},
    {"{d 'YYYY-MM-DD'}", "{d '1999-12-31'}", 6, true, 1999, 12, 31, 0, 0, 0, 0},
    // Texts shorter than the mask are aligned at the right end.
    {"YYYYMMDD", "240305", 6, true, 24, 3, 5, 0, 0, 0, 0},
    // Blanks and other non-digits count nothing.
    {"YYYYMMDD", "2024 3 5", 6, true, 2024, 3, 5, 0, 0, 0, 0},
    // A year that does not fit the record is invalid.
    {"YYYYYYMMDD", "9999990101", 6, false, 0, 0, 0, 0, 0, 0, 0},
    {"MMMMMMMMMMMMMMMMMMMMMMMMMYYYY", "10000000000000000000000012024", 6, false, 0, 0, 0, 0, 0, 0,
        0},
};

// length is in and out: it carries the text length in, and it holds 16 on success or -1 on
// failure.
TEST(DateMask, StringToTimeStamp)
{
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
        tTIMESTAMP_STRUCT ts {};
        // The year is preset to 77, so the zero year expected on failure shows that the record was
        // cleared and not merely left as it was.
        ts.year = 77;
        std::int32_t length = static_cast<std::int32_t>(std::strlen(c.text));
        const bool ok = StringToTimeStamp(ts, c.text, &length, c.mask, c.base);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(length, c.ok ? 16 : -1);
        EXPECT_EQ(ts.year, c.year);
        EXPECT_EQ(ts.month, c.month);
        EXPECT_EQ(ts.day, c.day);
        EXPECT_EQ(ts.hour, c.hour);
        EXPECT_EQ(ts.minute, c.minute);
        EXPECT_EQ(ts.second, c.second);
        EXPECT_EQ(ts.fraction, c.fraction);
    }
}

// A mask is read once per text: one buffer whose mask changes between calls
// (as a freed mask's memory is reused) is read with the mask it holds now.
TEST(DateMask, AMaskBufferRewrittenIsReadAnew)
{
    // JJJJJ offsets count from 1900-01-01, so "00031" is 31 days later, 1900-02-01.
    const std::int32_t base = JulianBaseFromText("1900-01-01");
    struct Case {
        const char* mask;
        const char* text;
        std::int16_t year;
        std::uint16_t month, day;
    } cases[] = {
        {"YYYYMMDD", "20240229", 2024, 2, 29},
        {"YYMMDD", "240229", 2024, 2, 29},
        {"YYYYEEE", "2024060", 2024, 2, 29},
        {"JJJJJ", "00031", 1900, 2, 1},
        {"YYYYMMDD", "19991231", 1999, 12, 31},
    };
    // One 16-byte array is overwritten for every mask, and the cases run twice, so each mask is
    // read where another one stood before.
    char mask[16];
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mask);
            std::strcpy(mask, c.mask);
            tTIMESTAMP_STRUCT ts {};
            std::int32_t length = static_cast<std::int32_t>(std::strlen(c.text));
            ASSERT_TRUE(StringToTimeStamp(ts, c.text, &length, mask, base));
            EXPECT_EQ(ts.year, c.year);
            EXPECT_EQ(ts.month, c.month);
            EXPECT_EQ(ts.day, c.day);
            // Formatting with the same mask must give back the exact input text.
            EXPECT_EQ(TimeStampToString(ts, mask, base), c.text);
        }
}

// Offset 31 from 1900-01-01 passes all of January and lands on 1 February, and printing gives the
// offset back unchanged.
TEST(DateMask, JulianFieldsCountFromTheBase)
{
    const std::int32_t base = JulianBaseFromText("1900-01-01");
    tTIMESTAMP_STRUCT ts {};
    std::int32_t length = 5;
    ASSERT_TRUE(StringToTimeStamp(ts, "00031", &length, "JJJJJ", base));
    EXPECT_EQ(ts.year, 1900);
    EXPECT_EQ(ts.month, 2);
    EXPECT_EQ(ts.day, 1);
    EXPECT_EQ(TimeStampToString(ts, "JJJJJ", base), "00031");
}

// A null text or a null mask fails and sets length to -1. A negative length also fails.
TEST(DateMask, StringToTimeStampRejectsMissingInput)
{
    tTIMESTAMP_STRUCT ts {};
    std::int32_t length = 8;
    EXPECT_FALSE(StringToTimeStamp(ts, nullptr, &length, "YYYYMMDD", 6));
    EXPECT_EQ(length, -1);
    length = 8;
    EXPECT_FALSE(StringToTimeStamp(ts, "20240101", &length, nullptr, 6));
    EXPECT_EQ(length, -1);
    length = -3;
    EXPECT_FALSE(StringToTimeStamp(ts, "20240101", &length, "YYYYMMDD", 6));
    // Only `length` characters are read: the rest is not part of the text.
    length = 4;
    // With length 4 only "0305" is read, and right alignment gives MM=03 and DD=05, while YY
    // receives nothing.
    EXPECT_TRUE(StringToTimeStamp(ts, "0305XXXX", &length, "YYMMDD", 6));
    EXPECT_EQ(ts.month, 3);
    EXPECT_EQ(ts.day, 5);
}

// The fraction 42 prints as "042" under TTT, since fields are zero-padded to their width. YYY
// prints 2024 as "024". EEE gives 065 (31+29+5 in a leap year). Letters outside the mask codes,
// such as "xyz", are copied unchanged.
TEST(DateMask, TimeStampToString)
{
    tTIMESTAMP_STRUCT ts {};
    ts.year = 2024;
    ts.month = 3;
    ts.day = 5;
    ts.hour = 7;
    ts.minute = 8;
    ts.second = 9;
    ts.fraction = 42;
    struct Case {
        const char* mask;
        std::int32_t base;
        const char* expected;
    } cases[] = {
        {"YYYY-MM-DD", 6, "2024-03-05"},
        {"YYMMDD", 6, "240305"},
        {"YYYMMDD", 6, "0240305"},
        {"YYYYEEE", 6, "2024065"},
        {"DD/MM/YY HH.NN.SS", 6, "05/03/24 07.08.09"},
        {"AANN", 6, "0708"},
        {"SS.TTT", 6, "09.042"},
        {"{d 'YYYY-MM-DD'}", 6, "{d '2024-03-05'}"},
        {"{ts 'YYYY-MM-DD HH:NN:SS.TTT'}", 6, "{ts '2024-03-05 07:08:09.042'}"},
        {"YYYY--xyz", 6, "2024--xyz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeStampToString(ts, c.mask, c.base), c.expected) << c.mask;

    // Julian offsets count from the base.
    const std::int32_t day = ToJulian(ts);
    // The J field prints the day number minus the base. With base day-12 that is 12, padded to
    // seven digits.
    EXPECT_EQ(TimeStampToString(ts, "JJJJJJJ", 6), "0" + std::to_string(day - 6));
    EXPECT_EQ(TimeStampToString(ts, "JJJJJJJ", day - 12), "0000012");

    // Filling the buffer with 'x' shows that this overload writes its own terminator after
    // "240305".
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    TimeStampToString(ts, buffer, "YYMMDD", 6);
    EXPECT_STREQ(buffer, "240305");
}

// Each case is checked three ways: TimeStampFitsMask, the buffer overload (whose return value must
// match and which leaves an empty string when refused), and the string overload (which returns an
// empty string when refused). With base 1900, 1899-12-31 would be offset -1 and is refused. Fields
// are given in the order year, month, day, hour, minute, second, fraction.
TEST(DateMask, DatesTheMaskCannotHoldAreRefused)
{
    // Written without a sign, a negative offset or year would read back as
    // another date; such dates are refused and nothing is formatted.
    const std::int32_t base1900 = JulianBaseFromText("1900-01-01");
    struct Case {
        tTIMESTAMP_STRUCT ts;
        const char* mask;
        std::int32_t base;
        const char* expected; // null: refused
    } cases[] = {
        {{1, 1, 1, 0, 0, 0, 0}, "JJJJJJ", base1900, nullptr},
        {{1899, 12, 31, 0, 0, 0, 0}, "JJJJJJ", base1900, nullptr},
        {{1900, 1, 1, 0, 0, 0, 0}, "JJJJJJ", base1900, "000000"},
        {{1, 1, 1, 0, 0, 0, 0}, "JJJJJJ", kDefaultJulianBase, "000000"},
        {{-5, 3, 1, 0, 0, 0, 0}, "YYYYMMDD", 6, nullptr},
        {{-5, 3, 1, 0, 0, 0, 0}, "YYYYEEE", 6, nullptr},
        {{-5, 3, 1, 0, 0, 0, 0}, "JJJJJJ", 6, nullptr},
        {{-5, 3, 1, 7, 8, 0, 0}, "HHNN", 6, "0708"}, // no date field: the year plays no part
    };
    for (const Case& c : cases) {
        const bool fits = c.expected != nullptr;
        EXPECT_EQ(TimeStampFitsMask(c.ts, c.mask, c.base), fits) << c.mask << " " << c.ts.year;
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(TimeStampToString(c.ts, buffer, c.mask, c.base), fits) << c.mask;
        EXPECT_STREQ(buffer, fits ? c.expected : "") << c.mask << " " << c.ts.year;
        EXPECT_EQ(TimeStampToString(c.ts, c.mask, c.base), fits ? c.expected : "") << c.mask;
    }
}

// With base 700000, the JJJJJJ offset for 2016-12-31 is positive and fits six digits, so every
// mask here can round-trip the date.
TEST(DateMask, RoundTripsThroughEveryDateMask)
{
    const char* masks[] = {
        "YYYYMMDD", "YYMMDD", "YYYYEEE", "JJJJJJ", "DDMMYYYY", "YYYY-MM-DD HH:NN:SS.TTT"};
    tTIMESTAMP_STRUCT ts {};
    ts.year = 2016;
    ts.month = 12;
    ts.day = 31;
    for (const char* mask : masks) {
        const std::string text = TimeStampToString(ts, mask, 700000);
        tTIMESTAMP_STRUCT back {};
        std::int32_t length = static_cast<std::int32_t>(text.size());
        ASSERT_TRUE(StringToTimeStamp(back, text.data(), &length, mask, 700000)) << mask;
        EXPECT_EQ(back.year, 2016) << mask;
        EXPECT_EQ(back.month, 12) << mask;
        EXPECT_EQ(back.day, 31) << mask;
    }
}

// Recognition goes by exact length and shape. Ten characters is an ISO date, and 19 or 23
// characters is an ISO timestamp. "2024-03-05 10:11" is still treated as a date. Escape forms
// match in either letter case, and a {t ...} escape is not recognised.
TEST(DateMask, IsStringTimeStamp)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-03-05", kMaskIsoDate},
        {"2024-03-05 10:11:12.123", kMaskIsoTimestamp},
        {"2024-03-05 10:11:12", kMaskIsoTimestamp},
        {"2024-03-05 10:11", kMaskIsoDate},
        {"{ts '2024-03-05 10:11:12'}", kMaskEscapeTimestamp},
        {"{TS '2024-03-05 10:11:12'}", kMaskEscapeTimestamp},
        {"{d '2024-03-05'}", kMaskEscapeDate},
        {"{D '2024-03-05'}", kMaskEscapeDate},
        {"{t '10:11:12'}", nullptr},
        {"2024-3-05xx", nullptr},
        {"20240305xx", nullptr},
        {"024-03-05", nullptr}, // nine characters
        {"abcdefghijk", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = isStringTimeStamp(c.text, static_cast<std::int32_t>(std::strlen(c.text)));
        // EXPECT_EQ on const char* compares pointers, so the function must hand back the mask
        // constants themselves.
        EXPECT_EQ(got, c.expected) << c.text;
    }
    EXPECT_EQ(isStringTimeStamp(nullptr, 20), nullptr);
    // Only the first 9 characters count, so the ten-character date is not recognised.
    EXPECT_EQ(isStringTimeStamp("2024-03-05", 9), nullptr);
}

// A valid mask has a year together with a month or a day of the year, or at least four J's alone.
// A mask without a year, with a month and EEE together, with J mixed with Y, with too few J's, or
// empty is refused.
TEST(DateMask, Validity)
{
    struct Case {
        const char* mask;
        bool valid;
    } cases[] = {
        {"YYYYMMDD", true},
        {"JJJJ", true},
        {"YYEEE", true},
        {"YYMMEEE", false},
        {"MMDD", false},
        {"YYDD", false},
        {"JJJ", false},
        {"YYJJJJ", false},
        {"", false},
        {"YYYY-MM", true},
        {"{d 'YYYY-MM-DD'}", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidDateMask(c.mask), c.valid) << c.mask;
    EXPECT_FALSE(IsValidDateMask(nullptr));
}

// mktime reads tm as local time and tm_isdst -1 lets it decide daylight saving, so the expected
// text holds in any time zone.
TEST(DateMask, CurrentTime)
{
    std::tm tm {};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(CurrentTime(t, "YYYY-MM-DD HH:NN:SS.TTT", 6, 0), "2024-06-15 12:00:00.000");
    // The last argument -28 prints the same month and day 28 years earlier: 2024 becomes 1996.
    EXPECT_EQ(CurrentTime(t, "YYYY-MM-DD", 6, -28), "1996-06-15");
}

} // namespace
