// StmtAttr reading: text, numbers and timestamps from the value's bytes.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/perror.h"
#include "dates/date_mask.h"
#include "dict/data_base.h"
#include "values/decimal_text.h"
#include "values/field_shape.h"
#include "values/machine_field.h"
#include "values/stmt_attr.h"

namespace {

// Writes `value` in decimal with at least `digits` digits (zeros in front,
// after a minus sign), stopping at `end`; returns where the text ends.
char* putPadded(char* at, char* end, std::int64_t value, int digits)
{
    // The usual case, a value of at most `digits` digits, written from the right.
    constexpr std::int64_t kPowers[] = {1, 10, 100, 1000, 10000};
    // The fast path needs a non-negative value with at most `digits` digits and room for all of
    // them before `end`. For example, 7 with 2 digits gives "07". kPowers[digits] is the first
    // value that needs one more digit, so 100 with 2 digits takes the general path. digits is
    // tested to be 1 to 4 before it indexes the table.
    if (digits >= 1 && digits <= 4 && value >= 0 && value < kPowers[digits] && end - at >= digits) {
        // Digits are filled from the last position back, and once value reaches 0 each remaining
        // position gets '0', so 5 with 3 digits writes "005".
        for (int i = digits - 1; i >= 0; --i) {
            at[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        return at + digits;
    }
    // The general path covers negatives, wider values and short room. It formats the magnitude
    // first so its digit count is known before any padding is written, and 24 bytes hold any
    // 64-bit magnitude.
    char scratch[24];
    // to_chars writes no terminator; done.ptr marks the end of the digits.
    const auto done = std::to_chars(scratch, scratch + sizeof scratch, value < 0 ? -value : value);
    const auto count = static_cast<int>(done.ptr - scratch);
    // The sign goes before the padding zeros, so -5 with 3 digits becomes "-005".
    if (value < 0 && at < end)
        *at++ = '-';
    // Only count-to-digits zeros are added, and every write tests `end`, so the text stops at
    // `end` instead of running past it.
    for (int i = count; i < digits && at < end; ++i)
        *at++ = '0';
    for (const char* c = scratch; c < done.ptr && at < end; ++c)
        *at++ = *c;
    // Returns the position after the last character written; no terminator is added here.
    return at;
}

} // namespace

namespace {

// Every power of ten up to 1e22 is exactly representable as a double, so dividing by one of them
// rounds only once.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 2^53: every integer below it converts to a double exactly.
constexpr std::uint64_t kExactInDouble = std::uint64_t {1} << 53;

// The bytes of a text field up to its length, or up to its first 0 byte.
std::int32_t TextLength(const std::uint8_t* p, std::int32_t n, bool stopAtZero)
{
    // T_CHAR callers pass stopAtZero, which treats the field as a C string bounded by n; strnlen
    // reads no more than n bytes even when no 0 byte is present.
    if (stopAtZero)
        return static_cast<std::int32_t>(
            strnlen(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)));
    // Without stopAtZero all n bytes count; ToChar trims T_ALPHA's trailing blanks itself.
    return n;
}

} // namespace

// Formats the column's decimal bytes into the member buffer `text`. It gives -1 with length -1
// when has() refuses the declared length. Corrupt bytes are reported but still produce text and
// return 0.
std::int32_t StmtAttr::decimalText(std::int32_t& length)
{
    if (!has(column->length)) {
        length = -1;
        return -1;
    }
    bool corrupt = false;
    length = values::DecimalToText(DecimalShape(*column), data, text, corrupt);
    if (corrupt)
        reportCorrupt();
    return 0;
}

// Does the same as decimalText, but writes into the caller's buffer and runs its own checks.
// Non-decimal or date-masked columns give -1. A NULL gives 0 with length -1.
std::int32_t StmtAttr::DecimalTextInto(char* out, std::int32_t& length)
{
    // Set first so that every early return reports no text.
    length = -1;
    if (!IsDecimalStorage(column->type) || column->dateFormat != nullptr)
        return -1;
    if (nullFlag || data == nullptr)
        return 0;
    if (!has(column->length))
        return -1;
    bool corrupt = false;
    length = values::DecimalToText(DecimalShape(*column), data, out, corrupt);
    if (corrupt)
        reportCorrupt();
    return 0;
}

// Returns -1 for a bad type or too few bytes and 0 otherwise; length -1 with 0 means NULL. For
// text types out points straight into data with no terminator, so callers must use length. For
// other types it points at the member buffer `text`.
std::int32_t StmtAttr::ToChar(const char*& out, std::int32_t& length)
{
    out = text;
    // On the early returns out still points at a terminated empty string.
    text[0] = '\0';
    const DataType type = column->type;
    if (type == T_UNKNOWN) {
        PError::InternalError("T_UNKNOWN in ToChar");
        length = -1;
        return -1;
    }
    if (!IsValidDataType(type)) {
        PError::InternalError("Invalid type in ToChar");
        length = -1;
        return -1;
    }
    if (nullFlag || data == nullptr) {
        length = -1;
        return 0;
    }
    const bool isSigned = column->sign != SIGN_NONE;
    switch (type) {
    case T_ALPHA:
    case T_CHAR: {
        // The read is bounded by both the buffer size and the declared length.
        std::int32_t n = dataSize < column->length ? dataSize : column->length;
        const bool emptyIsText = type == T_CHAR && (column->flags & ATTR_EMPTY_TEXT) != 0;
        // A field that is empty or starts with a 0 byte is NULL. The exception is a T_CHAR column
        // flagged ATTR_EMPTY_TEXT, where TextLength then stops at that byte and gives a
        // zero-length text.
        if (n <= 0 || (data[0] == 0 && !emptyIsText)) {
            length = -1;
            return 0;
        }
        n = TextLength(data, n, type == T_CHAR);
        // T_ALPHA is blank-padded, so trailing blanks are dropped ("AB  " gives length 2). T_CHAR
        // keeps its blanks.
        if (type == T_ALPHA)
            while (n > 0 && data[n - 1] == ' ')
                --n;
        // Nothing is copied: out aliases data and is valid only while data holds this value.
        out = reinterpret_cast<const char*>(data);
        length = n;
        return 0;
    }
    case T_ZONED:
    case T_PACKED:
    case T_BINARY:
    case T_COMP:
    case T_PACKED_NOSIGN:
    case T_PACKED_ORDERED: return decimalText(length);
    case T_NATIVE2:
    case T_NATIVE4:
    case T_SMALLINT:
    case T_INTEGER: {
        const std::int32_t bytes = values::NativeIntegerWidth(type, column->length);
        // Too few bytes gives -1; a NULL image gives 0 with length -1.
        if (!has(bytes) || imageNull()) {
            length = -1;
            return has(bytes) ? 0 : -1;
        }
        // 8-byte unsigned values are read as unsigned so that values above 2^63 - 1 print as
        // positive numbers.
        if (bytes == 8 && !isSigned)
            length = values::FormatUnsigned(values::ReadNativeUnsigned(data, bytes), text);
        else
            length = values::FormatInteger(values::ReadNativeInteger(data, bytes, isSigned), text);
        return 0;
    }
    case T_FLOAT:
    case T_REAL:
        if (!has(4) || imageNull()) {
            length = -1;
            return has(4) ? 0 : -1;
        }
        length = values::FormatFloating(values::ReadFloat(data), 18, text);
        return 0;
    case T_DOUBLE:
    case T_SQLDOUBLE:
        if (!has(8) || imageNull()) {
            length = -1;
            return has(8) ? 0 : -1;
        }
        length = values::FormatFloating(values::ReadDouble(data), 36, text);
        return 0;
    // Valid types not listed here give -1 with no text.
    default: length = -1; return -1;
    }
}

// Produces the value as a double with length 8. A NULL gives 0 with length -1. It returns -1 only
// for a bad type, or through the break paths when the field has too few bytes.
std::int32_t StmtAttr::ToDouble(double& value, std::int32_t& length)
{
    const DataType type = column->type;
    if (type == T_UNKNOWN) {
        PError::InternalError("T_UNKNOWN in ToDouble");
        length = -1;
        return -1;
    }
    if (!IsValidDataType(type)) {
        PError::InternalError("Invalid type in ToDouble");
        length = -1;
        return -1;
    }
    // Unlike ToChar, a NULL image is checked here for every type, text types included.
    if (nullFlag || data == nullptr || imageNull()) {
        length = -1;
        return 0;
    }
    // Set before the switch; the break paths reset it to -1 at the end.
    length = 8;
    const bool isSigned = column->sign != SIGN_NONE;
    switch (type) {
    case T_ALPHA:
    case T_CHAR: {
        // Text is bounded by the buffer, the declared length and kTextSize, then cut at its first
        // 0 byte; myAtof gets the explicit length.
        std::int32_t n = dataSize < column->length ? dataSize : column->length;
        if (n > values::kTextSize)
            n = values::kTextSize;
        value = myAtof(reinterpret_cast<const char*>(data),
            static_cast<std::size_t>(TextLength(data, n, true)));
        return 0;
    }
    case T_NATIVE2:
    case T_SMALLINT:
        if (!has(2))
            break;
        value = static_cast<double>(values::ReadNativeInteger(data, 2, isSigned));
        return 0;
    case T_NATIVE4:
    case T_INTEGER: {
        const std::int32_t bytes = values::NativeIntegerWidth(type, column->length);
        if (!has(bytes))
            break;
        // This uses the same unsigned split as ToChar. Values above 2^53 round to the nearest
        // double.
        value = bytes == 8 && !isSigned
            ? static_cast<double>(values::ReadNativeUnsigned(data, bytes))
            : static_cast<double>(values::ReadNativeInteger(data, bytes, isSigned));
        return 0;
    }
    case T_FLOAT:
    case T_REAL:
        if (!has(4))
            break;
        value = values::ReadFloat(data);
        return 0;
    case T_DOUBLE:
    case T_SQLDOUBLE:
        if (!has(8))
            break;
        value = values::ReadDouble(data);
        return 0;
    default: { // the decimal COBOL types
        if (!has(column->length))
            break;
        std::uint64_t magnitude = 0;
        bool negative = false;
        const values::DecimalField f = DecimalShape(*column);
        // A negative scale divides by 1, so the scaled integer is used as read.
        const int scale = f.scale > 0 ? f.scale : 0;
        // This path is exact when the magnitude is below 2^53 and the scale is at most 22. For
        // example, the digits 12345 with scale 2 give 12345 / 100 = 123.45, correctly rounded.
        if (values::DecimalToScaled(f, data, magnitude, negative) == values::DecodeStatus::Ok &&
            magnitude < kExactInDouble && scale <= 22) {
            // Both operands are exact, so the quotient is the correctly rounded value.
            value = static_cast<double>(magnitude) / kPowersOfTen[scale];
            if (negative)
                value = -value;
            return 0;
        }
        const char* t = nullptr;
        std::int32_t n = 0;
        // Corrupt bytes, magnitudes from 2^53 up and scales above 22 go through ToChar's text and
        // myAtof. ToChar's return is ignored here; a negative n is treated as NULL.
        ToChar(t, n);
        if (n < 0) {
            length = -1;
            return 0;
        }
        value = myAtof(t, static_cast<std::size_t>(n));
        return 0;
    }
    }
    // Reached only through a break, meaning the field has too few bytes for its type.
    length = -1;
    return -1;
}

namespace {

// Converts through a double whose integer part must lie in [low, high].
template <class T>
std::int32_t RangeChecked(
    std::int32_t rc, double d, std::int32_t length, double low, double high, T& value)
{
    // Errors and NULLs (length < 0) pass through unchanged, and value is left untouched.
    if (rc != 0 || length < 0)
        return rc;
    // Truncation goes toward zero: 3.9 gives 3 and -0.5 gives -0, which passes the unsigned range.
    const double t = std::trunc(d);
    // Written as a negated range test so that NaN fails it and gives -1.
    if (!(t >= low && t <= high))
        return -1;
    value = static_cast<T>(t);
    return 0;
}

} // namespace

std::int32_t StmtAttr::ToUShort(std::uint16_t& value, std::int32_t& length)
{
    double d = 0;
    const std::int32_t read = ToDouble(d, length);
    const std::int32_t rc = RangeChecked(read, d, length, 0.0, 65535.0, value);
    if (rc == 0 && length >= 0)
        length = 2;
    return rc;
}

std::int32_t StmtAttr::ToShort(std::int16_t& value, std::int32_t& length)
{
    double d = 0;
    const std::int32_t read = ToDouble(d, length);
    const std::int32_t rc = RangeChecked(read, d, length, -32768.0, 32767.0, value);
    if (rc == 0 && length >= 0)
        length = 2;
    return rc;
}

std::int32_t StmtAttr::ToULong(std::uint32_t& value, std::int32_t& length)
{
    double d = 0;
    const std::int32_t read = ToDouble(d, length);
    const std::int32_t rc = RangeChecked(read, d, length, 0.0, 4294967295.0, value);
    if (rc == 0 && length >= 0)
        length = 4;
    return rc;
}

std::int32_t StmtAttr::ToLong(std::int32_t& value, std::int32_t& length)
{
    double d = 0;
    const std::int32_t read = ToDouble(d, length);
    const std::int32_t rc = RangeChecked(read, d, length, -2147483648.0, 2147483647.0, value);
    if (rc == 0 && length >= 0)
        length = 4;
    return rc;
}

// There is no range test here; the double is narrowed to float and length becomes 4.
std::int32_t StmtAttr::ToFloat(float& value, std::int32_t& length)
{
    double d = 0;
    const std::int32_t rc = ToDouble(d, length);
    if (rc != 0 || length < 0)
        return rc;
    value = static_cast<float>(d);
    length = 4;
    return 0;
}

std::int32_t StmtAttr::ToTimeStamp(tTIMESTAMP_STRUCT& ts, std::int32_t& length)
{
    // Zeroed so that NULL and failure paths hand back an all-zero timestamp.
    ts = tTIMESTAMP_STRUCT {};
    // The Julian base comes from the database when there is one, with 6 as the default otherwise.
    const std::int32_t base = dataBase != nullptr ? dataBase->julianBase : 6;
    // A valid decimal field without decimal places is read from its digits, with
    // no text in between: its text (ToChar) holds the same digits at the same
    // places counted from the right, behind a sign, blanks or dropped leading
    // zeros that the mask reads as nothing, just as it reads leading zeros.
    // NULL images and corrupt bytes take the text path below.
    if (column->dateFormat != nullptr && nullFlag == 0 && IsDecimalStorage(column->type) &&
        column->scale <= 0 && has(column->length)) {
        values::DigitRun run;
        // Corrupt or undecodable bytes fall through to the text path.
        if (values::DecodeDecimal(DecimalShape(*column), data, run) == values::DecodeStatus::Ok) {
            std::int32_t n = run.count;
            // StringToTimeStamp updates n in place, and that n becomes the reported length.
            StringToTimeStamp(ts, run.digits, &n, column->dateFormat, base);
            length = n;
            return 0;
        }
    }
    const char* t = nullptr;
    std::int32_t n = 0;
    if (ToChar(t, n) != 0) {
        length = -1;
        return -1;
    }
    // NULL text gives 0 with length -1; a column without a mask gives -1.
    if (n < 0 || column->dateFormat == nullptr) {
        length = -1;
        return n < 0 ? 0 : -1;
    }
    StringToTimeStamp(ts, t, &n, column->dateFormat, base);
    length = n;
    return 0;
}

std::int32_t StmtAttr::ToTsChar(const char*& out, std::int32_t& length)
{
    tTIMESTAMP_STRUCT ts;
    const std::int32_t rc = ToTimeStamp(ts, length);
    // On failure or NULL, out points at the empty member buffer.
    if (rc != 0 || length < 0) {
        out = text;
        text[0] = '\0';
        length = -1;
        return rc;
    }
    TimeStampText(ts, out, length);
    return 0;
}

void StmtAttr::TimeStampText(const tTIMESTAMP_STRUCT& ts, const char*& out, std::int32_t& length)
{
    out = text;
    // The text lands in the member buffer `text`, so it is valid until the next call that writes
    // it.
    length = TimeStampTextInto(ts, text);
}

// Writes a four-digit year, then two-digit month, day, hour, minute and second, separated by '-',
// '-', ' ', ':' and ':', then '.' and at least three fraction digits.
std::int32_t StmtAttr::TimeStampTextInto(const tTIMESTAMP_STRUCT& ts, char* out)
{
    // The fraction holds the mask's T digits as a number (three T give milliseconds),
    // so it is written with three digits at least: 5 ms is ".005". Written
    // digit by digit: this runs for every timestamp read as text.
    char* at = out;
    // One byte is held back so that the final terminator always lands inside the kTextSize buffer.
    char* const end = out + values::kTextSize - 1;
    // Years above 9999 take putPadded's general path and get more digits.
    at = putPadded(at, end, ts.year, 4);
    const std::uint32_t parts[] = {ts.month, ts.day, ts.hour, ts.minute, ts.second};
    const char separators[] = {'-', '-', ' ', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        if (at < end)
            *at++ = separators[i];
        at = putPadded(at, end, parts[i], 2);
    }
    if (at < end)
        *at++ = '.';
    // Fractions above 999 print all their digits; 123456 stays "123456".
    at = putPadded(at, end, ts.fraction, 3);
    *at = '\0';
    // The length counts the characters before the terminator.
    return static_cast<std::int32_t>(at - out);
}
