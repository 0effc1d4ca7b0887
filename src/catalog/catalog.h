// Catalog: the catalog functions of a statement (SQLTables, SQLColumns,
// SQLStatistics, SQLSpecialColumns, SQLGetTypeInfo). Each one fills a result
// relation with fixed columns, with rows taken from the connection's table
// catalog and table descriptions, sorted, and positioned before its first
// row, so that the statement fetches and describes it like the result of a
// SELECT.
//
// Ownership: nothing. The statement receives the diagnostics; the result
// relation and the list of column values are the statement's (see
// CatalogResult). The connection, the statement and the relation must
// outlive the call.
//
// Results of every function: 0 (the result positioned before its first row),
// 1 when tables whose description could not be loaded were skipped (their
// diagnostics stay queued; the rows of the others are all there), or -1
// after a diagnostic (the rows written so far stay in the result).
//
// Tables of the catalog are taken only when their data file exists; views
// when they have columns.
#pragma once

#include <cstdint>

#include "base/typed_list.h"
#include "catalog/name_pattern.h"

class Attribute;
class CatalogResult;
class DataBase;
class DiagStatement;
class Relation;
class RelView;
class StmtRel;

// ODBC constants of the catalog functions.
inline constexpr std::int32_t kSqlIndexUnique = 0;
inline constexpr std::int32_t kSqlIndexAll = 1;
inline constexpr std::int32_t kSqlBestRowid = 1;
inline constexpr std::int32_t kSqlRowver = 2;
inline constexpr std::int32_t kSqlAllTypes = 0;

class Catalog {
public:
    Catalog(DataBase* db, DiagStatement* statement, StmtRel& result, StmtAttrList& columns);

    // A given qualifier or owner that is not empty: error 31, -1. `type`
    // selects tables when it contains "TABLE", views when it contains "VIEW",
    // both when absent or "%". A given empty name lists the table types.
    // Rows are sorted by type, then name: tables before views.
    std::int32_t Tables(const NamePattern& qualifier, const NamePattern& owner,
        const NamePattern& name, const NamePattern& type);
    // The visible columns of every table matching `table`, in dictionary
    // order, and the columns of every view matching it, in view order.
    std::int32_t Columns(const NamePattern& table, const NamePattern& column);
    // The table's statistics row and its keys; keys that allow duplicates only
    // with `unique` kSqlIndexAll. No table name: an empty result.
    std::int32_t Statistics(const NamePattern& table, std::int32_t unique);
    // The columns of the unique key with the highest number, each once
    // (kSqlBestRowid); kSqlRowver: an empty result.
    std::int32_t SpecialColumns(std::int32_t columnType, const NamePattern& table);
    // The rows of the SQL types offered (kSqlAllTypes: all of them).
    std::int32_t TypeInfo(std::int32_t sqlType);

private:
    // Creates the result after its columns and order are set: 0, or -1 after
    // error 17.
    std::int32_t CreateResult(CatalogResult& out);
    // The row just filled: 0, or -1 after error 17 with the status.
    std::int32_t Write(CatalogResult& out);
    // Positions the result at its first row and returns `rc`, or -1.
    std::int32_t Finish(CatalogResult& out, std::int32_t rc);

    std::int32_t PrintColumns(CatalogResult& out, Relation& table, const NamePattern& column);
    std::int32_t PrintView(CatalogResult& out, RelView& view, const NamePattern& column);
    void PrintColumn(CatalogResult& out, const Attribute& column, std::int32_t order);
    std::int32_t PrintFirstStatistic(CatalogResult& out, Relation& table);
    std::int32_t PrintStatistic(CatalogResult& out, Relation& table, const Attribute& column,
        std::int32_t key, std::int32_t segment, bool duplicates);
    std::int32_t PrintSpecCol(CatalogResult& out, const Attribute& column);
    std::int32_t PrintTypeInfo(CatalogResult& out, std::int32_t sqlType);
    // False without a table name, or for a table of the catalog whose data
    // file does not exist.
    bool HasDataFile(const NamePattern& table) const;
    // Whether a key starting with (or holding) `column` is listed.
    bool KeyColumnListed(const Attribute& column) const;

    DataBase* db = nullptr;
    DiagStatement* statement = nullptr;
    StmtRel& result;
    StmtAttrList& columns;
};
