// The ODBC catalog functions on a statement handle: SQLTables, SQLColumns,
// SQLStatistics, SQLSpecialColumns and SQLGetTypeInfo. Each leaves a result
// that the application describes and fetches like the result of a SELECT.
//
// Each one answers -2 (SQL_INVALID_HANDLE) for an absent handle or one of
// another class, with nothing queued. Otherwise it deletes the outermost
// statement's diagnostics, refuses a string length below 0 other than -3
// (SQL_NTS) given with a text (error 23, -1), and answers the catalog's code
// (catalog/catalog.h): 0, 1 when tables that could not be described were
// left out, or -1 with a diagnostic. A null text is an absent argument.
#pragma once

#include <cstdint>

class PObject;

std::int32_t SQLTables(PObject* hstmt, const char* szTableQualifier, std::int16_t cbTableQualifier,
    const char* szTableOwner, std::int16_t cbTableOwner, const char* szTableName,
    std::int16_t cbTableName, const char* szTableType, std::int16_t cbTableType);
std::int32_t SQLColumns(PObject* hstmt, const char* szTableQualifier, std::int16_t cbTableQualifier,
    const char* szTableOwner, std::int16_t cbTableOwner, const char* szTableName,
    std::int16_t cbTableName, const char* szColumnName, std::int16_t cbColumnName);
std::int32_t SQLStatistics(PObject* hstmt, const char* szTableQualifier,
    std::int16_t cbTableQualifier, const char* szTableOwner, std::int16_t cbTableOwner,
    const char* szTableName, std::int16_t cbTableName, std::uint16_t fUnique,
    std::uint16_t fAccuracy);
std::int32_t SQLSpecialColumns(PObject* hstmt, std::uint16_t fColType, const char* szTableQualifier,
    std::int16_t cbTableQualifier, const char* szTableOwner, std::int16_t cbTableOwner,
    const char* szTableName, std::int16_t cbTableName, std::uint16_t fScope,
    std::uint16_t fNullable);
std::int32_t SQLGetTypeInfo(PObject* hstmt, std::int16_t fSqlType);
