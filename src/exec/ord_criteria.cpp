// OrdCriteria: the key image of one ordering column.
//
// Layout of an image: one byte 0 (NULL) or 1 (a value), then the value part of
// ValueLength bytes (zero for NULL). Value parts by storage type:
//   decimal formats (zoned, packed, packed without sign, digit-per-byte): a class
//     byte (0 negative, 1 zero or positive, 2 bytes that are no valid value) and
//     the digits, complemented (9 - d) for a negative value; an invalid value
//     carries its raw bytes instead, so equal bytes still group together;
//   integers (binary up to 8 bytes, native, SQL): 8 bytes big-endian with the
//     sign bit flipped; floating point: the IEEE order-preserving 8 bytes;
//   dates: the timestamp read with the mask, field by field big-endian;
//   text: the bytes ranked by the collating table (T_CHAR padded after its
//     terminator); packed ordered and long binary: the bytes themselves.
#include "exec/ord_criteria.h"

#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/perror.h"
#include "dates/date_mask.h"
#include "values/binary_field.h"
#include "values/machine_field.h"
#include "values/packed.h"
#include "values/zoned.h"

namespace {

// Digits of a date column's text; columns with more keep their last digits
// (a mask reads its text right-aligned).
constexpr int kDateTextSize = 128;
// The 16 date bytes: six two-byte fields (year, month, day, hour, minute, second) and a four-byte
// fraction, as DateImage writes them.
constexpr std::int32_t kDateImage = 16;
// Integers of every width widen to 8 bytes, so images of a column compare without regard to its
// storage width.
constexpr std::int32_t kIntegerImage = 8;

bool IsDecimal(DataType type)
{
    return type == T_ZONED || type == T_PACKED || type == T_PACKED_NOSIGN || type == T_COMP;
}

// Writes the low `bytes` bytes of `value`, most significant first, and drops any higher bits;
// value 0x0102 with 2 bytes gives 01 02.
void PutBigEndian(std::uint64_t value, std::uint8_t* out, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Flipping bit 63 makes unsigned byte order match signed order: -1 becomes 7F FF … FF, 0 becomes
// 80 00 … 00, and 1 becomes 80 … 01.
void IntegerImage(std::int64_t value, std::uint8_t* out)
{
    PutBigEndian(static_cast<std::uint64_t>(value) ^ (std::uint64_t {1} << 63), out, 8);
}

// Unsigned values already order correctly as big-endian bytes, so no bit is flipped.
void UnsignedImage(std::uint64_t value, std::uint8_t* out)
{
    PutBigEndian(value, out, 8);
}

void FloatingImage(double value, std::uint8_t* out)
{
    // -0.0 compares equal to 0.0, so this assignment turns both into +0 bits and both get one
    // image.
    if (value == 0.0)
        value = 0.0; // -0 and +0 are one value
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits >> 63) != 0)
        bits = ~bits;
    else
        bits ^= std::uint64_t {1} << 63;
    PutBigEndian(bits, out, 8);
}

// Reads `length` bytes as an unsigned big-endian number; with more than 8, the earlier bytes shift
// out, so callers pass at most 8.
std::uint64_t ReadBigEndian(const std::uint8_t* bytes, int length)
{
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::int64_t ReadBigEndianSigned(const std::uint8_t* bytes, int length)
{
    std::uint64_t value = ReadBigEndian(bytes, length);
    // Sign-extends a short signed field whose top bit is set: FF FE over 2 bytes becomes -2. An
    // 8-byte field already fills the width.
    if (length < 8 && (bytes[0] & 0x80) != 0)
        value |= ~std::uint64_t {0} << (8 * length);
    return static_cast<std::int64_t>(value);
}

// Appends digits while keeping only the last kDateTextSize - 1 of them.
class DigitText {
public:
    // When 127 digits are held, the oldest is dropped before the new one goes in, so the last
    // digits survive and the text stays terminated inside 128 bytes.
    void Put(char c)
    {
        if (count == kDateTextSize - 1) {
            std::memmove(text, text + 1, static_cast<std::size_t>(count - 1));
            --count;
        }
        text[count++] = c;
        text[count] = '\0';
    }
    // Nibbles 10 to 15 are no digit and enter the text as '?'.
    void PutNibble(unsigned nibble) { Put(nibble <= 9 ? static_cast<char>('0' + nibble) : '?'); }
    void PutNumber(const char* formatted)
    {
        for (const char* p = formatted; *p != '\0'; ++p)
            Put(*p);
    }

    char text[kDateTextSize] = {};
    int count = 0;
};

} // namespace

