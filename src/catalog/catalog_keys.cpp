// Catalog: SQLStatistics and SQLSpecialColumns, the keys of one table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/pstring.h"
#include "catalog/catalog.h"
#include "catalog/catalog_result.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/diag_handle.h"
#include "diag/errors.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_file.h"
#include "values/cfield.h"

namespace {

// Columns of the Statistics result.
enum : std::int32_t {
    // The numbers follow the order of the Add calls in Statistics, starting at 1 because
    // CatalogResult counts columns from 1. If either side is reordered, values land in the wrong
    // column.
    S_QUALIFIER = 1,
    S_OWNER,
    S_TABLE,
    S_NON_UNIQUE,
    S_INDEX_QUALIFIER,
    S_INDEX_NAME,
    S_TYPE,
    S_SEQ,
    S_COLUMN,
    S_COLLATION,
    S_CARDINALITY,
    S_PAGES,
    S_FILTER,
};
// Columns of the SpecialColumns result.
enum : std::int32_t {
    // The numbers follow the order of the Add calls in SpecialColumns and count from 1, like the
    // Statistics columns.
    P_SCOPE = 1,
    P_COLUMN,
    P_DATA_TYPE,
    P_TYPE_NAME,
    P_PRECISION,
    P_LENGTH,
    P_SCALE,
    P_PSEUDO,
};

// This is the width of INDEX_NAME. IndexName keeps three fewer characters of the table name, which
// leaves room for the underscore and two hex digits of the key.
constexpr std::int32_t kIndexNameWidth = 20;
constexpr std::int32_t kSqlTableStat = 0;
constexpr std::int32_t kSqlIndexOther = 3;
constexpr std::int32_t kSqlScopeCurrow = 0;
constexpr std::int32_t kSqlPcNotPseudo = 1;
constexpr std::int32_t kTimestampKind = 3;
constexpr std::int32_t kCountText = 16;
constexpr std::int32_t kSqlNumeric = 2;
constexpr std::int32_t kSqlFloat = 6;

// The table's record count, or unknown (false) with status 0, or a status.
std::int32_t RecordCount(Relation& table, DataBase* db, bool& known, std::int32_t& count)
{
    // Both outputs are reset first, so a failed open or an unreadable count leaves known false and
    // count 0.
    known = false;
    count = 0;
    // The table is opened through a cursor only to reach its file handle. The cursor is closed
    // again before the 0 return.
    StmtRel cursor(&table, db);
    const std::int32_t status = cursor.Open();
    if (status != 0)
        return status;
    // For an indexed file, the count is asked of the file manager as text. For a binary file, the
    // file size is divided by the record length. Any other organisation leaves the count unknown.
    if (table.organisation == ORG_INDEXED && cursor.access.file != nullptr) {
        char text[kCountText] = {};
        // The buffer is zero-filled and one byte less than its size is passed, so the text stays
        // terminated even when the reply fills it. A nonzero return is taken as a reply.
        if (rfm_info(cursor.access.file, -4, text, sizeof text - 1) != 0) {
            char* end = nullptr;
            const long long n = std::strtoll(text, &end, 10);
            // The count is accepted only when digits were parsed and the value fits in a
            // non-negative int32. Otherwise it stays unknown, and that is not an error.
            if (end != text && n >= 0 && n <= INT32_MAX) {
                known = true;
                count = static_cast<std::int32_t>(n);
            }
        }
    } else if (table.organisation == ORG_BINARY && cursor.access.descriptor >= 0 &&
        table.recordLength > 0) {
        struct stat info { };
        if (fstat(cursor.access.descriptor, &info) == 0) {
            known = true;
            // Integer division drops a trailing partial record. For example, 1000 bytes with
            // 96-byte records gives 10. The recordLength > 0 test keeps the division away from
            // zero.
            count = static_cast<std::int32_t>(info.st_size / table.recordLength);
        }
    }
    cursor.Close();
    // Returns 0 even when the count stayed unknown; only a failed open gives a status.
    return 0;
}

// Builds the name as the table name cut to 17 characters, an underscore, and the key in at least
// two lower-case hex digits. For example, table "customers" with key 3 gives "customers_03".
std::string IndexName(const Relation& table, std::int32_t key)
{
    // The buffer is larger than any name snprintf can produce here for an int32 key, so the text
    // is never cut by the buffer.
    char name[64];
    std::snprintf(name, sizeof name, "%.*s_%.02x", kIndexNameWidth - 3, table.name.gets(),
        static_cast<unsigned>(key));
    return name;
}

} // namespace

// Returns false when no name was given, the name is empty, or there is no database. Any of these
// gives the caller an empty result.
bool Catalog::HasDataFile(const NamePattern& table) const
{
    if (!table.given() || table.empty() || db == nullptr)
        return false;
    // A table of the catalog whose data file is missing has no keys to list;
    // a name the catalog does not know goes on to the lookup, which reports it.
    RelObject* entry = db->GetRelObject(table.str().c_str());
    return entry == nullptr || entry->Exists();
}

