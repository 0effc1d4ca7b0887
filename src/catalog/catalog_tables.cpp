// Catalog: the common frame of the catalog functions, SQLTables and
// SQLColumns.
#include <string>

#include "catalog/catalog.h"
#include "catalog/catalog_result.h"
#include "dict/data_base.h"
#include "dict/rel_view.h"
#include "dict/relation.h"
#include "diag/diag_handle.h"
#include "diag/errors.h"
#include "exec/stmt_rel.h"
#include "values/cfield.h"

namespace {

// Columns of the Tables result.
enum : std::int32_t { T_QUALIFIER = 1, T_OWNER, T_NAME, T_TYPE, T_REMARKS };
// Columns of the Columns result.
enum : std::int32_t {
    // The numbers follow the Add order in Columns. C_ORDER is the hidden sort column and is not
    // shown to the application.
    C_QUALIFIER = 1,
    C_OWNER,
    C_TABLE,
    C_COLUMN,
    C_DATA_TYPE,
    C_TYPE_NAME,
    C_PRECISION,
    C_LENGTH,
    C_SCALE,
    C_RADIX,
    C_NULLABLE,
    C_REMARKS,
    C_ORDER,
};

constexpr std::int32_t kTimestampKind = 3;
// CHAR columns longer than this many bytes are reported as long varchar.
constexpr std::int32_t kLongTextBytes = 255;
constexpr std::int32_t kSqlLongVarchar = -1;
constexpr std::int32_t kSqlNullable = 1;

} // namespace

// Only stores the handles. The database, the statement, the relation and the value list must
// outlive every call.
Catalog::Catalog(DataBase* db_, DiagStatement* statement_, StmtRel& result_, StmtAttrList& columns_)
    : db(db_), statement(statement_), result(result_), columns(columns_)
{
}

// When creation fails, the relation is deleted, so the statement is not left holding a half-built
// result. The status goes with the diagnostic.
std::int32_t Catalog::CreateResult(CatalogResult& out)
{
    const std::int32_t status = out.Create();
    if (status == 0)
        return 0;
    result.DeleteRel();
    statement->PrintError(ERR_MEMORY, "Temporary file creation failed", status);
    return -1;
}

// Any non-zero write status becomes one ERR_MEMORY diagnostic carrying that status.
std::int32_t Catalog::Write(CatalogResult& out)
{
    const std::int32_t status = out.WriteRow();
    if (status == 0)
        return 0;
    statement->PrintError(ERR_MEMORY, "Temporary file creation failed", status);
    return -1;
}

// A negative rc passes through without rewinding. Rewind status 110 is accepted like 0. The
// caller's rc is returned, so the 1 from Columns survives.
std::int32_t Catalog::Finish(CatalogResult& out, std::int32_t rc)
{
    if (rc < 0)
        return rc;
    const std::int32_t status = out.Rewind();
    if (status != 0 && status != 110) {
        statement->PrintError(ERR_MEMORY, "Temporary file creation failed", status);
        return -1;
    }
    return rc;
}

// Writes one row per matching table or view, or one row per selected type for a given empty name.
std::int32_t Catalog::Tables(const NamePattern& qualifier, const NamePattern& owner,
    const NamePattern& name, const NamePattern& type)
{
    CatalogResult out(db, result, columns);
    out.Reset();
    // This check runs before any column is added, so the failed call leaves the reset relation
    // without columns.
    if ((qualifier.given() && !qualifier.empty()) || (owner.given() && !owner.empty())) {
        statement->PrintError(ERR_NOT_IMPLEMENTED, "");
        return -1;
    }
    out.AddChar("TABLE_QUALIFIER", 40);
    out.AddChar("TABLE_OWNER", 20);
    out.AddChar("TABLE_NAME", 32);
    out.AddChar("TABLE_TYPE", 20);
    out.AddChar("REMARKS", 30);
    // The order ODBC gives the rows: tables before views, each by name.
    out.SortBy({T_TYPE, T_QUALIFIER, T_OWNER, T_NAME});
    if (CreateResult(out) != 0)
        return -1;

    // The type is matched as a case-sensitive substring. For example, "'TABLE','VIEW'" selects
    // both, "SYSTEM TABLE" selects tables, and a given empty type selects neither.
    const bool allTypes = !type.given() || type.str() == "%";
    const bool tables = allTypes || type.str().find("TABLE") != std::string::npos;
    const bool views = allTypes || type.str().find("VIEW") != std::string::npos;

    // Only TABLE_TYPE is set for these rows; the other columns stay NULL.
    if (name.given() && name.empty()) {
        // The list of table types.
        for (const auto& [selected, typeName] : {std::pair {tables, "TABLE"}, {views, "VIEW"}}) {
            if (!selected)
                continue;
            out.ClearRow();
            out.SetText(T_TYPE, typeName);
            if (Write(out) != 0)
                return -1;
        }
        return Finish(out, 0);
    }
    if (tables && db != nullptr) {
        for (PListItem* node = db->catalog.FirstItem(); node != nullptr; node = node->next) {
            auto* entry = static_cast<RelObject*>(node->object);
            const std::string tableName = entry->name.gets();
            // A table is listed only when its name matches and its data file exists.
            if (!name.Matches(tableName) || !entry->Exists())
                continue;
            out.ClearRow();
            out.SetText(T_NAME, tableName);
            out.SetText(T_TYPE, "TABLE");
            if (Write(out) != 0)
                return -1;
        }
    }
    if (views && db != nullptr) {
        for (PListItem* node = db->views.FirstItem(); node != nullptr; node = node->next) {
            auto* view = static_cast<RelView*>(node->object);
            const std::string viewName = view->name.gets();
            if (!name.Matches(viewName) || !view->Exists())
                continue;
            out.ClearRow();
            out.SetText(T_NAME, viewName);
            out.SetText(T_TYPE, "VIEW");
            if (Write(out) != 0)
                return -1;
        }
    }
    return Finish(out, 0);
}

