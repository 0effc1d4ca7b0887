// The storage type of a column or value (DataType) and the placement of the
// sign of a numeric column (SignType). Codes 0..9 and 15 describe data in a
// COBOL record, 10..14 SQL values, 16 a placeholder. The numbers are stable:
// they are stored and compared as numbers.
#pragma once

#include <cstdint>

enum DataType : std::int32_t {
    T_ALPHA = 0,           // COBOL alphanumeric, blank-padded
    T_ZONED = 1,           // display numeric, one digit per byte
    T_PACKED = 2,          // packed decimal with sign nibble
    T_BINARY = 3,          // big-endian binary integer
    T_COMP = 4,            // one binary digit value (0..9) per byte
    T_PACKED_NOSIGN = 5,   // packed decimal without sign nibble
    T_NATIVE2 = 6,         // native 2-byte integer
    T_NATIVE4 = 7,         // native 4-byte integer
    T_FLOAT = 8,           // 4-byte floating point
    T_DOUBLE = 9,          // 8-byte floating point
    T_CHAR = 10,           // SQL character value, 0-terminated
    T_SMALLINT = 11,       // SQL 2-byte integer
    T_INTEGER = 12,        // SQL 4-byte integer
    T_REAL = 13,           // SQL 4-byte floating point
    T_SQLDOUBLE = 14,      // SQL 8-byte floating point
    T_PACKED_ORDERED = 15, // packed decimal in an order-preserving form
    T_UNKNOWN = 16,        // not yet known (parameter, NULL)
};

// For T_PACKED, T_BINARY, T_NATIVE2, T_NATIVE4 and T_COMP only "unsigned"
// (0) against "signed" (nonzero) matters.
enum SignType : std::int32_t {
    SIGN_NONE = 0,              // unsigned
    SIGN_LEADING = 1,           // leading, combined with the first digit
    SIGN_LEADING_SEPARATE = 2,  // leading, separate character
    SIGN_TRAILING = 3,          // trailing, combined with the last digit
    SIGN_TRAILING_SEPARATE = 4, // trailing, separate character
};

// True for the codes that name a type (0..16).
inline bool IsValidDataType(std::int32_t type)
{
    return type >= T_ALPHA && type <= T_UNKNOWN;
}
