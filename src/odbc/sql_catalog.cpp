// The ODBC catalog functions: argument checks, the SQL trace line, and the
// catalog result set up on the statement.
#include <cinttypes>
#include <functional>
#include <string>

#include "catalog/catalog.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "exec/sql_parser.h"
#include "exec/stmt_rel.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_catalog.h"
#include "odbc/statement_call.h"
#include "values/stmt_attr.h"
#include "values/sql_lengths.h"

using odbc::address;
using odbc::beginStatementCall;

namespace {

// A text argument and the length the caller passed with it, kept together for the length check,
// the catalog pattern and the trace.
struct TextArg {
    const char* text;
    // The length is SQL_NTS or a count from 0 up; lengthsValid rejects other negative values when
    // the text is non-null.
    std::int16_t length;
};

// Error 23 for a text given with a length below 0 other than SQL_NTS.
bool lengthsValid(SqlParser* statement, std::initializer_list<TextArg> args)
{
    // The loop stops at the first bad length, so only one diagnostic is posted; a null text passes
    // with any length.
    for (const TextArg& a : args) {
        if (a.text != nullptr && a.length < 0 && a.length != SQL_NTS) {
            statement->PrintError(ERR_BUFFER_LENGTH, "");
            return false;
        }
    }
    return true;
}

NamePattern pattern(const TextArg& a)
{
    // A new pattern is built on each call, so the catalog and the trace each get their own from
    // the same text and length.
    return NamePattern(a.text, a.length);
}

// The text of an argument for the trace.
std::string shown(const TextArg& a)
{
    // The text is empty when it is null or when the pattern reports it as not given; otherwise it
    // is the first characters of the raw text, as many as the pattern's text holds.
    if (a.text == nullptr)
        return "";
    return pattern(a).given() ? std::string(a.text, pattern(a).str().size()) : "";
}

// Runs one catalog function into the statement's own result, which then
// describes and fetches like the rows of a SELECT. The values the columns are
// made from are only templates: the result keeps copies of their columns.
std::int32_t runCatalog(SqlParser* statement, const std::function<std::int32_t(Catalog&)>& run)
{
    // templates is declared before catalog, so it is destroyed after it and stays valid for the
    // catalog's whole life.
    StmtRel* result = statement->BeginResult();
    PCopyList<StmtAttr> templates;
    Catalog catalog(statement->dataBase, statement, *result, templates);
    // The lambda runs here and fills the statement's result through the catalog.
    const std::int32_t rc = run(catalog);
    // A negative code from the catalog skips ResultReady, so the result is never made ready for
    // fetching.
    if (rc < 0)
        return SQL_ERROR;
    // A code of 0 or above, including a warning such as 1, is kept only if the statement accepts
    // the result; otherwise the call returns SQL_ERROR.
    return statement->ResultReady() == 0 ? rc : SQL_ERROR;
}

} // namespace

std::int32_t SQLTables(PObject* hstmt, const char* szTableQualifier, std::int16_t cbTableQualifier,
    const char* szTableOwner, std::int16_t cbTableOwner, const char* szTableName,
    std::int16_t cbTableName, const char* szTableType, std::int16_t cbTableType)
{
    // An invalid handle returns at once, with no diagnostic and no trace line.
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    const TextArg qualifier {szTableQualifier, cbTableQualifier};
    const TextArg owner {szTableOwner, cbTableOwner};
    const TextArg name {szTableName, cbTableName};
    const TextArg type {szTableType, cbTableType};
    // The result stays SQL_ERROR when a length check fails, so the trace still records the call.
    std::int32_t result = SQL_ERROR;
    // All four lengths are checked before the catalog runs, so a bad one never begins a result on
    // the statement.
    if (lengthsValid(statement, {qualifier, owner, name, type})) {
        result = runCatalog(statement, [&](Catalog& catalog) {
            return catalog.Tables(pattern(qualifier), pattern(owner), pattern(name), pattern(type));
        });
    }
    // The trace shows each argument as the pattern saw it, next to the raw length the caller
    // passed.
    if (Trace.IsOn())
        Trace.Write("SQLTables(0x%" PRIxPTR ",'%s',%d,'%s',%d,'%s',%d,'%s',%d)=%d\n",
            address(hstmt), shown(qualifier).c_str(), cbTableQualifier, shown(owner).c_str(),
            cbTableOwner, shown(name).c_str(), cbTableName, shown(type).c_str(), cbTableType,
            result);
    return result;
}

