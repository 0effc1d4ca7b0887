// Packed decimal encoders and decoders (signed, unsigned and order-preserving forms).
#include "values/packed.h"

namespace values {

namespace {

// True also for a run with count 0. The encoders use it so that a negative zero gets a positive
// sign nibble.
bool IsZero(const DigitRun& run)
{
    for (int i = 0; i < run.count; ++i)
        if (run.digits[i] != '0')
            return false;
    return true;
}

// Reads `count` digit nibbles starting at nibble `first` (0 = high nibble of byte 0).
// `flip` complements each nibble first. False when a nibble is above 9.
bool ReadNibbles(const std::uint8_t* bytes, int first, int count, std::uint8_t flip, DigitRun& out)
{
    bool ok = true;
    out.count = count;
    for (int i = 0; i < count; ++i) {
        const int at = first + i;
        // Nibble `at` lies in byte at >> 1. An even `at` is the high nibble and an odd one the low
        // nibble. For example, first = 1 and i = 0 read the low nibble of byte 0.
        const std::uint8_t b = bytes[at >> 1] ^ flip;
        const unsigned nibble = (at & 1) ? (b & 0x0Fu) : (b >> 4);
        if (nibble > 9) {
            ok = false;
            // A bad nibble becomes '0' and the scan goes on, so `out` is always fully filled and
            // only the return value reports the fault.
            out.digits[i] = '0';
        } else {
            out.digits[i] = static_cast<char>('0' + nibble);
        }
    }
    return ok;
}

// Writes `count` digit nibbles starting at nibble `first`; the bytes must be zeroed.
void WriteNibbles(const DigitRun& run, int first, std::uint8_t* bytes)
{
    for (int i = 0; i < run.count; ++i) {
        const int at = first + i;
        const std::uint8_t nibble = static_cast<std::uint8_t>(run.digits[i] - '0');
        // ORs into the bytes, so callers must zero them first (each encoder calls Zero just
        // before). Each digit must be '0'..'9' or it spills into the neighbouring nibble.
        bytes[at >> 1] |= (at & 1) ? nibble : static_cast<std::uint8_t>(nibble << 4);
    }
}

void Zero(std::uint8_t* bytes, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[i] = 0;
}

} // namespace

DecodeStatus DecodePacked(const std::uint8_t* bytes, int length, DigitRun& out)
{
    out.negative = false;
    // With L = 3 there are 5 digit nibbles, and the sign is the low nibble of byte 2.
    const bool digitsOk = ReadNibbles(bytes, 0, 2 * length - 1, 0, out);
    const unsigned sign = bytes[length - 1] & 0x0Fu;
    if (sign == 0xD)
        out.negative = true;
    else if (sign != 0xB && sign != 0xC && sign != 0xF)
        return DecodeStatus::Corrupt;
    if (!digitsOk)
        return DecodeStatus::Corrupt;
    // Applied only after both checks pass, so a corrupt field is returned as read.
    NormaliseZero(out);
    return DecodeStatus::Ok;
}

void EncodePacked(
    const DigitRun& run, int length, bool signedColumn, CblOptions options, std::uint8_t* bytes)
{
    Zero(bytes, length);
    WriteNibbles(run, 0, bytes);
    std::uint8_t sign = 0xF;
    if (run.negative && !IsZero(run))
        sign = 0xD;
    else if (signedColumn && options.any)
        sign = options.n ? 0xB : 0xC;
    // The low nibble of the last byte is still zero, because the run fills only nibbles 0..2L-2.
    bytes[length - 1] |= sign;
}

DecodeStatus DecodePackedNoSign(const std::uint8_t* bytes, int length, DigitRun& out)
{
    out.negative = false;
    // All 2L nibbles are digits, so the value is never negative.
    return ReadNibbles(bytes, 0, 2 * length, 0, out) ? DecodeStatus::Ok : DecodeStatus::Corrupt;
}

void EncodePackedNoSign(const DigitRun& run, int length, std::uint8_t* bytes)
{
    Zero(bytes, length);
    WriteNibbles(run, 0, bytes);
}

DecodeStatus DecodePackedOrdered(const std::uint8_t* bytes, int length, DigitRun& out)
{
    out.negative = false;
    // Set before the NULL return, so a NULL still reports its digit count.
    out.count = 2 * length - 1;
    // A valid image never has a zero first byte. Positive images start with 0xF, and a negative
    // one has first nibble 0 followed by a complemented digit, which is 6..15.
    if (bytes[0] == 0)
        return DecodeStatus::Null;
    const unsigned lead = bytes[0] >> 4;
    if (lead != 0xF && lead != 0x0)
        return DecodeStatus::Corrupt;
    const bool negative = lead == 0;
    // Flip 0xFF undoes the complement. A stored 0xE reads as 0x1.
    if (!ReadNibbles(bytes, 1, 2 * length - 1, negative ? 0xFF : 0x00, out))
        return DecodeStatus::Corrupt;
    out.negative = negative;
    NormaliseZero(out);
    return DecodeStatus::Ok;
}

void EncodePackedOrdered(const DigitRun& run, int length, std::uint8_t* bytes)
{
    Zero(bytes, length);
    // The 0xF lead nibble fills the high half of byte 0, and the digits start at nibble 1.
    bytes[0] = 0xF0;
    WriteNibbles(run, 1, bytes);
    // Complementing turns the lead 0xF into 0x0, which marks a negative value. A larger magnitude
    // then gives smaller bytes.
    if (run.negative && !IsZero(run))
        for (int i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

} // namespace values
