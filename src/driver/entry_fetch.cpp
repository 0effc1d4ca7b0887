// The ODBC entry points that move through a result: SQLFetch and
// SQLExtendedFetch (rowsets into column-wise or row-wise bound arrays, with row
// counts and row statuses, forwards, backwards and to the end). A row of the
// server's cursor comes back with its bound columns in one round trip
// (SQLFetchBindCol, or SQLExtendedFetchBindCol for the other directions), or
// from the rows read ahead; a result the driver made itself is read locally.
#include <algorithm>
#include <cstring>
#include <limits>

#include "diag/errors.h"
#include "driver/driver_api.h"
#include "driver/driver_handles.h"
#include "driver/entry_fetch.h"
#include "driver/value_transfer.h"

using namespace driver;
// The rpc runtime has a Connection of its own.
using DriverConnection = driver::Connection;

namespace {

// Directions of the server's one-row extended fetch.
constexpr std::uint16_t kNext = 1;
constexpr std::uint16_t kFirst = 2;
constexpr std::uint16_t kLast = 3;
constexpr std::uint16_t kPrior = 4;

SQLRETURN combine(SQLRETURN a, SQLRETURN b)
{
    if (a == SQL_ERROR || b == SQL_ERROR)
        return SQL_ERROR;
    return a == SQL_SUCCESS_WITH_INFO || b == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO
                                                                    : SQL_SUCCESS;
}

} // namespace

std::int32_t driver::wireLength(SQLSMALLINT appType, SQLLEN bufferLength)
{
    constexpr SQLLEN kMax = std::numeric_limits<std::int32_t>::max();
    switch (appType) {
    case SQL_C_WCHAR: {
        // A UTF-16 unit takes up to three bytes of UTF-8.
        const SQLLEN units = std::max<SQLLEN>(bufferLength / 2 - 1, 0);
        return static_cast<std::int32_t>(std::clamp<SQLLEN>(units * 3 + 1, 1, kMax));
    }
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_TINYINT: return 32;
    default: return static_cast<std::int32_t>(std::clamp<SQLLEN>(bufferLength, 0, kMax));
    }
}

bool driver::stopReadingAhead(Statement& statement, DriverConnection& connection, bool refetch)
{
    driver::ReadAhead& ahead = statement.readAhead;
    const bool moved = (refetch || ahead.ahead()) && !ahead.pastEnd;
    const std::uint32_t target = ahead.appRow;
    statement.dropPostedRowset();
    ahead.off = true;
    ahead.fromHeld = false;
    ahead.held.clear();
    ahead.rows = ahead.next = 0;
    ahead.tailRc = 0;
    ahead.tailStatus = SQL_ROW_SUCCESS;
    ahead.tailStashed = false;
    ahead.tailRecords.clear();
    if (!moved || (target == 0 && !ahead.cameWithExecute))
        return true;
    OdbcClient& client = connection.client();
    const auto failed = [&](std::int32_t rc) {
        if (rc == kCallFailed)
            connection.finish(statement, rc, statement.server);
        else
            statement.postError(ERR_GENERAL, "the cursor could not be put back on its row");
        return false;
    };
    std::int32_t rc = client.extendedFetchBindCol(statement.server, kFirst, 0, {}).rc;
    if (target == 0) {
        // Rows came with the execute: the cursor goes back before the first
        // row (an empty result has none to go back from).
        if (rc == SQL_NO_DATA_FOUND)
            return true;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return failed(rc);
        rc = client.extendedFetchBindCol(statement.server, kPrior, 0, {}).rc;
        return rc == SQL_NO_DATA_FOUND || failed(rc);
    }
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        return failed(rc);
    std::uint32_t at = 1;
    while (at < target) {
        const std::uint32_t n = std::min<std::uint32_t>(target - at, kMaxReadAhead);
        if (n == 1) {
            rc = client.fetch(statement.server).rc;
            if (rc == SQL_NO_DATA_FOUND || rc == kCallFailed)
                return failed(rc);
            ++at;
            continue;
        }
        const Outcome<ExtendedFetchBindColResult> got =
            client.extendedFetchBindCol(statement.server, kNext, static_cast<std::int32_t>(n), {});
        if (got.failed() || (got.value.rowCount == 0 && got.rc != SQL_ERROR))
            return failed(got.rc);
        // A row that failed was passed over too: the cursor stands after it.
        at += got.value.rowCount + (got.rc == SQL_ERROR ? 1 : 0);
    }
    return true;
}

