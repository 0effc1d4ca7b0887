// RowsetReader: what the client library keeps of one statement to answer its
// fetches from rowsets fetched ahead ("SQLExtendedFetchBindCol" with a row
// count, see odbc/serv_rowset.h), once the application has turned reading
// ahead on (OdbcClient::setRowsets).
//
// Only forward-only, read-only cursors are read ahead: not a statement whose
// text has FOR UPDATE, nor one whose cursor name was set or read (positioned
// statements name it), nor one whose cursor type or concurrency options ask
// for more than a forward read-only cursor. Those fetch row by row.
//
// How the rows are asked for:
// - fetchBindCol: from its first call, rowsets of the same columns.
// - fetch with getData / getAllData: the first row is fetched and read from
//   the server as asked; the reads of that row are then asked for each later
//   row in rowsets. A column read as text (SQL_C_CHAR) is asked for whole and
//   handed out here as the server would, in pieces of any buffer length; any
//   other read is asked for in its C type and buffer length, once per row; or
//   the whole row with getAllData. A first row read otherwise (a column read
//   twice in another C type, getData mixed with getAllData) keeps the cursor
//   row by row.
// Rowsets start at kFirstRowset rows and grow fourfold per request up to the
// client's limit; the server bounds each reply's bytes. Unless the client's
// pipelining is off, a reply that leaves more rows to come without a warning
// or error is followed at once by the request for the next rowset, whose
// reply is read when the rows held run out (OdbcClient::postRowset): the rows
// are those of a bigger rowset, and a new result drops it. They come in the
// compact form; a value becomes a ColumnValue only when it is handed out.
//
// Answers that differ from row-by-row fetching: a row whose column read
// failed answers the fetch itself with -1 (its diagnostics are the server's);
// a warning of the fetch itself is not repeated by the local fetch; a text
// cut by a local read has no "data truncated" diagnostic at the server; a text
// longer than 32,766 bytes cannot be read in pieces here. Once rows
// are held, a read that was not asked for ahead (another column, C type or
// buffer length, or an extended fetch) does not complete (kCallFailed).
//
// Call order: reset() at every new result; the OdbcClient drives the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/row_values.h"
#include "client/rowset_buffer.h"

class RowsetReader {
public:
    static constexpr std::uint32_t kFirstRowset = 4;

    enum class Mode {
        Fresh,    // no row fetched yet
        Learning, // the first row was fetched from the server; its reads are noted
        Reading,  // rows come from rowsets
        Off       // row by row until the next result
    };

    // True when the statement text locks what it reads (FOR UPDATE outside
    // quotes and comments).
    static bool locksRows(std::string_view sql);

    bool eligible() const { return !locking && !named && !scrollable && !concurrent; }

    // A new result (or none): forget the rows and what was learned.
    void reset();

    // Whether nothing is held that the server has already passed.
    bool drained() const { return served == rows && pending != -1 && !posted; }

    // Statement flags.
    bool locking = false;
    bool named = false;
    bool scrollable = false;
    bool concurrent = false;

    Mode mode = Mode::Fresh;
    // The reads asked for each row, and whether they came from fetchBindCol
    // (else from getData/getAllData of the first row).
    std::vector<BindColumn> columns;
    bool bound = false;
    bool wholeRow = false;
    bool replayable = true;
    std::vector<RowColumn> attributes; // getAllData's per-column attributes, no values
    std::int32_t columnCount = 0;

    // The rowset held: rows x columns values, in the compact form.
    RowsetBuffer values;
    std::size_t rows = 0;
    std::size_t served = 0;     // rows handed out; the current row is served - 1
    bool onRow = false;         // the last fetch gave a row
    bool lastRowWarned = false; // the last row held carries the reply's warning
    // What follows the rows held: 0 ask the server, 100 the end, -1 an error.
    std::int32_t pending = 0;
    std::vector<bool> read; // per column: read from the current row
    // The text read last in pieces: its column, how much of it went out, and
    // whether all of it did (as the server keeps them).
    std::uint16_t pieceColumn = 0;
    std::size_t pieceOffset = 0;
    bool pieceDone = false;
    std::uint32_t nextSize = kFirstRowset;
    // The next rowset has been asked for (its reply is still to be read).
    bool posted = false;
};
