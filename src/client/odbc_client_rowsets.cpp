// OdbcClient: reading ahead. The fetch and read calls of a forward-only,
// read-only result are answered from rowsets (rowset_reader.h); every other
// result goes to the server call by call.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "client/odbc_client.h"
#include "dict/envir_ini.h"

namespace {

// What SQLGetAllData holds of a text: longer ones are cut (return code 1).
constexpr std::int32_t kWholeText = 32767;
// A rowset status equal to this marks that no row follows the ones sent, so nextRow answers the
// next fetch with kSqlNoDataFound without asking the server.
constexpr std::uint16_t kRowNoRow = 3;

// The return code a read of this value into `bufferLength` bytes gave.
std::int32_t readCode(const RowsetBuffer::Cell& v, std::int32_t bufferLength)
{
    // A NULL value reads without a warning, whatever the buffer.
    if (v.indicator < 0)
        return kSqlSuccess;
    // A negative bufferLength asks for the whole value; only a text held at kWholeText or longer
    // warns, since it was cut.
    if (bufferLength < 0)
        return v.value.kind == ColumnValue::Kind::Text && v.indicator >= kWholeText
            ? kSqlSuccessWithInfo
            : kSqlSuccess;
    switch (v.value.kind) {
    case ColumnValue::Kind::Text:
        // Text needs a byte for its terminator: indicator 10 into bufferLength 10 leaves room for
        // 9 characters, so it warns.
        return v.indicator >= bufferLength ? kSqlSuccessWithInfo : kSqlSuccess;
    case ColumnValue::Kind::Binary:
        // Binary has no terminator: 10 bytes into a 10-byte buffer fit without a warning.
        return v.indicator > bufferLength ? kSqlSuccessWithInfo : kSqlSuccess;
    default: return kSqlSuccess;
    }
}

// The value as a read into `bufferLength` bytes hands it out: binary data
// fills the whole buffer (a rowset carries only the bytes read); a NULL read
// whole is a NULL value, one read into a buffer what the buffer held (empty).
ColumnValue asRead(const RowsetBuffer::Cell& v, std::int32_t bufferLength)
{
    // Only a NULL read whole comes back as an empty ColumnValue; a NULL read into a buffer goes on
    // and is handed out as the buffer's contents.
    if (v.indicator < 0 && bufferLength < 0)
        return {};
    ColumnValue value = ColumnValue::fromView(v.value);
    const std::vector<unsigned char>* bytes = value.asBinary();
    // Text, numbers and binary data already as long as the buffer are returned unchanged.
    if (bytes == nullptr || bufferLength < 0 ||
        bytes->size() >= static_cast<std::size_t>(bufferLength))
        return value;
    std::vector<unsigned char> whole(*bytes);
    // Pads with zero bytes: 3 bytes read into bufferLength 8 come back as 8 bytes, the last 5
    // zero.
    whole.resize(static_cast<std::size_t>(bufferLength), 0);
    return ColumnValue::binary(std::move(whole));
}

// The precision and scale getAllData gives a column that is not NULL, asked
// for a column that was NULL in the first row. Only after a read without a
// warning: asking clears the statement's diagnostics.
bool askPrecision(OdbcClient& client, std::uint32_t hstmt, std::uint16_t column,
    std::int32_t readCode, RowColumn& attribute)
{
    constexpr std::uint16_t kColumnPrecision = 4;
    constexpr std::uint16_t kColumnScale = 5;
    // After a warning, asking the server would clear the diagnostics the caller has not read yet.
    if (readCode != kSqlSuccess)
        return false;
    const Outcome<ColumnAttribute> precision =
        client.colAttributes(hstmt, column, kColumnPrecision);
    const Outcome<ColumnAttribute> scale = client.colAttributes(hstmt, column, kColumnScale);
    // Both attributes must succeed; otherwise the attribute keeps what getAllData gave and the
    // caller marks the row as not replayable.
    if (precision.rc != kSqlSuccess || scale.rc != kSqlSuccess)
        return false;
    attribute.precision = precision.value.number;
    attribute.scale = scale.value.number;
    return true;
}

} // namespace

void OdbcClient::setRowsets(std::uint32_t rows, bool keyDecides)
{
    // Clamped: 10000 becomes kMaxRowsets (4096); 0 or 1 leaves reading ahead off, as readAhead
    // checks.
    rowsets_ = std::min(rows, kMaxRowsets);
    rowsetsKeyDecides_ = keyDecides;
}

