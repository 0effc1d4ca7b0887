// Values between the application's buffers and the wire: a column value that
// came back from the server written into an application buffer in the C type
// the application asked for, and a bound parameter read from the
// application's buffers into the value sent with the statement.
//
// The server converts into the C types its wire carries (text, 16- and 32-bit
// integers, float, double, one octet, bytes, dates, times, timestamps); the
// others are asked for as text and converted here: wide characters (UTF-16,
// from UTF-8 or, where the bytes are not UTF-8, Latin-1) and 64-bit and 8-bit
// integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "client/odbc_client.h"

namespace driver {

class Handle;

// The C type to ask the server for when the application wants appType, or
// nullopt when the driver cannot produce appType at all.
std::optional<SQLSMALLINT> wireCType(SQLSMALLINT appType);

// Writes a value the server returned (with its length or indicator and the
// code of the read, 0 or 1) into the application's buffer. Returns the code
// for the application: -1 with a diagnostic on `diagnostics` when the value
// cannot be written (a NULL without an indicator, an unconvertible value).
SQLRETURN deliverValue(const ColumnValue& value, std::int32_t indicator, SQLRETURN readCode,
    SQLSMALLINT appType, SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd,
    Handle& diagnostics);

// A bound parameter as it goes over the wire, read from the application's
// buffers now; nullopt with a diagnostic when its C type cannot be sent.
// `data` replaces the buffer for a parameter whose data came at execution
// (null when it was sent as NULL).
std::optional<ParamValue> paramValue(SQLSMALLINT paramType, SQLSMALLINT cType, SQLSMALLINT sqlType,
    SQLULEN columnSize, SQLSMALLINT scale, SQLPOINTER value, SQLLEN bufferLength,
    const SQLLEN* indicator, const std::string* data, bool dataIsNull, Handle& diagnostics);

// True when the length word marks data at execution.
inline bool isDataAtExec(const SQLLEN* indicator)
{
    return indicator != nullptr &&
        (*indicator == SQL_DATA_AT_EXEC || *indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

// UTF-16 of text (UTF-8 where valid, else each byte as Latin-1), and back.
std::u16string widen(const std::string& text);
std::string narrow(const std::u16string& text);

} // namespace driver