namespace {
const std::vector<BindColumn>& wireColumns(Statement& statement);
} // namespace

const std::vector<BindColumn>& driver::readAheadRequest(Statement& statement)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (ahead.requestStale) {
        ahead.request = wireColumns(statement);
        ahead.boundCount = ahead.request.size();
        for (const auto& [column, cType] : ahead.noted)
            ahead.request.push_back(BindColumn {column, cType, -1});
        ahead.requestStale = false;
    }
    return ahead.request;
}

SQLRETURN driver::takeRowset(
    Statement& statement, DriverConnection& connection, Outcome<RowsetResult>& got)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (got.failed())
        return connection.finish(statement, got.rc, statement.server);
    ahead.held = std::move(got.value.values);
    ahead.rows = got.value.rowCount;
    ahead.next = 0;
    ahead.tailRc = got.rc;
    ahead.tailStatus = got.value.rowStatus;
    if (ahead.rows > 0 && ahead.held.columns() != ahead.request.size()) {
        ahead.held.clear();
        ahead.rows = 0;
        ahead.tailRc = 0;
        statement.post("08S01", "Communication link failure: a rowset came without its values");
        return SQL_ERROR;
    }
    // A failed first row is the next fetch's to answer (fetchFailedRow).
    if (ahead.rows > 0 || got.rc == SQL_ERROR)
        return SQL_SUCCESS;
    ahead.tailRc = 0;
    ahead.fromHeld = false;
    if (got.rc == SQL_NO_DATA_FOUND || got.rc == SQL_SUCCESS) {
        ahead.tailStatus = SQL_ROW_NOROW;
        ahead.pastEnd = true;
        return SQL_NO_DATA_FOUND;
    }
    ahead.tailStatus = SQL_ROW_SUCCESS;
    return connection.finish(statement, got.rc, statement.server);
}

namespace {

const std::vector<BindColumn>& wireColumns(Statement& statement)
{
    if (statement.wireColumnsStale) {
        statement.wireColumns.clear();
        for (const auto& [number, binding] : statement.columns)
            statement.wireColumns.push_back(BindColumn {number, *wireCType(binding.cType),
                wireLength(binding.cType, binding.bufferLength)});
        statement.wireColumnsStale = false;
    }
    return statement.wireColumns;
}

// Writes a row's bound columns (values in binding order) into rowset row `row`.
template <typename ValueOf>
SQLRETURN deliverRow(Statement& statement, std::size_t row, SQLRETURN rc, ValueOf valueOf)
{
    std::size_t i = 0;
    for (const auto& [number, binding] : statement.columns) {
        const ElementPlace place = rowElement(binding.target, binding.indicator, binding.cType,
            binding.bufferLength, statement.bindType, row);
        rc = combine(rc, valueOf(i++, number, binding, place));
    }
    return rc;
}

// Writes the bound columns of a row whose values (one per bound column, in
// binding order) the server sent into rowset row `row`. A truncation the
// server reported belongs to the whole row (rc).
SQLRETURN deliverBound(
    Statement& statement, std::size_t row, SQLRETURN rc, const BoundValue* values)
{
    return deliverRow(statement, row, rc,
        [&](std::size_t i, SQLUSMALLINT, const ColumnBinding& binding, const ElementPlace& place) {
            return deliverValue(values[i].value, values[i].indicator, SQL_SUCCESS, binding.cType,
                place.target, binding.bufferLength, place.indicator, statement);
        });
}

// One row of the server's cursor, in a direction, into rowset row `row`: one
// round trip.
SQLRETURN fetchOneRow(
    Statement& statement, DriverConnection& connection, std::uint16_t direction, std::size_t row)
{
    OdbcClient& client = connection.client();
    if (statement.columns.empty()) {
        const std::int32_t rc = direction == kNext
            ? client.fetch(statement.server).rc
            : client.extendedFetchBindCol(statement.server, direction, 0, {}).rc;
        return connection.finish(statement, rc, statement.server);
    }
    const std::vector<BindColumn>& columns = wireColumns(statement);
    std::vector<BoundValue> values;
    std::int32_t rc = 0;
    if (direction == kNext) {
        Outcome<std::vector<BoundValue>> got = client.fetchBindCol(statement.server, columns);
        rc = got.rc;
        values = std::move(got.value);
    } else {
        Outcome<ExtendedFetchBindColResult> got =
            client.extendedFetchBindCol(statement.server, direction, 0, columns);
        rc = got.rc;
        values = std::move(got.value.values);
    }
    const SQLRETURN result = connection.finish(statement, rc, statement.server);
    if (!SQL_SUCCEEDED(result))
        return result;
    if (values.size() != columns.size()) {
        statement.post("08S01", "Communication link failure: a row came without its columns");
        return SQL_ERROR;
    }
    return deliverBound(statement, row, result, values.data());
}

bool readsAhead(const Statement& statement, const DriverConnection& connection)
{
    const driver::ReadAhead& ahead = statement.readAhead;
    return !ahead.off && (ahead.appRow >= 1 || !ahead.noted.empty() || ahead.cameWithExecute) &&
        connection.readAheadLimit() > 1 && !statement.named && !statement.local;
}

// Rows asked for in the next reply: from 16 four-fold up to the connection's
// limit, never fewer than the rowset.
std::uint32_t nextAsk(Statement& statement, DriverConnection& connection)
{
    driver::ReadAhead& ahead = statement.readAhead;
    const std::uint32_t limit = connection.readAheadLimit();
    ahead.ask = ahead.ask == 0 ? 16 : std::min<std::uint32_t>(ahead.ask * 4, limit);
    ahead.ask = std::clamp<std::uint32_t>(
        std::max<std::uint32_t>(ahead.ask, static_cast<std::uint32_t>(statement.rowsetSize)), 2,
        std::max<std::uint32_t>(limit, 2));
    return ahead.ask;
}

// The diagnostics of the tail of the rows held, into `into`: those taken when
// the rows came with the execute, else the server's. Returns rc.
SQLRETURN tailDiagnostics(
    Statement& statement, DriverConnection& connection, Handle& into, SQLRETURN rc)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (!ahead.tailStashed)
        return connection.finish(into, rc, statement.server);
    for (ErrorRecord& record : ahead.tailRecords)
        into.postServer(
            Diagnostic {std::move(record.sqlState), record.native, std::move(record.message)});
    ahead.tailRecords.clear();
    ahead.tailStashed = false;
    return rc;
}