void OdbcClient::readRowsetsKey(std::string_view dsn)
{
    // Runs only when setRowsets asked for the key and a data source is named; otherwise the limit
    // and pipelining stay as set.
    if (!rowsetsKeyDecides_ || dsn.empty())
        return;
    EnvirIni ini;
    std::string pipeline = ini.Read(std::string(dsn).c_str(), "Pipeline", 32, "ODBC.INI");
    // Lower-cased so "OFF" or "False" turn pipelining off too; the key can only turn it off, never
    // back on.
    for (char& c : pipeline)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (pipeline == "0" || pipeline == "no" || pipeline == "off" || pipeline == "false")
        pipelined_ = false;
    const std::string text = ini.Read(std::string(dsn).c_str(), "Rowsets", 32, "ODBC.INI");
    if (text.empty())
        return;
    char* end = nullptr;
    errno = 0;
    // Text such as "abc", "12x", "-5" or a number too large for long long leaves rowsets_ as it
    // was; "8000" is clamped to 4096 and "0" turns reading ahead off.
    const long long rows = std::strtoll(text.c_str(), &end, 10);
    // A value that is not a count keeps the default.
    if (errno == 0 && end != text.c_str() && *end == '\0' && rows >= 0)
        rowsets_ = static_cast<std::uint32_t>(std::min<long long>(rows, kMaxRowsets));
}

void OdbcClient::newResult(std::uint32_t hstmt)
{
    if (const auto it = statements_.find(hstmt); it != statements_.end()) {
        // A rowset posted for the old result is dropped first, so its reply is never taken as rows
        // of the new result.
        if (it->second.posted)
            dropRowset(hstmt);
        it->second.reset();
    }
}

void OdbcClient::postNext(std::uint32_t hstmt, RowsetReader& r)
{
    // Posts only when pipelining is on, the last rowset ended neither in an error nor at the end,
    // its last row did not warn and it held rows.
    if (!pipelined_ || r.pending != 0 || r.lastRowWarned || r.rows == 0)
        return;
    const auto size = static_cast<std::int32_t>(r.nextSize);
    r.posted = postRowset(hstmt, size, r.columns);
    if (r.posted)
        r.nextSize = std::max<std::uint32_t>(2, std::min(r.nextSize * 4, rowsets_));
}

RowsetReader* OdbcClient::readAhead(std::uint32_t hstmt)
{
    RowsetReader& r = stateOf(hstmt);
    // A fresh result decides once: with the limit at 1 or below, or a result that is not eligible,
    // it stays Off until newResult resets it.
    if (r.mode == RowsetReader::Mode::Fresh && (rowsets_ <= 1 || !r.eligible()))
        r.mode = RowsetReader::Mode::Off;
    return r.mode == RowsetReader::Mode::Off ? nullptr : &r;
}

bool OdbcClient::notHeld(RowsetReader* r, const char* operation)
{
    // Nothing held, or every held row served, means the server's cursor is where the caller thinks
    // it is; otherwise the call fails with code 9, since rows read ahead would be skipped.
    if (r == nullptr || r->drained())
        return true;
    session_.failCall(9, std::string(operation) + " cannot follow rows that were read ahead");
    return false;
}

