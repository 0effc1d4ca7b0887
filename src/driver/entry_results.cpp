// The ODBC entry points that describe a result and bind its columns: the
// description of the result columns (the server's, or those of a result the
// driver made itself) and column bindings, which stay in the driver.
#include <algorithm>
#include <cstring>

#include "diag/errors.h"
#include "driver/driver_api.h"
#include "driver/driver_handles.h"
#include "driver/value_transfer.h"

using namespace driver;
// The rpc runtime has a Connection of its own.
using DriverConnection = driver::Connection;

namespace {

// Names and text attributes are read whole and cut here, by the application's
// buffer, so that a short buffer never stops the server's reading.
constexpr std::int16_t kNameMax = 1024;

// Picks the attributes that come back as text: for these the server is asked for up to kNameMax
// bytes and the answer goes through copyText, while every other attribute goes back as a number in
// pfDesc.
bool isTextAttribute(SQLUSMALLINT type)
{
    return type == SQL_COLUMN_NAME || type == SQL_COLUMN_TYPE_NAME ||
        type == SQL_COLUMN_TABLE_NAME || type == SQL_COLUMN_OWNER_NAME ||
        type == SQL_COLUMN_QUALIFIER_NAME || type == SQL_COLUMN_LABEL;
}

// An attribute of a column of a result made by the driver, as
// SQLColAttributes gives it: text into the buffer or a number.
SQLRETURN localAttribute(Statement& statement, SQLUSMALLINT column, SQLUSMALLINT type,
    SQLPOINTER text, SQLSMALLINT textMax, SQLSMALLINT* textLength, SQLLEN* number)
{
    // Dereferenced without a check, so it may only be called when statement.local is set, as
    // SQLColAttributes checks before calling it.
    const LocalResult& local = *statement.local;
    // The column count is answered before any column lookup, so it succeeds whatever column number
    // comes with it, 0 included.
    if (type == SQL_COLUMN_COUNT) {
        if (number != nullptr)
            *number = static_cast<SQLLEN>(local.columns().size());
        return SQL_SUCCESS;
    }
    // When local.column finds nothing for the number, the call fails with ERR_DESCRIPTOR_INDEX and
    // neither output is touched.
    const LocalColumn* c = local.column(column);
    if (c == nullptr) {
        statement.postError(ERR_DESCRIPTOR_INDEX);
        return SQL_ERROR;
    }
    // Only three kinds of column are told apart: SQL_VARCHAR is text, SQL_SMALLINT is small, and
    // anything else is described as INTEGER.
    const bool isText = c->sqlType == SQL_VARCHAR;
    const auto size = static_cast<SQLLEN>(c->size);
    SQLLEN value = 0;
    switch (type) {
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_LABEL:
        // Name and label are the same text for a driver-made column.
        return copyText(c->name, static_cast<SQLCHAR*>(text), textMax, textLength, statement);
    case SQL_COLUMN_TYPE_NAME:
        return copyText(std::string(isText                   ? "VARCHAR"
                                : c->sqlType == SQL_SMALLINT ? "SMALLINT"
                                                             : "INTEGER"),
            static_cast<SQLCHAR*>(text), textMax, textLength, statement);
    // A driver-made result has no table, owner or qualifier, so these come back as empty text.
    case SQL_COLUMN_TABLE_NAME:
    case SQL_COLUMN_OWNER_NAME:
    case SQL_COLUMN_QUALIFIER_NAME:
        return copyText(std::string(), static_cast<SQLCHAR*>(text), textMax, textLength, statement);
    case SQL_COLUMN_TYPE: value = c->sqlType; break;
    // Byte length by type: SQLSMALLINT gives 2, text gives its size, and any other type gives 4; a
    // VARCHAR of size 30 gives 30.
    case SQL_COLUMN_LENGTH: value = c->sqlType == SQL_SMALLINT ? 2 : isText ? size : 4; break;
    case SQL_COLUMN_PRECISION: value = size; break;
    // Numbers get one more than their size and text gets its size, so an integer column of size 10
    // reports 11.
    case SQL_COLUMN_DISPLAY_SIZE: value = isText ? size : size + 1; break;
    case SQL_COLUMN_NULLABLE: value = c->nullable; break;
    case SQL_COLUMN_UNSIGNED: value = isText ? SQL_TRUE : SQL_FALSE; break;
    case SQL_COLUMN_UPDATABLE: value = SQL_ATTR_READONLY; break;
    case SQL_COLUMN_CASE_SENSITIVE: value = isText ? SQL_TRUE : SQL_FALSE; break;
    case SQL_COLUMN_SEARCHABLE: value = SQL_UNSEARCHABLE; break;
    case SQL_COLUMN_SCALE:
    case SQL_COLUMN_MONEY:
    case SQL_COLUMN_AUTO_INCREMENT: value = 0; break;
    // Attribute types not handled above fail with ERR_DESCRIPTOR_FIELD.
    default: statement.postError(ERR_DESCRIPTOR_FIELD); return SQL_ERROR;
    }
    // Only number attributes reach here, because the text cases returned earlier; for those,
    // number is left as it was.
    if (number != nullptr)
        *number = value;
    return SQL_SUCCESS;
}

// Merges two results so that the worse one wins: an error beats info, and info beats plain
// success. SQL_SUCCESS with a truncating copy's SQL_SUCCESS_WITH_INFO gives SQL_SUCCESS_WITH_INFO.
SQLRETURN combine(SQLRETURN a, SQLRETURN b)
{
    if (a == SQL_ERROR || b == SQL_ERROR)
        return SQL_ERROR;
    return a == SQL_SUCCESS_WITH_INFO || b == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO
                                                                    : SQL_SUCCESS;
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        // The count has three sources in turn: a driver-made result, a count kept from earlier,
        // and only then a round trip to the server.
        if (statement.local) {
            if (ColumnCount != nullptr)
                *ColumnCount = static_cast<SQLSMALLINT>(statement.local->columns().size());
            return SQLRETURN(SQL_SUCCESS);
        }
        if (const auto kept = statement.description.findCount()) {
            if (ColumnCount != nullptr)
                *ColumnCount = *kept;
            return SQLRETURN(SQL_SUCCESS);
        }
        const Outcome<std::int16_t> got = connection.client().numResultCols(statement.server);
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        // Only a plain success is kept, so a count that came with a warning is asked of the server
        // again the next time.
        if (rc == SQL_SUCCESS)
            statement.description.noteCount(got.value);
        // The count is still handed out on SQL_SUCCESS_WITH_INFO, even though it was not kept.
        if (SQL_SUCCEEDED(rc) && ColumnCount != nullptr)
            *ColumnCount = got.value;
        return rc;
    });
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
    SQLCHAR* ColumnName, SQLSMALLINT BufferLength, SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
    SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits, SQLSMALLINT* Nullable)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        if (statement.local) {
            const LocalColumn* c = statement.local->column(ColumnNumber);
            if (c == nullptr) {
                statement.postError(ERR_DESCRIPTOR_INDEX);
                return SQLRETURN(SQL_ERROR);
            }
            if (DataType != nullptr)
                *DataType = c->sqlType;
            if (ColumnSize != nullptr)
                *ColumnSize = c->size;
            // Driver-made columns have no scale.
            if (DecimalDigits != nullptr)
                *DecimalDigits = 0;
            if (Nullable != nullptr)
                *Nullable = c->nullable;
            // The name is copied last, so its result (info when BufferLength is too short) becomes
            // the result of the whole call.
            return copyText(c->name, ColumnName, BufferLength, NameLength, statement);
        }
        const ColumnDescription* kept = statement.description.findColumn(ColumnNumber);
        Outcome<ColumnDescription> got;
        SQLRETURN rc = SQL_SUCCESS;
        if (kept == nullptr) {
            // The server is asked for up to kNameMax bytes whatever BufferLength is, so the cut to
            // the application's buffer happens only in copyText below.
            got = connection.client().describeCol(statement.server, ColumnNumber, kNameMax);
            rc = connection.finish(statement, got.rc, statement.server);
            if (!SQL_SUCCEEDED(rc))
                return rc;
            // A name of kNameMax bytes or more may have been cut by the server, so it is not kept;
            // with nameLength 1024 the column is described afresh next time.
            if (rc == SQL_SUCCESS && got.value.nameLength < kNameMax)
                statement.description.noteColumn(ColumnNumber, got.value);
        }
        // This refers either to the kept entry or to the local reply; got stays empty when kept is
        // used.
        const ColumnDescription& d = kept != nullptr ? *kept : got.value;
        // Combined so that a name cut by the application's short buffer adds info without hiding a
        // warning the server gave.
        rc = combine(rc, copyText(d.name, ColumnName, BufferLength, NameLength, statement));
        if (DataType != nullptr)
            *DataType = d.sqlType;
        if (ColumnSize != nullptr)
            *ColumnSize = d.columnSize;
        if (DecimalDigits != nullptr)
            *DecimalDigits = d.scale;
        if (Nullable != nullptr)
            *Nullable = d.nullable;
        return rc;
    });
}

SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT fDescType,
    SQLPOINTER rgbDesc, SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc)
{
    return onStatement(hstmt, [&](Statement& statement, DriverConnection& connection) {
        if (statement.local)
            return localAttribute(statement, icol, fDescType, rgbDesc, cbDescMax, pcbDesc, pfDesc);
        const bool text = isTextAttribute(fDescType);
        // Kept answers are looked up by the pair of column and attribute type, so each attribute
        // of a column is fetched at most once while the description is kept.
        const ColumnAttribute* kept = statement.description.findAttribute(icol, fDescType);
        Outcome<ColumnAttribute> got;
        SQLRETURN rc = SQL_SUCCESS;
        if (kept == nullptr) {
            got = connection.client().colAttributes(
                statement.server, icol, fDescType, text ? kNameMax : 0);
            rc = connection.finish(statement, got.rc, statement.server);
            if (!SQL_SUCCEEDED(rc))
                return rc;
            // Number attributes are always kept after a plain success; text attributes are kept
            // only when shorter than kNameMax, for the same reason as in SQLDescribeCol.
            if (rc == SQL_SUCCESS && (!text || got.value.textLength < kNameMax))
                statement.description.noteAttribute(icol, fDescType, got.value);
        }
        const ColumnAttribute& attribute = kept != nullptr ? *kept : got.value;
        if (text) {
            const std::vector<unsigned char>& bytes = attribute.text;
            // The text is cut at its first NUL byte; when there is none, the whole vector is used.
            const auto end = std::find(bytes.begin(), bytes.end(), '\0');
            const std::string value(bytes.begin(), end);
            rc = combine(
                rc, copyText(value, static_cast<SQLCHAR*>(rgbDesc), cbDescMax, pcbDesc, statement));
            // Text attributes also zero pfDesc, so the application never reads a stale number.
            if (pfDesc != nullptr)
                *pfDesc = 0;
        } else if (pfDesc != nullptr) {
            *pfDesc = attribute.number;
        }
        return rc;
    });
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
    SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    // Unlike its neighbours, this call does not go through onStatement: it takes the connection's
    // lock and clears diagnostics itself, and it never calls the server.
    Statement* statement = statementOf(StatementHandle);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(statement->connection->mutex);
    statement->clearDiagnostics();
    // Column 0 is the bookmark column, and it is refused.
    if (ColumnNumber == 0) {
        statement->postError(ERR_DESCRIPTOR_INDEX, "bookmarks are not offered");
        return SQL_ERROR;
    }
    // With both pointers null, the column is unbound; the set of columns asked of the server
    // changes, so both stale flags are raised.
    if (TargetValue == nullptr && StrLen_or_Ind == nullptr) {
        statement->wireColumnsStale = true;
        statement->readAhead.requestStale = true;
        statement->columns.erase(ColumnNumber);
        return SQL_SUCCESS;
    }
    if (!wireCType(TargetType)) {
        statement->postError(ERR_BUFFER_TYPE, "C type " + std::to_string(TargetType));
        return SQL_ERROR;
    }
    if (BufferLength < 0) {
        statement->postError(ERR_BUFFER_LENGTH);
        return SQL_ERROR;
    }
    // A column bound again with the same type and length (as many
    // applications do after each execute) is asked of the server as before:
    // the rows held for it stay good.
    const auto bound = statement->columns.find(ColumnNumber);
    // Only the type and the length decide what is requested, so a new TargetValue or indicator
    // pointer alone marks nothing stale.
    if (bound == statement->columns.end() || bound->second.cType != TargetType ||
        bound->second.bufferLength != BufferLength) {
        statement->wireColumnsStale = true;
        statement->readAhead.requestStale = true;
    }
    // The binding is added or replaced here; the application's buffers are only recorded and are
    // used when rows are fetched.
    statement->columns[ColumnNumber] =
        ColumnBinding {TargetType, TargetValue, BufferLength, StrLen_or_Ind};
    return SQL_SUCCESS;
}

} // extern "C"
