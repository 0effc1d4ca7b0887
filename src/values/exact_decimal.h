// ExactDecimal: an exact decimal number of at most 38 significant digits, held as a
// 128-bit scaled integer (value = coefficient / 10^scale, scale 0..38).
//
// Money travels through sums, comparisons and the +, - and * of exact operands as
// ExactDecimal so that no cent is lost to binary floating point. Every operation
// that cannot give the exact result (a result past 38 digits, a scale past 38)
// returns false and leaves its output alone: the caller then falls back to doubles.
// A plain value type: no allocation, no hidden state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace values {

class ExactDecimal {
public:
    // Largest digit count and scale.
    static constexpr int kMaxDigits = 38;
    static constexpr int kMaxScale = 38;
    // Format writes at most this many characters (sign, 38 digits, ".", a leading "0").
    static constexpr int kMaxTextLength = 41;

    // Zero at scale 0.
    constexpr ExactDecimal() = default;

    // The integer `value` (scale 0).
    static ExactDecimal FromInteger(std::int64_t value);

    // coefficient / 10^scale. False (output untouched) when the scale is outside 0..38
    // or the coefficient has more than 38 digits.
    static bool Make(__int128 coefficient, int scale, ExactDecimal& out);

    // Reads a plain decimal number: optional white space, an optional "+" or "-",
    // digits with an optional "." and fraction digits (at least one digit in all),
    // optional trailing white space. Leading zeros do not count as digits; trailing
    // fraction zeros do (they set the scale). No exponent. False (output untouched)
    // for anything else or more than 38 digits.
    static bool Parse(std::string_view text, ExactDecimal& out);

    // Writes the number into `out`, which must hold kMaxTextLength + 1 bytes: "-" for
    // negative values, the integer digits (at least "0"), then "." and exactly
    // `scale` digits when the scale is not 0; terminated. Returns the length.
    int Format(char* out) const;

    // The nearest double (correctly rounded).
    double ToDouble() const;

    // a + b, a - b, a * b. The sum and difference take the larger scale; the
    // product the sum of the scales (trailing zeros are dropped while it is above 38).
    static bool Add(const ExactDecimal& a, const ExactDecimal& b, ExactDecimal& out);
    static bool Sub(const ExactDecimal& a, const ExactDecimal& b, ExactDecimal& out);
    static bool Mul(const ExactDecimal& a, const ExactDecimal& b, ExactDecimal& out);

    // a / divisor rounded half away from zero to `scale` places. False for a zero
    // divisor, a scale outside 0..38 or a result past 38 digits.
    static bool DivideRounded(
        const ExactDecimal& a, std::int64_t divisor, int scale, ExactDecimal& out);

    // This value at `scale` places, rounded half away from zero when places are
    // dropped. False when the result does not fit.
    bool Rescale(int scale, ExactDecimal& out) const;

    // Three-way numeric comparison (scales may differ): negative, 0 or positive.
    static int Compare(const ExactDecimal& a, const ExactDecimal& b);

    __int128 Coefficient() const { return coefficient; }
    int Scale() const { return scale; }
    bool IsNegative() const { return coefficient < 0; }
    // Digits of the coefficient's magnitude (1 for zero).
    int DigitCount() const;
    // The digits of the coefficient's magnitude as values 0..9, least significant
    // first, into `out` (kMaxDigits bytes); returns their count (1 for zero).
    int LowDigits(std::uint8_t* out) const;

private:
    __int128 coefficient = 0;
    int scale = 0;
};

// 10^n as a 128-bit integer, n in 0..38.
__int128 PowerOfTen128(int n);

} // namespace values
