// CatalogResult: building and filling the result relation of a catalog
// function.
#include "catalog/catalog_result.h"

#include "dict/attribute.h"
#include "exec/stmt_rel.h"
#include "values/stmt_attr.h"

// Only stores the handles. Nothing is built until Reset and the Add calls.
CatalogResult::CatalogResult(DataBase* db_, StmtRel& result_, StmtAttrList& columns_)
    : db(db_), result(result_), columns(columns_)
{
}

// Clearing fields and the row count restarts column numbering at 1. Reset must come before any
// Add, otherwise old field pointers would be numbered with the new ones.
void CatalogResult::Reset()
{
    result.SetRel();
    fields.clear();
    rows = 0;
}

// A temporary Attribute describes the column. The new value goes onto the caller's list, which
// deletes it, and the relation's field is stored at index count-1, which is what Field reads.
StmtAttr* CatalogResult::Add(const char* name, std::int32_t type, std::int32_t width, bool hidden)
{
    Attribute column(name);
    column.setType(static_cast<DataType>(type), width, 0);
    if (type != T_CHAR)
        column.sign = SIGN_LEADING;
    else
        column.flags |= ATTR_EMPTY_TEXT; // "" is a zero-length string, not NULL
    // Each value starts as a NULL, so a column a row never sets reads as NULL.
    auto* value = new StmtAttr(db, column, StmtAttr::kKindNull);
    value->name.puts(name);
    columns.AddItem(value);
    StmtAttr* field = hidden ? result.AddNewInvis(value) : result.AddNewField(value);
    fields.push_back(field);
    return field;
}

void CatalogResult::AddChar(const char* name, std::int32_t width)
{
    Add(name, T_CHAR, width, false);
}

void CatalogResult::AddSmallint(const char* name, bool hidden)
{
    Add(name, T_SMALLINT, 5, hidden);
}

void CatalogResult::AddInteger(const char* name)
{
    Add(name, T_INTEGER, 10, false);
}

// Column numbers out of range are dropped silently, because Field returns null for them.
void CatalogResult::SortBy(std::initializer_list<std::int32_t> columnNumbers)
{
    std::vector<OrderColumn> items;
    for (std::int32_t n : columnNumbers) {
        StmtAttr* field = Field(n);
        if (field != nullptr)
            items.push_back({field->column, false});
    }
    result.DefineOrderGroup(items, &result.orderCriteria);
}

std::int32_t CatalogResult::Create()
{
    return result.Create();
}

// Column numbers are 1-based. Numbers 0, negative, or beyond the count give null, and the Set
// calls then do nothing.
StmtAttr* CatalogResult::Field(std::int32_t column) const
{
    if (column < 1 || column > static_cast<std::int32_t>(fields.size()))
        return nullptr;
    return fields[static_cast<std::size_t>(column - 1)];
}

void CatalogResult::ClearRow()
{
    result.Clear();
}

void CatalogResult::SetText(std::int32_t column, const std::string& text)
{
    StmtAttr* field = Field(column);
    if (field == nullptr)
        return;
    // The text is cut to the column's length before conversion. For example, a 40-character name
    // in a 32-wide column keeps its first 32 characters.
    const auto width = static_cast<std::size_t>(field->column->length);
    field->FromString(text.substr(0, width).c_str());
}

void CatalogResult::SetNumber(std::int32_t column, std::int32_t value)
{
    StmtAttr* field = Field(column);
    if (field != nullptr)
        field->FromDouble(value);
}

void CatalogResult::SetNull(std::int32_t column)
{
    StmtAttr* field = Field(column);
    if (field != nullptr)
        field->setNullBuffer();
}

// Only successful writes are counted in rowsWritten.
std::int32_t CatalogResult::WriteRow()
{
    const std::int32_t status = result.Write();
    if (status == 0)
        ++rows;
    return status;
}

std::int32_t CatalogResult::Rewind()
{
    return result.Start();
}
