// StmtAttr as an exact decimal: reading the exact storage formats into an ExactDecimal
// (or, when it fits, a 64-bit scaled integer) and storing one into any numeric format
// through its text encoder.
#include <cmath>
#include <cstring>
#include <limits>

#include "values/decimal_field.h"
#include "values/field_shape.h"
#include "values/stmt_attr.h"

namespace {

// A run of digits (most significant first) as a 128-bit magnitude; false past 38
// significant digits.
bool RunToCoefficient(const values::DigitRun& run, __int128& out)
{
    __int128 c = 0;
    int significant = 0;
    for (int i = 0; i < run.count; ++i) {
        const int digit = run.digits[i] - '0';
        if (digit < 0 || digit > 9)
            return false;
        if (significant > 0 || digit != 0)
            ++significant;
        if (significant > values::ExactDecimal::kMaxDigits)
            return false;
        c = c * 10 + digit;
    }
    out = run.negative ? -c : c;
    return true;
}

// Packed decimal straight from the coefficient (the hot path of SUM accumulators):
// digit nibbles from the last byte's high nibble leftwards, then the sign nibble as
// the packed encoder writes it: 0xD for a negative value, else 0xC (0xB with -Dcn)
// for a signed column on a connection with COBOL sign options, else 0xF. The field
// holds 2 * length - 1 digit nibbles, at least as many as the value's digits.
void StorePacked(const values::ExactDecimal& v, bool signedColumn, values::CblOptions options,
    std::uint8_t* bytes, int length)
{
    std::uint8_t digits[values::ExactDecimal::kMaxDigits];
    const int count = v.LowDigits(digits);
    std::memset(bytes, 0, static_cast<std::size_t>(length));
    for (int i = 0; i < count && i < 2 * length - 1; ++i) {
        const int nibble = i + 1; // nibble 0 is the sign
        std::uint8_t& b = bytes[length - 1 - nibble / 2];
        b = static_cast<std::uint8_t>(b | (nibble % 2 ? digits[i] << 4 : digits[i]));
    }
    std::uint8_t sign = 0xF;
    if (v.Coefficient() < 0)
        sign = 0xD;
    else if (signedColumn && options.any)
        sign = options.n ? 0xB : 0xC;
    bytes[length - 1] = static_cast<std::uint8_t>(bytes[length - 1] | sign);
}

bool IsMachineInteger(DataType t)
{
    return t == T_NATIVE2 || t == T_NATIVE4 || t == T_SMALLINT || t == T_INTEGER;
}

// Digits and scale a 64-bit scaled integer always holds.
constexpr int kScaledDigits = 18;

// The two formats of most keys and amounts, read without a digit run: unsigned
// zoned digits (a blank reads as 0) and signed or unsigned packed nibbles, each of
// at most 18 digits. 1 with the value; 0 when the field is of another kind or its
// bytes are anything else (the caller then decodes them the general way, which also
// tells corrupt bytes).
int QuickDecode(
    const Attribute& c, const std::uint8_t* bytes, std::uint64_t& magnitude, bool& negative)
{
    std::uint64_t v = 0;
    if (c.type == T_ZONED && c.sign == SIGN_NONE && c.digits >= 1 && c.digits <= kScaledDigits &&
        c.digits <= c.length) {
        for (int i = 0; i < c.digits; ++i) {
            const std::uint8_t b = bytes[i];
            if (b >= '0' && b <= '9')
                v = v * 10 + (b - '0');
            else if (b == ' ')
                v *= 10;
            else
                return 0;
        }
        magnitude = v;
        negative = false;
        return 1;
    }
    if (c.type == T_PACKED && c.length >= 1 && 2 * c.length - 1 <= kScaledDigits && c.digits >= 0) {
        const int last = c.length - 1;
        for (int i = 0; i < last; ++i) {
            const unsigned high = bytes[i] >> 4, low = bytes[i] & 0x0Fu;
            if (high > 9 || low > 9)
                return 0;
            v = v * 100 + high * 10 + low;
        }
        const unsigned high = bytes[last] >> 4, sign = bytes[last] & 0x0Fu;
        if (high > 9 || (sign != 0xB && sign != 0xC && sign != 0xD && sign != 0xF))
            return 0;
        magnitude = v * 10 + high;
        negative = sign == 0xD && magnitude != 0;
        return 1;
    }
    return 0;
}

// A machine integer as ToExact reads it: through the double, which holds every
// such integer exactly up to 2^53. 1 with the value, 0 for NULL, -1 when it is
// not a whole number in that range.
int WholeMachineInteger(StmtAttr& attr, std::int64_t& value)
{
    double d = 0;
    std::int32_t n = 0;
    if (attr.ToDouble(d, n) != 0)
        return -1;
    if (n < 0)
        return 0;
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (!(std::fabs(d) < kExact) || std::trunc(d) != d)
        return -1;
    value = static_cast<std::int64_t>(d);
    return 1;
}

} // namespace

