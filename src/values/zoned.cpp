// Zoned decimal encoder and decoder.
#include "values/zoned.h"

namespace values {

namespace {

// Reads one byte that may carry a combined sign. Returns false when it is not a
// digit in any convention.
bool ReadCombined(std::uint8_t c, char& digit, bool& negative)
{
    // A plain digit reads as itself and leaves the sign untouched.
    if (c >= '0' && c <= '9') {
        digit = static_cast<char>(c);
        return true;
    }
    if (c >= 'A' && c <= 'I') {
        digit = static_cast<char>('1' + (c - 'A'));
        return true;
    }
    if (c >= 'J' && c <= 'R') {
        digit = static_cast<char>('1' + (c - 'J'));
        negative = true;
        return true;
    }
    if (c >= 'p' && c <= 'y') {
        // Example: 'r' gives '0' + 2 = '2', negative.
        digit = static_cast<char>('0' + (c - 'p'));
        negative = true;
        return true;
    }
    if (c == '{' || c == '}') {
        digit = '0';
        // '{' keeps whatever sign was already set; '}' makes it negative.
        negative = negative || c == '}';
        return true;
    }
    // A blank reads as a positive 0, matching blank digit positions in DecodeZoned.
    if (c == ' ') {
        digit = '0';
        return true;
    }
    return false;
}

std::uint8_t WriteCombined(char digit, bool negative, CblOptions options)
{
    const int d = digit - '0';
    if (negative) {
        // With option m the digit is shifted by 0x40. Example: '3' becomes 's'.
        if (options.m)
            return static_cast<std::uint8_t>(digit + 0x40);
        return static_cast<std::uint8_t>(d == 0 ? '}' : 'J' + d - 1);
    }
    // Positive digits get a letter only when options.any holds and m does not. Otherwise the plain
    // digit is written, which ReadCombined also reads as positive.
    if (options.any && !options.m)
        return static_cast<std::uint8_t>(d == 0 ? '{' : 'A' + d - 1);
    return static_cast<std::uint8_t>(digit);
}

} // namespace

int ZonedLength(int digits, int sign)
{
    // Example: 5 digits with sign 4 take 6 bytes; with sign 3 they take only 5.
    return digits + ((sign == 2 || sign == 4) ? 1 : 0);
}

DecodeStatus DecodeZoned(const std::uint8_t* bytes, int digits, int sign, DigitRun& out)
{
    out.count = digits;
    out.negative = false;
    const std::uint8_t* p = bytes;
    // A leading separate sign is consumed first, so p then points at the first digit.
    if (sign == 2) {
        const std::uint8_t s = *p++;
        if (s == '-')
            out.negative = true;
        else if (s != '+' && s != ' ')
            return DecodeStatus::Corrupt;
    }
    // The value -1 matches no index, so for signs 0, 2 and 4 every byte must be a plain digit or a
    // blank.
    const int combinedAt = sign == 1 ? 0 : sign == 3 ? digits - 1 : -1;
    bool ok = true;
    for (int i = 0; i < digits; ++i) {
        const std::uint8_t c = p[i];
        if (i == combinedAt) {
            // ReadCombined sits before the &&, so it still runs and fills the digit after an
            // earlier error.
            ok = ReadCombined(c, out.digits[i], out.negative) && ok;
        } else if (c >= '0' && c <= '9') {
            out.digits[i] = static_cast<char>(c);
        } else if (c == ' ') {
            out.digits[i] = '0';
        } else {
            // A bad byte still stores '0', so every position up to here is filled when Corrupt is
            // returned.
            out.digits[i] = '0';
            ok = false;
        }
    }
    if (sign == 4) {
        // The trailing separate sign sits just after the digits, at p[digits].
        const std::uint8_t s = p[digits];
        if (s == '-')
            out.negative = true;
        else if (s != '+' && s != ' ')
            ok = false;
    }
    if (!ok)
        return DecodeStatus::Corrupt;
    NormaliseZero(out);
    return DecodeStatus::Ok;
}

void EncodeZoned(const DigitRun& run, int sign, CblOptions options, std::uint8_t* bytes)
{
    bool negative = run.negative;
    {
        // A copy is normalised only to learn which sign to write; the digits themselves come from
        // run unchanged.
        DigitRun check = run;
        NormaliseZero(check);
        negative = check.negative;
    }
    std::uint8_t* p = bytes;
    if (sign == 2)
        *p++ = negative ? '-' : '+';
    for (int i = 0; i < run.count; ++i)
        p[i] = static_cast<std::uint8_t>(run.digits[i]);
    // The combined sign overwrites the digit byte just stored at that position.
    if (sign == 1)
        p[0] = WriteCombined(run.digits[0], negative, options);
    if (sign == 3)
        p[run.count - 1] = WriteCombined(run.digits[run.count - 1], negative, options);
    if (sign == 4)
        p[run.count] = negative ? '-' : '+';
}

} // namespace values
