// What SQLGetData shares with the entry points that fetch (entry_fetch.cpp):
// the bytes the server is asked for, and the end of reading ahead.
#pragma once

#include <cstdint>

#include <sql.h>
#include <sqlext.h>

namespace driver {

class Connection;
class Statement;

// The bytes of UTF-8 the server is asked for when the application's buffer
// holds bufferLength bytes of appType.
std::int32_t wireLength(SQLSMALLINT appType, SQLLEN bufferLength);

// Ends reading ahead for the statement's result, and puts the server's cursor
// back on the application's row when it has moved past it, or with `refetch`
// also when it stands on it (its values of the row were read already): the
// first row, then the rows up to the application's skipped in rowsets without
// values. false with a diagnostic on the statement when the cursor cannot be
// put back.
bool stopReadingAhead(Statement& statement, Connection& connection, bool refetch = false);

} // namespace driver
