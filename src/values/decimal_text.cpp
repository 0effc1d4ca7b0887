// Decimal text parsing, alignment to decimal fields, rounding, and myAtof.
#include "values/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

namespace values {

namespace {

// The pieces of a number written as text: where its integer and fraction digits are
// and the decimal exponent that scales them.
struct NumberText {
    std::string_view intDigits;
    std::string_view fracDigits;
    long exponent = 0;
    bool negative = false;
    bool any = false; // at least one digit

    // The digit whose place value is 10^power, or '0' outside the written digits.
    char DigitAt(long power) const
    {
        // DigitAt maps a place value to a written digit. With "123.45" and exponent 0, DigitAt(2)
        // is '1', DigitAt(-1) is '4' and DigitAt(3) is '0'. With "1.5e2", DigitAt(2) is '1' and
        // DigitAt(1) is '5'.
        long q = power - exponent;
        if (q >= 0) {
            long i = static_cast<long>(intDigits.size()) - 1 - q;
            return i >= 0 ? intDigits[static_cast<std::size_t>(i)] : '0';
        }
        long j = -q - 1;
        return j < static_cast<long>(fracDigits.size()) ? fracDigits[static_cast<std::size_t>(j)]
                                                        : '0';
    }
};

NumberText ParseNumberText(std::string_view text)
{
    NumberText n;
    std::size_t i = 0;
    const std::size_t len = text.size();
    // Every character before the first digit or point is skipped, and a '-' anywhere among them
    // makes the number negative. Characters after the number are ignored.
    while (i < len && !IsDigit(text[i]) && text[i] != '.') {
        if (text[i] == '-')
            n.negative = true;
        ++i;
    }
    std::size_t start = i;
    while (i < len && IsDigit(text[i]))
        ++i;
    n.intDigits = text.substr(start, i - start);
    if (i < len && text[i] == '.') {
        ++i;
        start = i;
        while (i < len && IsDigit(text[i]))
            ++i;
        n.fracDigits = text.substr(start, i - start);
    }
    n.any = !n.intDigits.empty() || !n.fracDigits.empty();
    // An exponent is read only after at least one digit, and an 'e' with no digits after it leaves
    // the exponent 0.
    if (n.any && i < len && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < len && (text[j] == '+' || text[j] == '-'))
            expNegative = text[j++] == '-';
        if (j < len && IsDigit(text[j])) {
            long e = 0;
            for (; j < len && IsDigit(text[j]); ++j)
                if (e < 100000)
                    e = e * 10 + (text[j] - '0');
            n.exponent = expNegative ? -e : e;
        }
    }
    return n;
}

} // namespace

bool AlignDecimalText(std::string_view text, int digits, int scale, DigitRun& out)
{
    const NumberText n = ParseNumberText(text);
    out.count = digits;
    out.negative = n.negative;
    // Position k of the field holds the digit of place value 10^(digits - scale - 1 - k).
    const long top = static_cast<long>(digits) - scale - 1;
    for (int k = 0; k < digits; ++k)
        out.digits[k] = n.DigitAt(top - k);
    if (n.DigitAt(-static_cast<long>(scale) - 1) >= '5') {
        // A carry past position 0 leaves every digit '0'. DecimalFromText calls DecimalTextFits
        // first, which rejects such a number.
        for (int k = digits - 1; k >= 0; --k) {
            if (out.digits[k] != '9') {
                ++out.digits[k];
                break;
            }
            out.digits[k] = '0';
        }
    }
    NormaliseZero(out);
    // False for text without any digit; the run is then all zeros.
    return n.any;
}

bool DecimalTextFits(std::string_view text, int digits, int scale)
{
    const NumberText n = ParseNumberText(text);
    // The place value of the most significant non-zero digit written.
    long highest = 0;
    bool nonZero = false;
    for (std::size_t i = 0; i < n.intDigits.size() && !nonZero; ++i)
        if (n.intDigits[i] != '0') {
            nonZero = true;
            highest = static_cast<long>(n.intDigits.size() - 1 - i) + n.exponent;
        }
    for (std::size_t i = 0; i < n.fracDigits.size() && !nonZero; ++i)
        if (n.fracDigits[i] != '0') {
            nonZero = true;
            highest = -static_cast<long>(i) - 1 + n.exponent;
        }
    if (!nonZero)
        return true;
    const long top = static_cast<long>(digits) - scale - 1; // the highest integer position
    // For example, "123.4" for 4 digits with scale 2: top is 1 but the highest non-zero place is
    // 2, so it does not fit. Zero and text without digits always fit.
    if (highest > top)
        return false;
    // Rounding carries out of the field only when every kept digit is 9.
    for (long power = top; power >= -static_cast<long>(scale); --power)
        if (n.DigitAt(power) != '9')
            return true;
    // For example, "99.996" at 4 digits and scale 2 keeps the digits 9999, and the rounding digit
    // '6' would carry out, so it does not fit.
    return n.DigitAt(-static_cast<long>(scale) - 1) < '5';
}

