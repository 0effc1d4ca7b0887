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
#include <string_view>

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
// The value is seen in place (a value of a compact rowset, or a ColumnValue's
// view): the kinds the server carries go straight into the application's
// type without a copy of their own.
SQLRETURN deliverValue(const ValueView& value, std::int32_t indicator, SQLRETURN readCode,
    SQLSMALLINT appType, SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd,
    Handle& diagnostics);
inline SQLRETURN deliverValue(const ColumnValue& value, std::int32_t indicator, SQLRETURN readCode,
    SQLSMALLINT appType, SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd,
    Handle& diagnostics)
{
    return deliverValue(
        value.view(), indicator, readCode, appType, target, bufferLength, strLenOrInd, diagnostics);
}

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

// The bytes one value of appType takes in an application's array: the buffer
// length for text and binary types, else the size of the C type.
SQLLEN elementSize(SQLSMALLINT appType, SQLLEN bufferLength);

// Where row `row` (0-based) of a rowset puts a bound column's value and its
// length: column-wise binding (bindType SQL_BIND_BY_COLUMN) steps by the
// element size and by one length word; row-wise binding steps both by
// bindType bytes, the size of the application's row structure.
struct ElementPlace {
    SQLPOINTER target = nullptr;
    SQLLEN* indicator = nullptr;
};
ElementPlace rowElement(SQLPOINTER target, SQLLEN* indicator, SQLSMALLINT appType,
    SQLLEN bufferLength, SQLULEN bindType, std::size_t row);

// The next piece of a value that SQLGetData hands out in pieces: as many whole
// characters as fit with their NUL (a surrogate pair is never split), the
// length of what is left in bytes, 01004 while more is left. `offset` moves on
// by what was written; `done` is set once the last piece has gone, after which
// the call answers SQL_NO_DATA_FOUND.
SQLRETURN deliverWidePiece(const std::u16string& text, std::size_t& offset, bool& done,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd, Handle& diagnostics);
// The same for bytes: text (withNul) or binary data.
SQLRETURN deliverBytePiece(std::string_view bytes, bool withNul, std::size_t& offset, bool& done,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd, Handle& diagnostics);

// The UTF-8 text up to its last whole character: a sequence cut at the end of
// a piece is dropped.
std::size_t wholeUtf8Length(const std::string& text);

// UTF-16 of text (UTF-8 where valid, else each byte as Latin-1), and back.
std::u16string widen(std::string_view text);
// The same into `out`, replacing what it held (its storage is reused).
void widenInto(std::string_view text, std::u16string& out);
std::string narrow(const std::u16string& text);

} // namespace driver
