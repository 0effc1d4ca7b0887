// Day numbers of the British calendar (Julian through 1752-09-02,
// Gregorian from 1752-09-14) and the month-length table.
#include "dates/julian.h"

#include <cctype>

// Row 0 is padding, so months index by their own number. The column is 1 for a leap year, as
// IsLeapYear decides it.
const std::uint16_t DayInMonth[13][2] = {
    {0, 0},
    {31, 31},
    {28, 29},
    {31, 31},
    {30, 30},
    {31, 31},
    {30, 30},
    {31, 31},
    {31, 31},
    {30, 30},
    {31, 31},
    {30, 30},
    {31, 31},
};

namespace {

constexpr std::int32_t kLastJulianYear = 1752;
constexpr std::int32_t kMaxYear = 32767;
constexpr std::int64_t kDaysPer4JulianYears = 4 * 365 + 1;
constexpr std::int64_t kDaysPer400GregorianYears = 400 * 365 + 97;

// Leap days of the Gregorian rule in years 1..n.
std::int64_t GregorianLeaps(std::int64_t n)
{
    return n / 4 - n / 100 + n / 400;
}

// Days of the years 1 .. year-1, each by its own leap rule.
std::int64_t DaysBeforeYear(std::int32_t year)
{
    // Years through 1752 add Julian leap days. Later years add the Julian leaps of 1..1752 plus
    // the Gregorian leaps of 1753..year-1. ToJulian removes the eleven days dropped in 1752.
    const std::int64_t k = year - 1;
    if (k <= 0)
        return 0;
    if (k <= kLastJulianYear)
        return 365 * k + k / 4;
    return 365 * k + kLastJulianYear / 4 + GregorianLeaps(k) - GregorianLeaps(kLastJulianYear);
}

bool AfterCalendarChange(const tTIMESTAMP_STRUCT& ts)
{
    // Dates from 1752-09-14 on count as Gregorian; any September 1752 day above 13 qualifies.
    if (ts.year != kLastJulianYear)
        return ts.year > kLastJulianYear;
    if (ts.month != 9)
        return ts.month > 9;
    return ts.day > 13;
}

} // namespace

bool IsLeapYear(std::int32_t year)
{
    if (year <= kLastJulianYear)
        return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int32_t YearLength(std::int32_t year)
{
    return IsLeapYear(year) ? 366 : 365;
}

std::int32_t ToJulian(const tTIMESTAMP_STRUCT& ts)
{
    const int leap = IsLeapYear(ts.year) ? 1 : 0;
    const int month = ts.month > 12 ? 12 : ts.month;
    std::int64_t n = ts.day;
    for (int m = 1; m < month; ++m)
        n += DayInMonth[m][leap];
    n += DaysBeforeYear(ts.year);
    // The offsets differ by the eleven skipped days. 1752-09-02 gives 639798 + 5 = 639803 and
    // 1752-09-14 gives 639810 - 6 = 639804, which are consecutive. 0001-01-01 gives 1 + 5 = 6.
    n += AfterCalendarChange(ts) ? -6 : 5;
    return static_cast<std::int32_t>(n);
}

void FromJulian(tTIMESTAMP_STRUCT& ts, std::int64_t dayNumber)
{
    ts.year = 0;
    ts.month = 0;
    ts.day = 0;
    // ToJulian's offsets are undone here, so b counts days with 0001-01-01 as day 1. Gregorian
    // numbers get the eleven skipped days back: 639804 becomes 639810, as ToJulian counted it.
    std::int64_t b = dayNumber + (dayNumber >= kGregorianStartDay ? 11 : 0) - 5;
    if (b <= 0)
        return;
    std::int32_t year = 1;
    // Whole cycles first: four Julian years, or 400 Gregorian years, always
    // have the same length, so skipping them gives the same year as stepping.
    while (year + 3 <= kLastJulianYear && b > kDaysPer4JulianYears) {
        b -= kDaysPer4JulianYears;
        year += 4;
    }
    while (year > kLastJulianYear && b > kDaysPer400GregorianYears && year <= kMaxYear) {
        b -= kDaysPer400GregorianYears;
        year += 400;
    }
    while (year <= kMaxYear && b > YearLength(year)) {
        b -= YearLength(year);
        ++year;
    }
    if (year > kMaxYear)
        return;
    const int leap = IsLeapYear(year) ? 1 : 0;
    int month = 1;
    // December takes whatever remains, so b ends as the day of the month.
    while (month < 12 && b > DayInMonth[month][leap]) {
        b -= DayInMonth[month][leap];
        ++month;
    }
    ts.year = static_cast<std::int16_t>(year);
    ts.month = static_cast<std::uint16_t>(month);
    ts.day = static_cast<std::uint16_t>(b);
}

std::int32_t JulianBaseFromText(const char* text)
{
    if (text == nullptr)
        return kDefaultJulianBase;
    const char* p = text;
    std::int32_t parts[3] = {0, 0, 0};
    // Each part is a run of digits. The separator after each of the first two parts may be any
    // character, and anything after the day digits is not examined.
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return kDefaultJulianBase;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            parts[i] = parts[i] * 10 + (*p - '0');
            // Stopping above 32767 keeps the running value from overflowing and the year within
            // int16.
            if (parts[i] > kMaxYear)
                return kDefaultJulianBase;
            ++p;
        }
        if (i < 2) {
            if (*p == '\0')
                return kDefaultJulianBase;
            ++p;
        }
    }
    tTIMESTAMP_STRUCT ts {};
    ts.year = static_cast<std::int16_t>(parts[0]);
    ts.month = static_cast<std::uint16_t>(parts[1]);
    ts.day = static_cast<std::uint16_t>(parts[2]);
    if (ts.year < 1 || !isTimeStampOk(ts))
        return kDefaultJulianBase;
    return ToJulian(ts);
}
