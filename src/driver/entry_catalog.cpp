// The ODBC entry points the driver answers with what orla-server already
// knows: SQLPrimaryKeys (the unique key that SQLStatistics lists first, the
// file's prime record key), the catalog functions of things COBOL files do not
// have (foreign keys, procedures, privileges: empty results with the right
// columns), SQLDescribeParam and SQLNativeSql.
//
// SQLDescribeParam has no served counterpart. The driver checks the number
// against the statement's parameters and answers the SQL type, size and
// scale the application bound the parameter with; a parameter not bound yet
// is described as SQL_VARCHAR(255), which the server converts to any column's
// type. Nullability is SQL_NULLABLE_UNKNOWN.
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

// Columns of the SQLStatistics result read for SQLPrimaryKeys.
enum : std::uint16_t {
    kQualifier = 1,
    kOwner = 2,
    kTable = 3,
    kNonUnique = 4,
    kIndexName = 6,
    kType = 7,
    kSeq = 8,
    kColumn = 9,
};
// Each name column is fetched into a 256-byte buffer, so a longer name comes back cut to fit.
constexpr std::int32_t kNameBuffer = 256;

// The catalog arguments as text; nullopt (with S1090 queued) for a bad length.
bool names(std::initializer_list<std::pair<const SQLCHAR*, SQLSMALLINT>> in,
    std::vector<std::optional<std::string>>* out, Handle& diagnostics)
{
    // One entry per argument, in order, so a caller can read the table name as the third entry; a
    // null pointer becomes nullopt without its length being looked at.
    for (const auto& [text, length] : in) {
        if (text == nullptr) {
            out->push_back(std::nullopt);
            continue;
        }
        // textArgument queues the diagnostic for a bad length itself; the loop stops at the first
        // bad argument, and the entries after it are never added.
        auto value = textArgument(text, length, diagnostics);
        if (!value)
            return false;
        out->push_back(std::move(value));
    }
    return true;
}

// A name column that is SQL NULL, or that holds no text, becomes a null LocalValue instead of an
// empty string.
LocalValue nameValue(const BoundValue& bound)
{
    const std::string* text = bound.value.asText();
    if (bound.indicator == SQL_NULL_DATA || text == nullptr)
        return LocalValue::null();
    return LocalValue::of(*text);
}

// Returns `otherwise` for SQL NULL or a value that is not a short, so each caller chooses what a
// missing number means.
std::int32_t numberValue(const BoundValue& bound, std::int32_t otherwise)
{
    const std::int16_t* value = bound.value.asShort();
    return bound.indicator == SQL_NULL_DATA || value == nullptr ? otherwise : *value;
}

// A catalog function answered with an empty result of these columns, after
// its arguments are checked.
SQLRETURN emptyResult(SQLHSTMT handle, std::vector<LocalColumn> (*columns)(),
    std::initializer_list<std::pair<const SQLCHAR*, SQLSMALLINT>> arguments)
{
    // The arguments are checked even though the result ignores them, so a bad length still fails
    // the call as it would anywhere else.
    return onStatement(handle, [&](Statement& statement, DriverConnection&) {
        std::vector<std::optional<std::string>> given;
        if (!names(arguments, &given, statement))
            return SQLRETURN(SQL_ERROR);
        // The earlier result is reset before the local one takes its place; the local result gets
        // no rows, so the first SQLFetch on it answers SQL_NO_DATA_FOUND.
        statement.resetResult();
        statement.local = std::make_unique<LocalResult>(columns());
        return SQLRETURN(SQL_SUCCESS);
    });
}

} // namespace

