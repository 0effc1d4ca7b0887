// ODBC 2 numbers the client passes and receives: return codes, string-length
// markers, free options, C types and transaction types.
#pragma once

#include <cstdint>
#include <limits>

inline constexpr std::int32_t kSqlSuccess = 0;
inline constexpr std::int32_t kSqlSuccessWithInfo = 1;
inline constexpr std::int32_t kSqlNeedData = 99;
inline constexpr std::int32_t kSqlNoDataFound = 100;
inline constexpr std::int32_t kSqlError = -1;
inline constexpr std::int32_t kSqlInvalidHandle = -2;
// Not an ODBC code: the call did not complete (the stream failed, the server
// has gone or answered with an exception); the session says why.
inline constexpr std::int32_t kCallFailed = std::numeric_limits<std::int32_t>::min();

inline constexpr std::int32_t kSqlNts = -3;          // NUL-terminated string
inline constexpr std::int32_t kSqlAbsentString = -1; // catalog argument not given

inline constexpr std::uint16_t kSqlClose = 0;
inline constexpr std::uint16_t kSqlDrop = 1;
inline constexpr std::uint16_t kSqlUnbind = 2;
inline constexpr std::uint16_t kSqlResetParams = 3;

inline constexpr std::uint16_t kSqlCommit = 0;
inline constexpr std::uint16_t kSqlRollback = 1;

inline constexpr std::int16_t kSqlCChar = 1;
inline constexpr std::int16_t kSqlCLong = 4;
inline constexpr std::int16_t kSqlCShort = 5;
inline constexpr std::int16_t kSqlCDouble = 8;
inline constexpr std::int16_t kSqlCBinary = -2;
inline constexpr std::int16_t kSqlCDefault = 99;

inline constexpr std::uint16_t kSqlFetchNext = 1;
// SQL_FETCH_NEXT with the bit that asks for a rowset in the compact form.
inline constexpr std::uint16_t kFetchNextCompact = 257;

// Statement options that decide whether a cursor may be read ahead.
inline constexpr std::uint16_t kSqlCursorType = 6;
inline constexpr std::uint16_t kSqlConcurrency = 7;
inline constexpr std::int32_t kSqlCursorForwardOnly = 0;
inline constexpr std::int32_t kSqlConcurReadOnly = 1;

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
inline constexpr bool sqlSucceeded(std::int32_t rc)
{
    return rc == kSqlSuccess || rc == kSqlSuccessWithInfo;
}
