// The one place where the dictionary layer queues diagnostics on a
// connection (error numbers and texts as the ODBC layer reports them).
#pragma once

#include <cstdint>

class DataBase;

// Error numbers this layer raises.
enum : std::int32_t {
    DICT_ERR_CONNECTION = 6, // "Unable to establish connection"
    DICT_ERR_TABLE_NOT_FOUND = 14,
    DICT_ERR_GENERAL = 16,
};

// Queues diagnostic `number` with `text` and the native error on the
// connection. Without a connection (a reader used on its own) nothing is
// queued; the readers keep the text themselves.
void ReportDictError(
    DataBase* connection, std::int32_t number, const char* text, std::int32_t native);
