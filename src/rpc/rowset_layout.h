// The byte layout of a compact rowset: the values of many rows carried as one
// octet sequence instead of one Any per value. Written by orla-server
// (odbc/serv_rowset.cpp) and read by the client library
// (client/rowset_buffer.h); the layout itself is described in docs/sessions.md.
//
//   header: octet 0: format (kRowsetFormat), octets 1-3: 0,
//           u32 column count n, then n x i16: the C type each column's
//           values are in (SQL_C_DEFAULT resolved);
//   values: rows x n of: i32 indicator, u32 byte count, the bytes.
//
// Every word is little-endian, and so are the fields of fixed-size values
// (integers, floats, the members of date, time and timestamp records).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rowset_layout {

inline constexpr unsigned char kRowsetFormat = 1;
// The octets before the column types.
inline constexpr std::size_t kHeaderBytes = 8;
// The octets before the bytes of each value: its indicator and its byte count.
inline constexpr std::size_t kValueHead = 8;

inline void putWord(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

inline std::uint32_t getWord(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
        (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

inline void putHalf(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

inline std::uint16_t getHalf(const unsigned char* at)
{
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// The sizes of the fields, in order, of a fixed-size value of C type `cType`
// (ODBC numbering); an empty list for text and binary data.
struct FieldSizes {
    unsigned char size[8] {};
    int count = 0;
};

inline FieldSizes fieldsOf(std::int16_t cType)
{
    switch (cType) {
    case 4:   // SQL_C_LONG
    case -16: // SQL_C_SLONG
    case -18: // SQL_C_ULONG
    case 7:   // SQL_C_FLOAT
        return {{4}, 1};
    case 5:   // SQL_C_SHORT
    case -15: // SQL_C_SSHORT
    case -17: // SQL_C_USHORT
        return {{2}, 1};
    case 8: return {{8}, 1}; // SQL_C_DOUBLE
    case 9:                  // SQL_C_DATE: year, month, day
    case 10:                 // SQL_C_TIME: hour, minute, second
        return {{2, 2, 2}, 3};
    case 11: return {{2, 2, 2, 2, 2, 2, 4}, 7}; // SQL_C_TIMESTAMP with the fraction
    case -7:                                    // SQL_C_BIT
    case -26:                                   // SQL_C_STINYINT
    case -28:                                   // SQL_C_UTINYINT
        return {{1}, 1};
    default: return {};
    }
}

// Turns the fields of a fixed-size value between the host's byte order and
// little-endian (the same operation both ways); nothing to do on a
// little-endian host.
inline void swapFields(std::int16_t cType, unsigned char* bytes, std::size_t size)
{
    if constexpr (std::endian::native == std::endian::little) {
        (void)cType;
        (void)bytes;
        (void)size;
    } else {
        const FieldSizes fields = fieldsOf(cType);
        std::size_t at = 0;
        for (int i = 0; i < fields.count && at + fields.size[i] <= size; ++i) {
            std::reverse(bytes + at, bytes + at + fields.size[i]);
            at += fields.size[i];
        }
    }
}

} // namespace rowset_layout