void Round(char* text, int places, std::size_t capacity)
{
    if (text == nullptr || places < 0)
        return;
    // Text without a point, or with no more fraction digits than places, is returned unchanged.
    const std::size_t len = strnlen(text, capacity);
    char* point = static_cast<char*>(std::memchr(text, '.', len));
    if (point == nullptr)
        return;
    const std::size_t pointAt = static_cast<std::size_t>(point - text);
    std::size_t fracLen = 0;
    while (pointAt + 1 + fracLen < len && IsDigit(text[pointAt + 1 + fracLen]))
        ++fracLen;
    if (fracLen <= static_cast<std::size_t>(places))
        return;
    const std::size_t firstDropped = pointAt + 1 + static_cast<std::size_t>(places);
    // Dropped digits are overwritten with '0', not removed, so the text keeps its length unless
    // the carry adds a digit. For example, "1.25" at 1 place becomes "1.30".
    const bool carry = text[firstDropped] > '4';
    std::size_t firstDigit = 0;
    // firstDigit skips a leading sign, so "-9.9" at 0 places becomes "-10.0".
    while (firstDigit < len && !IsDigit(text[firstDigit]) && text[firstDigit] != '.')
        ++firstDigit;
    // Growing by one digit needs len + 2 bytes of capacity, the added digit plus the terminator.
    if (carry && len + 2 > capacity) {
        // A carry through every kept digit needs one more character: leave such a text alone.
        bool allNines = true;
        for (std::size_t i = firstDigit; i < firstDropped; ++i)
            if (text[i] != '.' && text[i] != '9')
                allNines = false;
        if (allNines)
            return;
    }
    for (std::size_t i = firstDropped; i < pointAt + 1 + fracLen; ++i)
        text[i] = '0';
    if (!carry)
        return;
    // Walk the kept digits leftwards, skipping the point.
    for (std::size_t i = firstDropped; i-- > firstDigit;) {
        if (text[i] == '.')
            continue;
        if (text[i] != '9') {
            ++text[i];
            return;
        }
        text[i] = '0';
    }
    // The move includes the terminator at len, so the grown text stays terminated.
    std::memmove(text + firstDigit + 1, text + firstDigit, len - firstDigit + 1);
    text[firstDigit] = '1';
}

} // namespace values

double myAtof(const char* text, std::size_t length)
{
    if (text == nullptr)
        return 0.0;
    std::size_t i = 0;
    // Blanks and the control characters '\t' through '\r' are skipped. The sign is taken here
    // because from_chars does not accept a leading '+'.
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const char* first = text + i;
    const char* last = text + length;
    double value = 0.0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Text without a number reads as 0, and characters after the number are ignored.
    if (end == first)
        return 0.0;
    if (ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the position of the first
        // significant digit and the exponent.
        long magnitude = 0;
        bool seenPoint = false, seenDigit = false;
        const char* p = first;
        for (; p < end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                seenPoint = true;
                continue;
            }
            if (!seenDigit && *p == '0') {
                if (seenPoint)
                    --magnitude;
                continue;
            }
            if (!seenDigit)
                seenDigit = true;
            else if (!seenPoint)
                ++magnitude;
        }
        long exponent = 0;
        if (p < end) {
            ++p;
            bool expNegative = false;
            if (p < end && (*p == '-' || *p == '+'))
                expNegative = *p++ == '-';
            for (; p < end && IsDigit(*p); ++p)
                if (exponent < 100000)
                    exponent = exponent * 10 + (*p - '0');
            if (expNegative)
                exponent = -exponent;
        }
        value = (magnitude + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    // The sign is applied last, so "-1e400" gives negative infinity.
    return negative ? -value : value;
}

double myAtof(const char* text)
{
    if (text == nullptr)
        return 0.0;
    // Reads a NUL-terminated text through the counted overload.
    return myAtof(text, std::strlen(text));
}
