// StmtAttr writing: storing text, numbers, timestamps, literals and other values.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/perror.h"
#include "dates/date_mask.h"
#include "dict/data_base.h"
#include "values/decimal_text.h"
#include "values/field_shape.h"
#include "values/machine_field.h"
#include "values/stmt_attr.h"

namespace {

// strtol over a text that need not be terminated: leading white space, an optional
// sign, digits; 0 when there are none. False when the number does not fit 64 bits,
// which is outside every column's range.
bool ParseInteger(const char* t, std::int32_t n, std::int64_t& value)
{
    // Leading blanks and \t through \r are skipped, as strtol skips white space.
    std::int32_t i = 0;
    while (i < n && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    // The magnitude builds up as an unsigned value of at most 2^63, so INT64_MIN's magnitude fits.
    constexpr std::uint64_t kLimit = std::uint64_t {1} << 63; // |INT64_MIN|
    std::uint64_t v = 0;
    // Parsing stops at the first non-digit, so "12abc" gives 12. A text with no digits gives 0 and
    // true.
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(t[i] - '0');
        // Tested before multiplying: if v <= (kLimit - digit) / 10, then v * 10 + digit <= kLimit.
        if (v > (kLimit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    // 2^63 is valid only with a minus sign.
    if (!negative && v == kLimit)
        return false;
    // The unsigned negation turns a magnitude of 2^63 into INT64_MIN.
    value = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

// These groups choose the store path in storeText, FromDouble and FromAttr; decimal storage is
// tested separately with IsDecimalStorage.
bool IsIntegerType(DataType t)
{
    return t == T_NATIVE2 || t == T_NATIVE4 || t == T_SMALLINT || t == T_INTEGER;
}

bool IsFloatingType(DataType t)
{
    return t == T_FLOAT || t == T_DOUBLE || t == T_REAL || t == T_SQLDOUBLE;
}

bool IsTextType(DataType t)
{
    return t == T_ALPHA || t == T_CHAR;
}

// Unsigned zoned and packed fields written from a magnitude that fits them, as
// their encoders write the same number's digit run; false for any other field.
bool QuickEncode(const values::DecimalField& f, values::CblOptions options, std::uint64_t magnitude,
    bool negative, std::uint8_t* bytes)
{
    // An unsigned zoned field holds one ASCII digit per byte, written from the right, so 42 in 4
    // digits becomes "0042".
    if (f.type == values::kZoned && f.sign == 0) {
        for (int i = f.digits - 1; i >= 0; --i, magnitude /= 10)
            bytes[i] = static_cast<std::uint8_t>('0' + magnitude % 10);
        return true;
    }
    // All other field kinds return false and go to the general encoder.
    if (f.type != values::kPacked)
        return false;
    // Digit nibbles from the last byte's high nibble leftwards; the sign nibble last.
    std::uint8_t sign = 0xF;
    // Only a nonzero negative gets 0xD, so zero never carries a minus sign. A signed field with
    // options.any gets 0xB or 0xC by options.n; anything else gets 0xF.
    if (negative && magnitude != 0)
        sign = 0xD;
    else if (f.sign != 0 && options.any)
        sign = options.n ? 0xB : 0xC;
    // The last byte takes the lowest digit in its high nibble and the sign in its low nibble. For
    // example, 123 in 2 bytes gives 0x12 0x3F.
    bytes[f.length - 1] = static_cast<std::uint8_t>((magnitude % 10) << 4 | sign);
    magnitude /= 10;
    for (int i = f.length - 2; i >= 0; --i) {
        const unsigned low = static_cast<unsigned>(magnitude % 10);
        magnitude /= 10;
        // Each earlier byte holds two digits, the lower-order one in the low nibble.
        bytes[i] = static_cast<std::uint8_t>((magnitude % 10) << 4 | low);
        magnitude /= 10;
    }
    return true;
}

} // namespace

// Copies at most the smaller of dataSize and the declared length, with no padding or terminator.
// It returns 1 when the text was cut and 0 otherwise, and clears the NULL flag in both cases.
std::int32_t StmtAttr::copyChars(const char* src, std::int32_t n)
{
    const std::int32_t room = dataSize < column->length ? dataSize : column->length;
    const std::int32_t copied = n < room ? n : room;
    if (copied > 0)
        std::memcpy(data, src, static_cast<std::size_t>(copied));
    nullFlag = 0;
    return n > room ? 1 : 0;
}

// Refuses, with -1, any value outside the width and sign of the column. For example, an unsigned
// 2-byte column takes 0 to 65535, so -1 is refused.
std::int32_t StmtAttr::storeInteger(std::int64_t v)
{
    const std::int32_t bytes = values::NativeIntegerWidth(column->type, column->length);
    if (!has(bytes))
        return -1;
    std::int64_t low = 0, high = 0;
    if (bytes == 8) {
        // Unsigned 8-byte values above 2^63 - 1 never arrive as an int64.
        low = column->sign != SIGN_NONE ? std::numeric_limits<std::int64_t>::min() : 0;
        high = std::numeric_limits<std::int64_t>::max();
    } else if (column->sign != SIGN_NONE) {
        low = bytes == 2 ? -32768 : std::numeric_limits<std::int32_t>::min();
        high = bytes == 2 ? 32767 : std::numeric_limits<std::int32_t>::max();
    } else {
        high = bytes == 2 ? 65535 : std::numeric_limits<std::uint32_t>::max();
    }
    if (v < low || v > high)
        return -1;
    // Data is written only after the range test, so a refused value leaves the buffer as it was.
    values::WriteNativeInteger(data, bytes, v);
    nullFlag = 0;
    return 0;
}

std::int32_t StmtAttr::storeFloating(double v)
{
    // The stored value is no longer the literal's exact reading, so this flag is cleared on every
    // floating store.
    literalExact = false;
    const DataType type = column->type;
    if (type == T_FLOAT || type == T_REAL) {
        if (!has(4))
            return -1;
        float f;
        // Values beyond float's range become infinity of the same sign instead of being narrowed;
        // NaN passes through.
        if (std::isnan(v) || std::fabs(v) <= std::numeric_limits<float>::max())
            f = static_cast<float>(v);
        else
            f = v > 0 ? std::numeric_limits<float>::infinity()
                      : -std::numeric_limits<float>::infinity();
        values::WriteFloat(data, f);
    } else {
        if (!has(8))
            return -1;
        values::WriteDouble(data, v);
    }
    nullFlag = 0;
    return 0;
}

// Parses text by the column's type: text types copy it, decimal types use DecimalFromText, integer
// types use ParseInteger and all others use myAtof into storeFloating.
std::int32_t StmtAttr::storeText(const char* t, std::int32_t n)
{
    const DataType type = column->type;
    // Returns -1 without touching data when there is no buffer or the type is not usable.
    if (data == nullptr || !IsValidDataType(type) || type == T_UNKNOWN)
        return -1;
    if (IsTextType(type))
        return copyChars(t, n);
    if (IsDecimalStorage(type)) {
        // If DecimalFromText refuses the text, this returns -1 and leaves the NULL flag as it was.
        if (!has(column->length) ||
            !values::DecimalFromText(DecimalShape(*column), cblOptions(),
                std::string_view(t, static_cast<std::size_t>(n)), data))
            return -1;
        nullFlag = 0;
        return 0;
    }
    if (IsIntegerType(type)) {
        std::int64_t v = 0;
        return ParseInteger(t, n, v) ? storeInteger(v) : -1;
    }
    return storeFloating(myAtof(t, static_cast<std::size_t>(n)));
}

std::int32_t StmtAttr::FromString(const char* t)
{
    // The buffer is reset to NULL first, so a null pointer stores NULL and returns 0.
    setNullBuffer();
    if (t == nullptr)
        return 0;
    return storeText(t, static_cast<std::int32_t>(std::strlen(t)));
}

std::int32_t StmtAttr::FromDouble(double x)
{
    setNullBuffer();
    if (IsDoubleNull(x))
        return 0;
    const DataType type = column->type;
    // Text columns refuse doubles.
    if (data == nullptr || IsTextType(type) || type == T_UNKNOWN || !IsValidDataType(type))
        return -1;
    if (IsFloatingType(type))
        return storeFloating(x);
    // Infinity and NaN are refused for integer and decimal columns; floating columns have already
    // taken them.
    if (!std::isfinite(x))
        return -1;
    if (IsIntegerType(type)) {
        const double t = std::trunc(x);
        if (!(t >= -9.3e18 && t <= 9.3e18))
            return -1;
        return storeInteger(static_cast<std::int64_t>(t));
    }
    // Decimal types: the shortest text that reads back as x, then the decimal encoder.
    char buffer[values::kTextSize];
    // to_chars with no format gives the shortest text that reads back as the same double, so 0.1
    // becomes "0.1", not its full binary expansion.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return storeText(buffer, static_cast<std::int32_t>(result.ptr - buffer));
}

std::int32_t StmtAttr::FromTimeStamp(const tTIMESTAMP_STRUCT& ts)
{
    setNullBuffer();
    // A column without a mask cannot take a timestamp.
    if (column->dateFormat == nullptr)
        return -1;
    const std::int32_t base = dataBase != nullptr ? dataBase->julianBase : 6;
    // A date the mask cannot hold (a negative year, a day before the Julian
    // base) is refused: written without its sign it would read back as
    // another date.
    if (!TimeStampFitsMask(ts, column->dateFormat, base))
        return -1;
    // The mask renders the timestamp as text, which storeText then stores as text or decimal
    // digits by the column's type.
    const std::string t = TimeStampToString(ts, column->dateFormat, base);
    return storeText(t.c_str(), static_cast<std::int32_t>(t.size()));
}

std::int32_t StmtAttr::FromTokenTs(const char* t, std::int32_t n)
{
    // Up to seven digit runs are collected, and any non-digit separates them, so "1-2-3 4:5:6.7"
    // gives the parts 1 to 7. Missing parts stay 0.
    std::uint32_t parts[7] = {};
    int count = 0;
    for (std::int32_t i = 0; i < n && count < 7;) {
        if (t[i] < '0' || t[i] > '9') {
            ++i;
            continue;
        }
        std::uint32_t v = 0;
        for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i)
            if (v < 100000000)
                v = v * 10 + static_cast<std::uint32_t>(t[i] - '0');
        parts[count++] = v;
    }
    tTIMESTAMP_STRUCT ts {};
    // Parts are range-tested before the narrowing casts so that they cannot wrap. Finer checks,
    // such as month 0, are left to isTimeStampOk.
    const bool fits = parts[0] <= 9999 && parts[1] <= 12 && parts[2] <= 31 && parts[3] <= 23 &&
        parts[4] <= 59 && parts[5] <= 59;
    if (fits) {
        ts.year = static_cast<std::int16_t>(parts[0]);
        ts.month = static_cast<std::uint16_t>(parts[1]);
        ts.day = static_cast<std::uint16_t>(parts[2]);
        ts.hour = static_cast<std::uint16_t>(parts[3]);
        ts.minute = static_cast<std::uint16_t>(parts[4]);
        ts.second = static_cast<std::uint16_t>(parts[5]);
        ts.fraction = parts[6];
    }
    // An unreadable or invalid literal stores NULL and returns 0, not an error.
    if (!fits || !isTimeStampOk(ts)) {
        setNullBuffer();
        return 0;
    }
    return FromTimeStamp(ts);
}

std::int32_t StmtAttr::FromLiteral(std::int32_t code, const char* t, std::int32_t n)
{
    if (t == nullptr)
        n = 0;
    // Masked columns go straight to FromTokenTs, ahead of the type checks and setNullBuffer.
    if (column->dateFormat != nullptr)
        return FromTokenTs(t, n);
    const DataType type = column->type;
    if (type == T_UNKNOWN) {
        PError::InternalError("T_UNKNOWN in FromToken");
        return -1;
    }
    if (!IsValidDataType(type)) {
        PError::InternalError("Invalid type in FromToken");
        return -1;
    }
    setNullBuffer();
    if (code == kKindNull)
        return 0;
    if (data == nullptr)
        return -1;
    if (IsTextType(type)) {
        // Text columns take only string literals.
        if (code != kKindString)
            return -1;
        // The text between the quotes (a string whose closing quote is missing runs
        // to its end).
        if (n > 0 && (t[0] == '\'' || t[0] == '"')) {
            const char quote = t[0];
            ++t;
            --n;
            if (n > 0 && t[n - 1] == quote)
                --n;
        }
        return copyChars(t, n);
    }
    // Non-text columns take only number literals.
    if (code != kKindNumber)
        return -1;
    if (storeText(t, n) != 0)
        return -1;
    if (type == T_DOUBLE || type == T_SQLDOUBLE) {
        double stored = 0;
        std::int32_t length = 0;
        if (values::ExactDecimal::Parse(
                std::string_view(t, static_cast<std::size_t>(n)), literalDecimal) &&
            ToDouble(stored, length) == 0 && length >= 0) {
            literalDouble = stored;
            literalExact = true;
        }
    }
    return 0;
}

// Returns 1 when this path does not apply and the general path must run, 0 when the value is
// stored and -1 when it is refused.
std::int32_t StmtAttr::fromScaled(StmtAttr& source)
{
    // A number of this field's scale that reads as a scaled integer is written as
    // its text would be (the same digits, sign and fit test), without the text.
    std::int64_t coefficient = 0;
    std::int32_t places = 0;
    // It applies only to a decimal target without a mask, from an unmasked source whose ToScaled
    // gives 1 with the same places as the target scale (a negative scale counting as 0), with
    // bytes for the declared length.
    if (column->dateFormat != nullptr || !IsDecimalStorage(column->type) ||
        source.column->dateFormat != nullptr || source.ToScaled(coefficient, places) != 1 ||
        places != (column->scale > 0 ? column->scale : 0) || !has(column->length))
        return 1;
    const values::DecimalField f = DecimalShape(*column);
    const bool checked = f.Check();
    const int stored = f.StoredDigits();
    // The declared digits are capped by the digits the storage holds.
    const int declared = f.digits > 0 && f.digits < stored ? f.digits : stored;
    const std::uint64_t magnitude = coefficient < 0 ? 0 - static_cast<std::uint64_t>(coefficient)
                                                    : static_cast<std::uint64_t>(coefficient);
    // High-order digits are never dropped: a number wider than the field is refused.
    std::uint64_t limit = 1;
    // The limit is 10^declared, capped at 10^19, which still fits in 64 bits. For example, 3
    // digits give a limit of 1000, so 999 fits and 1000 is refused.
    for (int i = 0; i < declared && i < 19; ++i)
        limit *= 10;
    const bool fits = checked && (declared >= 19 || magnitude < limit);
    // A field whose every byte the quick encoder writes needs no NULL image first.
    const bool whole = (f.type == values::kZoned && f.sign == 0 && f.digits == dataSize) ||
        (f.type == values::kPacked && f.length == dataSize);
    // This quick path skips setNullBuffer because every byte gets written.
    if (fits && whole && QuickEncode(f, cblOptions(), magnitude, coefficient < 0, data)) {
        nullFlag = 0;
        return 0;
    }
    // In the general path the NULL image is written first, so a refusal returns -1 after the
    // buffer was reset.
    setNullBuffer();
    if (!fits || !values::DecimalFromScaled(f, cblOptions(), magnitude, coefficient < 0, data))
        return -1;
    nullFlag = 0;
    return 0;
}

std::int32_t StmtAttr::FromAttr(StmtAttr& source)
{
    if (data == nullptr || source.data == nullptr)
        return -1;
    const std::int32_t scaled = fromScaled(source);
    // Anything but 1 means fromScaled decided the result.
    if (scaled != 1)
        return scaled;
    setNullBuffer();
    if (source.isNull())
        return 0;
    if (column->dateFormat != nullptr) {
        // A masked target takes only sources that couldBeTimeStamp allows, converted through a
        // timestamp.
        if (!source.couldBeTimeStamp())
            return -1;
        tTIMESTAMP_STRUCT ts;
        std::int32_t length = 0;
        if (source.ToTimeStamp(ts, length) != 0)
            return -1;
        if (length < 0)
            return 0;
        return FromTimeStamp(ts);
    }
    // An untyped NULL literal (ColumnOfToken gives it length -1) stores NULL.
    if (source.kind == kKindNull && source.column->length == -1)
        return 0;
    const DataType type = column->type;
    const DataType from = source.column->type;
    if (type == T_UNKNOWN || !IsValidDataType(type) || from == T_UNKNOWN || !IsValidDataType(from))
        return -1;

    const char* t = nullptr;
    std::int32_t n = 0;
    if (IsTextType(type)) {
        if (source.ToChar(t, n) != 0)
            return -1;
        if (n < 0)
            return 0;
        // Text targets copy the source's text, and a cut text returns 1.
        return copyChars(t, n);
    }
    if (IsDecimalStorage(type)) {
        if (source.ToChar(t, n) != 0)
            return -1;
        if (n < 0)
            return 0;
        // Decimal targets parse the source's text with DecimalFromText.
        return storeText(t, n);
    }
    if (IsIntegerType(type)) {
        // Through text, which is exact for every integer (a double is not
        // beyond 2^53, which 8-byte integers reach).
        if (IsTextType(from) || IsDecimalStorage(from) || IsIntegerType(from)) {
            if (source.ToChar(t, n) != 0)
                return -1;
            if (n < 0)
                return 0;
            std::int64_t v = 0;
            return ParseInteger(t, n, v) ? storeInteger(v) : -1;
        }
        double d = 0;
        if (source.ToDouble(d, n) != 0)
            return -1;
        if (n < 0)
            return 0;
        // Floating sources are truncated toward zero before the integer range test.
        const double tr = std::trunc(d);
        if (!(tr >= -9.3e18 && tr <= 9.3e18))
            return -1;
        return storeInteger(static_cast<std::int64_t>(tr));
    }
    // Floating types: text through myAtof, numbers by conversion.
    double d = 0;
    if (source.ToDouble(d, n) != 0)
        return -1;
    if (n < 0)
        return 0;
    return storeFloating(d);
}