// A key column without a sign is always listed. A signed one is listed only when the database's
// signedIndex flag is set.
bool Catalog::KeyColumnListed(const Attribute& column) const
{
    return column.sign == SIGN_NONE || (db != nullptr && db->signedIndex);
}

// Writes the single table-statistics row. CARDINALITY is left NULL when the count is unknown. A
// failed open becomes ERR_GENERAL naming the file, with the status attached.
std::int32_t Catalog::PrintFirstStatistic(CatalogResult& out, Relation& table)
{
    bool known = false;
    std::int32_t count = 0;
    const std::int32_t status = RecordCount(table, db, known, count);
    if (status != 0) {
        statement->PrintError(ERR_GENERAL,
            PString((std::string("System Error on file ") + table.name.gets()).c_str()), status);
        return -1;
    }
    // The row is cleared first, so every column this row does not set stays NULL.
    out.ClearRow();
    out.SetText(S_TABLE, table.name.gets());
    out.SetNumber(S_TYPE, kSqlTableStat);
    if (known)
        out.SetNumber(S_CARDINALITY, count);
    return Write(out);
}

// Writes one row per column of a key. NON_UNIQUE is 1 for a key that allows duplicates and 0
// otherwise, and SEQ_IN_INDEX is the column's segment number.
std::int32_t Catalog::PrintStatistic(CatalogResult& out, Relation& table, const Attribute& column,
    std::int32_t key, std::int32_t segment, bool duplicates)
{
    out.ClearRow();
    out.SetText(S_TABLE, table.name.gets());
    out.SetNumber(S_NON_UNIQUE, duplicates ? 1 : 0);
    out.SetText(S_INDEX_NAME, IndexName(table, key));
    out.SetNumber(S_TYPE, kSqlIndexOther);
    out.SetNumber(S_SEQ, segment);
    out.SetText(S_COLUMN, column.name.gets());
    out.SetText(S_COLLATION, "A");
    return Write(out);
}

std::int32_t Catalog::Statistics(const NamePattern& table, std::int32_t unique)
{
    CatalogResult out(db, result, columns);
    out.Reset();
    out.AddChar("TABLE_QUALIFIER", 40);
    out.AddChar("TABLE_OWNER", 20);
    out.AddChar("TABLE_NAME", 32);
    out.AddSmallint("NON_UNIQUE");
    out.AddChar("INDEX_QUALIFIER", 20);
    out.AddChar("INDEX_NAME", kIndexNameWidth);
    out.AddSmallint("TYPE");
    out.AddSmallint("SEQ_IN_INDEX");
    out.AddChar("COLUMN_NAME", 32);
    out.AddChar("COLLATION", 1);
    out.AddInteger("CARDINALITY");
    out.AddInteger("PAGES");
    out.AddChar("FILTER_CONDITION", 1);
    // Sorting on NON_UNIQUE, TYPE, INDEX_NAME and then SEQ_IN_INDEX groups each key's rows
    // together and puts them in segment order.
    out.SortBy({S_NON_UNIQUE, S_TYPE, S_INDEX_QUALIFIER, S_INDEX_NAME, S_SEQ});
    if (CreateResult(out) != 0)
        return -1;
    // The result is created before this test, so an absent name or a missing data file still
    // yields a described, empty result with 0.
    if (!HasDataFile(table))
        return Finish(out, 0);
    // The lookup is handed the statement for its own diagnostic; this function only returns -1.
    Relation* relation = db->GetRelation(table.str().c_str(), statement);
    if (relation == nullptr)
        return -1;
    if (PrintFirstStatistic(out, *relation) != 0)
        return -1;

    // Each key is found once, through the column holding its part number 1. All visible columns
    // are then scanned for their segment in that key. For example, key 2 on A (segment 1) and B
    // (segment 2) is found via A and writes rows for A and then B.
    AttributeList& visible = relation->visible;
    for (PListItem* node = visible.FirstItem(); node != nullptr; node = node->next) {
        const auto* first = static_cast<const Attribute*>(node->object);
        // Only the key's first column is tested here; the other member columns are written without
        // that test.
        if (!KeyColumnListed(*first))
            continue;
        for (PListItem* p = first->indexParts.FirstItem(); p != nullptr; p = p->next) {
            const auto* part = static_cast<const IndexPart*>(p->object);
            if (part->partNumber != 1)
                continue;
            // Keys that allow duplicates are listed only when kSqlIndexAll is requested.
            if (part->duplicates && unique != kSqlIndexAll)
                continue;
            for (PListItem* m = visible.FirstItem(); m != nullptr; m = m->next) {
                const auto* member = static_cast<const Attribute*>(m->object);
                const std::int32_t segment = member->GetIndexPart(part->keyNumber);
                // A segment of 0 means the column is not part of this key.
                if (segment == 0)
                    continue;
                if (PrintStatistic(
                        out, *relation, *member, part->keyNumber, segment, part->duplicates) != 0)
                    return -1;
            }
        }
    }
    return Finish(out, 0);
}

