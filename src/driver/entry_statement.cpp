// The ODBC entry points of statements, up to execution: allocation and
// freeing, SQLPrepare/SQLExecute/SQLExecDirect with the bound parameters sent
// along (data at execution gathered here first), statement options, cursor
// names and the catalog functions.
#include <algorithm>
#include <cstring>

#include "diag/errors.h"
#include "driver/driver_api.h"
#include "driver/driver_handles.h"
#include "driver/entry_fetch.h"
#include "driver/value_transfer.h"

using namespace driver;
// The rpc runtime has a Connection of its own.
using DriverConnection = driver::Connection;

namespace {

// The largest rowset the server takes; larger sizes are lowered to it.
constexpr SQLULEN kMaxRowsetSize = 4096;

// The bound parameters, read from the application's buffers (and the data
// gathered at execution); nullopt when one cannot be sent.
std::optional<std::vector<ParamValue>> boundParams(Statement& statement)
{
    // expected holds the next parameter number due; gaps before each bound number are filled with
    // NULL VARCHAR inputs. With parameters 1 and 3 bound, the list is 1, a NULL for 2, then 3.
    std::vector<ParamValue> values;
    SQLUSMALLINT expected = 1;
    for (const auto& [number, p] : statement.params) {
        // Parameters the application left out in between go as NULL.
        for (; expected < number; ++expected)
            values.push_back(ParamValue {
                SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, ColumnValue(), 0, SQL_NULL_DATA});
        // Data that SQLPutData gathered for this parameter, if any; isNull is set when SQLPutData
        // was given SQL_NULL_DATA.
        const auto gathered = statement.pending.data.find(number);
        const bool isNull = statement.pending.isNull.count(number) != 0;
        auto value = paramValue(p.paramType, p.cType, p.sqlType, p.columnSize, p.scale, p.value,
            p.bufferLength, p.indicator,
            gathered != statement.pending.data.end() ? &gathered->second : nullptr, isNull,
            statement);
        // One parameter that paramValue cannot turn into a value makes the whole list fail, and
        // nothing is sent.
        if (!value)
            return std::nullopt;
        values.push_back(std::move(*value));
        // Moves the expected number past this one, so the next gap is measured from here.
        expected = static_cast<SQLUSMALLINT>(number + 1);
    }
    return values;
}

// The types of the bound parameters, as the description of the prepared
// text's result is kept for them.
std::vector<ParamTypes> paramTypes(const Statement& statement)
{
    // Number and type fields of each bound parameter; the description uses them to tell whether a
    // run has the same parameter types as the last one.
    std::vector<ParamTypes> types;
    for (const auto& [number, p] : statement.params)
        types.emplace_back(number, p.paramType, p.cType, p.sqlType, p.columnSize, p.scale);
    return types;
}

// The prepared statement runs again as its last result was read (reading
// ahead, the same parameter types, never a named cursor): its first rowset
// may come with the execute.
bool executesWithFirstRowset(Statement& statement, DriverConnection& connection)
{
    // All four conditions must hold: the server offers the composite operation, more than one row
    // may be read ahead, the cursor has not been named, and reads were noted for exactly these
    // parameter types.
    return connection.client().servesExecuteFetch() && connection.readAheadLimit() > 1 &&
        !statement.named && statement.description.readsFor(paramTypes(statement)) != nullptr;
}

// Executes the prepared statement with "SQLExecuteFetch": the first rowset of
// its result (for the bound columns and those its last first row was read
// for) and the row and column counts come in the same reply. nullopt when the
// server does not serve the operation: nothing ran, and the caller executes
// the usual way.
std::optional<SQLRETURN> runWithFirstRowset(
    Statement& statement, DriverConnection& connection, const std::vector<ParamValue>& values)
{
    OdbcClient& client = connection.client();
    driver::ReadAhead& ahead = statement.readAhead;
    // The dereference depends on executesWithFirstRowset having just seen readsFor return non-null
    // for the same parameter types.
    ahead.noted = *statement.description.readsFor(paramTypes(statement));
    const std::uint32_t rows = firstRowsetSize(statement, connection);
    Outcome<ExecuteFetchResult> got = client.executeFetch(
        statement.server, values, static_cast<std::int32_t>(rows), readAheadRequest(statement));
    // servesExecuteFetch is asked again after the call: a failure with it now false is taken as
    // the operation not being served, so the read-ahead state set above is cleared and the caller
    // runs the plain execute.
    if (got.failed() && !client.servesExecuteFetch()) {
        ahead = driver::ReadAhead {};
        return std::nullopt;
    }
    const SQLRETURN result = connection.finish(statement, got.rc, statement.server);
    // The description learns whether this run succeeded and with which parameter types, whatever
    // the reply held.
    statement.description.executed(SQL_SUCCEEDED(result), paramTypes(statement));
    // Anything but a plain success, a warning included, stops here: no counts or rows from this
    // reply are kept.
    if (got.rc != SQL_SUCCESS)
        return result;
    // A negative column count means the reply carried no counts, so the kept column count and the
    // row count are left alone.
    if (got.value.columnCount >= 0) {
        statement.description.noteCount(got.value.columnCount);
        ahead.rowCount = got.value.rowCount;
    }
    if (got.value.fetched)
        takeFirstRowset(statement, connection, got.value);
    return result;
}

// Sends the statement with its parameters: SQLExecDirect or SQLExecute alone
// without parameters, else the composite operations that bind and run in
// one round trip; a prepared statement run again as before, with its first
// rowset.
SQLRETURN run(
    Statement& statement, DriverConnection& connection, bool direct, const std::string& text)
{
    OdbcClient& client = connection.client();
    std::optional<std::vector<ParamValue>> values;
    // Parameters are read only when some are bound; the pending data is cleared right after being
    // read, even on failure, so gathered data serves one run only.
    if (!statement.params.empty()) {
        values = boundParams(statement);
        statement.pending = Statement::PendingExecution {};
        if (!values)
            return SQL_ERROR;
    }
    // Only a prepared statement tries the composite execute; without parameters it is sent an
    // empty list.
    if (!direct && executesWithFirstRowset(statement, connection)) {
        const std::optional<SQLRETURN> done = runWithFirstRowset(
            statement, connection, values ? *values : std::vector<ParamValue> {});
        if (done)
            return *done;
    }
    // Four calls: direct or prepared, each with or without parameters.
    std::int32_t rc = 0;
    if (!values)
        rc = direct ? client.execDirect(statement.server, text) : client.execute(statement.server);
    else
        rc = direct ? client.execDirectParams(statement.server, text, *values)
                    : client.executeParams(statement.server, *values);
    const SQLRETURN result = connection.finish(statement, rc, statement.server);
    // Only a prepared statement updates its kept description; a direct text's description was
    // forgotten in execute.
    if (!direct) {
        statement.description.executed(SQL_SUCCEEDED(result), paramTypes(statement));
        // The first row comes with what the last result's first row was read for.
        if (statement.description.usable())
            statement.readAhead.noted = statement.description.reads();
    }
    return result;
}

// SQLExecute / SQLExecDirect: waits for data at execution when a bound
// parameter asks for it, else runs now.
SQLRETURN execute(Statement& statement, DriverConnection& connection, bool direct, std::string text)
{
    // A prepared text keeps its description until it runs with other
    // parameter types; the server describes any other text.
    statement.resetCursor();
    if (direct)
        statement.description.forget();
    else
        statement.description.suspend();
    // Pending state is rebuilt from scratch: each parameter whose indicator asks for data at
    // execution is queued in the order the bindings are walked.
    statement.pending = Statement::PendingExecution {};
    for (const auto& [number, p] : statement.params)
        if (isDataAtExec(p.indicator))
            statement.pending.waiting.push_back(number);
    if (statement.pending.waiting.empty())
        return run(statement, connection, direct, text);
    // Direction and text are held for SQLParamData, which runs the statement once every queued
    // parameter has had its turn.
    statement.pending.active = true;
    statement.pending.direct = direct;
    statement.pending.text = std::move(text);
    return SQL_NEED_DATA;
}

// The application names the cursor (sets or reads its name): positioned
// statements may use it from now on, so the server's cursor must stand on
// the application's row and this statement never reads ahead again.
bool nameCursor(Statement& statement, DriverConnection& connection)
{
    // The statement is marked named before anything else, so it stays named even when stopping the
    // read-ahead fails.
    statement.named = true;
    const driver::ReadAhead& ahead = statement.readAhead;
    // Stopping is needed only when read-ahead is on and rows have been read ahead; otherwise
    // nothing is sent.
    return ahead.off || !ahead.ahead() || stopReadingAhead(statement, connection);
}

std::optional<std::string> catalogArgument(
    const SQLCHAR* text, SQLSMALLINT length, Handle& diagnostics, bool* given)
{
    *given = text != nullptr;
    return textArgument(text, length, diagnostics);
}

// A catalog function's names: absent when the application gave a null pointer.
bool catalogNames(std::initializer_list<std::pair<const SQLCHAR*, SQLSMALLINT>> in,
    std::vector<CatalogArg>* out, Handle& diagnostics)
{
    // Stops at the first name that cannot be read, leaving earlier names in out and returning
    // false.
    for (const auto& [text, length] : in) {
        bool given = false;
        const auto value = catalogArgument(text, length, diagnostics, &given);
        if (!value)
            return false;
        // A null pointer becomes an empty CatalogArg, which stays distinct from a given empty
        // string.
        out->push_back(given ? CatalogArg(*value) : CatalogArg());
    }
    return true;
}

// The ODBC 2 name of an SQL type that an ODBC 3 or wide-character application
// asks the catalog about.
SQLSMALLINT serverTypeOf(SQLSMALLINT sqlType)
{
    // Wide and ODBC 3 date and time types map onto their ODBC 2 counterparts; SQL_WVARCHAR becomes
    // SQL_VARCHAR, and any other type passes unchanged.
    switch (sqlType) {
    case SQL_WCHAR: return SQL_CHAR;
    case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return sqlType;
    }
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC ConnectionHandle, SQLHSTMT* StatementHandle)
{
    // Takes the connection's lock and clears its diagnostics itself, since no statement exists
    // yet.
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    if (StatementHandle == nullptr) {
        connection->post("S1009", "Invalid argument value");
        return SQL_ERROR;
    }
    if (!connection->connected()) {
        connection->post("08003", "Connection not open");
        return SQL_ERROR;
    }
    const Outcome<std::uint32_t> allocated =
        connection->client().allocStmt(connection->serverConnection());
    // No server statement exists yet, so 0 is passed where statement calls pass their server
    // handle.
    const SQLRETURN rc = connection->finish(*connection, allocated.rc, 0);
    if (!SQL_SUCCEEDED(rc))
        return rc;
    *StatementHandle = connection->addStatement(allocated.value);
    return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    Statement* statement = statementOf(StatementHandle);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    DriverConnection& connection = *statement->connection;
    std::lock_guard lock(connection.mutex);
    statement->clearDiagnostics();
    switch (Option) {
    case SQL_UNBIND:
        // Unbinding also forgets the kept description and marks the requested columns stale.
        statement->columns.clear();
        statement->description.forget();
        statement->wireColumnsStale = true;
        statement->readAhead.requestStale = true;
        return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
        // Dropping the parameter bindings also ends any execution waiting for data.
        statement->params.clear();
        statement->pending = Statement::PendingExecution {};
        return SQL_SUCCESS;
    case SQL_CLOSE: {
        statement->pending = Statement::PendingExecution {};
        // A cursor whose rows have all arrived and that locks nothing is
        // closed at the server along with the next call on the statement.
        const bool later = statement->readAhead.closable() && !statement->named;
        statement->resetCursor();
        // Without a connection, the local reset is all there is to do, and it succeeds.
        if (!connection.connected())
            return SQL_SUCCESS;
        if (later) {
            connection.client().closeLater(statement->server);
            return SQL_SUCCESS;
        }
        return connection.finish(*statement,
            connection.client().freeStmt(statement->server, SQL_CLOSE), statement->server);
    }
    case SQL_DROP:
        // A server that has gone has dropped its statements with it.
        if (connection.connected())
            connection.client().freeStmt(statement->server, SQL_DROP);
        connection.dropStatement(statement);
        return SQL_SUCCESS;
    default: statement->postError(ERR_OPTION_IDENTIFIER); return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLPrepare(
    SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        const auto text = textArgument(StatementText, TextLength, statement);
        if (!text)
            return SQLRETURN(SQL_ERROR);
        // The old result is cleared before the new text is sent, and the description is marked
        // prepared only when the server accepts the text.
        statement.resetResult();
        const SQLRETURN rc = connection.finish(
            statement, connection.client().prepare(statement.server, *text), statement.server);
        if (SQL_SUCCEEDED(rc))
            statement.description.prepared();
        return rc;
    });
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        // A prepared statement runs with no text of its own.
        return execute(statement, connection, false, std::string());
    });
}

