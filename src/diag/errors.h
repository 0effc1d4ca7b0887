// The table of diagnostic error numbers: for each number its message and its
// SQLSTATE in the ODBC 2 and the ODBC 3 form.
#pragma once

#include <cstdint>

// Prefix of every message handed to the client.
inline constexpr const char MessDriverName[] = "[Calvora][CalvoraORLA driver]";

enum ErrNum : std::int32_t {
    ERR_UNKNOWN = 0,
    ERR_SUCCESS_WITH_WARNING = 1,
    ERR_DATA_TRUNCATED = 2,
    ERR_OPTION_CHANGED = 3,
    ERR_COUNT_FIELD = 4,
    ERR_DESCRIPTOR_INDEX = 5,
    ERR_CONNECTION = 6,
    ERR_NUMERIC_RANGE = 7,
    ERR_ASSIGNMENT = 8,
    ERR_CARDINALITY = 9,
    ERR_INSERT_LIST = 10,
    ERR_INTEGRITY = 11,
    ERR_SYNTAX = 12,
    ERR_TABLE_EXISTS = 13,
    ERR_TABLE_NOT_FOUND = 14,
    ERR_COLUMN_NOT_FOUND = 15,
    ERR_GENERAL = 16,
    ERR_MEMORY = 17,
    ERR_BUFFER_TYPE = 18,
    ERR_NOT_PREPARED = 19,
    ERR_SEQUENCE = 20,
    ERR_ATTRIBUTE_NOW = 21,
    ERR_ATTRIBUTE_VALUE = 22,
    ERR_BUFFER_LENGTH = 23,
    ERR_DESCRIPTOR_FIELD = 24,
    ERR_OPTION_IDENTIFIER = 25,
    ERR_INFORMATION_TYPE = 26,
    ERR_UNIQUENESS = 27,
    ERR_ACCURACY = 28,
    ERR_FETCH_TYPE = 29,
    ERR_DRIVER_COMPLETION = 30,
    ERR_NOT_IMPLEMENTED = 31,
    ERR_NO_FUNCTION = 32,
    ERR_DSN_NOT_FOUND = 33,
    ERR_NO_DSN = 34,
    ERR_CURSOR_DUPLICATE = 35,
    ERR_CURSOR_NAME = 36,
};

struct ErrorRow {
    std::int32_t number;
    const char* message;
    const char* odbc2State;
    const char* odbc3State;
};

inline constexpr std::int32_t ErrorCount = 37;
extern const ErrorRow Errors[ErrorCount];

// The row of an error number; row 0 ("Unknown error") for a number outside the table.
const ErrorRow& ErrorRowOf(std::int32_t number);