// Maps the column to an ODBC type, treating date columns as kTimestampKind. The byte length is
// derived from the type, and for example a NUMERIC of 7 digits gets length 9.
std::int32_t Catalog::PrintSpecCol(CatalogResult& out, const Attribute& column)
{
    const bool isDate = column.DateFormat() != nullptr;
    const std::int32_t dateKind = isDate ? kTimestampKind : 0;
    const bool exact = db != nullptr && db->exactNumeric;
    const std::int32_t sqlType =
        Int2OdbcType(column.type, column.sign, dateKind, column.digits, column.scale, exact);
    std::int32_t length = column.digits;
    switch (sqlType) {
    case kSqlNumeric:
    case SQL_DECIMAL: length = column.digits + 2; break;
    case SQL_INTEGER:
    case SQL_REAL: length = 4; break;
    case SQL_SMALLINT: length = 2; break;
    case kSqlFloat:
    case SQL_DOUBLE: length = 8; break;
    case SQL_TIMESTAMP: length = 16; break;
    // Types not listed above keep the column's digit count as their length.
    default: break;
    }
    out.ClearRow();
    out.SetNumber(P_SCOPE, kSqlScopeCurrow);
    out.SetText(P_COLUMN, column.name.gets());
    out.SetNumber(P_DATA_TYPE, sqlType);
    out.SetText(P_TYPE_NAME, Int2OdbcTypeStr(column.type, 0, dateKind));
    // Date columns report precision 23 whatever their digit count.
    out.SetNumber(P_PRECISION, isDate ? 23 : column.digits);
    out.SetNumber(P_LENGTH, length);
    out.SetNumber(P_SCALE, column.scale);
    out.SetNumber(P_PSEUDO, kSqlPcNotPseudo);
    return Write(out);
}

// Writes the row-identifier columns of one table, sorted on SCOPE. Every row has the same scope,
// so the write order is kept only as far as the sort keeps equal keys in order.
std::int32_t Catalog::SpecialColumns(std::int32_t columnType, const NamePattern& table)
{
    CatalogResult out(db, result, columns);
    out.Reset();
    out.AddSmallint("SCOPE");
    out.AddChar("COLUMN_NAME", 32);
    out.AddSmallint("DATA_TYPE");
    out.AddChar("TYPE_NAME", 20);
    out.AddSmallint("PRECISION");
    out.AddSmallint("LENGTH");
    out.AddSmallint("SCALE");
    out.AddSmallint("PSEUDO_COLUMN");
    out.SortBy({P_SCOPE});
    if (CreateResult(out) != 0)
        return -1;
    if (!HasDataFile(table))
        return Finish(out, 0);
    Relation* relation = db->GetRelation(table.str().c_str(), statement);
    if (relation == nullptr)
        return -1;
    // This test comes after the lookup, so an unknown table is still reported. kSqlRowver and any
    // other value give an empty result.
    if (columnType != kSqlBestRowid)
        return Finish(out, 0);

    // The row identifier: the unique key with the highest number among those
    // that may be listed. Each of its columns is written once, in key order,
    // however many unique keys the column belongs to.
    std::int32_t highest = 0;
    // The first pass finds the highest key number among the unique parts of listable columns. For
    // example, unique keys 1 and 3 plus a duplicate key 4 give 3.
    for (PListItem* node = relation->visible.FirstItem(); node != nullptr; node = node->next) {
        const auto* column = static_cast<const Attribute*>(node->object);
        if (!KeyColumnListed(*column))
            continue;
        for (PListItem* p = column->indexParts.FirstItem(); p != nullptr; p = p->next) {
            const auto* part = static_cast<const IndexPart*>(p->object);
            if (!part->duplicates && part->keyNumber > highest)
                highest = part->keyNumber;
        }
    }
    // A table without a listable unique key yields an empty result with 0.
    if (highest == 0)
        return Finish(out, 0);
    // The second pass asks each column for its segment in that one key only. A column belonging to
    // several unique keys is therefore collected once.
    std::vector<std::pair<std::int32_t, const Attribute*>> members;
    for (PListItem* node = relation->visible.FirstItem(); node != nullptr; node = node->next) {
        const auto* column = static_cast<const Attribute*>(node->object);
        const std::int32_t segment = column->GetIndexPart(highest);
        if (segment != 0 && KeyColumnListed(*column))
            members.emplace_back(segment, column);
    }
    // Stable sorting by segment writes the columns in key order; equal segments keep dictionary
    // order.
    std::stable_sort(members.begin(), members.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [segment, column] : members)
        if (PrintSpecCol(out, *column) != 0)
            return -1;
    return Finish(out, 0);
}