// The warning that ends a reply on the current row, for the application: the
// server's records less one 01004 for each noted value the reply cut (the
// application reads those whole from the server's cursor). SQL_SUCCESS when
// nothing is left.
SQLRETURN heldRowWarning(Statement& statement, DriverConnection& connection)
{
    const driver::ReadAhead& ahead = statement.readAhead;
    std::size_t cuts = 0;
    for (std::size_t k = ahead.boundCount; k < ahead.request.size(); ++k)
        cuts += ahead.cut(k) ? 1 : 0;
    if (cuts == 0)
        return tailDiagnostics(statement, connection, statement, SQL_SUCCESS_WITH_INFO);
    Handle drained(HandleKind::Statement);
    tailDiagnostics(statement, connection, drained, SQL_SUCCESS_WITH_INFO);
    SQLRETURN rc = SQL_SUCCESS;
    Diagnostic record;
    while (drained.takeDiagnostic(&record)) {
        if (cuts > 0 && record.sqlState == "01004") {
            --cuts;
            continue;
        }
        statement.postServer(std::move(record));
        rc = SQL_SUCCESS_WITH_INFO;
    }
    return rc;
}

// Takes the diagnostics of the tail of the rows held from the server at
// once (a warning of the last row, the error of the row after): a call of the
// application on the statement before it reaches that row would clear them
// at the server.
void stashTail(Statement& statement, DriverConnection& connection)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (ahead.tailStashed || (ahead.tailRc != SQL_ERROR && ahead.tailRc != SQL_SUCCESS_WITH_INFO))
        return;
    Handle drained(HandleKind::Statement);
    connection.finish(drained, ahead.tailRc, statement.server);
    Diagnostic record;
    while (drained.takeDiagnostic(&record))
        ahead.tailRecords.push_back(
            ErrorRecord {std::move(record.sqlState), record.native, std::move(record.message)});
    ahead.tailStashed = true;
}

// Asks for the rowset after the rows just taken when the reply left more
// rows to come and carried no diagnostic (one waiting at the server would be
// cleared by the next fetch): orla-server builds it while the application
// reads these.
void postNextRowset(Statement& statement, DriverConnection& connection)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (!connection.pipelines() || ahead.posted || ahead.rows == 0 || ahead.tailRc != SQL_SUCCESS ||
        ahead.tailStatus == SQL_ROW_NOROW)
        return;
    const std::uint32_t last = ahead.ask;
    const std::uint32_t ask = nextAsk(statement, connection);
    ahead.posted = connection.client().postRowset(
        statement.server, static_cast<std::int32_t>(ask), readAheadRequest(statement));
    // Another call waits for its reply: this rowset is asked for when needed.
    if (!ahead.posted)
        ahead.ask = last;
}

