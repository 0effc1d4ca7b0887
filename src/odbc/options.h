// The option functions of the ODBC layer: connection options, statement
// options and environment attributes.
//
// Handles are the objects themselves. Each function checks the class of its
// handle first and answers -2 (SQL_INVALID_HANDLE) for an absent handle or
// one of another class, with nothing queued. Otherwise it clears the
// handle's diagnostics and returns 0, 1 (a warning queued on the handle) or
// -1 (an error queued on the handle). Option values are 32-bit; a value
// output points at 4 bytes, written only on success.
#pragma once

#include <cstdint>

class PObject;

// Connection options.
inline constexpr std::uint16_t SQL_ACCESS_MODE = 101;
inline constexpr std::uint16_t SQL_AUTOCOMMIT = 102;
inline constexpr std::uint16_t SQL_TXN_ISOLATION = 108;
inline constexpr std::uint16_t SQL_QUIET_MODE = 111;
inline constexpr std::uint32_t SQL_AUTOCOMMIT_OFF = 0;
inline constexpr std::uint32_t SQL_AUTOCOMMIT_ON = 1;
inline constexpr std::uint32_t SQL_TXN_READ_UNCOMMITTED = 1;

// Statement options.
inline constexpr std::uint16_t SQL_QUERY_TIMEOUT = 0;
inline constexpr std::uint16_t SQL_MAX_ROWS = 1;
inline constexpr std::uint16_t SQL_NOSCAN = 2;
inline constexpr std::uint16_t SQL_MAX_LENGTH = 3;
inline constexpr std::uint16_t SQL_CURSOR_TYPE = 6;
inline constexpr std::uint16_t SQL_CONCURRENCY = 7;
inline constexpr std::uint16_t SQL_ROWSET_SIZE = 9;
inline constexpr std::uint16_t SQL_ROW_NUMBER = 14;
inline constexpr std::uint32_t SQL_CONCUR_READ_ONLY = 1;

// Environment attributes.
inline constexpr std::int32_t SQL_ATTR_ODBC_VERSION = 200;
inline constexpr std::int32_t SQL_ATTR_OUTPUT_NTS = 10001;
inline constexpr std::int32_t SQL_OV_ODBC2 = 2;
inline constexpr std::int32_t SQL_OV_ODBC3 = 3;
inline constexpr std::int32_t SQL_TRUE = 1;

// On a DataBase: SQL_ACCESS_MODE and SQL_QUIET_MODE give the value last set
// (the connection's initial value before), SQL_AUTOCOMMIT 1 or 0,
// SQL_TXN_ISOLATION 1 (read uncommitted). Other options: error 31 "Optional
// feature not implemented", -1.
std::int32_t SQLGetConnectOption(PObject* hdbc, std::uint16_t fOption, void* pvParam);
// SQL_ACCESS_MODE and SQL_QUIET_MODE store the value. SQL_AUTOCOMMIT switches
// auto-commit on for SQL_AUTOCOMMIT_ON and off for any other value; switching
// it on commits an open transaction (a failure there is error 16
// "Transaction error <n>", -1). SQL_MAX_ROWS is accepted and ignored. Other
// options: error 31, -1.
std::int32_t SQLSetConnectOption(PObject* hdbc, std::uint16_t fOption, std::uint32_t vParam);

// On a statement: SQL_QUERY_TIMEOUT, SQL_NOSCAN, SQL_MAX_LENGTH and
// SQL_CURSOR_TYPE give 0, SQL_CONCURRENCY 1 (read only), SQL_MAX_ROWS,
// SQL_ROWSET_SIZE and SQL_ROW_NUMBER the statement's values. Other options:
// error 31 on the statement, -1.
std::int32_t SQLGetStmtOption(PObject* hstmt, std::uint16_t fOption, void* pvParam);
// SQL_MAX_ROWS stores any value (0 = no limit). SQL_ROWSET_SIZE stores 1 to
// StmtOptions::kMaxRowsetSize; 0 is error 22 "Invalid attribute value", -1;
// a larger size is lowered to the maximum with warning 3 "Option value
// changed", 1. SQL_QUERY_TIMEOUT takes only 0 (else error 31, -1).
// SQL_NOSCAN, SQL_MAX_LENGTH and SQL_CURSOR_TYPE keep 0 and SQL_CONCURRENCY
// keeps read-only: another value gives warning 3, 1. Other options
// (SQL_ROW_NUMBER is read-only): error 31, -1.
std::int32_t SQLSetStmtOption(PObject* hstmt, std::uint16_t fOption, std::uint32_t vParam);

// On an Environment: SQL_ATTR_ODBC_VERSION writes the environment's ODBC
// version and SQL_ATTR_OUTPUT_NTS writes SQL_TRUE, each as a 32-bit value
// when `value` is not null, with 4 in *stringLength when that is not null;
// 0. Other attributes: error 31, -1. `bufferLength` is not used (the values
// are fixed-size).
std::int32_t SQLGetEnvAttr(PObject* henv, std::int32_t attribute, void* value,
    std::int32_t bufferLength, std::int32_t* stringLength);
// SQL_ATTR_ODBC_VERSION with 2 or 3: stored when the environment has no
// connection yet, else error 21 "Attribute cannot be set now", -1; with any
// other value error 22, -1. SQL_ATTR_OUTPUT_NTS with SQL_TRUE: 0. Anything
// else: error 31, -1. `value` is the integer the caller's pointer argument
// carries; `stringLength` is not used.
std::int32_t SQLSetEnvAttr(
    PObject* henv, std::int32_t attribute, std::intptr_t value, std::int32_t stringLength);
