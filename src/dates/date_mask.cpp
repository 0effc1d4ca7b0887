// Parsing and printing of dates through date masks, recognition of date
// and timestamp literals, and the formatted current time.
#include "dates/date_mask.h"

#include <cctype>
#include <cstring>
#include <string>

#include "dates/julian.h"

namespace {

// Fields a mask letter can stand for; E and J share one number.
enum class Field { Year, Month, Day, Hour, Minute, Second, Fraction, Ordinal, None };

// Eight slots, one per Field from Year to Ordinal, so the per-field arrays below are indexed by a
// Field's number; None is never used as an index.
constexpr int kFieldCount = 7 + 1;

// Only upper-case letters are fields, and a lower-case letter is a separator. H and A both feed
// the hour, so their digits build one number.
Field FieldOf(char c)
{
    switch (c) {
    case 'Y': return Field::Year;
    case 'M': return Field::Month;
    case 'D': return Field::Day;
    case 'H':
    case 'A': return Field::Hour;
    case 'N': return Field::Minute;
    case 'S': return Field::Second;
    case 'T': return Field::Fraction;
    case 'E':
    case 'J': return Field::Ordinal;
    default: return Field::None;
    }
}

bool Contains(const char* mask, const char* run)
{
    return std::strstr(mask, run) != nullptr;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Beyond this place value further digits can only make a field invalid.
constexpr std::int64_t kMaxPlace = 100000000000000000LL;

// What the conversions need to know of a mask beyond its letters.
struct MaskShape {
    std::size_t length = 0;
    std::string fields;      // the Field of each position, as its number
    bool julian = false;     // JJJJ
    bool ordinal = false;    // EEE
    bool fourDigits = false; // YYYY
};

// The shape of `mask` (not null). A column's mask is read for every row:
// the shape of the mask seen last in this thread is kept and used again
// while the same text comes (compared, since masks are freed and reused).
const MaskShape& ShapeOf(const char* mask)
{
    // The cache is per thread, so threads never share it. The returned reference stays valid only
    // until this thread calls ShapeOf with a different text.
    thread_local std::string lastText;
    thread_local MaskShape last;
    thread_local bool known = false;
    // Masks are compared by text, not address, since the same address may later hold another mask.
    if (!known || std::strcmp(mask, lastText.c_str()) != 0) {
        lastText = mask;
        last.length = lastText.size();
        last.julian = Contains(mask, "JJJJ");
        last.ordinal = Contains(mask, "EEE");
        last.fourDigits = Contains(mask, "YYYY");
        last.fields.resize(last.length);
        for (std::size_t i = 0; i < last.length; ++i)
            last.fields[i] = static_cast<char>(FieldOf(mask[i]));
        known = true;
    }
    return last;
}

} // namespace

bool IsValidDateMask(const char* mask)
{
    if (mask == nullptr)
        return false;
    // With a year run, exactly one of MM and EEE must appear: "YYYY-MM-DD" passes and "YYEEEMM"
    // fails. Without a year run, only a JJJJ run makes the mask valid.
    const bool yy = Contains(mask, "YY");
    if (yy)
        return Contains(mask, "MM") != Contains(mask, "EEE");
    return Contains(mask, "JJJJ");
}

bool StringToTimeStamp(tTIMESTAMP_STRUCT& ts, const char* text, std::int32_t* length,
    const char* mask, std::int32_t julianBase)
{
    ts = tTIMESTAMP_STRUCT {};
    std::int32_t ignored = -1;
    // len binds to *length, or to a local when length is null, so the writes of -1 and 16 below
    // always have a target.
    std::int32_t& len = length != nullptr ? *length : ignored;
    if (text == nullptr || mask == nullptr || len < 0) {
        len = -1;
        return false;
    }
    const MaskShape& shape = ShapeOf(mask);
    const auto maskLen = static_cast<std::int64_t>(shape.length);
    // Text and mask are aligned at their right ends. Mask "YYYY-MM-DD" over text "99-12-31" gives
    // shift 2, so mask position 2 reads text[0] and positions 0 and 1 read nothing. A longer text
    // drops its leftmost characters.
    const std::int64_t shift = maskLen - len;

    std::int64_t value[kFieldCount] = {};
    // place holds the value of the next digit of each field. Digits are read right to left, so
    // every field starts at units.
    std::int64_t place[kFieldCount];
    for (auto& p : place)
        p = 1;
    bool overflow = false;

    // For "HH" over "07", 7 is added at place 1 and 0 at place 10, giving 7. A non-digit in a
    // field position is skipped and does not advance that field's place.
    for (std::int64_t p = maskLen - 1; p >= 0; --p) {
        const std::int64_t t = p - shift;
        if (t < 0)
            break;
        const auto field = static_cast<Field>(shape.fields[static_cast<std::size_t>(p)]);
        if (field == Field::None || !IsDigit(text[t]))
            continue;
        const int f = static_cast<int>(field);
        const int digit = text[t] - '0';
        // Once a field has 17 digits, further zeros are dropped and any other digit marks
        // overflow, so value stays within the int64 range.
        if (place[f] >= kMaxPlace) {
            overflow = overflow || digit != 0;
            continue;
        }
        value[f] += digit * place[f];
        place[f] *= 10;
    }

    std::int64_t year = value[static_cast<int>(Field::Year)];
    std::int64_t month = value[static_cast<int>(Field::Month)];
    std::int64_t day = value[static_cast<int>(Field::Day)];
    const std::int64_t ordinal = value[static_cast<int>(Field::Ordinal)];
    const bool julian = shape.julian;

    // Years of fewer than four digits are placed in a window: 100 and more
    // in 1100..1999, below 40 in 2000..2039, the rest in 1940..1999. The
    // window comes first so that day-of-year masks use the real year.
    if (!julian && !shape.fourDigits)
        year += year >= 100 ? 1000 : (year < 40 ? 2000 : 1900);

    bool valid = !overflow;
    if (julian) {
        // For a day number out of its range, FromJulian zeroes year, month and day, and month 0
        // then fails the range check below.
        FromJulian(ts, static_cast<std::int64_t>(julianBase) + ordinal);
        year = ts.year;
        month = ts.month;
        day = ts.day;
    } else if (shape.ordinal) {
        // Checking year against 32767 first keeps the int32 casts below from truncating a very
        // large year.
        if (year > 32767 || ordinal > YearLength(static_cast<std::int32_t>(year))) {
            valid = false;
        } else {
            const int leap = IsLeapYear(static_cast<std::int32_t>(year)) ? 1 : 0;
            std::int64_t left = ordinal;
            month = 1;
            // Month lengths are subtracted in turn: day 60 of leap 2024 leaves 29 after January,
            // which fits February, giving 02-29. December takes the rest. Day 0 stays 0 and is
            // rejected below.
            while (month < 12 && left > DayInMonth[month][leap]) {
                left -= DayInMonth[month][leap];
                ++month;
            }
            day = left;
        }
    } else if (day == 0) {
        // No day digits, or only zeros, mean the first of the month: mask "YYYY-MM" reads
        // "2024-05" as 2024-05-01.
        day = 1;
    }

    const std::int64_t hour = value[static_cast<int>(Field::Hour)];
    const std::int64_t minute = value[static_cast<int>(Field::Minute)];
    const std::int64_t second = value[static_cast<int>(Field::Second)];
    const std::int64_t fraction = value[static_cast<int>(Field::Fraction)];
    // Day is limited to 31, not to the month's length. Sums of digits are never negative, so only
    // upper bounds are tested. The fraction must fit the 32-bit field.
    valid = valid && year >= 0 && year <= 32767 && month >= 1 && month <= 12 && day >= 1 &&
        day <= 31 && hour <= 23 && minute < 60 && second < 60 && fraction <= 0xFFFFFFFFLL;
    if (!valid) {
        ts = tTIMESTAMP_STRUCT {};
        len = -1;
        return false;
    }
    ts.year = static_cast<std::int16_t>(year);
    ts.month = static_cast<std::uint16_t>(month);
    ts.day = static_cast<std::uint16_t>(day);
    ts.hour = static_cast<std::uint16_t>(hour);
    ts.minute = static_cast<std::uint16_t>(minute);
    ts.second = static_cast<std::uint16_t>(second);
    ts.fraction = static_cast<std::uint32_t>(fraction);
    len = 16;
    return true;
}

bool TimeStampFitsMask(const tTIMESTAMP_STRUCT& ts, const char* mask, std::int32_t julianBase)
{
    if (mask == nullptr)
        return false;
    const bool datePart = std::strpbrk(mask, "YEJ") != nullptr;
    if (ts.year < 0 && datePart)
        return false;
    const MaskShape& shape = ShapeOf(mask);
    // A mask with EEE prints the day of year even when it also has JJJJ, so only a Julian-only
    // mask depends on the base.
    if (shape.julian && !shape.ordinal && static_cast<std::int64_t>(ToJulian(ts)) < julianBase)
        return false;
    return true;
}

bool TimeStampToString(
    const tTIMESTAMP_STRUCT& ts, char* buffer, const char* mask, std::int32_t julianBase)
{
    if (!TimeStampFitsMask(ts, mask, julianBase)) {
        buffer[0] = '\0';
        return false;
    }
    std::uint64_t value[kFieldCount] = {};
    value[static_cast<int>(Field::Year)] = static_cast<std::uint64_t>(ts.year);
    value[static_cast<int>(Field::Month)] = ts.month;
    value[static_cast<int>(Field::Day)] = ts.day;
    value[static_cast<int>(Field::Hour)] = ts.hour;
    value[static_cast<int>(Field::Minute)] = ts.minute;
    value[static_cast<int>(Field::Second)] = ts.second;
    value[static_cast<int>(Field::Fraction)] = ts.fraction;
    const MaskShape& shape = ShapeOf(mask);
    std::int64_t ordinal = 0;
    if (shape.ordinal) {
        const int leap = IsLeapYear(ts.year) ? 1 : 0;
        ordinal = ts.day;
        // Day of year: 2024-03-01 gives 31 + 29 + 1 = 61. The m <= 12 bound keeps a month above 12
        // inside DayInMonth.
        for (int m = 1; m < ts.month && m <= 12; ++m)
            ordinal += DayInMonth[m][leap];
    } else if (shape.julian) {
        ordinal = static_cast<std::int64_t>(ToJulian(ts)) - julianBase;
    }
    value[static_cast<int>(Field::Ordinal)] = static_cast<std::uint64_t>(ordinal);

    const std::size_t maskLen = shape.length;
    buffer[maskLen] = '\0';
    // Working right to left, each field position takes the lowest remaining digit of its value:
    // year 2024 under "YY" prints "24", and fraction 5 under "TTT" prints "005".
    for (std::size_t i = maskLen; i-- > 0;) {
        const Field field = FieldOf(mask[i]);
        if (field == Field::None) {
            buffer[i] = mask[i];
            continue;
        }
        std::uint64_t& v = value[static_cast<int>(field)];
        buffer[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return true;
}

std::string TimeStampToString(
    const tTIMESTAMP_STRUCT& ts, const char* mask, std::int32_t julianBase)
{
    if (mask == nullptr)
        return {};
    std::string out(std::strlen(mask), '\0');
    if (!TimeStampToString(ts, out.data(), mask, julianBase))
        return {};
    return out;
}

const char* isStringTimeStamp(const char* text, std::int32_t length)
{
    // Ten characters make the shortest ISO date, so indices 0..9 are readable below.
    if (text == nullptr || length <= 9)
        return nullptr;
    if (text[0] == '{') {
        // A brace literal is classified by its keyword letters alone; the rest of it is not
        // examined.
        if ((text[1] == 't' || text[1] == 'T') && (text[2] == 's' || text[2] == 'S'))
            return kMaskEscapeTimestamp;
        if (text[1] == 'd' || text[1] == 'D')
            return kMaskEscapeDate;
        return nullptr;
    }
    auto digits = [text](int from, int count) {
        for (int i = from; i < from + count; ++i)
            if (!IsDigit(text[i]))
                return false;
        return true;
    };
    if (!(digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2)))
        return nullptr;
    // Only the first 19 characters are checked; a fraction is not required for the timestamp mask
    // to be chosen.
    if (length >= 19 && text[10] == ' ' && digits(11, 2) && text[13] == ':' && digits(14, 2) &&
        text[16] == ':' && digits(17, 2))
        return kMaskIsoTimestamp;
    return kMaskIsoDate;
}

std::string CurrentTime(
    std::time_t time, const char* mask, std::int32_t julianBase, std::int32_t yearOffset)
{
    std::tm local {};
    localtime_r(&time, &local);
    tTIMESTAMP_STRUCT ts {};
    ts.year = static_cast<std::int16_t>(local.tm_year + 1900 + yearOffset);
    ts.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    ts.day = static_cast<std::uint16_t>(local.tm_mday);
    ts.hour = static_cast<std::uint16_t>(local.tm_hour);
    ts.minute = static_cast<std::uint16_t>(local.tm_min);
    ts.second = static_cast<std::uint16_t>(local.tm_sec);
    return TimeStampToString(ts, mask, julianBase);
}
