// The ODBC timestamp record and its validity test.
#pragma once

#include <cstdint>

// The ODBC TIMESTAMP_STRUCT (16 bytes). `fraction` holds the digits of a
// mask's T positions as a plain number (three T digits give 0..999); it is
// not scaled to nanoseconds.
struct tTIMESTAMP_STRUCT {
    std::int16_t year;
    std::uint16_t month;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint32_t fraction;
};
static_assert(sizeof(tTIMESTAMP_STRUCT) == 16);

// True when month is 1..12, day 1..31, hour <= 23, minute and second < 60.
// Days beyond the month's length are not rejected.
inline bool isTimeStampOk(const tTIMESTAMP_STRUCT& ts)
{
    return ts.month >= 1 && ts.month <= 12 && ts.day >= 1 && ts.day <= 31 && ts.hour <= 23 &&
        ts.minute < 60 && ts.second < 60;
}