std::int32_t OdbcClient::nextRow(std::uint32_t hstmt, RowsetReader& r)
{
    r.onRow = false;
    if (r.served < r.rows) {
        ++r.served;
        r.onRow = true;
        // Each new row starts with no column read and no text piece in progress.
        r.read.assign(r.columns.size(), false);
        r.pieceColumn = 0;
        // A warning on the rowset's last row is given with that row, not earlier.
        return r.lastRowWarned && r.served == r.rows ? kSqlSuccessWithInfo : kSqlSuccess;
    }
    if (r.pending == kSqlNoDataFound)
        return kSqlNoDataFound;
    // The rows before a failed one were served first; the error is returned once and cleared, so
    // the following fetch asks the server again.
    if (r.pending == kSqlError) {
        // The failed row is behind the server's cursor: the next fetch goes on after it.
        r.pending = 0;
        return kSqlError;
    }
    Outcome<RowsetResult> reply;
    // A posted rowset is collected instead of sending a new request; either way the buffer is
    // emptied and counts reset below before the reply is looked at.
    if (r.posted) {
        r.posted = false;
        reply = collectRowset(hstmt);
    } else {
        const auto size = static_cast<std::int32_t>(r.nextSize);
        r.nextSize = std::max<std::uint32_t>(2, std::min(r.nextSize * 4, rowsets_));
        reply = serverFetchRowset(hstmt, size, r.columns);
    }
    r.values.clear();
    r.rows = r.served = 0;
    r.lastRowWarned = false;
    if (reply.failed())
        return kCallFailed;
    switch (reply.rc) {
    // E.g. 3 rows with status kRowNoRow: those 3 rows are served, then the fourth fetch gives
    // kSqlNoDataFound without a round trip.
    case kSqlSuccess: r.pending = reply.value.rowStatus == kRowNoRow ? kSqlNoDataFound : 0; break;
    case kSqlSuccessWithInfo: r.lastRowWarned = true; break;
    case kSqlError: r.pending = kSqlError; break;
    // Return codes with no rows are passed straight to the caller.
    default: return reply.rc; // 100 or an invalid handle: no rows
    }
    r.values = std::move(reply.value.values);
    r.rows = reply.value.rowCount;
    if (r.rows == 0) {
        // An error with no row before it is returned at once rather than held.
        if (r.pending == kSqlError) {
            r.pending = 0;
            return kSqlError;
        }
        session_.failCall(4, "SQLExtendedFetchBindCol answered success without a row");
        return kCallFailed;
    }
    // The following rowset is posted before this one is served, so its reply can arrive while the
    // caller reads; the recursion then serves the first row of the rowset just taken and goes no
    // deeper, since it holds rows.
    postNext(hstmt, r);
    return nextRow(hstmt, r);
}

Outcome<std::int32_t> OdbcClient::fetch(std::uint32_t hstmt)
{
    RowsetReader* r = readAhead(hstmt);
    if (r == nullptr)
        return serverFetch(hstmt);
    switch (r->mode) {
    case RowsetReader::Mode::Fresh: {
        // The first row always comes from the server; while in Learning the reads on it record
        // which columns the caller wants.
        const Outcome<std::int32_t> first = serverFetch(hstmt);
        if (sqlSucceeded(first.rc)) {
            r->mode = RowsetReader::Mode::Learning;
            r->columnCount = first.value;
        }
        return first;
    }
    case RowsetReader::Mode::Learning:
        // The second fetch starts reading ahead only when the first row's reads can be replayed
        // from rowsets; otherwise the result is fetched row by row from here on.
        if (!r->replayable || r->columns.empty() || !r->eligible()) {
            r->mode = RowsetReader::Mode::Off;
            return serverFetch(hstmt);
        }
        r->mode = RowsetReader::Mode::Reading;
        break;
    default:
        // Bound means fetchBindCol read ahead earlier; a plain fetch must first use up the rows it
        // holds.
        if (r->bound) {
            // Rows fetched so far with their columns: a plain fetch goes on
            // row by row once nothing is held.
            if (!notHeld(r, "SQLFetch"))
                return {};
            r->mode = RowsetReader::Mode::Off;
            return serverFetch(hstmt);
        }
        break;
    }
    std::int32_t rc = nextRow(hstmt, *r);
    if (rc == kCallFailed)
        return {};
    // A cut column is reported by its read, as the server would.
    if (rc == kSqlSuccessWithInfo)
        rc = kSqlSuccess;
    // The column count learned from the first fetch is given only with a successful row.
    return {rc, rc == kSqlSuccess ? r->columnCount : 0};
}

