// Date masks: text layouts of dates in record fields and literals, and the
// conversion between such texts and timestamps.
//
// In a mask each letter stands for one digit of a field, counted from the
// right within the field's run: Y year, M month, D day, H or A hour,
// N minute, S second, T fraction, E day of the year, J Julian day number
// relative to the data source's base. Any other character is a separator
// that occupies its position.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "dates/timestamp.h"

// Masks used by the system itself.
inline constexpr char kMaskTimestampDigits[] = "YYYYMMDDHHNNSSTTT";
inline constexpr char kMaskIsoDate[] = "YYYY-MM-DD";
inline constexpr char kMaskIsoTimestamp[] = "YYYY-MM-DD HH:NN:SS.TTT";
inline constexpr char kMaskEscapeDate[] = "{d 'YYYY-MM-DD'}";
inline constexpr char kMaskEscapeTimestamp[] = "{ts 'YYYY-MM-DD HH:NN:SS.TTT'}";

// True when the mask can describe a date column: it contains "YY" and
// exactly one of "MM" and "EEE", or it contains "JJJJ" and no "YY".
// A null mask is not valid.
bool IsValidDateMask(const char* mask);

// Parses `length` characters of `text` (no terminator needed) with `mask`.
// On success the record holds the date, *length becomes 16 and true is
// returned; on failure (an invalid date, a null text or mask) the record is
// zeroed, *length becomes -1 (NULL) and false is returned.
bool StringToTimeStamp(tTIMESTAMP_STRUCT& ts, const char* text, std::int32_t* length,
    const char* mask, std::int32_t julianBase);

// Whether the mask can hold the timestamp's date: a negative year fits no
// mask with a year, day-of-year or Julian field, and a date before the
// Julian base fits no Julian mask (the digits carry no sign).
bool TimeStampFitsMask(const tTIMESTAMP_STRUCT& ts, const char* mask, std::int32_t julianBase);

// Formats the timestamp with the mask into `buffer`, which must hold at
// least strlen(mask) + 1 bytes; the result is exactly as long as the mask.
// Returns false, leaving an empty text, when the date does not fit the mask
// (TimeStampFitsMask) or the mask is null.
bool TimeStampToString(
    const tTIMESTAMP_STRUCT& ts, char* buffer, const char* mask, std::int32_t julianBase);

// The same into a string; empty when the date does not fit the mask.
std::string TimeStampToString(
    const tTIMESTAMP_STRUCT& ts, const char* mask, std::int32_t julianBase);

// Recognises a date or timestamp literal: returns one of kMaskEscapeTimestamp,
// kMaskEscapeDate, kMaskIsoTimestamp, kMaskIsoDate, or null when the text is
// null, 9 characters or shorter, or of no such form.
const char* isStringTimeStamp(const char* text, std::int32_t length);

// The local time `time` formatted with the mask; the year is moved by
// yearOffset and the fraction is 0.
std::string CurrentTime(
    std::time_t time, const char* mask, std::int32_t julianBase, std::int32_t yearOffset);
