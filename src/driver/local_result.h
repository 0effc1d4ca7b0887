// LocalResult: a result set the driver makes itself, for the catalog
// functions that orla-server does not offer (primary keys derived from the
// table's statistics; empty foreign keys, procedures and privileges). It holds
// its column descriptions and rows; the result entry points describe and read
// it like a server cursor.
//
// Call order: construct with the columns, addRow while building, then next()
// moves to each row in turn; value() reads the current row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "client/column_value.h"

namespace driver {

struct LocalColumn {
    std::string name;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 128;
    SQLSMALLINT nullable = SQL_NULLABLE;
};

// A value of a local result: NULL, text, or a number (SMALLINT/INTEGER columns).
struct LocalValue {
    enum class Kind { Null, Text, Number } kind = Kind::Null;
    std::string text;
    std::int32_t number = 0;

    static LocalValue null() { return LocalValue {}; }
    static LocalValue of(std::string value) { return LocalValue {Kind::Text, std::move(value), 0}; }
    static LocalValue of(std::int32_t value) { return LocalValue {Kind::Number, {}, value}; }
    // The value as text ("" for NULL).
    std::string asText() const;
};

class LocalResult {
public:
    explicit LocalResult(std::vector<LocalColumn> columns) : columns_(std::move(columns)) { }

    const std::vector<LocalColumn>& columns() const { return columns_; }
    // A column's description by number (1-based); null out of range.
    const LocalColumn* column(SQLUSMALLINT number) const;
    // Adds a row; it must have one value per column.
    void addRow(std::vector<LocalValue> row) { rows_.push_back(std::move(row)); }
    std::size_t rowCount() const { return rows_.size(); }

    // Moves to the next row: false (and past the end) when there is none.
    bool next();
    bool onRow() const { return current_ > 0 && current_ <= rows_.size(); }
    // A value of the current row; null when there is no current row or the
    // column is out of range.
    const LocalValue* value(SQLUSMALLINT column) const;

private:
    std::vector<LocalColumn> columns_;
    std::vector<std::vector<LocalValue>> rows_;
    std::size_t current_ = 0; // 1-based; 0 before the first row
};

// A local value in the C type the server's wire would have carried for
// wireCType (text for SQL_C_CHAR, numbers for the numeric C types, bytes for
// SQL_C_BINARY; SQL_C_DEFAULT follows the column's SQL type), with its length
// or SQL_NULL_DATA. nullopt when the value cannot take that C type.
struct WireValue {
    ColumnValue value;
    std::int32_t indicator = 0;
};
std::optional<WireValue> localWireValue(
    const LocalValue& value, SQLSMALLINT columnSqlType, SQLSMALLINT wireCType);

// The columns of the catalog results the driver answers itself, with the
// ODBC 2 names this driver's other catalog results use.
std::vector<LocalColumn> primaryKeysColumns();
std::vector<LocalColumn> foreignKeysColumns();
std::vector<LocalColumn> proceduresColumns();
std::vector<LocalColumn> procedureColumnsColumns();
std::vector<LocalColumn> tablePrivilegesColumns();
std::vector<LocalColumn> columnPrivilegesColumns();

} // namespace driver
