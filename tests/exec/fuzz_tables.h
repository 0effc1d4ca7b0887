// The catalog the statement fuzz targets run over: a connection to no file
// server holding two tables made in memory, T (A numeric, B text, D a date)
// and U (A, X numeric). Opening a table fails, so execution ends with a
// diagnostic; parsing and planning run in full.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"

namespace fuzztables {

struct Column {
    const char* name;
    DataType type;
    std::int32_t digits;
    std::int16_t scale;
    const char* mask;
};

// Adds table `name` with `columns` laid out one after the other; `db` owns it.
inline void AddTable(DataBase& db, const char* name, std::initializer_list<Column> columns)
{
    RelBase entry(name, &db);
    entry.directory.puts("/nonexistent-orla-fuzz");
    entry.fileName.puts(name);
    auto* relation = new Relation(entry);
    std::uint32_t offset = 0;
    for (const Column& c : columns) {
        auto* column = new Attribute(c.name, relation);
        column->sign = c.type == T_ALPHA ? SIGN_NONE : SIGN_TRAILING;
        column->setType(c.type, c.digits, c.scale);
        if (c.mask != nullptr)
            column->setDateFmt(c.mask);
        column->offset = offset;
        offset += static_cast<std::uint32_t>(column->length);
        relation->attributes.AddItem(column);
        relation->visible.AddItem(column);
    }
    relation->recordLength = static_cast<std::int32_t>(offset);
    db.relations.AddItem(relation);
}

// A new connection holding T and U; the caller owns it.
inline DataBase* MakeTablesTU()
{
    auto* made = new DataBase;
    AddTable(*made, "T",
        {{"A", T_ZONED, 7, 2, nullptr}, {"B", T_ALPHA, 10, 0, nullptr},
            {"D", T_PACKED, 8, 0, "YYYYMMDD"}});
    AddTable(*made, "U", {{"A", T_ZONED, 3, 0, nullptr}, {"X", T_PACKED, 5, 0, nullptr}});
    return made;
}

} // namespace fuzztables
