// Decimal text: parsing a number's text into the digits of a decimal field, rounding
// a decimal text in place, and reading a text as a double.
//
// These functions read only the characters they are given (a text and its length, or
// a 0-terminated text), never allocate, and accept any bytes: text that is not a
// number reads as zero.
#pragma once

#include <cstddef>
#include <string_view>

#include "values/digit_run.h"

namespace values {

// Aligns the number written in `text` to a field of `digits` digits of which `scale`
// are decimal places, into `out` (exactly `digits` digits).
// The text: characters before the first digit or "." are skipped (a "-" among them
// makes the value negative), then integer digits, an optional "." and fraction
// digits, and an optional exponent ("e" or "E", an optional sign, digits).
// The value is rounded half up (on its magnitude) to `scale` places; integer digits
// beyond digits - scale are dropped from the high-order end. A zero result is
// positive. `digits` must be 1..kMaxDigits and 0 <= scale.
// Returns false when the text holds no digit at all (the result is then zero).
bool AlignDecimalText(std::string_view text, int digits, int scale, DigitRun& out);

// True when the number written in `text` (read as AlignDecimalText reads it), once
// rounded half up to `scale` places, needs no integer digit beyond the
// `digits - scale` integer positions of the field: AlignDecimalText would then drop
// no non-zero digit. A text without digits fits.
bool DecimalTextFits(std::string_view text, int digits, int scale);

// Rounds a decimal text in place to `places` digits after its ".": when more digits
// follow, the first dropped one decides (5 and above round the magnitude up), the
// kept digits take the carry (a carry past the first digit puts a "1" in front,
// shifting the text right), and every dropped digit becomes "0" (the text keeps its
// length otherwise). Signs and blanks in front are left alone. `capacity` is the size
// of the buffer holding the text; a carry that would not fit leaves the text as it is.
void Round(char* text, int places, std::size_t capacity);

} // namespace values

// Reads a number from the start of a 0-terminated text: leading white space, an
// optional sign, digits, an optional "." and digits, an optional exponent. Parsing
// stops at the first character that does not fit; no number gives 0. The result is
// the correctly rounded double; overflow gives an infinity of the number's sign and
// underflow gives 0.
double myAtof(const char* text);

// The same over at most `length` characters of a text that need not be terminated.
double myAtof(const char* text, std::size_t length);