extern "C" {

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
    SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szTableName, SQLSMALLINT cbTableName)
{
    return onStatement(hstmt, [&](Statement& statement, DriverConnection& connection) {
        std::vector<std::optional<std::string>> given;
        if (!names({{szCatalogName, cbCatalogName}, {szSchemaName, cbSchemaName},
                       {szTableName, cbTableName}},
                &given, statement))
            return SQLRETURN(SQL_ERROR);
        // The catalog and schema may be null and are passed on as nullopt, but a null table name
        // is refused before the server is asked anything.
        if (!given[2]) {
            statement.post("S1009", "Invalid argument value: the table name is required");
            return SQLRETURN(SQL_ERROR);
        }
        statement.resetResult();
        OdbcClient& client = connection.client();
        // The server is asked only for unique indexes, with SQL_QUICK; its result stays on the
        // server statement and is read row by row below.
        SQLRETURN rc = connection.finish(statement,
            client.statistics(
                statement.server, given[0], given[1], given[2], SQL_INDEX_UNIQUE, SQL_QUICK),
            statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        // The values of each row come back in this order, so v[3] is NON_UNIQUE, v[4] the index
        // name, v[5] TYPE, v[6] the sequence and v[7] the column.
        const BindColumn wanted[] = {{kQualifier, SQL_C_CHAR, kNameBuffer},
            {kOwner, SQL_C_CHAR, kNameBuffer}, {kTable, SQL_C_CHAR, kNameBuffer},
            {kNonUnique, SQL_C_SHORT, 2}, {kIndexName, SQL_C_CHAR, kNameBuffer},
            {kType, SQL_C_SHORT, 2}, {kSeq, SQL_C_SHORT, 2}, {kColumn, SQL_C_CHAR, kNameBuffer}};
        struct KeyPart {
            LocalValue qualifier, owner, table, column;
            std::int32_t seq = 0;
        };
        std::vector<KeyPart> parts;
        std::string primary;
        // The loop ends on SQL_NO_DATA_FOUND; any other failing code is returned once finish has
        // posted its diagnostics.
        for (;;) {
            const Outcome<std::vector<BoundValue>> row =
                client.fetchBindCol(statement.server, wanted);
            if (row.rc == SQL_NO_DATA_FOUND)
                break;
            rc = connection.finish(statement, row.rc, statement.server);
            if (!SQL_SUCCEEDED(rc))
                return rc;
            // Every row must carry all eight requested values, because the indexing below assumes
            // it.
            if (row.value.size() != std::size(wanted)) {
                statement.post("08S01", "Communication link failure: a row without its columns");
                return SQLRETURN(SQL_ERROR);
            }
            const auto& v = row.value;
            // Unique indexes come first, by name: the prime key is the first.
            if (numberValue(v[5], SQL_TABLE_STAT) == SQL_TABLE_STAT || numberValue(v[3], 1) != 0)
                continue;
            const std::string index = nameValue(v[4]).text;
            // The first unique index seen becomes the key: with rows A(c1), A(c2), B(c1), only the
            // two rows of A are kept.
            if (primary.empty())
                primary = index;
            if (index != primary)
                continue;
            parts.push_back(KeyPart {nameValue(v[0]), nameValue(v[1]), nameValue(v[2]),
                nameValue(v[7]), numberValue(v[6], 0)});
        }
        // The server cursor is closed after the rows have been read; the close's return code is
        // not used, so rc stays the last fetch's.
        connection.finish(
            statement, client.freeStmt(statement.server, SQL_CLOSE), statement.server);
        // The stable sort puts the key columns in KEY_SEQ order and keeps the server's order among
        // equal numbers.
        std::stable_sort(parts.begin(), parts.end(),
            [](const KeyPart& a, const KeyPart& b) { return a.seq < b.seq; });
        // Each row holds qualifier, owner, table, column, sequence and the index name as the key
        // name; when no unique index was found, the result has no rows.
        auto result = std::make_unique<LocalResult>(primaryKeysColumns());
        for (KeyPart& part : parts)
            result->addRow({std::move(part.qualifier), std::move(part.owner), std::move(part.table),
                std::move(part.column), LocalValue::of(part.seq), LocalValue::of(primary)});
        statement.local = std::move(result);
        // rc may be SQL_SUCCESS_WITH_INFO from the last fetch, and it is passed on as it is.
        return rc;
    });
}

SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR* szPkCatalogName,
    SQLSMALLINT cbPkCatalogName, SQLCHAR* szPkSchemaName, SQLSMALLINT cbPkSchemaName,
    SQLCHAR* szPkTableName, SQLSMALLINT cbPkTableName, SQLCHAR* szFkCatalogName,
    SQLSMALLINT cbFkCatalogName, SQLCHAR* szFkSchemaName, SQLSMALLINT cbFkSchemaName,
    SQLCHAR* szFkTableName, SQLSMALLINT cbFkTableName)
{
    // All six names, the primary-key table's and the foreign-key table's, are checked before the
    // empty result is made.
    return emptyResult(hstmt, foreignKeysColumns,
        {{szPkCatalogName, cbPkCatalogName}, {szPkSchemaName, cbPkSchemaName},
            {szPkTableName, cbPkTableName}, {szFkCatalogName, cbFkCatalogName},
            {szFkSchemaName, cbFkSchemaName}, {szFkTableName, cbFkTableName}});
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT hstmt, SQLCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
    SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szProcName, SQLSMALLINT cbProcName)
{
    return emptyResult(hstmt, proceduresColumns,
        {{szCatalogName, cbCatalogName}, {szSchemaName, cbSchemaName}, {szProcName, cbProcName}});
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT hstmt, SQLCHAR* szCatalogName,
    SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLCHAR* szProcName,
    SQLSMALLINT cbProcName, SQLCHAR* szColumnName, SQLSMALLINT cbColumnName)
{
    return emptyResult(hstmt, procedureColumnsColumns,
        {{szCatalogName, cbCatalogName}, {szSchemaName, cbSchemaName}, {szProcName, cbProcName},
            {szColumnName, cbColumnName}});
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT hstmt, SQLCHAR* szCatalogName,
    SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
    SQLCHAR* szTableName, SQLSMALLINT cbTableName)
{
    return emptyResult(hstmt, tablePrivilegesColumns,
        {{szCatalogName, cbCatalogName}, {szSchemaName, cbSchemaName}, {szTableName, cbTableName}});
}

SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT hstmt, SQLCHAR* szCatalogName,
    SQLSMALLINT cbCatalogName, SQLCHAR* szSchemaName, SQLSMALLINT cbSchemaName,
    SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLCHAR* szColumnName, SQLSMALLINT cbColumnName)
{
    return emptyResult(hstmt, columnPrivilegesColumns,
        {{szCatalogName, cbCatalogName}, {szSchemaName, cbSchemaName}, {szTableName, cbTableName},
            {szColumnName, cbColumnName}});
}

// The application-bound values described here come from statement.params, the map of the
// statement's parameters keyed by number.
SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT* pfSqlType,
    SQLULEN* pcbParamDef, SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable)
{
    return onStatement(hstmt, [&](Statement& statement, DriverConnection& connection) {
        // The server is asked for the parameter count on each call, so the count always matches
        // the statement prepared there.
        const Outcome<std::int16_t> count = connection.client().numParams(statement.server);
        const SQLRETURN rc = connection.finish(statement, count.rc, statement.server);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        // Parameter numbers start at 1: with three parameters, both 0 and 4 fail with S1093, and a
        // statement with no parameters refuses every number.
        if (ipar < 1 || ipar > count.value) {
            statement.post("S1093", "Invalid parameter number");
            return SQLRETURN(SQL_ERROR);
        }
        SQLSMALLINT type = SQL_VARCHAR;
        SQLULEN size = 255;
        SQLSMALLINT scale = 0;
        // Parameters absent from params keep the SQL_VARCHAR(255), scale 0 default.
        if (const auto bound = statement.params.find(ipar); bound != statement.params.end()) {
            type = bound->second.sqlType;
            size = bound->second.columnSize;
            scale = bound->second.scale;
        }
        // Every output pointer is optional, and a null one is simply not written.
        if (pfSqlType != nullptr)
            *pfSqlType = type;
        if (pcbParamDef != nullptr)
            *pcbParamDef = size;
        if (pibScale != nullptr)
            *pibScale = scale;
        if (pfNullable != nullptr)
            *pfNullable = SQL_NULLABLE_UNKNOWN;
        return rc;
    });
}

SQLRETURN SQL_API SQLNativeSql(SQLHDBC hdbc, SQLCHAR* szSqlStrIn, SQLINTEGER cbSqlStrIn,
    SQLCHAR* szSqlStr, SQLINTEGER cbSqlStrMax, SQLINTEGER* pcbSqlStr)
{
    // SQLNativeSql works on a connection handle, not a statement, so its diagnostics go on the
    // connection.
    DriverConnection* connection = connectionOf(hdbc);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    if (szSqlStrIn == nullptr) {
        connection->post("S1009", "Invalid argument value");
        return SQL_ERROR;
    }
    // A negative output length is refused before the input is read; a zero length is left for
    // copyText to handle.
    if (cbSqlStrMax < 0) {
        connection->postError(ERR_BUFFER_LENGTH);
        return SQL_ERROR;
    }
    // textArgument takes cbSqlStrIn as either a length or a terminator marker and queues the
    // diagnostic for a bad one.
    const auto text = textArgument(szSqlStrIn, cbSqlStrIn, *connection);
    if (!text)
        return SQL_ERROR;
    // The server reads ODBC escape clauses itself: the text goes as it is.
    return copyText(*text, szSqlStr, cbSqlStrMax, pcbSqlStr, *connection);
}

} // extern "C"
