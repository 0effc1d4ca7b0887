// The ODBC entry points of results: the description of the result columns,
// column bindings (kept here) and fetching, with the bound columns read in the
// same round trip as the row (SQLFetchBindCol), and SQLGetData.
#include <algorithm>
#include <cstring>
#include <limits>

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

// The buffer length to ask the server for, for an application buffer of
// bufferLength bytes in C type appType.
std::int32_t wireLength(SQLSMALLINT appType, SQLLEN bufferLength)
{
    constexpr SQLLEN kMax = std::numeric_limits<std::int32_t>::max();
    switch (appType) {
    case SQL_C_WCHAR:
        return static_cast<std::int32_t>(std::clamp<SQLLEN>(bufferLength / 2, 0, kMax));
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_TINYINT: return 32;
    default: return static_cast<std::int32_t>(std::clamp<SQLLEN>(bufferLength, 0, kMax));
    }
}

bool isTextAttribute(SQLUSMALLINT type)
{
    return type == SQL_COLUMN_NAME || type == SQL_COLUMN_TYPE_NAME ||
        type == SQL_COLUMN_TABLE_NAME || type == SQL_COLUMN_OWNER_NAME ||
        type == SQL_COLUMN_QUALIFIER_NAME || type == SQL_COLUMN_LABEL;
}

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
        const Outcome<std::int16_t> got = connection.client().numResultCols(statement.server);
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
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
        const Outcome<ColumnDescription> got =
            connection.client().describeCol(statement.server, ColumnNumber, kNameMax);
        SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        const ColumnDescription& d = got.value;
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
        const bool text = isTextAttribute(fDescType);
        const Outcome<ColumnAttribute> got = connection.client().colAttributes(
            statement.server, icol, fDescType, text ? kNameMax : 0);
        SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        if (text) {
            const std::vector<unsigned char>& bytes = got.value.text;
            const auto end = std::find(bytes.begin(), bytes.end(), '\0');
            const std::string value(bytes.begin(), end);
            rc = combine(
                rc, copyText(value, static_cast<SQLCHAR*>(rgbDesc), cbDescMax, pcbDesc, statement));
            if (pfDesc != nullptr)
                *pfDesc = 0;
        } else if (pfDesc != nullptr) {
            *pfDesc = got.value.number;
        }
        return rc;
    });
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
    SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    Statement* statement = statementOf(StatementHandle);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(statement->connection->mutex);
    statement->clearDiagnostics();
    if (ColumnNumber == 0) {
        statement->postError(ERR_DESCRIPTOR_INDEX, "bookmarks are not offered");
        return SQL_ERROR;
    }
    if (TargetValue == nullptr && StrLen_or_Ind == nullptr) {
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
    statement->columns[ColumnNumber] =
        ColumnBinding {TargetType, TargetValue, BufferLength, StrLen_or_Ind};
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        OdbcClient& client = connection.client();
        if (statement.columns.empty()) {
            const Outcome<std::int32_t> got = client.fetch(statement.server);
            return connection.finish(statement, got.rc, statement.server);
        }
        std::vector<BindColumn> columns;
        columns.reserve(statement.columns.size());
        for (const auto& [number, binding] : statement.columns)
            columns.push_back(BindColumn {number, *wireCType(binding.cType),
                wireLength(binding.cType, binding.bufferLength)});
        const Outcome<std::vector<BoundValue>> got = client.fetchBindCol(statement.server, columns);
        SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        std::size_t i = 0;
        for (const auto& [number, binding] : statement.columns) {
            const BoundValue& bound = got.value[i++];
            // A truncation the server reported belongs to the whole row.
            rc = combine(rc,
                deliverValue(bound.value, bound.indicator, SQL_SUCCESS, binding.cType,
                    binding.target, binding.bufferLength, binding.indicator, statement));
        }
        return rc;
    });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
    SQLSMALLINT TargetType, SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](Statement& statement, DriverConnection& connection) {
        const auto wire = wireCType(TargetType);
        if (!wire) {
            statement.postError(ERR_BUFFER_TYPE, "C type " + std::to_string(TargetType));
            return SQLRETURN(SQL_ERROR);
        }
        if (BufferLength < 0) {
            statement.postError(ERR_BUFFER_LENGTH);
            return SQLRETURN(SQL_ERROR);
        }
        const Outcome<GetDataResult> got = connection.client().getData(
            statement.server, ColumnNumber, *wire, wireLength(TargetType, BufferLength));
        const SQLRETURN rc = connection.finish(statement, got.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        return deliverValue(got.value.value, got.value.indicator, rc, TargetType, TargetValue,
            BufferLength, StrLen_or_Ind, statement);
    });
}

} // extern "C"
