// ExactDecimal: parsing, formatting and the exact arithmetic of scaled 128-bit integers.
#include "values/exact_decimal.h"

#include <charconv>

namespace values {

namespace {

using u128 = unsigned __int128;

// 10^38 is below 2^127, so each n from 0 to 38 fits without overflow.
constexpr __int128 MakePower(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Holds 10^0..10^38, computed at compile time and indexed by ScaleUp, DigitCount and Rescale.
struct PowerTable {
    __int128 v[ExactDecimal::kMaxDigits + 1];
    constexpr PowerTable() : v()
    {
        for (int i = 0; i <= ExactDecimal::kMaxDigits; ++i)
            v[i] = MakePower(i);
    }
};

constexpr PowerTable kPowers;
// Coefficients stay strictly below 10^38 in magnitude.
constexpr __int128 kLimit = MakePower(ExactDecimal::kMaxDigits);

// The negation is done in unsigned arithmetic, so it is defined for every value.
u128 Magnitude(__int128 v)
{
    return v < 0 ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v);
}

// The bounds are strict, so a magnitude of at most 10^38 - 1 (38 digits) passes.
bool Fits(__int128 v)
{
    return v > -kLimit && v < kLimit;
}

// Accepts a blank and the control characters tab through carriage return. The test does not depend
// on the locale.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// v * 10^k without overflowing 128 bits; false otherwise.
bool ScaleUp(__int128 v, int k, __int128& out)
{
    // A k outside the table fails instead of indexing past it.
    if (k < 0 || k > ExactDecimal::kMaxDigits)
        return false;
    return !__builtin_mul_overflow(v, kPowers.v[k], &out);
}

// n / d rounded half away from zero; d > 0.
__int128 DivideHalfAway(__int128 n, __int128 d)
{
    // C++ division truncates toward zero, and the remainder takes the sign of n. The test `absR >=
    // d - absR` means 2|r| >= d without doubling r. For n = -25, d = 10: q = -2, r = -5, 5 >= 5,
    // so the result is -3. For n = 24, 4 >= 6 fails and the result stays 2.
    __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 absR = r < 0 ? -r : r;
    if (absR >= d - absR)
        q += n < 0 ? -1 : 1;
    return q;
}

} // namespace

__int128 PowerOfTen128(int n)
{
    return (n >= 0 && n <= ExactDecimal::kMaxDigits) ? kPowers.v[n] : 0;
}

ExactDecimal ExactDecimal::FromInteger(std::int64_t value)
{
    ExactDecimal d;
    d.coefficient = value;
    return d;
}

bool ExactDecimal::Make(__int128 coefficient_, int scale_, ExactDecimal& out)
{
    if (scale_ < 0 || scale_ > kMaxScale || !Fits(coefficient_))
        return false;
    out.coefficient = coefficient_;
    out.scale = scale_;
    return true;
}

// Leading zeros do not count toward `significant`, so "0000.5" has one significant digit. The
// limits are checked before each digit is added, so c stays below 10^38 and `out` is untouched on
// failure. "  -12.50 " gives coefficient -1250 at scale 2. A second "." ends the digits and then
// fails the end check, and "5." reads as 5 at scale 0.
bool ExactDecimal::Parse(std::string_view text, ExactDecimal& out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    __int128 c = 0;
    int significant = 0;
    int digits = 0;
    int places = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char ch = text[i];
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9')
            break;
        ++digits;
        if (point)
            ++places;
        if (significant > 0 || ch != '0')
            ++significant;
        if (significant > kMaxDigits || places > kMaxScale)
            return false;
        c = c * 10 + (ch - '0');
    }
    while (i < n && IsSpace(text[i]))
        ++i;
    if (digits == 0 || i != n)
        return false;
    out.coefficient = negative ? -c : c;
    out.scale = places;
    return true;
}

// Counts the powers of ten that do not exceed the magnitude. 999 passes 10 and 100 and stops at
// 1000, giving 3. Zero gives 1.
int ExactDecimal::DigitCount() const
{
    const u128 m = Magnitude(coefficient);
    int count = 1;
    while (count < kMaxDigits && m >= static_cast<u128>(kPowers.v[count]))
        ++count;
    return count;
}

int ExactDecimal::LowDigits(std::uint8_t* out) const
{
    // In 64-bit chunks of 19 digits: 128-bit divisions are library calls, one per
    // chunk instead of one per digit.
    constexpr std::uint64_t kChunk = 10000000000000000000ull; // 10^19
    int count = 0;
    u128 m = Magnitude(coefficient);
    // A magnitude of 10^19 or more yields exactly 19 low digits, inner zeros included. The
    // quotient is then below 10^19 because coefficients stay under 10^38, so it fits 64 bits. The
    // do-while gives zero one digit.
    if (m >= kChunk) {
        std::uint64_t low = static_cast<std::uint64_t>(m % kChunk);
        m /= kChunk;
        for (int i = 0; i < 19; ++i) {
            out[count++] = static_cast<std::uint8_t>(low % 10);
            low /= 10;
        }
    }
    std::uint64_t high = static_cast<std::uint64_t>(m); // below 10^19 now
    do {
        out[count++] = static_cast<std::uint8_t>(high % 10);
        high /= 10;
    } while (high != 0);
    return count;
}

