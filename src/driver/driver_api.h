// Helpers shared by the driver's ODBC entry points: text arguments, text
// results copied into application buffers, and the table of the functions the
// driver exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sql.h>
#include <sqlext.h>

namespace driver {

class Handle;

// The text of an argument given with its length (SQL_NTS: up to the NUL; a null
// pointer: empty). nullopt for a negative length other than SQL_NTS, with the
// S1090 diagnostic queued on `diagnostics`.
std::optional<std::string> textArgument(
    const SQLCHAR* text, SQLINTEGER length, Handle& diagnostics);

// Copies text into an application buffer of bufferLength bytes: whole with its
// NUL when it fits, else bufferLength - 1 characters and a NUL with 01004 queued
// and SQL_SUCCESS_WITH_INFO returned. *textLength (when given) gets the full
// length.
template <typename Length>
SQLRETURN copyText(const std::string& text, SQLCHAR* buffer, SQLLEN bufferLength,
    Length* textLength, Handle& diagnostics);

// True when the driver exports the ODBC function with this SQL_API_ number.
bool exportsFunction(SQLUSMALLINT function);

// SQLGetFunctions over exportsFunction: one function, the ODBC 2 array of 100
// flags (SQL_API_ALL_FUNCTIONS) or the ODBC 3 bitmap
// (SQL_API_ODBC3_ALL_FUNCTIONS). false for a function number out of range.
bool functionsAnswer(SQLUSMALLINT function, SQLUSMALLINT* supported);

} // namespace driver
