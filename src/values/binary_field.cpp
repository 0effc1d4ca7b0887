// Big-endian binary and digit-per-byte encoders and decoders.
#include "values/binary_field.h"

namespace values {

int BinaryLength(int digits)
{
    // For example, 7 digits take 4 bytes, and 0 or fewer digits take none.
    if (digits <= 0)
        return 0;
    if (digits <= 2)
        return 1;
    if (digits <= 4)
        return 2;
    if (digits <= 9)
        return 4;
    return 8;
}

void DecodeBinary(const std::uint8_t* bytes, int length, bool signedColumn, DigitRun& out)
{
    std::uint64_t v = 0;
    for (int i = 0; i < length; ++i)
        v = (v << 8) | bytes[i];
    bool negative = false;
    // For example, bytes FF FE in a signed column give 0xFFFE. Sign extension makes 0xFFFF…FFFE,
    // negation gives the magnitude 2, and the run becomes -2. In an unsigned column the same bytes
    // decode to 65534.
    if (signedColumn && length > 0 && (bytes[0] & 0x80u)) {
        negative = true;
        // Sign-extend and take the magnitude; the 64-bit minimum is its own magnitude.
        if (length < 8)
            v |= ~std::uint64_t {0} << (8 * length);
        v = ~v + 1;
    }
    RunFromUnsigned(v, negative, 20, out);
}

bool EncodeBinary(const DigitRun& run, int length, bool signedColumn, std::uint8_t* bytes)
{
    std::uint64_t magnitude = 0;
    if (!RunToUnsigned(run, magnitude))
        return false;
    std::uint64_t v = magnitude;
    if (signedColumn && run.negative)
        v = ~magnitude + 1;
    // Bytes are filled from the last one back, so any higher-order bytes of the value are dropped.
    // For example, -2 in 2 bytes is written as FF FE.
    for (int i = length - 1; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(v & 0xFFu);
        v >>= 8;
    }
    return true;
}

int DigitBytesLength(int digits, bool signedColumn)
{
    return digits + (signedColumn ? 1 : 0);
}

DecodeStatus DecodeDigitBytes(
    const std::uint8_t* bytes, int digits, bool signedColumn, DigitRun& out)
{
    out.count = digits;
    // The sign byte sits after the digits and is read only for a signed column, so the caller must
    // supply digits+1 bytes.
    out.negative = signedColumn && bytes[digits] == 0x0D;
    bool ok = true;
    for (int i = 0; i < digits; ++i) {
        if (bytes[i] > 9) {
            ok = false;
            out.digits[i] = '0';
        } else {
            out.digits[i] = static_cast<char>('0' + bytes[i]);
        }
    }
    // A corrupt run is returned without NormaliseZero.
    if (!ok)
        return DecodeStatus::Corrupt;
    NormaliseZero(out);
    return DecodeStatus::Ok;
}

void EncodeDigitBytes(
    const DigitRun& run, bool signedColumn, CblOptions options, std::uint8_t* bytes)
{
    bool zero = true;
    for (int i = 0; i < run.count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(run.digits[i] - '0');
        // Zero is tracked so that a negative zero is written with the positive sign byte.
        zero = zero && run.digits[i] == '0';
    }
    if (signedColumn)
        bytes[run.count] = (run.negative && !zero) ? 0x0D : (options.any ? 0x0C : 0x0B);
}

} // namespace values
