// PString: copies, formatting, appending, substrings and conversions.
#include "base/pstring.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/perror.h"

namespace {

// Length of a 0-terminated text, limited to what a PString can hold.
std::int32_t textLength(const char* text)
{
    std::size_t n = std::strlen(text);
    // The limit leaves room for the terminating 0 byte, since the buffer size is the length plus
    // one and both must fit in 32 bits.
    constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max() - 1;
    return static_cast<std::int32_t>(n < limit ? n : limit);
}

} // namespace

PString::PString(const char* text)
{
    puts(text);
}

PString::PString(std::int32_t n, char fill)
{
    // A fill byte whose signed char value is negative leaves the zeroed characters as they are.
    if (resize(n) && static_cast<signed char>(fill) >= 0)
        std::memset(
            buffer.gets(), static_cast<unsigned char>(fill), static_cast<std::size_t>(length()));
}

PString& PString::operator=(const PString& other)
{
    puts(other);
    return *this;
}

PString& PString::operator=(const char* text)
{
    // A null text empties the string here, whereas puts(nullptr) leaves it unchanged.
    if (text == nullptr)
        resize(0);
    else
        puts(text);
    return *this;
}

PString& PString::operator=(char c)
{
    if (c == '\0') {
        resize(0);
    } else if (resize(1)) {
        buffer.gets()[0] = c;
    }
    return *this;
}

bool PString::resize(std::int32_t n)
{
    // The allocation is one byte longer than the text, for the terminating 0 byte. An n of 0 or
    // less frees it, so gets() falls back on the empty inline text.
    if (n <= 0)
        return buffer.Alloc(0);
    return buffer.Alloc(static_cast<std::uint32_t>(n) + 1);
}

std::int32_t PString::puts(const char* text)
{
    if (text == nullptr)
        return 0;
    return puts(text, textLength(text));
}

std::int32_t PString::puts(const PString& other)
{
    // Copying the PMemManObj duplicates the whole block, terminator included. Putting a string
    // into itself changes nothing.
    if (other.length() == 0)
        resize(0);
    else if (this != &other)
        buffer = other.buffer;
    return length();
}

std::int32_t PString::puts(const char* text, std::int32_t n)
{
    if (text == nullptr || n <= 0) {
        resize(0);
        return 0;
    }
    // The source may lie inside this string's own buffer.
    std::vector<char> copy(text, text + n);
    if (!resize(n))
        return 0;
    std::memcpy(buffer.gets(), copy.data(), copy.size());
    buffer.gets()[n] = '\0';
    return n;
}