SQLRETURN SQL_API SQLExecDirect(
    SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        auto text = textArgument(StatementText, TextLength, statement);
        if (!text)
            return SQLRETURN(SQL_ERROR);
        // The text is moved in because execute may keep it until data at execution has been
        // gathered.
        return execute(statement, connection, true, std::move(*text));
    });
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType,
    SQLSMALLINT fCType, SQLSMALLINT fSqlType, SQLULEN cbColDef, SQLSMALLINT ibScale,
    SQLPOINTER rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue)
{
    return onStatement(hstmt, [&](Statement& statement, DriverConnection&) {
        // Parameter 0 is refused; any other number is accepted without asking the server.
        if (ipar == 0) {
            statement.postError(ERR_DESCRIPTOR_INDEX);
            return SQLRETURN(SQL_ERROR);
        }
        // SQL_C_DEFAULT and SQL_C_NUMERIC are accepted here besides the types wireCType allows.
        if (fCType != SQL_C_DEFAULT && fCType != SQL_C_NUMERIC && !wireCType(fCType)) {
            statement.postError(ERR_BUFFER_TYPE);
            return SQLRETURN(SQL_ERROR);
        }
        // Only the binding is stored; the buffers are read when the statement runs, in
        // boundParams.
        statement.params[ipar] = ParamBinding {
            fParamType, fCType, fSqlType, cbColDef, ibScale, rgbValue, cbValueMax, pcbValue};
        return SQLRETURN(SQL_SUCCESS);
    });
}

SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* Value)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        Statement::PendingExecution& pending = statement.pending;
        if (!pending.active) {
            statement.postError(ERR_SEQUENCE);
            return SQLRETURN(SQL_ERROR);
        }
        // currentStarted means the application has already been handed the current parameter, so
        // this call moves on to the next one. With parameters 2 and 5 waiting, the calls hand out
        // 2, then 5, then run the statement.
        if (pending.currentStarted) {
            ++pending.current;
            pending.currentStarted = false;
        }
        if (pending.current < pending.waiting.size()) {
            const SQLUSMALLINT number = pending.waiting[pending.current];
            pending.currentStarted = true;
            // Creates an empty entry, so a parameter given no SQLPutData data is sent as empty
            // data rather than as missing.
            pending.data[number];
            if (Value != nullptr)
                *Value = statement.params[number].value;
            return SQLRETURN(SQL_NEED_DATA);
        }
        // Copied out because run clears pending when parameters are read, which would destroy a
        // text passed by reference.
        const bool direct = pending.direct;
        const std::string text = pending.text;
        return run(statement, connection, direct, text);
    });
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER Data, SQLLEN StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection&) {
        Statement::PendingExecution& pending = statement.pending;
        // Data is accepted only after SQLParamData has handed out a parameter.
        if (!pending.active || !pending.currentStarted) {
            statement.postError(ERR_SEQUENCE);
            return SQLRETURN(SQL_ERROR);
        }
        const SQLUSMALLINT number = pending.waiting[pending.current];
        if (StrLen_or_Ind == SQL_NULL_DATA) {
            // NULL marks the parameter and drops any data gathered for it so far.
            pending.isNull[number] = true;
            pending.data.erase(number);
            return SQLRETURN(SQL_SUCCESS);
        }
        const ParamBinding& p = statement.params[number];
        std::size_t length = 0;
        // With SQL_NTS the length is measured: wide data counts 16-bit units and doubles them, so
        // a two-character wide string gives 4 bytes.
        if (StrLen_or_Ind == SQL_NTS && Data != nullptr)
            length = p.cType == SQL_C_WCHAR
                ? std::char_traits<char16_t>::length(static_cast<const char16_t*>(Data)) * 2
                : std::strlen(static_cast<const char*>(Data));
        else if (StrLen_or_Ind >= 0)
            length = static_cast<std::size_t>(StrLen_or_Ind);
        else {
            // Negative lengths other than SQL_NTS and SQL_NULL_DATA are refused.
            statement.postError(ERR_BUFFER_LENGTH);
            return SQLRETURN(SQL_ERROR);
        }
        if (Data != nullptr && length > 0)
            pending.data[number].append(static_cast<const char*>(Data), length);
        return SQLRETURN(SQL_SUCCESS);
    });
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* pcpar)
{
    return onStatement(hstmt, [&](Statement& statement, DriverConnection& connection) {
        const Outcome<std::int16_t> got = connection.client().numParams(statement.server);
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (SQL_SUCCEEDED(rc) && pcpar != nullptr)
            *pcpar = got.value;
        return rc;
    });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        const driver::ReadAhead& ahead = statement.readAhead;
        // A row count from the composite execute is answered locally only while ahead.appRow is 0;
        // after that the server is asked.
        if (ahead.rowCount && ahead.appRow == 0) {
            if (RowCount != nullptr)
                *RowCount = *ahead.rowCount;
            return SQLRETURN(SQL_SUCCESS);
        }
        const Outcome<std::int32_t> got = connection.client().rowCount(statement.server);
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (SQL_SUCCEEDED(rc) && RowCount != nullptr)
            *RowCount = got.value;
        return rc;
    });
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt)
{
    return onStatement(hstmt, [&](Statement& statement, DriverConnection& connection) {
        // The next result may have other columns, so the kept description is suspended.
        statement.description.suspend();
        return connection.finish(
            statement, connection.client().moreResults(statement.server), statement.server);
    });
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        // Cancelling ends any execution that is waiting for data at execution.
        statement.pending = Statement::PendingExecution {};
        // The server closes the cursor.
        statement.resetCursor();
        statement.description.suspend();
        return connection.finish(
            statement, connection.client().cancel(statement.server), statement.server);
    });
}

SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
    SQLSMALLINT BufferLength, SQLSMALLINT* NameLength)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        // Reading the name also counts as naming the cursor, so read-ahead is stopped before the
        // server is asked.
        if (!nameCursor(statement, connection))
            return SQLRETURN(SQL_ERROR);
        const Outcome<std::string> got = connection.client().getCursorName(statement.server);
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        const SQLRETURN copied =
            copyText(got.value, CursorName, BufferLength, NameLength, statement);
        // A copy that did not fully succeed (a name cut short, for example) decides the result
        // over the server's.
        return copied != SQL_SUCCESS ? copied : rc;
    });
}

SQLRETURN SQL_API SQLSetCursorName(
    SQLHSTMT StatementHandle, SQLCHAR* CursorName, SQLSMALLINT NameLength)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        const auto name = textArgument(CursorName, NameLength, statement);
        // The name is read first, so a bad argument leaves the statement unnamed; nameCursor runs
        // only when the name is good.
        if (!name || !nameCursor(statement, connection))
            return SQLRETURN(SQL_ERROR);
        return connection.finish(statement,
            connection.client().setCursorName(statement.server, *name), statement.server);
    });
}

SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLULEN Value)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        // The binding layout is the application's alone: the server never
        // sees its arrays.
        if (Option == SQL_BIND_TYPE) {
            statement.bindType = Value;
            return SQLRETURN(SQL_SUCCESS);
        }
        // Any other option may change the result, so the kept description is forgotten before the
        // server is asked.
        statement.description.forget();
        // The server checks the rowset size (0 refused, large sizes lowered
        // with 01S02); the driver then fills rowsets of the size it kept.
        const std::int32_t value = static_cast<std::int32_t>(std::min<SQLULEN>(Value, 0x7FFFFFFF));
        const SQLRETURN rc = connection.finish(statement,
            connection.client().setStmtOption(statement.server, Option, value), statement.server);
        if (Option == SQL_ROWSET_SIZE && SQL_SUCCEEDED(rc))
            statement.rowsetSize = std::min<SQLULEN>(Value, kMaxRowsetSize);
        return rc;
    });
}

SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLPOINTER Value)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        if (Option == SQL_BIND_TYPE) {
            if (Value != nullptr)
                std::memcpy(Value, &statement.bindType, sizeof statement.bindType);
            return SQLRETURN(SQL_SUCCESS);
        }
        const Outcome<OptionValue> got =
            connection.client().getStmtOption(statement.server, Option);
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (SQL_SUCCEEDED(rc) && Value != nullptr)
            std::memcpy(Value, &got.value.number, sizeof got.value.number);
        return rc;
    });
}

SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
    SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName, SQLSMALLINT NameLength3,
    SQLCHAR* TableType, SQLSMALLINT NameLength4)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        std::vector<CatalogArg> names;
        if (!catalogNames({{CatalogName, NameLength1}, {SchemaName, NameLength2},
                              {TableName, NameLength3}, {TableType, NameLength4}},
                &names, statement))
            return SQLRETURN(SQL_ERROR);
        // The old result is cleared only after every name has been read, so a bad argument leaves
        // the current result in place.
        statement.resetResult();
        return connection.finish(statement,
            connection.client().tables(statement.server, names[0], names[1], names[2], names[3]),
            statement.server);
    });
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
    SQLSMALLINT NameLength1, SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
    SQLSMALLINT NameLength3, SQLCHAR* ColumnName, SQLSMALLINT NameLength4)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        std::vector<CatalogArg> names;
        if (!catalogNames({{CatalogName, NameLength1}, {SchemaName, NameLength2},
                              {TableName, NameLength3}, {ColumnName, NameLength4}},
                &names, statement))
            return SQLRETURN(SQL_ERROR);
        // Same order as SQLTables: read all four names, clear the old result, then ask the server.
        statement.resetResult();
        return connection.finish(statement,
            connection.client().columns(statement.server, names[0], names[1], names[2], names[3]),
            statement.server);
    });
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
    SQLSMALLINT NameLength1, SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
    SQLSMALLINT NameLength3, SQLUSMALLINT Unique, SQLUSMALLINT Reserved)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        std::vector<CatalogArg> names;
        if (!catalogNames(
                {{CatalogName, NameLength1}, {SchemaName, NameLength2}, {TableName, NameLength3}},
                &names, statement))
            return SQLRETURN(SQL_ERROR);
        // Three names go to the server; Unique and Reserved are passed on unchanged.
        statement.resetResult();
        return connection.finish(statement,
            connection.client().statistics(
                statement.server, names[0], names[1], names[2], Unique, Reserved),
            statement.server);
    });
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
    SQLCHAR* CatalogName, SQLSMALLINT NameLength1, SQLCHAR* SchemaName, SQLSMALLINT NameLength2,
    SQLCHAR* TableName, SQLSMALLINT NameLength3, SQLUSMALLINT Scope, SQLUSMALLINT Nullable)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        std::vector<CatalogArg> names;
        if (!catalogNames(
                {{CatalogName, NameLength1}, {SchemaName, NameLength2}, {TableName, NameLength3}},
                &names, statement))
            return SQLRETURN(SQL_ERROR);
        // Three names go to the server, with IdentifierType, Scope and Nullable passed on
        // unchanged.
        statement.resetResult();
        return connection.finish(statement,
            connection.client().specialColumns(
                statement.server, IdentifierType, names[0], names[1], names[2], Scope, Nullable),
            statement.server);
    });
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        // The requested type is mapped to its ODBC 2 name before it is sent.
        statement.resetResult();
        return connection.finish(statement,
            connection.client().getTypeInfo(statement.server, serverTypeOf(DataType)),
            statement.server);
    });
}

} // extern "C"
