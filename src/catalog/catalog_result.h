// CatalogResult: the result relation of one catalog function. It makes the
// relation's fixed columns (CHAR(n), signed SMALLINT, signed INTEGER), its
// sort order, and writes its rows one by one into the relation's sort.
//
// Ownership: the StmtRel and the list of column values belong to the caller
// (the statement); the values this object creates are appended to that list
// and are deleted by its owner. The relation must outlive this object.
//
// Call order: AddChar / AddSmallint / AddInteger for every column, SortBy,
// Create; then per row ClearRow, the Set calls, WriteRow; finally Rewind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/typed_list.h"

class DataBase;
class StmtAttr;
class StmtRel;

class CatalogResult {
public:
    CatalogResult(DataBase* db, StmtRel& result, StmtAttrList& columns);
    CatalogResult(const CatalogResult&) = delete;
    CatalogResult& operator=(const CatalogResult&) = delete;

    // Empties the relation and makes it a new sort relation without columns.
    void Reset();
    // Columns, numbered from 1 in the order added. A hidden column is kept
    // and sorted on but not visible to the application.
    void AddChar(const char* name, std::int32_t width);
    void AddSmallint(const char* name, bool hidden = false);
    void AddInteger(const char* name);
    // The sort order, by column numbers.
    void SortBy(std::initializer_list<std::int32_t> columnNumbers);
    // Creates the record buffer and the sort: 0, or the sort's status.
    std::int32_t Create();

    // Every column of the row to NULL.
    void ClearRow();
    // A text cut to the column's width.
    void SetText(std::int32_t column, const std::string& text);
    void SetNumber(std::int32_t column, std::int32_t value);
    void SetNull(std::int32_t column);
    // Writes the row: 0, or the relation's status.
    std::int32_t WriteRow();
    // Positions the result before its first row: 0, or the status.
    std::int32_t Rewind();

    std::int32_t rowsWritten() const { return rows; }

private:
    StmtAttr* Add(const char* name, std::int32_t type, std::int32_t width, bool hidden);
    StmtAttr* Field(std::int32_t column) const;

    DataBase* db = nullptr;
    StmtRel& result;
    StmtAttrList& columns;
    std::vector<StmtAttr*> fields; // the relation's fields, by column number - 1
    std::int32_t rows = 0;
};