std::int32_t PString::prints(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf only measures, and the va_list it consumed cannot be reused; that is why
    // a copy is taken before it for the real formatting.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A formatting error (a negative result) and an empty result both leave an empty string.
    if (needed <= 0) {
        va_end(again);
        resize(0);
        return 0;
    }
    std::vector<char> text(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return puts(text.data(), needed);
}

std::int32_t PString::ToLong() const
{
    errno = 0;
    // strtoll gives 0 for text without leading digits. Values outside the 32-bit range are
    // clamped, so "5000000000" gives 2147483647.
    long long value = std::strtoll(gets(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double PString::ToDouble() const
{
    return std::strtod(gets(), nullptr);
}

PString& PString::toUpper()
{
    char* p = buffer.gets();
    // The loop runs over length(), not up to the first 0 byte, so characters after an embedded 0
    // are converted too. The unsigned char cast keeps toupper's argument in range.
    for (std::int32_t i = 0; i < length(); ++i)
        p[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[i])));
    return *this;
}

PString& PString::toLower()
{
    char* p = buffer.gets();
    for (std::int32_t i = 0; i < length(); ++i)
        p[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
    return *this;
}

std::int32_t PString::concat(const char* text, std::int32_t n)
{
    if (n <= 0)
        return 0;
    const std::int32_t old = length();
    // Rejects growth that would push the length plus terminator past the 32-bit range. The check
    // is written as a subtraction so that it cannot overflow itself.
    if (n > std::numeric_limits<std::int32_t>::max() - 1 - old) {
        PError::InternalError("String too long");
        return 0;
    }
    // real counts the bytes present before a 0 byte, at most n. concat("ab", 4) appends a, b and
    // two 0 bytes, and the length grows by 4.
    std::int32_t real = 0;
    if (text != nullptr) {
        while (real < n && text[real] != '\0')
            ++real;
    }
    // Growing may move the buffer: copy a text that lies inside it first.
    std::vector<char> inside;
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto from = reinterpret_cast<std::uintptr_t>(buffer.gets());
    if (text != nullptr && at >= from && at < from + buffer.Size()) {
        inside.assign(text, text + real);
        text = inside.data();
    }
    // Grow keeps the old characters and zeroes the new ones, including the terminator, so only the
    // real bytes need copying.
    if (!buffer.Grow(static_cast<std::uint32_t>(old + n) + 1))
        return 0;
    if (real > 0)
        std::memcpy(buffer.gets() + old, text, static_cast<std::size_t>(real));
    return n;
}

std::int32_t PString::concat(char c)
{
    const char one[1] = {c};
    return concat(one, 1);
}

std::int32_t PString::concat(const PString& other)
{
    const std::int32_t n = other.length();
    if (n == 0)
        return 0;
    const std::int32_t old = length();
    if (n > std::numeric_limits<std::int32_t>::max() - 1 - old) {
        PError::InternalError("String too long");
        return 0;
    }
    // Appending a string to itself: its bytes may move while growing.
    const PString copy = &other == this ? other : PString();
    const char* source = &other == this ? copy.gets() : other.gets();
    if (!buffer.Grow(static_cast<std::uint32_t>(old + n) + 1))
        return 0;
    std::memcpy(buffer.gets() + old, source, static_cast<std::size_t>(n));
    return n;
}

void PString::concatTo(PString& target) const
{
    target.concat(*this);
}

PString& PString::operator+=(const char* text)
{
    if (text != nullptr)
        concat(text, textLength(text));
    return *this;
}

PString& PString::operator+=(const PString& other)
{
    concat(other);
    return *this;
}

PString& PString::operator+=(char c)
{
    concat(c);
    return *this;
}

int PString::compare(const PString& other) const
{
    return std::strcmp(gets(), other.gets());
}

int PString::compare(const char* text) const
{
    return std::strcmp(gets(), text != nullptr ? text : "");
}

PString PString::operator()(std::int32_t start, std::int32_t count) const
{
    // The count is limited by the whole length, not by what remains after start. For "abcdef", (4,
    // 3) gives "ef" followed by one 0 byte, with length 3.
    const std::int32_t m = count < length() ? count : length();
    PString result;
    if (m <= 0)
        return result;
    if (!result.resize(m))
        return result;
    // start is widened to 64 bits so that from + i cannot overflow when start is near the 32-bit
    // maximum.
    const std::int64_t from = start < 0 ? 0 : start;
    const char* source = gets();
    char* target = result.buffer.gets();
    for (std::int32_t i = 0; i < m; ++i) {
        const std::int64_t at = from + i;
        target[i] = at < length() ? source[at] : '\0';
    }
    return result;
}

PString operator+(const PString& left, const char* right)
{
    PString result(left);
    result += right;
    return result;
}

PString operator+(const PString& left, char right)
{
    PString result(left);
    result.concat(right);
    return result;
}

PString operator+(const PString& left, const PString& right)
{
    PString result(left);
    result.concat(right);
    return result;
}

PString operator+(char left, const PString& right)
{
    PString result;
    result.concat(left);
    result.concat(right);
    return result;
}

PString operator+(const char* left, const PString& right)
{
    PString result(left);
    result.concat(right);
    return result;
}

PString ToPString(std::int32_t v)
{
    // Sixteen bytes hold the longest 32-bit decimal text, "-2147483648", plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    return PString(text);
}