// Writes the bound columns of the current held row into rowset row `row`.
SQLRETURN deliverHeld(Statement& statement, std::size_t row, SQLRETURN rc)
{
    const driver::ReadAhead& ahead = statement.readAhead;
    return deliverRow(statement, row, rc,
        [&](std::size_t i, SQLUSMALLINT, const ColumnBinding& binding, const ElementPlace& place) {
            const RowsetBuffer::Cell cell = ahead.value(i);
            return deliverValue(cell.value, cell.indicator, SQL_SUCCESS, binding.cType,
                place.target, binding.bufferLength, place.indicator, statement);
        });
}

// The row after those held, which failed in its rowset; the server's cursor
// stands after it. When the rowset read columns the application reads with
// SQLGetData, the failure may be one of those reads, which row by row fails
// the read and not the fetch: the server's cursor is put back before the
// row, which is fetched again by itself, and the rest of the result is read
// row by row. Otherwise the fetch fails as it would row by row.
SQLRETURN fetchFailedRow(Statement& statement, DriverConnection& connection, std::size_t row)
{
    driver::ReadAhead& ahead = statement.readAhead;
    ahead.fromHeld = false;
    if (ahead.request.size() > ahead.boundCount) {
        const bool first = ahead.appRow == 0;
        if (!stopReadingAhead(statement, connection, true))
            return SQL_ERROR;
        const SQLRETURN rc = fetchOneRow(statement, connection, first ? kFirst : kNext, row);
        if (rc != SQL_NO_DATA_FOUND)
            ++ahead.appRow;
        return rc;
    }
    ahead.tailRc = 0;
    ahead.tailStatus = SQL_ROW_SUCCESS;
    ++ahead.appRow;
    return tailDiagnostics(statement, connection, statement, SQL_ERROR);
}

// The next row from those read ahead, fetching the next rowset when none is
// held.
SQLRETURN fetchHeldRow(Statement& statement, DriverConnection& connection, std::size_t row)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (!ahead.holdsRows()) {
        if (ahead.tailStatus == SQL_ROW_NOROW && ahead.tailRc == 0) {
            ahead.pastEnd = true;
            ahead.fromHeld = false;
            return SQL_NO_DATA_FOUND;
        }
        if (ahead.tailRc != SQL_ERROR) {
            OdbcClient& client = connection.client();
            Outcome<RowsetResult> got;
            std::vector<ErrorRecord> records;
            bool early = false;
            if (ahead.posted) {
                ahead.posted = false;
                got = client.collectRowset(statement.server, &records, &early);
            } else {
                const std::uint32_t ask = nextAsk(statement, connection);
                got = client.fetchRowset(
                    statement.server, static_cast<std::int32_t>(ask), readAheadRequest(statement));
            }
            const SQLRETURN taken = takeRowset(statement, connection, got);
            if (taken != SQL_SUCCESS)
                return taken;
            if (early && ahead.tailRc != 0) {
                ahead.tailRecords = std::move(records);
                ahead.tailStashed = true;
            }
            stashTail(statement, connection);
            postNextRowset(statement, connection);
        }
        if (!ahead.holdsRows())
            return fetchFailedRow(statement, connection, row);
    }
    ahead.current = ahead.next++;
    ahead.fromHeld = true;
    ++ahead.appRow;
    SQLRETURN rc = SQL_SUCCESS;
    if (ahead.next == ahead.rows && ahead.tailRc == SQL_SUCCESS_WITH_INFO) {
        // The warning of this row waits on the server statement.
        ahead.tailRc = 0;
        rc = heldRowWarning(statement, connection);
    }
    return deliverHeld(statement, row, rc);
}

} // namespace

std::uint32_t driver::firstRowsetSize(Statement& statement, DriverConnection& connection)
{
    statement.readAhead.ask = 0;
    return nextAsk(statement, connection);
}