std::int32_t StmtAttr::ToScaled(std::int64_t& coefficient, std::int32_t& scale)
{
    const DataType type = column->type;
    if ((type == T_ZONED || type == T_PACKED) && !literalExact && nullFlag == 0 &&
        has(column->length) && column->scale >= 0 && column->scale <= kScaledDigits) {
        // The usual keys and amounts: no NULL image in these formats, read at once.
        std::uint64_t magnitude = 0;
        bool negative = false;
        if (QuickDecode(*column, data, magnitude, negative) == 1) {
            coefficient = negative ? -static_cast<std::int64_t>(magnitude)
                                   : static_cast<std::int64_t>(magnitude);
            scale = column->scale;
            return 1;
        }
    }
    const bool decimal = IsDecimalStorage(type);
    if ((!decimal && !IsMachineInteger(type)) || literalExact)
        return -1;
    if (nullFlag || data == nullptr || imageNull())
        return 0;
    if (!decimal) {
        const int got = WholeMachineInteger(*this, coefficient);
        if (got == 1)
            scale = 0;
        return got;
    }
    if (!has(column->length))
        return -1;
    const int places = column->scale > 0 ? column->scale : 0;
    if (places > kScaledDigits)
        return -1;
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (QuickDecode(*column, data, magnitude, negative) == 0) {
        const values::DecimalField f = DecimalShape(*column);
        if (!f.Check() || (f.type != values::kBinary && f.StoredDigits() > kScaledDigits))
            return -1;
        switch (values::DecimalToScaled(f, data, magnitude, negative)) {
        case values::DecodeStatus::Null: return 0;
        case values::DecodeStatus::Corrupt: return -1;
        case values::DecodeStatus::Ok: break;
        }
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return -1;
    coefficient =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    scale = places;
    return 1;
}

std::int32_t StmtAttr::ToExact(values::ExactDecimal& value, std::int32_t& length)
{
    length = -1;
    const DataType type = column->type;
    if (!IsValidDataType(type) || type == T_UNKNOWN)
        return -1;
    if (nullFlag || data == nullptr || imageNull())
        return 0;
    if (literalExact) {
        // A number literal: its exact decimal while it still holds that number.
        double stored = 0;
        std::int32_t n = 0;
        if (ToDouble(stored, n) == 0 && n >= 0 && stored == literalDouble) {
            value = literalDecimal;
            length = 16;
            return 0;
        }
    }
    if (IsDecimalStorage(type)) {
        std::int64_t scaled = 0;
        std::int32_t places = 0;
        switch (ToScaled(scaled, places)) {
        case 1:
            values::ExactDecimal::Make(scaled, places, value);
            length = 16;
            return 0;
        case 0: return 0;
        default: break;
        }
        if (!has(column->length))
            return -1;
        const values::DecimalField f = DecimalShape(*column);
        values::DigitRun run;
        switch (values::DecodeDecimal(f, data, run)) {
        case values::DecodeStatus::Null: return 0;
        case values::DecodeStatus::Corrupt: return -1;
        case values::DecodeStatus::Ok: break;
        }
        __int128 c = 0;
        if (!RunToCoefficient(run, c) ||
            !values::ExactDecimal::Make(c, f.scale > 0 ? f.scale : 0, value))
            return -1;
        length = 16;
        return 0;
    }
    if (IsMachineInteger(type)) {
        std::int64_t whole = 0;
        switch (WholeMachineInteger(*this, whole)) {
        case 1:
            value = values::ExactDecimal::FromInteger(whole);
            length = 16;
            return 0;
        case 0: return 0;
        default: return -1;
        }
    }
    if (type == T_ALPHA || type == T_CHAR) {
        std::int32_t n = dataSize < column->length ? dataSize : column->length;
        if (n <= 0 || data[0] == 0)
            return 0;
        if (type == T_CHAR)
            n = static_cast<std::int32_t>(
                strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)));
        if (!values::ExactDecimal::Parse(
                std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)),
                value))
            return -1;
        length = 16;
        return 0;
    }
    return -1;
}

std::int32_t StmtAttr::FromExact(const values::ExactDecimal& value)
{
    const DataType type = column->type;
    if (type == T_PACKED && data != nullptr && has(column->length)) {
        // Every byte is written here, so the NULL image need not be written first.
        const values::DecimalField f = DecimalShape(*column);
        values::ExactDecimal rounded;
        if (f.Check() && value.Rescale(f.scale > 0 ? f.scale : 0, rounded) &&
            (rounded.Coefficient() == 0 || rounded.DigitCount() <= column->digits)) {
            StorePacked(rounded, f.sign != 0, cblOptions(), data, f.length);
            nullFlag = 0;
            return 0;
        }
    }
    setNullBuffer();
    if (data == nullptr || !IsValidDataType(type) || type == T_UNKNOWN)
        return -1;
    if (IsDecimalStorage(type)) {
        // The integer positions must hold the value once it is rounded to the scale.
        const int scale = column->scale > 0 ? column->scale : 0;
        values::ExactDecimal rounded;
        if (!value.Rescale(scale, rounded) ||
            (rounded.Coefficient() != 0 && rounded.DigitCount() > column->digits))
            return -1;
    }
    char text[values::ExactDecimal::kMaxTextLength + 1];
    const int n = value.Format(text);
    return storeText(text, n);
}
