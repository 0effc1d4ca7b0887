// Small helpers shared by the RPC tests: building byte strings and reading a
// Message's written bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "rpc/message.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes written(const Message* m)
{
    return Bytes(m->start, m->pos);
}

// Appends values in little- or big-endian order, aligned relative to the start.
struct WireWriter {
    Bytes bytes;
    bool little = true;

    void align(std::size_t a)
    {
        while (bytes.size() % a != 0)
            bytes.push_back(0);
    }
    void octet(std::uint8_t v) { bytes.push_back(v); }
    void raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void u16(std::uint16_t v)
    {
        align(2);
        put(v, 2);
    }
    void u32(std::uint32_t v)
    {
        align(4);
        put(v, 4);
    }
    void str(const std::string& s)
    {
        u32(static_cast<std::uint32_t>(s.size() + 1));
        raw(s);
        octet(0);
    }
    void octets(const std::string& s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        raw(s);
    }
    void put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            const int shift = little ? 8 * i : 8 * (n - 1 - i);
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    // Patches a 4-byte value at an offset, in this writer's byte order.
    void patch(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            const int shift = little ? 8 * i : 8 * (3 - i);
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> shift);
        }
    }
};

// A message whose buffer holds the given received bytes, positioned at offset 0.
inline Message* messageWith(const Bytes& bytes, int order)
{
    Message* m = Message_new();
    Message_getBuffer(m, static_cast<std::int32_t>(bytes.size()), order);
    if (!bytes.empty())
        std::memcpy(m->start, bytes.data(), bytes.size());
    return m;
}