// A date column always takes the 16-byte date form, whatever its storage type. Zoned and
// digit-per-byte take a class byte plus `length` bytes, which is room for the raw-byte fallback
// too. Packed takes a class byte plus two digits per byte. A return of 0 means the type has no
// image.
std::int32_t OrdCriteria::ValueLength() const
{
    if (HasDate())
        return kDateImage;
    switch (type) {
    case T_ALPHA:
    case T_CHAR:
    case T_PACKED_ORDERED: return length;
    case T_ZONED:
    case T_COMP: return 1 + length; // at most `length` digits, or the raw bytes
    case T_PACKED:
    case T_PACKED_NOSIGN: return 1 + 2 * length;
    case T_BINARY: return length <= 8 ? kIntegerImage : length;
    case T_NATIVE2:
    case T_NATIVE4:
    case T_SMALLINT:
    case T_INTEGER:
    case T_FLOAT:
    case T_DOUBLE:
    case T_REAL:
    case T_SQLDOUBLE: return kIntegerImage;
    default: return 0;
    }
}

// Returns 0 when the column or its null byte lies outside the record. A negative nullOffset means
// there is no null byte. Otherwise it adds the flag byte: an INTEGER of 4 bytes at offset 10 in a
// 20-byte record gives 1 + 8 = 9.
std::int32_t OrdCriteria::ImageLength(std::int32_t recordLength) const
{
    if (offset < 0 || length <= 0 || offset > recordLength || length > recordLength - offset)
        return 0;
    if (nullOffset >= recordLength)
        return 0;
    const std::int32_t value = ValueLength();
    return value == 0 ? 0 : 1 + value;
}

// These SQL types mark NULL by a reserved value inside the value itself. The length checks keep
// the read within the column.
bool OrdCriteria::ValueIsNullImage(const std::uint8_t* bytes) const
{
    switch (type) {
    case T_SMALLINT: return length >= 2 && values::ReadNativeInteger(bytes, 2, true) == -32768;
    case T_INTEGER: return length >= 4 && values::ReadNativeInteger(bytes, 4, true) == INT32_MIN;
    case T_REAL: return length >= 4 && values::ReadFloat(bytes) == FLT_MIN;
    case T_SQLDOUBLE: return length >= 8 && values::ReadDouble(bytes) == DBL_MIN;
    default: return false;
    }
}

void OrdCriteria::Image(
    const std::uint8_t* record, std::int32_t recordLength, std::uint8_t* image) const
{
    const std::int32_t size = ImageLength(recordLength);
    if (size == 0)
        return;
    const std::uint8_t* bytes = record + offset;
    const bool null = (nullOffset >= 0 && record[nullOffset] != 0) || ValueIsNullImage(bytes);
    // Zeroing first makes a NULL image a 0 flag followed by zeros, which sorts before every value
    // with flag 1.
    std::memset(image, 0, static_cast<std::size_t>(size));
    if (!null) {
        image[0] = 1;
        if (HasDate())
            DateImage(bytes, image + 1);
        else
            ValueImage(bytes, image + 1);
    }
    // Complementing every byte, the flag included, reverses the order and puts NULLs last.
    if (descending != 0)
        for (std::int32_t i = 0; i < size; ++i)
            image[i] = static_cast<std::uint8_t>(~image[i]);
}

