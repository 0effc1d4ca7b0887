// Digit runs: conversion to and from 64-bit magnitudes, and decimal text output.
#include "values/digit_run.h"

#include <cstring>

namespace values {

// Builds the magnitude most significant digit first. The test `v > (kMax - d) / 10` rejects a step
// before `v * 10 + d` would pass 2^64 - 1: with v = 1844674407370955161, d = 5 passes (giving
// exactly 2^64 - 1) and d = 6 fails. On failure `out` is left alone, and an empty run gives 0 and
// true.
bool RunToUnsigned(const DigitRun& run, std::uint64_t& out)
{
    constexpr std::uint64_t kMax = ~std::uint64_t {0};
    std::uint64_t v = 0;
    for (int i = 0; i < run.count; ++i) {
        const unsigned d = static_cast<unsigned>(run.digits[i] - '0');
        if (v > (kMax - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// Fills the run from its last position backwards, so only the low `digits` digits of the magnitude
// are kept: 12345 with digits 3 gives "345". A result of all zeros is made positive, so 1000 with
// digits 3 and negative set gives a positive "000".
void RunFromUnsigned(std::uint64_t magnitude, bool negative, int digits, DigitRun& out)
{
    out.count = digits;
    for (int k = digits - 1; k >= 0; --k) {
        out.digits[k] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    out.negative = negative;
    NormaliseZero(out);
}

namespace {

// Appends characters to a text buffer of kTextSize bytes, dropping what would not fit.
struct TextSink {
    // Caller buffer of kTextSize bytes. `length` never passes kTextSize - 1, so the terminator
    // always has room.
    char* out;
    int length = 0;
    void Put(char c)
    {
        if (length < kTextSize - 1)
            out[length++] = c;
    }
    void Put(const char* p, int n)
    {
        const int room = kTextSize - 1 - length;
        const int count = n < room ? n : room;
        if (count <= 0)
            return;
        std::memcpy(out + length, p, static_cast<std::size_t>(count));
        length += count;
    }
    void Zeros(int n)
    {
        const int room = kTextSize - 1 - length;
        const int count = n < room ? n : room;
        if (count <= 0)
            return;
        std::memset(out + length, '0', static_cast<std::size_t>(count));
        length += count;
    }
};

} // namespace

int FormatRun(const DigitRun& run, int scale, bool keepZeros, SignStyle style, int width, char* out)
{
    // Written in place; a width moves the text right behind its blanks.
    TextSink sink {out};
    if (style == SignStyle::PlusMinus)
        sink.Put(run.negative ? '-' : '+');
    if (style == SignStyle::MinusOnly && run.negative)
        sink.Put('-');
    const int n = run.count;
    // A negative scale counts as 0, so every digit is an integer digit.
    const int intCount = n - (scale > 0 ? scale : 0);
    if (intCount > 0) {
        int first = 0;
        if (!keepZeros) {
            // Stops one short of the last integer digit, so at least one digit remains: "000" at
            // scale 0 is written as "0".
            while (first < intCount - 1 && run.digits[first] == '0')
                ++first;
        }
        sink.Put(run.digits + first, intCount - first);
        if (scale > 0) {
            sink.Put('.');
            sink.Put(run.digits + intCount, n - intCount);
        }
    } else {
        // Reached when the scale covers every digit. The run "5" at scale 2 has intCount -1 and
        // gives "0.05", or ".05" when zeros are kept.
        if (!keepZeros)
            sink.Put('0');
        sink.Put('.');
        sink.Zeros(-intCount < kTextSize ? -intCount : kTextSize);
        sink.Put(run.digits, n);
    }
    // The text was built at the start of `out`. The padding is capped so that pad + length stays
    // within kTextSize - 1. memmove is needed because the source and destination overlap. For
    // width 8, "-12.5" gets 3 blanks: "   -12.5".
    int pad = width > sink.length ? width - sink.length : 0;
    if (pad > kTextSize - 1 - sink.length)
        pad = kTextSize - 1 - sink.length;
    if (pad > 0) {
        std::memmove(out + pad, out, static_cast<std::size_t>(sink.length));
        std::memset(out, ' ', static_cast<std::size_t>(pad));
    }
    out[pad + sink.length] = '\0';
    return pad + sink.length;
}

} // namespace values
