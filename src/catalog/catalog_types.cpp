// Catalog: SQLGetTypeInfo, the SQL types the data source offers.
#include <string>

#include "catalog/catalog.h"
#include "catalog/catalog_result.h"

namespace {

// Result column numbers, starting at 1 in the order TypeInfo adds the columns; PrintTypeInfo
// writes by these numbers, so reordering either list without the other puts values under the wrong
// column headings.
enum : std::int32_t {
    Y_TYPE_NAME = 1,
    Y_DATA_TYPE,
    Y_PRECISION,
    Y_PREFIX,
    Y_SUFFIX,
    Y_CREATE_PARAMS,
    Y_NULLABLE,
    Y_CASE_SENSITIVE,
    Y_SEARCHABLE,
    Y_UNSIGNED,
    Y_MONEY,
    Y_AUTO_INCREMENT,
    Y_LOCAL_TYPE_NAME,
    Y_MINIMUM_SCALE,
    Y_MAXIMUM_SCALE,
};

// -32768 is the lowest value a SMALLINT column holds, and SetOrNull turns it into NULL, so no
// field that goes through SetOrNull can report that number itself.
constexpr std::int32_t kNull = -32768; // in the table below: the column is NULL

// One row of the type information; texts null mean NULL, "" an empty text.
struct TypeRow {
    std::int32_t dataType;
    const char* name;
    bool localName; // LOCAL_TYPE_NAME repeats the name (else NULL)
    std::int32_t precision;
    const char* quote; // prefix and suffix
    const char* createParams;
    // Of these, only unsignedAttribute and autoIncrement go through SetOrNull; nullable,
    // caseSensitive, searchable and money are written as plain numbers, so kNull must not appear
    // in them.
    std::int32_t nullable, caseSensitive, searchable, unsignedAttribute, money, autoIncrement;
    // Both go through SetOrNull; rows with no scale, such as DOUBLE and TIMESTAMP, hold kNull
    // here.
    std::int32_t minimumScale, maximumScale;
};

// Each dataType appears once, and PrintTypeInfo relies on that because it stops at the first
// match; a name can repeat under different dataType values, as NUMERIC and DOUBLE do.
constexpr TypeRow kTypes[] = {
    {1, "CHAR", true, 255, "'", "length", 1, 1, 3, kNull, 0, kNull, kNull, kNull},
    {12, "VARCHAR", true, 255, "'", "length", 1, 1, 3, kNull, 0, kNull, kNull, kNull},
    {-1, "LONGVARCHAR", true, 32767, "'", "length", 1, 1, 3, kNull, 0, kNull, kNull, kNull},
    {2, "NUMERIC", false, 18, "", "", 0, 0, 2, 0, 0, 0, 0, 18},
    {3, "NUMERIC", false, 18, "", "", 0, 0, 2, 0, 0, 0, 0, 18},
    {4, "INTEGER", false, 9, "", "", 1, 0, 2, 0, 0, 0, 0, 0},
    {5, "SMALLINT", false, 4, "", "", 1, 0, 2, 0, 0, 0, 0, 0},
    {6, "DOUBLE", false, 15, "", "", 0, 0, 2, 0, 0, 0, kNull, kNull},
    {7, "REAL", false, 7, "", "", 0, 0, 2, 0, 0, 0, kNull, kNull},
    {8, "DOUBLE", false, 15, "", "", 0, 0, 2, 0, 0, 0, kNull, kNull},
    {11, "TIMESTAMP", false, 23, "'", "", 1, 0, 2, kNull, 0, kNull, kNull, kNull},
};

void SetOrNull(CatalogResult& out, std::int32_t column, std::int32_t value)
{
    if (value == kNull)
        out.SetNull(column);
    else
        out.SetNumber(column, value);
}

} // namespace

std::int32_t Catalog::PrintTypeInfo(CatalogResult& out, std::int32_t sqlType)
{
    // A type that is not in the table writes no row and still returns 0, so an unknown type gives
    // an empty result rather than an error.
    for (const TypeRow& row : kTypes) {
        if (row.dataType != sqlType)
            continue;
        out.ClearRow();
        out.SetText(Y_TYPE_NAME, row.name);
        out.SetNumber(Y_DATA_TYPE, row.dataType);
        out.SetNumber(Y_PRECISION, row.precision);
        // The same text opens and closes a literal: the CHAR row gives ' for both, and NUMERIC
        // gives an empty text for both.
        out.SetText(Y_PREFIX, row.quote);
        out.SetText(Y_SUFFIX, row.quote);
        out.SetText(Y_CREATE_PARAMS, row.createParams);
        out.SetNumber(Y_NULLABLE, row.nullable);
        out.SetNumber(Y_CASE_SENSITIVE, row.caseSensitive);
        out.SetNumber(Y_SEARCHABLE, row.searchable);
        SetOrNull(out, Y_UNSIGNED, row.unsignedAttribute);
        out.SetNumber(Y_MONEY, row.money);
        SetOrNull(out, Y_AUTO_INCREMENT, row.autoIncrement);
        // With localName false, this column is left as ClearRow left it.
        if (row.localName)
            out.SetText(Y_LOCAL_TYPE_NAME, row.name);
        SetOrNull(out, Y_MINIMUM_SCALE, row.minimumScale);
        SetOrNull(out, Y_MAXIMUM_SCALE, row.maximumScale);
        return Write(out);
    }
    return 0;
}

std::int32_t Catalog::TypeInfo(std::int32_t sqlType)
{
    CatalogResult out(db, result, columns);
    out.Reset();
    out.AddChar("TYPE_NAME", 40);
    out.AddSmallint("DATA_TYPE");
    out.AddInteger("PRECISION");
    out.AddChar("LITERAL_PREFIX", 10);
    out.AddChar("LITERAL_SUFFIX", 10);
    out.AddChar("CREATE_PARAMS", 40);
    out.AddSmallint("NULLABLE");
    out.AddSmallint("CASE_SENSITIVE");
    out.AddSmallint("SEARCHABLE");
    out.AddSmallint("UNSIGNED_ATTRIBUTE");
    out.AddSmallint("MONEY");
    out.AddSmallint("AUTO_INCREMENT");
    out.AddChar("LOCAL_TYPE_NAME", 40);
    out.AddSmallint("MINIMUM_SCALE");
    out.AddSmallint("MAXIMUM_SCALE");
    // Rows come out ordered by data type, then by name, whatever order they are written in.
    out.SortBy({Y_DATA_TYPE, Y_TYPE_NAME});
    if (CreateResult(out) != 0)
        return -1;
    // Walking the table and asking PrintTypeInfo for each row's own dataType writes every row
    // once; the first failing write ends the call with -1.
    if (sqlType == kSqlAllTypes) {
        for (const TypeRow& row : kTypes)
            if (PrintTypeInfo(out, row.dataType) != 0)
                return -1;
    } else if (PrintTypeInfo(out, sqlType) != 0) {
        return -1;
    }
    return Finish(out, 0);
}
