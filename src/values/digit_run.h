// Decimal digit runs: the common currency of the COBOL storage codecs.
//
// Every decimal storage format (zoned, packed, binary, digit-per-byte) is decoded
// into a DigitRun (the stored digits of the scaled value plus a sign) and encoded
// from one. A DigitRun never allocates; it holds at most kMaxDigits digits.
// Texts are produced into caller buffers of kTextSize bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace values {

// Widest decimal field the codecs accept (digits); wider fields read as corrupt.
inline constexpr int kMaxDigits = 40;
// Decimal numbers travel between formats as text in buffers of this size.
inline constexpr int kTextSize = 48;

// The digits of a scaled decimal value, most significant first, as ASCII.
struct DigitRun {
    char digits[kMaxDigits];
    int count = 0;
    bool negative = false;
};

// Result of decoding record bytes.
enum class DecodeStatus {
    Ok,      // a valid value
    Null,    // the bytes are the type's NULL image (only where the bytes can say so)
    Corrupt, // bytes that are not a valid value of the format
};

// The sign conventions of the connection's COBOL compiler options.
struct CblOptions {
    bool any = false; // any of -Dci, -Dcm, -Dcn
    bool m = false;   // -Dcm
    bool n = false;   // -Dcn
};

// A run with only zero digits is positive: negative zero is never produced.
inline void NormaliseZero(DigitRun& run)
{
    for (int i = 0; i < run.count; ++i)
        if (run.digits[i] != '0')
            return;
    run.negative = false;
}

// The magnitude of the run as an unsigned integer. False when it does not fit 64 bits.
bool RunToUnsigned(const DigitRun& run, std::uint64_t& out);

// The run of exactly `digits` digits (high-order digits dropped, zeros in front) of a
// magnitude and sign. `digits` must be 1..kMaxDigits.
void RunFromUnsigned(std::uint64_t magnitude, bool negative, int digits, DigitRun& out);

// How the sign of a decoded value is shown in its text.
enum class SignStyle {
    None,      // no sign character (unsigned formats)
    PlusMinus, // "+" or "-" always in front (signed zoned and digit-per-byte)
    MinusOnly, // "-" in front of negative values only
};

// Formats a run as decimal text with a "." before the last `scale` digits.
// keepZeros: every digit is written (zoned style); otherwise leading zeros are dropped
// but one "0" stays before the "." or alone. A value holding only decimal places is
// written with the "." in front of its first place ("0.05" or, keeping zeros, ".05").
// `width` > 0 pads the text on the left with blanks to that width (binary style).
// Writes at most kTextSize - 1 characters and a terminator; returns the length.
int FormatRun(
    const DigitRun& run, int scale, bool keepZeros, SignStyle style, int width, char* out);

} // namespace values