// Fills every column except TABLE_NAME, which the caller sets after clearing the row. For example,
// a numeric column with 7 digits and scale 2 gets length 9, and with scale 0 it gets length 7.
void Catalog::PrintColumn(CatalogResult& out, const Attribute& column, std::int32_t order)
{
    const bool isDate = column.DateFormat() != nullptr;
    const std::int32_t dateKind = isDate ? kTimestampKind : 0;
    const bool exact = db != nullptr && db->exactNumeric;
    std::int32_t sqlType =
        Int2OdbcType(column.type, column.sign, dateKind, column.digits, column.scale, exact);
    if (sqlType == SQL_CHAR && column.length > kLongTextBytes)
        sqlType = kSqlLongVarchar;
    out.SetText(C_COLUMN, column.name.gets());
    out.SetNumber(C_DATA_TYPE, sqlType);
    out.SetText(C_TYPE_NAME, Int2OdbcTypeStr(column.type, 0, dateKind));
    out.SetNumber(C_PRECISION, isDate ? 23 : column.digits);
    out.SetNumber(C_LENGTH, isDate ? 16 : (column.scale > 0 ? column.digits + 2 : column.digits));
    out.SetNumber(C_SCALE, column.scale);
    // RADIX is NULL for text types and 10 for all other types.
    if (column.type == T_ALPHA || column.type == T_CHAR)
        out.SetNull(C_RADIX);
    else
        out.SetNumber(C_RADIX, 10);
    out.SetNumber(C_NULLABLE, kSqlNullable);
    out.SetNull(C_REMARKS);
    out.SetNumber(C_ORDER, order);
}

// The order counts only matching columns. For example, if a pattern matches A and C out of A, B
// and C, they get orders 1 and 2.
std::int32_t Catalog::PrintColumns(CatalogResult& out, Relation& table, const NamePattern& column)
{
    std::int32_t order = 0;
    for (PListItem* node = table.visible.FirstItem(); node != nullptr; node = node->next) {
        const auto* attribute = static_cast<const Attribute*>(node->object);
        if (!column.Matches(attribute->name.gets(),
                static_cast<std::int32_t>(std::string(attribute->name.gets()).size())))
            continue;
        out.ClearRow();
        out.SetText(C_TABLE, table.name.gets());
        PrintColumn(out, *attribute, ++order);
        if (Write(out) != 0)
            return -1;
    }
    return 0;
}

// Works like PrintColumns, but over the view's own column list, describing each column through its
// stored description.
std::int32_t Catalog::PrintView(CatalogResult& out, RelView& view, const NamePattern& column)
{
    std::int32_t order = 0;
    for (const auto& viewColumn : view.columns) {
        const std::string columnName = viewColumn->name.gets();
        if (!column.Matches(columnName))
            continue;
        out.ClearRow();
        out.SetText(C_TABLE, view.name.gets());
        PrintColumn(out, viewColumn->description, ++order);
        if (Write(out) != 0)
            return -1;
    }
    return 0;
}

std::int32_t Catalog::Columns(const NamePattern& table, const NamePattern& column)
{
    CatalogResult out(db, result, columns);
    out.Reset();
    out.AddChar("TABLE_QUALIFIER", 40);
    out.AddChar("TABLE_OWNER", 20);
    out.AddChar("TABLE_NAME", 32);
    out.AddChar("COLUMN_NAME", 32);
    out.AddSmallint("DATA_TYPE");
    out.AddChar("TYPE_NAME", 20);
    out.AddInteger("PRECISION");
    out.AddInteger("LENGTH");
    out.AddSmallint("SCALE");
    out.AddSmallint("RADIX");
    out.AddSmallint("NULLABLE");
    out.AddChar("REMARKS", 30);
    // The hidden order column keeps each table's rows in dictionary or view order after the sort
    // by table name.
    out.AddSmallint("order", true);
    out.SortBy({C_QUALIFIER, C_OWNER, C_TABLE, C_ORDER});
    if (CreateResult(out) != 0)
        return -1;
    // Without a database, the result stays empty but is still created and positioned.
    if (db == nullptr)
        return Finish(out, 0);

    // A table whose description cannot be loaded is skipped wherever it
    // stands in the catalog; its diagnostic stays queued and the result
    // says so with 1.
    std::int32_t rc = 0;
    for (PListItem* node = db->catalog.FirstItem(); node != nullptr; node = node->next) {
        auto* entry = static_cast<RelObject*>(node->object);
        const std::string tableName = entry->name.gets();
        if (!table.Matches(tableName) || !entry->Exists())
            continue;
        Relation* relation = db->GetRelation(tableName.c_str(), statement);
        // The table's diagnostic stays queued and the loop goes on to the remaining tables.
        if (relation == nullptr) {
            rc = 1;
            continue;
        }
        if (PrintColumns(out, *relation, column) != 0)
            return -1;
    }
    // Views are scanned after the tables; the same table pattern and the Exists test apply to
    // them.
    for (PListItem* node = db->views.FirstItem(); node != nullptr; node = node->next) {
        auto* view = static_cast<RelView*>(node->object);
        if (!table.Matches(view->name.gets()) || !view->Exists())
            continue;
        if (PrintView(out, *view, column) != 0)
            return -1;
    }
    // Returns 1 when a table was skipped, as long as positioning the result succeeds.
    return Finish(out, rc);
}