Outcome<GetDataResult> OdbcClient::getData(
    std::uint32_t hstmt, std::uint16_t column, std::int16_t cType, std::int32_t bufferLength)
{
    RowsetReader* r = readAhead(hstmt);
    // Before the first row is read ahead, or after the held rows ran out without a current row,
    // the server answers.
    if (r == nullptr || r->mode == RowsetReader::Mode::Fresh ||
        (r->mode == RowsetReader::Mode::Reading && !r->onRow))
        return serverGetData(hstmt, column, cType, bufferLength);
    // Text is asked for whole and handed out here in pieces.
    const bool text = cType == kSqlCChar;
    // Text is recorded with bufferLength -1 so a whole value is held and textPiece can cut it to
    // any buffer.
    const BindColumn wanted {column, cType, text ? -1 : bufferLength};
    const auto held = std::find(r->columns.begin(), r->columns.end(), wanted);
    if (r->mode == RowsetReader::Mode::Learning) {
        // A row read whole by getAllData, or a non-text column read twice, cannot be replayed in
        // the recorded order, so reading ahead will not start.
        if (r->wholeRow || (held != r->columns.end() && !text))
            r->replayable = false;
        else if (held == r->columns.end())
            r->columns.push_back(wanted);
        return serverGetData(hstmt, column, cType, bufferLength);
    }
    const std::size_t n = r->columns.size();
    if (text && held != r->columns.end()) {
        const auto i = static_cast<std::size_t>(held - r->columns.begin());
        r->read[i] = true;
        return textPiece(*r, r->values.cell(r->served - 1, i), column, bufferLength);
    }
    // Any other read ends a text being handed out in pieces; a later text read starts from its
    // beginning.
    r->pieceColumn = 0;
    // Takes the first matching column not yet read in this row, so each recorded read is served
    // once per row.
    for (std::size_t i = 0; i < n; ++i)
        if (r->columns[i] == wanted && !r->read[i]) {
            r->read[i] = true;
            const RowsetBuffer::Cell v = r->values.cell(r->served - 1, i);
            return {
                readCode(v, bufferLength), GetDataResult {asRead(v, bufferLength), v.indicator}};
        }
    session_.failCall(9,
        "SQLGetData of column " + std::to_string(column) + " in C type " + std::to_string(cType) +
            " was not read ahead for this row");
    return {};
}

Outcome<GetDataResult> OdbcClient::textPiece(RowsetReader& r, const RowsetBuffer::Cell& whole,
    std::uint16_t column, std::int32_t bufferLength)
{
    // A new column starts at offset 0; the same column after its last piece gets kSqlNoDataFound,
    // as a server read would.
    if (r.pieceColumn != column) {
        r.pieceColumn = column;
        r.pieceOffset = 0;
        r.pieceDone = false;
    } else if (r.pieceDone) {
        return {kSqlNoDataFound, GetDataResult {ColumnValue::text(""), 0}};
    }
    if (whole.indicator < 0) {
        r.pieceDone = true;
        return {kSqlSuccess, GetDataResult {ColumnValue::text(""), whole.indicator}};
    }
    const std::string_view value = whole.value.bytes();
    // A text held incomplete, its indicator longer than its bytes, cannot be cut into pieces here,
    // so the read fails with code 9.
    if (whole.value.kind != ColumnValue::Kind::Text ||
        static_cast<std::size_t>(whole.indicator) != value.size()) {
        session_.failCall(9,
            "SQLGetData of column " + std::to_string(column) +
                ": a text this long is not read in pieces from a rowset");
        return {};
    }
    const std::size_t remaining = value.size() - std::min(r.pieceOffset, value.size());
    // One byte of the buffer is kept for the terminator; bufferLength 0 or below hands out nothing
    // but the indicator.
    const std::size_t room = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) - 1 : 0;
    const std::size_t count = std::min(remaining, room);
    // E.g. a 10-character text into bufferLength 4: "abc" with indicator 10, "def" with 7, "ghi"
    // with 4, all warned, then "j" with 1 and success.
    GetDataResult piece {ColumnValue::text(std::string(value.substr(r.pieceOffset, count))),
        static_cast<std::int32_t>(remaining)};
    r.pieceOffset += count;
    if (count < remaining)
        return {kSqlSuccessWithInfo, std::move(piece)};
    r.pieceDone = true;
    return {kSqlSuccess, std::move(piece)};
}