void OrdCriteria::ValueImage(const std::uint8_t* bytes, std::uint8_t* out) const
{
    if (IsDecimal(type)) {
        values::DigitRun run;
        values::DecodeStatus decoded = values::DecodeStatus::Corrupt;
        switch (type) {
        case T_ZONED: {
            // A zoned column with no sign placement but marked signed is read with a trailing
            // sign. A separate sign takes one byte, so 5 bytes hold 4 digits.
            SignType placement = sign;
            if (placement == SIGN_NONE && isSigned != 0)
                placement = SIGN_TRAILING;
            const bool separate =
                placement == SIGN_LEADING_SEPARATE || placement == SIGN_TRAILING_SEPARATE;
            const int digits = length - (separate ? 1 : 0);
            if (digits >= 1 && digits <= values::kMaxDigits)
                decoded = values::DecodeZoned(bytes, digits, placement, run);
            break;
        }
        case T_PACKED:
            // A packed field of `length` bytes holds 2 * length - 1 digits and a sign nibble: 3
            // bytes hold 5 digits. More than kMaxDigits leaves the status Corrupt.
            if (2 * length - 1 <= values::kMaxDigits)
                decoded = values::DecodePacked(bytes, length, run);
            break;
        case T_PACKED_NOSIGN:
            // Without a sign nibble, every nibble is a digit.
            if (2 * length <= values::kMaxDigits)
                decoded = values::DecodePackedNoSign(bytes, length, run);
            break;
        default: { // T_COMP: a digit per byte, then the sign byte when signed
            const int digits = length - (isSigned != 0 ? 1 : 0);
            if (digits >= 1 && digits <= values::kMaxDigits)
                decoded = values::DecodeDigitBytes(bytes, digits, isSigned != 0, run);
            break;
        }
        }
        // An undecodable value gets class 2, which sorts after all valid values. Its raw bytes
        // follow, so identical bad bytes still group together.
        if (decoded != values::DecodeStatus::Ok) {
            out[0] = 2;
            std::memcpy(out + 1, bytes, static_cast<std::size_t>(length));
            return;
        }
        values::NormaliseZero(run);
        out[0] = run.negative ? 0 : 1;
        for (int i = 0; i < run.count; ++i) {
            const int d = run.digits[i] - '0';
            // Complementing digits reverses order among negatives of equal digit count: digits 1,2
            // become 8,7 and 0,5 become 9,4, so -12 sorts before -05.
            out[1 + i] = static_cast<std::uint8_t>(run.negative ? 9 - d : d);
        }
        return;
    }
    switch (type) {
    case T_ALPHA:
    case T_CHAR: {
        // T_CHAR ends at its first zero byte: the rest ranks as zeros.
        std::int32_t used = length;
        // Bytes after a T_CHAR's first zero byte are ignored: "AB\0x" over 4 bytes uses 2.
        if (type == T_CHAR)
            if (const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(length)))
                used = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(zero) - bytes);
        if (collating != nullptr) {
            for (std::int32_t i = 0; i < used; ++i)
                out[i] = collating[bytes[i]];
        } else {
            std::memcpy(out, bytes, static_cast<std::size_t>(used));
        }
        // The padding is the rank of a zero byte, so a terminated string ranks as if its tail were
        // zeros.
        std::memset(out + used, collating != nullptr ? collating[0] : 0,
            static_cast<std::size_t>(length - used));
        return;
    }
    case T_PACKED_ORDERED: std::memcpy(out, bytes, static_cast<std::size_t>(length)); return;
    case T_BINARY:
        // Binary longer than 8 bytes is compared as its raw bytes; shorter binary is widened to an
        // 8-byte integer image.
        if (length > 8)
            std::memcpy(out, bytes, static_cast<std::size_t>(length));
        else if (isSigned != 0)
            IntegerImage(ReadBigEndianSigned(bytes, length), out);
        else
            UnsignedImage(ReadBigEndian(bytes, length), out);
        return;
    case T_NATIVE2:
    case T_SMALLINT:
    case T_NATIVE4:
    case T_INTEGER: {
        const int size = (type == T_NATIVE2 || type == T_SMALLINT) ? 2 : 4;
        // A column shorter than its native size leaves the value part zero, so all such values
        // tie.
        if (length < size)
            return;
        const std::int64_t value = values::ReadNativeInteger(bytes, size, isSigned != 0);
        IntegerImage(value, out);
        return;
    }
    case T_FLOAT:
    case T_REAL:
        if (length >= 4)
            FloatingImage(values::ReadFloat(bytes), out);
        return;
    case T_DOUBLE:
    case T_SQLDOUBLE:
        if (length >= 8)
            FloatingImage(values::ReadDouble(bytes), out);
        return;
    default: return;
    }
}

