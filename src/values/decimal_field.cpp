// Dispatch of decimal fields to their storage codecs.
#include "values/decimal_field.h"

#include <cstring>

#include "values/binary_field.h"
#include "values/decimal_text.h"
#include "values/packed.h"
#include "values/zoned.h"

namespace values {

namespace {

// The largest 64-bit unsigned value, 18446744073709551615, has 20 digits.
constexpr int kBinaryDigits = 20; // a decoded binary run holds any 64-bit magnitude
constexpr int kBinaryMaxStored = 18;

// A negative scale counts as 0 everywhere in this file.
int Scale(const DecimalField& f)
{
    return f.scale > 0 ? f.scale : 0;
}

} // namespace

bool IsDecimalType(int type)
{
    return type == kZoned || type == kPacked || type == kBinary || type == kDigitBytes ||
        type == kPackedNoSign || type == kPackedOrdered;
}

int DecimalField::StoredDigits() const
{
    switch (type) {
    case kPacked:
    // Each packed byte holds two nibbles, one of them the sign: length 4 stores 7 digits, or 8
    // without a sign nibble.
    case kPackedOrdered: return 2 * length - 1;
    case kPackedNoSign: return 2 * length;
    // Binary digits are clamped to 1..18: declared 0 gives 1, declared 25 gives 18.
    case kBinary: return digits < kBinaryMaxStored ? (digits > 0 ? digits : 1) : kBinaryMaxStored;
    default: return digits;
    }
}

bool DecimalField::Check() const
{
    if (length <= 0 || digits < 0)
        return false;
    switch (type) {
    // Zoned and digit-per-byte fields need at least one digit and bytes enough for their digits
    // and sign. Packed forms are bounded by the nibbles their length gives, and binary by 64 bits.
    case kZoned: return digits >= 1 && digits <= kMaxDigits && ZonedLength(digits, sign) <= length;
    case kDigitBytes:
        return digits >= 1 && digits <= kMaxDigits && DigitBytesLength(digits, sign != 0) <= length;
    case kPacked:
    case kPackedOrdered: return 2 * length - 1 <= kMaxDigits;
    case kPackedNoSign: return 2 * length <= kMaxDigits;
    case kBinary: return length <= 8;
    // Unknown type codes fail here, so every entry point below rejects them.
    default: return false;
    }
}

DecodeStatus DecodeDecimal(const DecimalField& f, const std::uint8_t* bytes, DigitRun& out)
{
    // The run is emptied before the check, so a field that fails leaves an empty positive run.
    out.count = 0;
    out.negative = false;
    if (!f.Check())
        return DecodeStatus::Corrupt;
    switch (f.type) {
    case kZoned: return DecodeZoned(bytes, f.digits, f.sign, out);
    case kPacked: return DecodePacked(bytes, f.length, out);
    case kPackedNoSign: return DecodePackedNoSign(bytes, f.length, out);
    case kPackedOrdered: return DecodePackedOrdered(bytes, f.length, out);
    case kDigitBytes: return DecodeDigitBytes(bytes, f.digits, f.sign != 0, out);
    // Binary bytes always decode, so this branch never reports Corrupt.
    case kBinary: DecodeBinary(bytes, f.length, f.sign != 0, out); return DecodeStatus::Ok;
    default: return DecodeStatus::Corrupt;
    }
}

namespace {

// The text of an unsigned zoned field whose bytes are all digits: those bytes,
// with the "." before the last `scale` places, as FormatRun writes them when it
// keeps every digit. -1 for any other field or bytes (the digit run decides).
int PlainZonedText(const DecimalField& f, const std::uint8_t* bytes, char* out)
{
    const int n = f.digits;
    const int scale = Scale(f);
    // Room for the digits, a point and the zeros in front of a fraction-only value.
    if (f.type != kZoned || f.sign != 0 || n < 1 || n > f.length || n > kMaxDigits ||
        scale > kMaxDigits)
        return -1;
    // For example, 5 digits with scale 2 give 6 characters ("123.45"), and 3 digits with scale 5
    // also give 6 (".00123", with no 0 before the point).
    const int textLength = scale == 0 ? n : (n > scale ? n : scale) + 1;
    if (textLength > kTextSize - 1)
        return -1;
    // A sign overpunch, blank or other non-digit byte sends the field to the full decoder.
    for (int i = 0; i < n; ++i)
        if (bytes[i] < '0' || bytes[i] > '9')
            return -1;
    if (scale == 0) {
        std::memcpy(out, bytes, static_cast<std::size_t>(n));
        out[n] = '\0';
        return n;
    }
    int at = 0;
    if (n > scale) {
        std::memcpy(out, bytes, static_cast<std::size_t>(n - scale));
        at = n - scale;
        out[at++] = '.';
        std::memcpy(out + at, bytes + (n - scale), static_cast<std::size_t>(scale));
        at += scale;
    } else {
        out[at++] = '.';
        // The value is all fraction: zeros fill the places between the point and the stored
        // digits.
        std::memset(out + at, '0', static_cast<std::size_t>(scale - n));
        at += scale - n;
        std::memcpy(out + at, bytes, static_cast<std::size_t>(n));
        at += n;
    }
    out[at] = '\0';
    return at;
}

} // namespace

int DecimalToText(const DecimalField& f, const std::uint8_t* bytes, char* out, bool& corrupt)
{
    // The usual unsigned zoned field (numbers, keys, dates) is its own text.
    const int plain = PlainZonedText(f, bytes, out);
    // When the fast path applies, the bytes are never decoded, and corrupt is cleared.
    if (plain >= 0) {
        corrupt = false;
        return plain;
    }
    DigitRun run;
    const DecodeStatus status = DecodeDecimal(f, bytes, run);
    corrupt = status == DecodeStatus::Corrupt;
    if (status == DecodeStatus::Null) {
        out[0] = '\0';
        return -1;
    }
    if (corrupt) {
        // Zoned raw text is copied only when the layout itself passes Check, and it is capped to
        // the text buffer. Any other failure reads as "0".
        if (f.type == kZoned && f.Check()) {
            int n = ZonedLength(f.digits, f.sign);
            if (n > kTextSize - 1)
                n = kTextSize - 1;
            std::memcpy(out, bytes, static_cast<std::size_t>(n));
            out[n] = '\0';
            return n;
        }
        out[0] = '0';
        out[1] = '\0';
        return 1;
    }
    const int scale = Scale(f);
    switch (f.type) {
    case kZoned:
    case kDigitBytes:
        // The third argument keeps every digit for zoned and digit-per-byte fields. Binary passes
        // its declared digits as the width to pad to.
        return FormatRun(
            run, scale, true, f.sign != 0 ? SignStyle::PlusMinus : SignStyle::None, 0, out);
    case kPackedNoSign: return FormatRun(run, scale, false, SignStyle::None, 0, out);
    case kBinary: return FormatRun(run, scale, false, SignStyle::MinusOnly, f.digits, out);
    default: return FormatRun(run, scale, false, SignStyle::MinusOnly, 0, out);
    }
}

DecodeStatus DecimalToScaled(
    const DecimalField& f, const std::uint8_t* bytes, std::uint64_t& magnitude, bool& negative)
{
    magnitude = 0;
    negative = false;
    if (f.type == kBinary && f.Check()) {
        // Straight from the bytes: no digits needed.
        std::uint64_t v = 0;
        // The bytes are read most significant first.
        for (int i = 0; i < f.length; ++i)
            v = (v << 8) | bytes[i];
        // A negative signed field is sign-extended to 64 bits, then negated. For example, 2 bytes
        // FF FE give 0xFFFE, extended to 0xFFFF...FFFE, whose two's complement is 2, negative.
        // With 8 bytes there is nothing to extend, and the 64-bit shift is skipped.
        if (f.sign != 0 && (bytes[0] & 0x80u)) {
            if (f.length < 8)
                v |= ~std::uint64_t {0} << (8 * f.length);
            v = ~v + 1;
            negative = true;
        }
        magnitude = v;
        return DecodeStatus::Ok;
    }
    DigitRun run;
    const DecodeStatus status = DecodeDecimal(f, bytes, run);
    if (status != DecodeStatus::Ok)
        return status;
    // More digits than a 64-bit magnitude holds read as Corrupt.
    if (!RunToUnsigned(run, magnitude))
        return DecodeStatus::Corrupt;
    negative = run.negative;
    return DecodeStatus::Ok;
}

bool EncodeDecimal(
    const DecimalField& f, CblOptions options, const DigitRun& run, std::uint8_t* bytes)
{
    if (!f.Check())
        return false;
    switch (f.type) {
    case kZoned: EncodeZoned(run, f.sign, options, bytes); return true;
    case kPacked: EncodePacked(run, f.length, f.sign != 0, options, bytes); return true;
    case kPackedNoSign: EncodePackedNoSign(run, f.length, bytes); return true;
    case kPackedOrdered: EncodePackedOrdered(run, f.length, bytes); return true;
    case kDigitBytes: EncodeDigitBytes(run, f.sign != 0, options, bytes); return true;
    // Only the binary encoder can refuse the run; the others always report success once Check
    // holds.
    case kBinary: return EncodeBinary(run, f.length, f.sign != 0, bytes);
    default: return false;
    }
}

bool DecimalFromText(
    const DecimalField& f, CblOptions options, std::string_view text, std::uint8_t* bytes)
{
    if (!f.Check())
        return false;
    const int stored = f.StoredDigits();
    // The declared digits limit the integer part when they are fewer than the stored ones. For
    // example, a packed field of 3 bytes stores 5 digits, but declared 4 rejects "12345".
    const int declared = f.digits > 0 && f.digits < stored ? f.digits : stored;
    // The fit is tested before any byte is written, so a rejected text leaves the field as it was.
    if (!DecimalTextFits(text, declared, Scale(f)))
        return false;
    DigitRun run;
    // The run is aligned to the stored digit count, as EncodeDecimal requires; unused high
    // positions are zeros.
    AlignDecimalText(text, stored, Scale(f), run);
    return EncodeDecimal(f, options, run, bytes);
}

bool DecimalFromScaled(const DecimalField& f, CblOptions options, std::uint64_t magnitude,
    bool negative, std::uint8_t* bytes)
{
    if (!f.Check())
        return false;
    DigitRun run;
    const int stored = f.StoredDigits();
    if (stored <= kBinaryDigits) {
        RunFromUnsigned(magnitude, negative, stored, run);
    } else {
        // Wider than any 64-bit magnitude: zeros in front of its 20 digits.
        DigitRun low;
        // For example, 16 packed bytes store 31 digits: 11 zeros, then the 20 digits of the
        // magnitude.
        RunFromUnsigned(magnitude, negative, kBinaryDigits, low);
        run.count = stored;
        std::memset(run.digits, '0', static_cast<std::size_t>(stored - kBinaryDigits));
        std::memcpy(run.digits + stored - kBinaryDigits, low.digits, kBinaryDigits);
        run.negative = low.negative;
    }
    return EncodeDecimal(f, options, run, bytes);
}

} // namespace values
