// Small helpers for the value tests: hex byte strings.
#pragma once

#include <cstdint>
#include <string>

namespace values_test {

// "12345D" -> the bytes 0x12 0x34 0x5D.
inline std::string Hex(const char* hex)
{
    std::string out;
    auto nibble = [](char c) {
        return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
    };
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out.push_back(static_cast<char>(nibble(p[0]) * 16 + nibble(p[1])));
    return out;
}

// The bytes as upper-case hex, for readable failure messages.
inline std::string Hex(const std::string& bytes, bool)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline const std::uint8_t* U8(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}
inline const std::uint8_t* U8(const char* s)
{
    return reinterpret_cast<const std::uint8_t*>(s);
}

} // namespace values_test