void driver::takeFirstRowset(
    Statement& statement, DriverConnection& connection, ExecuteFetchResult& got)
{
    driver::ReadAhead& ahead = statement.readAhead;
    ahead.cameWithExecute = true;
    Outcome<RowsetResult> rowset {got.fetchRc, std::move(got.rowset)};
    // An empty result has ended here: the first fetch answers it.
    if (takeRowset(statement, connection, rowset) != SQL_SUCCESS)
        return;
    // Taken now: the application's calls before its fetch would clear them
    // at the server.
    stashTail(statement, connection);
    // The next rowset is asked for ahead only once the application fetches:
    // a lookup that reads a few rows and closes would not use it.
}

namespace {

// One row of the server's cursor, in a direction, into rowset row `row`: read
// ahead when the cursor allows it, else one round trip.
SQLRETURN fetchServerRow(
    Statement& statement, DriverConnection& connection, std::uint16_t direction, std::size_t row)
{
    driver::ReadAhead& ahead = statement.readAhead;
    if (direction != kNext) {
        // Only the previous row depends on where the server's cursor stands.
        if (direction == kPrior) {
            if (!stopReadingAhead(statement, connection))
                return SQL_ERROR;
        } else {
            ahead.pastEnd = false;
            ahead.appRow = 0; // not moved back: the server's cursor goes to an end itself
            stopReadingAhead(statement, connection);
        }
        return fetchOneRow(statement, connection, direction, row);
    }
    if (readsAhead(statement, connection)) {
        if (!ahead.requestStale || !ahead.ahead())
            return fetchHeldRow(statement, connection, row);
        // Columns were bound after the rows were read: from here on the
        // server's cursor answers.
        if (!stopReadingAhead(statement, connection))
            return SQL_ERROR;
    }
    const SQLRETURN rc = fetchOneRow(statement, connection, kNext, row);
    ahead.fromHeld = false;
    if (rc != SQL_NO_DATA_FOUND)
        ++ahead.appRow;
    return rc;
}

// The next row of a result made by the driver into rowset row `row`.
SQLRETURN fetchLocalRow(Statement& statement, std::size_t row)
{
    LocalResult& local = *statement.local;
    if (!local.next())
        return SQL_NO_DATA_FOUND;
    return deliverRow(statement, row, SQL_SUCCESS,
        [&](std::size_t, SQLUSMALLINT number, const ColumnBinding& binding,
            const ElementPlace& place) -> SQLRETURN {
            const LocalValue* value = local.value(number);
            const LocalColumn* column = local.column(number);
            if (value == nullptr || column == nullptr) {
                statement.postError(ERR_DESCRIPTOR_INDEX);
                return SQL_ERROR;
            }
            const auto wire = localWireValue(*value, column->sqlType, *wireCType(binding.cType));
            if (!wire) {
                statement.post("07006", "Restricted data type attribute violation");
                return SQL_ERROR;
            }
            return deliverValue(wire->value, wire->indicator, SQL_SUCCESS, binding.cType,
                place.target, binding.bufferLength, place.indicator, statement);
        });
}

// A rowset: up to rowsetSize rows, the first in `direction`, the others the
// next ones. Rows that were not filled get SQL_ROW_NOROW. A row that fails
// ends the rowset: its status is SQL_ROW_ERROR, and the call fails only when
// it was the first row.
SQLRETURN fetchRowset(Statement& statement, DriverConnection& connection, std::uint16_t direction,
    SQLULEN rowsetSize, SQLULEN* rowCount, SQLUSMALLINT* rowStatus)
{
    statement.piece.reset();
    SQLRETURN result = SQL_SUCCESS;
    SQLULEN rows = 0;
    bool reachedEnd = false;
    for (; rows < rowsetSize; ++rows) {
        const SQLRETURN rc = statement.local
            ? fetchLocalRow(statement, rows)
            : fetchServerRow(statement, connection, rows == 0 ? direction : kNext, rows);
        if (rc == SQL_NO_DATA_FOUND) {
            reachedEnd = direction != kPrior || rows > 0;
            break;
        }
        if (rowStatus != nullptr)
            rowStatus[rows] = rc == SQL_ERROR ? SQL_ROW_ERROR : SQL_ROW_SUCCESS;
        if (rc == SQL_ERROR) {
            result = rows == 0 ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
            ++rows;
            break;
        }
        result = combine(result, rc);
    }
    if (rowStatus != nullptr)
        for (SQLULEN i = rows; i < rowsetSize; ++i)
            rowStatus[i] = SQL_ROW_NOROW;
    if (rowCount != nullptr)
        *rowCount = rows;
    statement.lastRowsetRows = rows;
    statement.afterEnd = reachedEnd;
    return rows == 0 ? SQL_NO_DATA_FOUND : result;
}

// A rowset of several rows that ends at the end of the result (SQL_FETCH_LAST)
// or ends before the current one (SQL_FETCH_PRIOR). The server's cursor moves
// back one row at a time, without values, to the row before the rowset, and
// the rowset is then read forwards; a rowset that would begin before the first
// row is the first rowset, and SQL_FETCH_PRIOR from the first rowset answers
// SQL_NO_DATA_FOUND with the cursor before the first row.
SQLRETURN fetchBackRowset(Statement& statement, DriverConnection& connection,
    std::uint16_t direction, SQLULEN* rowCount, SQLUSMALLINT* rowStatus)
{
    const SQLULEN size = statement.rowsetSize;
    const auto noRows = [&]() {
        statement.piece.reset();
        statement.lastRowsetRows = 0;
        statement.afterEnd = false;
        if (rowStatus != nullptr)
            std::fill(rowStatus, rowStatus + size, static_cast<SQLUSMALLINT>(SQL_ROW_NOROW));
        if (rowCount != nullptr)
            *rowCount = 0;
        return SQLRETURN(SQL_NO_DATA_FOUND);
    };
    driver::ReadAhead& ahead = statement.readAhead;
    // Rows the cursor moves back; when it meets the start of the result after
    // fewer than `atFirst` of them, there is no row before the current rowset.
    SQLULEN moves = size;
    SQLULEN atFirst = 0;
    if (direction == kLast) {
        ahead.pastEnd = false;
        ahead.appRow = 0; // not moved back: the server's cursor goes to the end itself
        stopReadingAhead(statement, connection);
        const std::int32_t rc =
            connection.client().extendedFetchBindCol(statement.server, kLast, 0, {}).rc;
        if (rc == SQL_NO_DATA_FOUND)
            return noRows();
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return connection.finish(statement, rc, statement.server);
    } else {
        if (!stopReadingAhead(statement, connection))
            return SQL_ERROR;
        atFirst = statement.lastRowsetRows + (statement.afterEnd ? 1 : 0);
        if (atFirst == 0)
            return noRows(); // already before the first row
        moves += atFirst;
    }
    SQLULEN moved = 0;
    for (; moved < moves; ++moved) {
        const std::int32_t rc =
            connection.client().extendedFetchBindCol(statement.server, kPrior, 0, {}).rc;
        if (rc == SQL_NO_DATA_FOUND)
            break;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return connection.finish(statement, rc, statement.server);
    }
    if (moved < atFirst)
        return noRows();
    return fetchRowset(
        statement, connection, moved < moves ? kFirst : kNext, size, rowCount, rowStatus);
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        return fetchRowset(statement, connection, kNext, 1, nullptr, nullptr);
    });
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fFetchType, SQLLEN irow,
    SQLULEN* pcrow, SQLUSMALLINT* rgfRowStatus)
{
    (void)irow; // absolute, relative and bookmark fetches are not offered
    return onStatement(hstmt, [&](Statement& statement, DriverConnection& connection) {
        if (pcrow != nullptr)
            *pcrow = 0;
        std::uint16_t direction = 0;
        switch (fFetchType) {
        case SQL_FETCH_NEXT: direction = kNext; break;
        case SQL_FETCH_FIRST: direction = kFirst; break;
        case SQL_FETCH_LAST: direction = kLast; break;
        case SQL_FETCH_PRIOR: direction = kPrior; break;
        case SQL_FETCH_ABSOLUTE:
        case SQL_FETCH_RELATIVE:
        case SQL_FETCH_BOOKMARK:
            statement.postError(ERR_NOT_IMPLEMENTED, "absolute, relative and bookmark fetches");
            return SQLRETURN(SQL_ERROR);
        default: statement.postError(ERR_FETCH_TYPE); return SQLRETURN(SQL_ERROR);
        }
        // A result of the driver's is read forwards only.
        if (statement.local && direction != kNext) {
            statement.postError(ERR_NOT_IMPLEMENTED, "this result is read forwards only");
            return SQLRETURN(SQL_ERROR);
        }
        if ((direction == kLast || direction == kPrior) && statement.rowsetSize > 1)
            return fetchBackRowset(statement, connection, direction, pcrow, rgfRowStatus);
        return fetchRowset(
            statement, connection, direction, statement.rowsetSize, pcrow, rgfRowStatus);
    });
}
} // extern "C"
