// What SQLGetData shares with the entry points that fetch (entry_fetch.cpp):
// the bytes the server is asked for, and the end of reading ahead; and the
// driver's intake of a read-ahead rowset, for any call whose reply carries one.
#pragma once

#include <cstdint>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "client/odbc_client.h"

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

// The columns a read-ahead rowset of the statement asks for: the bound ones
// as the server cuts them to their buffers, then those noted on the first
// row, whole (built anew when stale). Valid until the statement's bindings or
// noted reads change.
const std::vector<BindColumn>& readAheadRequest(Statement& statement);

// Takes a compact rowset that answered readAheadRequest's columns (the
// reply's values are moved out) as the rows held, from which the next fetches
// are answered. SQL_SUCCESS when the next fetch is answered from what was
// taken (rows held, or a first row that failed in the rowset); else what the
// application's fetch answers: SQL_NO_DATA_FOUND at the end of the result, or
// the call's failure.
SQLRETURN takeRowset(Statement& statement, Connection& connection, Outcome<RowsetResult>& reply);

} // namespace driver