Outcome<std::vector<RowColumn>> OdbcClient::getAllData(std::uint32_t hstmt)
{
    RowsetReader* r = readAhead(hstmt);
    if (r == nullptr || r->mode == RowsetReader::Mode::Fresh ||
        (r->mode == RowsetReader::Mode::Reading && !r->onRow))
        return serverGetAllData(hstmt);
    if (r->mode == RowsetReader::Mode::Learning) {
        Outcome<std::vector<RowColumn>> row = serverGetAllData(hstmt);
        // Only a first read of the row, with no getData before it and a successful nonempty
        // result, is learned; anything else ends reading ahead.
        if (r->wholeRow || !r->columns.empty() || !sqlSucceeded(row.rc) || row.value.empty()) {
            r->replayable = false;
            return row;
        }
        r->wholeRow = true;
        for (std::size_t i = 0; i < row.value.size(); ++i) {
            const auto column = static_cast<std::uint16_t>(i + 1);
            RowColumn attribute = row.value[i];
            // The attributes are kept without the value; a column NULL in the first row asks for
            // its precision and scale, as later rows may not be NULL.
            attribute.value = ColumnValue();
            if (attribute.length < 0 && !askPrecision(*this, hstmt, column, row.rc, attribute))
                r->replayable = false;
            r->attributes.push_back(std::move(attribute));
            // Each column is recorded as a whole value in its default C type, in column order from
            // 1.
            r->columns.push_back({column, kSqlCDefault, -1});
        }
        return row;
    }
    const std::size_t n = r->columns.size();
    // A row read whole must not have had any column read already, and only a result learned by
    // getAllData can be answered here.
    if (!r->wholeRow || std::find(r->read.begin(), r->read.end(), true) != r->read.end()) {
        session_.failCall(9, "SQLGetAllData was not read ahead for this row");
        return {};
    }
    Outcome<std::vector<RowColumn>> out {kSqlSuccess, {}};
    out.value.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        r->read[i] = true;
        const RowsetBuffer::Cell v = r->values.cell(r->served - 1, i);
        RowColumn column = r->attributes[i];
        column.value = asRead(v, -1);
        column.length = v.indicator;
        // A NULL column comes without its precision and scale.
        if (v.indicator < 0)
            column.precision = column.scale = 0;
        out.value.push_back(std::move(column));
        out.rc = readCode(v, -1);
    }
    return out;
}

Outcome<std::vector<BoundValue>> OdbcClient::fetchBindCol(
    std::uint32_t hstmt, std::span<const BindColumn> columns)
{
    RowsetReader* r = readAhead(hstmt);
    if (r == nullptr)
        return serverFetchBindCol(hstmt, columns);
    // The same columns in the same order continue the rowsets already held.
    const bool same = r->bound &&
        std::equal(r->columns.begin(), r->columns.end(), columns.begin(), columns.end());
    if (r->mode == RowsetReader::Mode::Learning) {
        // A bind fetch after the first plain fetch ends reading ahead for the result.
        r->mode = RowsetReader::Mode::Off;
        return serverFetchBindCol(hstmt, columns);
    }
    // New columns, even on a fresh result, start reading ahead at once, once the rows held are
    // used up.
    if (!same) {
        if (!notHeld(r, "SQLFetchBindCol with other columns"))
            return {};
        r->mode = RowsetReader::Mode::Reading;
        r->bound = true;
        r->wholeRow = false;
        r->columns.assign(columns.begin(), columns.end());
    }
    const std::int32_t rc = nextRow(hstmt, *r);
    if (rc == kCallFailed)
        return {};
    Outcome<std::vector<BoundValue>> out {rc, {}};
    if (!sqlSucceeded(rc))
        return out;
    const std::size_t n = r->columns.size();
    out.value.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const RowsetBuffer::Cell v = r->values.cell(r->served - 1, i);
        // Each value is padded to its column's own buffer length, as a server read would fill it.
        out.value.push_back(BoundValue {asRead(v, columns[i].bufferLength), v.indicator});
        r->read[i] = true;
    }
    return out;
}

Outcome<ExtendedFetchResult> OdbcClient::extendedFetch(
    std::uint32_t hstmt, std::uint16_t type, std::int32_t row)
{
    RowsetReader* r = readAhead(hstmt);
    // Scrolling fetches go to the server and end reading ahead for the result, but only once no
    // rows are held ahead of the server's cursor.
    if (!notHeld(r, "SQLExtendedFetch"))
        return {};
    if (r != nullptr)
        r->mode = RowsetReader::Mode::Off;
    return serverExtendedFetch(hstmt, type, row);
}

Outcome<ExtendedFetchBindColResult> OdbcClient::extendedFetchBindCol(
    std::uint32_t hstmt, std::uint16_t type, std::int32_t row, std::span<const BindColumn> columns)
{
    RowsetReader* r = readAhead(hstmt);
    if (!notHeld(r, "SQLExtendedFetchBindCol"))
        return {};
    if (r != nullptr)
        r->mode = RowsetReader::Mode::Off;
    return serverExtendedFetchBindCol(hstmt, type, row, columns);
}