// Builds the column's value as text, parses that text with the date mask, then writes the
// timestamp fields big-endian so byte order follows time order.
void OrdCriteria::DateImage(const std::uint8_t* bytes, std::uint8_t* out) const
{
    DigitText digits;
    char number[48];
    const char* text = digits.text;
    std::int32_t textLength = 0;
    const auto maskLength = static_cast<int>(dateFormat.size());
    switch (type) {
    case T_PACKED:
    case T_PACKED_NOSIGN:
        // Both nibbles of every byte become digits, except the last byte's low nibble for signed
        // packed: 12 34 5C gives "12345".
        for (std::int32_t i = 0; i < length; ++i) {
            digits.PutNibble(bytes[i] >> 4);
            if (i + 1 < length || type == T_PACKED_NOSIGN)
                digits.PutNibble(bytes[i] & 0x0F);
        }
        break;
    case T_PACKED_ORDERED:
        // The first byte gives only its low nibble, and every later byte gives both: 01 23 gives
        // "123".
        for (std::int32_t i = 0; i < length; ++i) {
            if (i > 0)
                digits.PutNibble(bytes[i] >> 4);
            digits.PutNibble(bytes[i] & 0x0F);
        }
        break;
    case T_COMP:
        for (std::int32_t i = 0; i < length; ++i)
            digits.PutNibble(bytes[i]);
        break;
    case T_BINARY:
        // Zero-padding to the mask's length: 1231 with a 6-character mask gives "001231".
        std::snprintf(number, sizeof number, "%0*" PRIu64, maskLength,
            ReadBigEndian(bytes, length < 8 ? length : 8));
        digits.PutNumber(number);
        break;
    case T_NATIVE2:
    case T_SMALLINT:
    case T_NATIVE4:
    case T_INTEGER: {
        const int size = (type == T_NATIVE2 || type == T_SMALLINT) ? 2 : 4;
        std::snprintf(number, sizeof number, "%0*" PRId64, maskLength,
            length >= size ? values::ReadNativeInteger(bytes, size, isSigned != 0) : 0);
        digits.PutNumber(number);
        break;
    }
    case T_FLOAT:
    case T_REAL:
    case T_DOUBLE:
    case T_SQLDOUBLE: {
        double value = 0;
        if ((type == T_FLOAT || type == T_REAL) && length >= 4)
            value = values::ReadFloat(bytes);
        else if (length >= 8)
            value = values::ReadDouble(bytes);
        // NaN fails both comparisons and also becomes 0; the bound keeps the text within `number`.
        if (!(value > -1e30 && value < 1e30))
            value = 0; // no date, and no endless text either
        std::snprintf(number, sizeof number, "%0*.f", maskLength, value);
        digits.PutNumber(number);
        break;
    }
    default:
        // Text columns are parsed from their own bytes, with the column's length in `parsed`.
        text = reinterpret_cast<const char*>(bytes);
        textLength = length;
        break;
    }
    if (text == digits.text)
        textLength = digits.count;

    // All timestamp fields start at zero.
    tTIMESTAMP_STRUCT ts {};
    std::int32_t parsed = textLength;
    StringToTimeStamp(ts, text, &parsed, dateFormat.c_str(), julianBase);
    // Flipping the year's top bit makes signed year order agree with unsigned byte order.
    PutBigEndian(static_cast<std::uint16_t>(ts.year) ^ 0x8000u, out, 2);
    PutBigEndian(ts.month, out + 2, 2);
    PutBigEndian(ts.day, out + 4, 2);
    PutBigEndian(ts.hour, out + 6, 2);
    PutBigEndian(ts.minute, out + 8, 2);
    PutBigEndian(ts.second, out + 10, 2);
    PutBigEndian(ts.fraction, out + 12, 4);
}