std::int32_t SQLColumns(PObject* hstmt, const char* szTableQualifier, std::int16_t cbTableQualifier,
    const char* szTableOwner, std::int16_t cbTableOwner, const char* szTableName,
    std::int16_t cbTableName, const char* szColumnName, std::int16_t cbColumnName)
{
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    const TextArg qualifier {szTableQualifier, cbTableQualifier};
    const TextArg owner {szTableOwner, cbTableOwner};
    const TextArg table {szTableName, cbTableName};
    const TextArg column {szColumnName, cbColumnName};
    std::int32_t result = SQL_ERROR;
    if (lengthsValid(statement, {qualifier, owner, table, column})) {
        // Only the table and column patterns reach the catalog; qualifier and owner are
        // length-checked and traced only.
        result = runCatalog(statement,
            [&](Catalog& catalog) { return catalog.Columns(pattern(table), pattern(column)); });
    }
    if (Trace.IsOn())
        Trace.Write("SQLColumns(0x%" PRIxPTR ",'%s',%d,'%s',%d,'%s',%d,'%s',%d)=%d\n",
            address(hstmt), shown(qualifier).c_str(), cbTableQualifier, shown(owner).c_str(),
            cbTableOwner, shown(table).c_str(), cbTableName, shown(column).c_str(), cbColumnName,
            result);
    return result;
}

std::int32_t SQLStatistics(PObject* hstmt, const char* szTableQualifier,
    std::int16_t cbTableQualifier, const char* szTableOwner, std::int16_t cbTableOwner,
    const char* szTableName, std::int16_t cbTableName, std::uint16_t fUnique,
    std::uint16_t fAccuracy)
{
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    const TextArg qualifier {szTableQualifier, cbTableQualifier};
    const TextArg owner {szTableOwner, cbTableOwner};
    const TextArg table {szTableName, cbTableName};
    std::int32_t result = SQL_ERROR;
    if (lengthsValid(statement, {qualifier, owner, table})) {
        // The catalog gets the table pattern and fUnique; fAccuracy, qualifier and owner appear
        // only in the trace.
        result = runCatalog(statement,
            [&](Catalog& catalog) { return catalog.Statistics(pattern(table), fUnique); });
    }
    if (Trace.IsOn())
        Trace.Write("SQLStatistics(0x%" PRIxPTR ",'%s',%d,'%s',%d,'%s',%d,%d,%d)=%d\n",
            address(hstmt), shown(qualifier).c_str(), cbTableQualifier, shown(owner).c_str(),
            cbTableOwner, shown(table).c_str(), cbTableName, fUnique, fAccuracy, result);
    return result;
}

std::int32_t SQLSpecialColumns(PObject* hstmt, std::uint16_t fColType, const char* szTableQualifier,
    std::int16_t cbTableQualifier, const char* szTableOwner, std::int16_t cbTableOwner,
    const char* szTableName, std::int16_t cbTableName, std::uint16_t fScope,
    std::uint16_t fNullable)
{
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    const TextArg qualifier {szTableQualifier, cbTableQualifier};
    const TextArg owner {szTableOwner, cbTableOwner};
    const TextArg table {szTableName, cbTableName};
    std::int32_t result = SQL_ERROR;
    if (lengthsValid(statement, {qualifier, owner, table})) {
        // fColType and the table pattern reach the catalog; fScope and fNullable appear only in
        // the trace.
        result = runCatalog(statement,
            [&](Catalog& catalog) { return catalog.SpecialColumns(fColType, pattern(table)); });
    }
    if (Trace.IsOn())
        Trace.Write("SQLSpecialColumns(0x%" PRIxPTR ",%d,'%s',%d,'%s',%d,'%s',%d,%d,%d)=%d\n",
            address(hstmt), fColType, shown(qualifier).c_str(), cbTableQualifier,
            shown(owner).c_str(), cbTableOwner, shown(table).c_str(), cbTableName, fScope,
            fNullable, result);
    return result;
}

std::int32_t SQLGetTypeInfo(PObject* hstmt, std::int16_t fSqlType)
{
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    // With no text argument there is no length check; the type code goes straight to the catalog.
    const std::int32_t result =
        runCatalog(statement, [&](Catalog& catalog) { return catalog.TypeInfo(fSqlType); });
    if (Trace.IsOn())
        Trace.Write("SQLGetTypeInfo(0x%" PRIxPTR ",%d,)=%d\n", address(hstmt), fSqlType, result);
    return result;
}
