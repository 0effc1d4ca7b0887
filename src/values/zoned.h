// Zoned decimal (COBOL DISPLAY numeric): one ASCII digit per byte, with the sign
// in a separate "+"/"-" byte (leading or trailing) or combined with the first or last
// digit, by the column's sign placement:
//   0 none, 1 leading combined, 2 leading separate, 3 trailing combined, 4 trailing separate.
// Combined signs are read in every convention: "A".."I" 1..9 positive, "J".."R" 1..9
// negative, "p".."y" 0..9 negative, "{" 0 positive, "}" 0 negative, a digit positive.
// Written by the connection's options: negative as digit + 0x40 ("p".."y") with -Dcm,
// else "}" / "J".."R"; positive as "{" / "A".."I" with -Dci or -Dcn, else the digit.
#pragma once

#include <cstdint>

#include "values/digit_run.h"

namespace values {

// Number of record bytes of a zoned field.
int ZonedLength(int digits, int sign);

// Decodes `digits` digits (plus the separate sign byte, if any) at `bytes`.
// A blank in a digit position reads as 0 and a blank separate sign as "+", so a
// blank-filled field reads as zero. Any other byte that is not a digit (or a sign
// where one belongs) gives Corrupt; `out` then holds the digits read so far.
// digits must be 1..kMaxDigits.
DecodeStatus DecodeZoned(const std::uint8_t* bytes, int digits, int sign, DigitRun& out);

// Encodes a run of exactly ZonedLength - separate-sign digits. Unsigned fields keep
// the magnitude only; zero is always written positive.
void EncodeZoned(const DigitRun& run, int sign, CblOptions options, std::uint8_t* bytes);

} // namespace values
