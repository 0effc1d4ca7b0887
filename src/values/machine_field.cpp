// Machine-format fields: unaligned loads and stores, integer and floating text.
#include "values/machine_field.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "values/digit_run.h"

namespace values {

int NativeIntegerWidth(DataType type, std::int32_t columnLength)
{
    if (type == T_NATIVE2 || type == T_SMALLINT)
        return 2;
    return type == T_NATIVE4 && columnLength == 8 ? 8 : 4;
}

// 8 bytes are read whole. For 2 and 4 bytes, the unsigned read zero-extends. Any other length
// gives 0.
std::uint64_t ReadNativeUnsigned(const std::uint8_t* bytes, int length)
{
    if (length != 8)
        return static_cast<std::uint64_t>(ReadNativeInteger(bytes, length, false));
    std::uint64_t u;
    std::memcpy(&u, bytes, 8);
    return u;
}

// memcpy reads bytes that may be unaligned, in the machine's byte order. 2- and 4-byte values are
// sign-extended only for signed columns: the bytes FF FF read as -1 signed or 65535 unsigned. 8
// bytes are reinterpreted whatever `signedColumn` says.
std::int64_t ReadNativeInteger(const std::uint8_t* bytes, int length, bool signedColumn)
{
    if (length == 2) {
        std::uint16_t u;
        std::memcpy(&u, bytes, 2);
        return signedColumn ? static_cast<std::int64_t>(static_cast<std::int16_t>(u)) : u;
    }
    if (length == 4) {
        std::uint32_t u;
        std::memcpy(&u, bytes, 4);
        return signedColumn ? static_cast<std::int64_t>(static_cast<std::int32_t>(u)) : u;
    }
    if (length == 8) {
        std::uint64_t u;
        std::memcpy(&u, bytes, 8);
        return static_cast<std::int64_t>(u);
    }
    return 0;
}

// The value is narrowed through an unsigned cast, which keeps the low bytes. Other lengths write
// nothing.
void WriteNativeInteger(std::uint8_t* bytes, int length, std::int64_t value)
{
    if (length == 2) {
        const std::uint16_t u = static_cast<std::uint16_t>(static_cast<std::uint64_t>(value));
        std::memcpy(bytes, &u, 2);
    } else if (length == 4) {
        const std::uint32_t u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
        std::memcpy(bytes, &u, 4);
    } else if (length == 8) {
        const std::uint64_t u = static_cast<std::uint64_t>(value);
        std::memcpy(bytes, &u, 8);
    }
}

float ReadFloat(const std::uint8_t* bytes)
{
    float f;
    std::memcpy(&f, bytes, sizeof f);
    return f;
}

double ReadDouble(const std::uint8_t* bytes)
{
    double d;
    std::memcpy(&d, bytes, sizeof d);
    return d;
}

void WriteFloat(std::uint8_t* bytes, float value)
{
    std::memcpy(bytes, &value, sizeof value);
}

void WriteDouble(std::uint8_t* bytes, double value)
{
    std::memcpy(bytes, &value, sizeof value);
}

// std::to_chars writes what printf would (the formats below), without the
// cost of the locale and the multi-precision arithmetic of printf.
int FormatInteger(std::int64_t value, char* out)
{
    // The end limit kTextSize - 1 keeps a byte for the terminator. A 64-bit integer needs at most
    // 20 characters. The length returned excludes the terminator.
    const auto done = std::to_chars(out, out + kTextSize - 1, value);
    *done.ptr = '\0';
    return static_cast<int>(done.ptr - out);
}

int FormatUnsigned(std::uint64_t value, char* out)
{
    const auto done = std::to_chars(out, out + kTextSize - 1, value);
    *done.ptr = '\0';
    return static_cast<int>(done.ptr - out);
}

int FormatFloating(double value, int precision, char* out)
{
    // to_chars in general format with a precision gives the same text as "%.*g". Non-finite values
    // and errors fall through to snprintf. snprintf returns the length it would have written, so
    // the result is clamped to what fits.
    if (std::isfinite(value)) {
        const auto done =
            std::to_chars(out, out + kTextSize - 1, value, std::chars_format::general, precision);
        if (done.ec == std::errc()) {
            *done.ptr = '\0';
            return static_cast<int>(done.ptr - out);
        }
    }
    const int n = std::snprintf(out, kTextSize, "%.*g", precision, value);
    return n < kTextSize ? n : kTextSize - 1;
}

} // namespace values
