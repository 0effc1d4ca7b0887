// ReadAhead: the rows a forward-only, read-only cursor has fetched ahead of
// the application, many in one reply of SQLExtendedFetchBindCol, so that
// SQLFetch, SQLExtendedFetch, bound columns and SQLGetData are answered here.
//
// How a result is read: its first row comes alone (SQLFetchBindCol), and the
// columns the application reads from it with SQLGetData, in the C types it
// asks for, are noted. From the second row on, each reply brings a rowset of
// the bound columns (as the server cuts them to their buffers) and the noted
// columns whole, in the compact form (one octet sequence, read in place: a
// value goes from it into the application's buffer without an object of its
// own); the rowset grows four-fold per reply from 16 rows up to the
// connection's limit (the Rowsets key, at most 4096 rows; the server also ends
// a reply at 4 MiB of values). A prepared statement executed again starts
// with the columns noted on its last result's first row (unless reading ahead
// stopped there): its first row already comes in a rowset with them.
//
// When it is executed again and its last result was read as expected, the
// first rowset comes in the reply of the execute itself ("SQLExecuteFetch"),
// with the bound columns and those noted: the server sends it only for a
// result that has columns and no FOR UPDATE. Its diagnostics (a warning of the
// last row, or the error of the row after) are taken from the server at once
// and handed out when the application reaches them. A result whose rows have
// all arrived that way is closed without a round trip of its own: the close
// goes with the next call on the statement (OdbcClient::closeLater). Before
// the application's first fetch, whatever needs the server's cursor puts it
// back before the first row.
//
// Pipelining: when the reply to a fetch leaves more rows to come without a
// diagnostic, the request for the next rowset is sent at once, before the
// rows just taken are handed out (the Pipeline key turns this off), and its
// reply is read when the application reaches the end of the rows held;
// meanwhile orla-server builds it. Its rows are those a bigger read-ahead
// would have brought. Any other call on the connection reads that reply
// first and keeps it (ServerSession::post); whatever drops the rows held (a
// close, a new result, the cursor put back) drops it too. The rowset that
// comes with the execute is not followed at once: a lookup that reads a few
// rows and closes would not use the next one.
//
// A noted text longer than a reply carries whole (32,767 bytes) comes cut, its
// length word the whole length; the server's warning of that cut is not the
// application's, and SQLGetData of that value goes to the server's cursor.
//
// Reading ahead stops for the rest of a result when the application does what
// the rows held cannot answer: a fetch in another direction, a column bound
// after the rows were fetched, SQLGetData of a column or C type not noted on
// the first row, or SQLGetData of a noted value that came cut. The server's cursor is then put back
// on the application's row (first row, then the rows up to it skipped without values) and every
// further call goes to it. A statement whose cursor name the application set
// or read never reads ahead (positioned statements need the server's cursor on
// the application's row), nor does a cursor the server keeps for update: it
// answers those one row per reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "client/odbc_client.h"
#include "client/rowset_buffer.h"

namespace driver {

struct ReadAhead {
    // This result is read row by row from now on.
    bool off = false;
    // The number of the application's current row (1 = first; 0 before it).
    std::uint32_t appRow = 0;
    // The current row is held here (row `current` of the values).
    bool fromHeld = false;
    std::size_t current = 0;
    // The columns of each reply: the bound ones first (boundCount of them),
    // then the noted ones whole (bufferLength -1).
    std::vector<BindColumn> request;
    std::size_t boundCount = 0;
    bool requestStale = true;
    // Columns read with SQLGetData on the first row: number and wire C type.
    std::vector<std::pair<SQLUSMALLINT, SQLSMALLINT>> noted;
    // The rows held (`rows` of them, request.size() values each); `next` is
    // the row handed out next.
    RowsetBuffer held;
    std::size_t rows = 0;
    std::size_t next = 0;
    // What follows the rows held, as the server said: its return code and
    // row status (rc 1: the last row held carries a warning; rc -1: the row
    // after them failed; status SQL_ROW_NOROW: the result has ended).
    std::int32_t tailRc = 0;
    std::uint16_t tailStatus = SQL_ROW_SUCCESS;
    // Rows asked for in the next reply; 0 before the first.
    std::uint32_t ask = 0;
    // The next rowset has been asked for already (OdbcClient::postRowset).
    bool posted = false;
    // The application was told the result has ended.
    bool pastEnd = false;
    // The first rowset came with the execute: the server found the result
    // read-only, without FOR UPDATE.
    bool cameWithExecute = false;
    // The diagnostics of the tail of the rowset that came with the execute,
    // taken from the server at once (tailStashed); handed out instead of the
    // server's when the application reaches them.
    bool tailStashed = false;
    std::vector<ErrorRecord> tailRecords;
    // The server's row count right after that execute, answered while the
    // application has fetched no row.
    std::optional<std::int32_t> rowCount;

    bool holdsRows() const { return next < rows; }
    // Every row has arrived and the cursor locks nothing: its close may wait
    // for the next call on the statement.
    bool closable() const
    {
        return cameWithExecute && !off && tailRc == 0 && tailStatus == SQL_ROW_NOROW;
    }
    // Something of the server's cursor is here that the server has moved past.
    bool ahead() const
    {
        return holdsRows() || posted || tailRc != 0 || tailStatus == SQL_ROW_NOROW;
    }
    // The value of request column k of the current row.
    RowsetBuffer::Cell value(std::size_t k) const { return held.cell(current, k); }
    // Request column k (a noted one) of the current row came cut: a text
    // shorter than the length the server gave for it.
    bool cut(std::size_t k) const
    {
        const RowsetBuffer::Cell cell = value(k);
        return cell.value.kind == ColumnValue::Kind::Text && cell.indicator >= 0 &&
            static_cast<std::size_t>(cell.indicator) > cell.value.size;
    }
    // Index into request of a column read whole in wire type `cType`, or -1.
    std::ptrdiff_t wholeColumn(SQLUSMALLINT column, SQLSMALLINT cType) const
    {
        for (std::size_t k = boundCount; k < request.size(); ++k)
            if (request[k].column == column && request[k].cType == cType)
                return static_cast<std::ptrdiff_t>(k);
        return -1;
    }
};

} // namespace driver
