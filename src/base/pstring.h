// PString: a byte string owning one PMemManObj. The buffer holds the characters
// and a terminating 0 byte; the length is the allocation size minus 1, so a
// string may hold 0 bytes before its end (substrings and counted puts do).
// gets() never returns null. Lengths and counts are 32-bit; a negative count
// is treated as 0.
#pragma once

#include <cstdint>

#include "base/pmem_man_obj.h"
#include "base/pobject.h"

class PString : public PObject {
    P_CLASS_IDENTITY(PString, PObject)

public:
    PString() = default;
    // A copy of the 0-terminated text; null gives an empty string.
    PString(const char* text); // NOLINT: implicit on purpose, strings mix with texts
    // n characters, each set to `fill` (a negative fill leaves them 0).
    PString(std::int32_t n, char fill);
    PString(const PString& other) = default;
    PString(PString&& other) noexcept = default;
    PString& operator=(const PString& other);
    PString& operator=(PString&& other) noexcept = default;
    PString& operator=(const char* text);
    // The string becomes the one character c (empty when c is 0).
    PString& operator=(char c);
    ~PString() override = default;

    // Copies a 0-terminated text: null changes nothing and returns 0; an empty
    // text empties the string. Returns the new length.
    std::int32_t puts(const char* text);
    // Copies another string (an empty source empties this one). Returns the new length.
    std::int32_t puts(const PString& other);
    // Copies exactly n bytes of text (0 bytes included); n <= 0 or a null text
    // empties the string. Returns the new length.
    std::int32_t puts(const char* text, std::int32_t n);
    // printf-style formatting into the string. Returns the new length.
    std::int32_t prints(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* gets() const { return buffer.gets(); }
    std::int32_t length() const
    {
        return buffer.Size() == 0 ? 0 : static_cast<std::int32_t>(buffer.Size() - 1);
    }

    // strtol of the text in base 10, clamped to the 32-bit range; 0 when no digits.
    std::int32_t ToLong() const;
    // strtod of the text; 0 when no number.
    double ToDouble() const;

    PString& toUpper();
    PString& toLower();

    // Appends n characters of text; copying stops at a 0 byte of text and the
    // rest is filled with 0 bytes. The length grows by n. Returns n.
    std::int32_t concat(const char* text, std::int32_t n);
    std::int32_t concat(char c);
    std::int32_t concat(const PString& other);
    // Appends this string to `target`.
    void concatTo(PString& target) const;
    PString& operator+=(const char* text);
    PString& operator+=(const PString& other);
    PString& operator+=(char c);

    // strcmp of the two texts: negative, 0 or positive.
    int compare(const PString& other) const;
    int compare(const char* text) const;

    // Substring of min(count, length()) characters starting at `start` (0 when
    // negative); positions at or past the end hold 0 bytes.
    PString operator()(std::int32_t start, std::int32_t count) const;

    // The character at `index`; outside 0..length()-1 a shared scratch byte
    // holding 0 is returned, so an out-of-range write is lost.
    char& operator[](std::int32_t index)
    {
        if (index >= 0 && index < length())
            return buffer.gets()[index];
        sVoid = 0;
        return sVoid;
    }
    char operator[](std::int32_t index) const
    {
        return index >= 0 && index < length() ? buffer.gets()[index] : '\0';
    }

private:
    // Resizes to a string of n characters (contents dropped); false on failure.
    bool resize(std::int32_t n);

    static inline char sVoid = 0;
    PMemManObj buffer;
};

PString operator+(const PString& left, const char* right);
PString operator+(const PString& left, char right);
PString operator+(const PString& left, const PString& right);
PString operator+(char left, const PString& right);
PString operator+(const char* left, const PString& right);

inline bool operator==(const PString& left, const PString& right)
{
    return left.compare(right) == 0;
}
inline bool operator==(const PString& left, const char* right)
{
    return left.compare(right) == 0;
}

// The decimal text of v, with a minus sign when negative.
PString ToPString(std::int32_t v);
