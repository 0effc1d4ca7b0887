// The column and parameter values that service methods exchange as Any: the
// data an Any argument hands to an ODBC function, Any values made for column
// data, and the descriptor for a column read in a C type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rpc/type_codes.h"

class PObject;

namespace serv {

// The largest buffer a single column value gets, whatever length the client
// asks for; longer data is read in pieces with SQLGetData.
inline constexpr std::int32_t kMaxColumnBuffer = 16 << 20;

// The data of an Any argument as an ODBC function receives it: an octet
// sequence's bytes, a packed sequence's element buffer, a string's characters,
// a number's or record's storage; `size` is its byte count (a string's
// without its NUL). Null with size 0 for a null Any or one without data.
const void* anyData(const Any* any, std::int32_t& size);

// The descriptor for column `column` of the statement read in C type `cType`;
// SQL_C_DEFAULT (99) is first replaced by the default C type of the column's
// SQL type (it stays 99, read as a string, when the type cannot be asked).
const CORBA_TCKindDesc* anyType(PObject* statement, std::int32_t column, std::int32_t& cType);

// A new Any of `type` whose value has room for `bufferLength` bytes of data
// (strings and octet sequences; fixed-size kinds get their own size), and the
// address of that room through `data`. Null when memory is exhausted.
Any* newColumnAny(const CORBA_TCKindDesc* type, std::int32_t bufferLength, void*& data);

// The bytes of a value's text before its first 0 byte, at most `n` (strnlen):
// a word at a time and inline, since every text value of a rowset is measured.
// Reads only the first `n` bytes of `text`.
inline std::size_t textBytes(const void* text, std::size_t n)
{
    const auto* bytes = static_cast<const unsigned char*>(text);
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        if (((word - kOnes) & ~word & kHighs) != 0)
            break; // a 0 byte among these eight
    }
    while (i < n && bytes[i] != 0)
        ++i;
    return i;
}

} // namespace serv