// Coefficient -5 at scale 3: its digits [5] are padded to [5,0,0,0], and the output is "-", "0",
// ".", "0", "0", "5", giving "-0.005". The array holds kMaxDigits + 1 because the padding can
// reach scale + 1 = 39 digits.
int ExactDecimal::Format(char* out) const
{
    std::uint8_t digits[kMaxDigits + 1];
    int count = LowDigits(digits);
    // At least one integer digit in front of the places.
    while (count <= scale)
        digits[count++] = 0;
    int length = 0;
    if (coefficient < 0)
        out[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
        if (i == scale - 1)
            out[length++] = '.';
        out[length++] = static_cast<char>('0' + digits[i]);
    }
    out[length] = '\0';
    return length;
}

double ExactDecimal::ToDouble() const
{
    constexpr __int128 kExact = static_cast<__int128>(1) << 53;
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Integers below 2^53 are exact doubles, and 10^22 is the largest power of ten a double holds
    // exactly. Larger values go through text, and from_chars returns the correctly rounded nearest
    // double.
    if (coefficient > -kExact && coefficient < kExact && scale <= 22)
        // Both operands are exact doubles, so the quotient is correctly rounded.
        return static_cast<double>(static_cast<std::int64_t>(coefficient)) / kTens[scale];
    char text[kMaxTextLength + 1];
    const int n = Format(text);
    double value = 0;
    std::from_chars(text, text + n, value);
    return value;
}

bool ExactDecimal::Add(const ExactDecimal& a, const ExactDecimal& b, ExactDecimal& out)
{
    // Both operands are aligned to the larger scale. 1.5 (15, scale 1) + 0.25 (25, scale 2) gives
    // 150 + 25 = 175 at scale 2, which is 1.75.
    const int s = a.scale > b.scale ? a.scale : b.scale;
    __int128 x = 0, y = 0, sum = 0;
    if (!ScaleUp(a.coefficient, s - a.scale, x) || !ScaleUp(b.coefficient, s - b.scale, y) ||
        __builtin_add_overflow(x, y, &sum) || !Fits(sum))
        return false;
    out.coefficient = sum;
    out.scale = s;
    return true;
}

bool ExactDecimal::Sub(const ExactDecimal& a, const ExactDecimal& b, ExactDecimal& out)
{
    ExactDecimal negated = b;
    // Coefficients stay within ±(10^38 - 1), so the negation cannot overflow.
    negated.coefficient = -b.coefficient;
    return Add(a, negated, out);
}

bool ExactDecimal::Mul(const ExactDecimal& a, const ExactDecimal& b, ExactDecimal& out)
{
    __int128 product = 0;
    if (__builtin_mul_overflow(a.coefficient, b.coefficient, &product))
        return false;
    int s = a.scale + b.scale;
    // Dividing out trailing zeros lowers the scale without changing the value. Scales 20 + 20 with
    // a product ending in "00" become scale 38. Any other product above scale 38 fails.
    while (s > kMaxScale && product % 10 == 0) {
        product /= 10;
        --s;
    }
    if (s > kMaxScale || !Fits(product))
        return false;
    out.coefficient = product;
    out.scale = s;
    return true;
}

bool ExactDecimal::DivideRounded(
    const ExactDecimal& a, std::int64_t divisor, int scale_, ExactDecimal& out)
{
    if (divisor == 0 || scale_ < 0 || scale_ > kMaxScale)
        return false;
    // The sign is moved to the numerator because DivideHalfAway needs d > 0. The scale is then
    // adjusted by scaling n up, or by scaling d up when places are dropped. 10.00 (1000, scale 2)
    // divided by 3 at scale 1 gives d = 30, 1000 / 30 = 33 remainder 10, so the result is 3.3.
    __int128 n = a.coefficient;
    __int128 d = divisor;
    if (d < 0) {
        d = -d;
        n = -n;
    }
    if (scale_ >= a.scale) {
        if (!ScaleUp(n, scale_ - a.scale, n))
            return false;
    } else if (!ScaleUp(d, a.scale - scale_, d)) {
        return false;
    }
    const __int128 q = DivideHalfAway(n, d);
    if (!Fits(q))
        return false;
    out.coefficient = q;
    out.scale = scale_;
    return true;
}

bool ExactDecimal::Rescale(int scale_, ExactDecimal& out) const
{
    if (scale_ < 0 || scale_ > kMaxScale)
        return false;
    if (scale_ >= scale) {
        __int128 c = 0;
        if (!ScaleUp(coefficient, scale_ - scale, c) || !Fits(c))
            return false;
        out.coefficient = c;
        out.scale = scale_;
        return true;
    }
    // Dividing only shrinks the magnitude, so no fit check is needed. 1.25 rescaled to 1 place
    // gives 125 / 10 = 12 remainder 5, rounded to 13, which is 1.3.
    out.coefficient = DivideHalfAway(coefficient, kPowers.v[scale - scale_]);
    out.scale = scale_;
    return true;
}

int ExactDecimal::Compare(const ExactDecimal& a, const ExactDecimal& b)
{
    // Zero counts as non-negative, so differing signs decide the order before any scaling.
    const bool aNeg = a.coefficient < 0, bNeg = b.coefficient < 0;
    if (aNeg != bNeg)
        return aNeg ? -1 : 1;
    __int128 x = a.coefficient, y = b.coefficient;
    // Bring both to the larger scale. When that overflows 128 bits the scaled value's
    // magnitude passes 10^38, more than the other coefficient can hold, so the one
    // that overflowed has the larger magnitude.
    if (a.scale < b.scale && !ScaleUp(x, b.scale - a.scale, x))
        return aNeg ? -1 : 1;
    if (b.scale < a.scale && !ScaleUp(y, a.scale - b.scale, y))
        return bNeg ? 1 : -1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace values
