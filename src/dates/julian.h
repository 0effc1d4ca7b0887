// Day numbers of the British calendar: the Julian calendar through
// 2 September 1752, the Gregorian calendar from 14 September 1752, with
// 0001-01-01 as day 6. Julian date fields hold a day number minus the data
// source's base day number.
#pragma once

#include <cstdint>

#include "dates/timestamp.h"

// Day number of 0001-01-01, the default base of Julian date fields.
inline constexpr std::int32_t kDefaultJulianBase = 6;

// First day number of the Gregorian calendar (1752-09-14).
inline constexpr std::int32_t kGregorianStartDay = 639804;

// Month lengths: row 0 is zeros, rows 1..12 hold (common year, leap year).
extern const std::uint16_t DayInMonth[13][2];

// Leap-year rule of the year: Julian (every fourth year) up to 1752,
// Gregorian from 1753.
bool IsLeapYear(std::int32_t year);

// 365 or 366.
std::int32_t YearLength(std::int32_t year);

// Day number of the timestamp's date. Out-of-range months are clamped to
// 0..12 and years below 1 count no years, so any record gives a number.
std::int32_t ToJulian(const tTIMESTAMP_STRUCT& ts);

// Sets year, month and day from a day number; the other fields are left as
// they are. A day number before 0001-01-01, or one past the year 32767,
// leaves year, month and day 0.
void FromJulian(tTIMESTAMP_STRUCT& ts, std::int64_t dayNumber);

// Day number of a date written as year digits, one separator character,
// month digits, one separator character, day digits ("1900-01-01").
// Returns kDefaultJulianBase for a null or empty text or one that does not
// have that form or names an invalid date.
std::int32_t JulianBaseFromText(const char* text);
