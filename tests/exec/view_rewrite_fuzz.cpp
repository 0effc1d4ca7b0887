// Fuzz entry: arbitrary statement text over a connection that holds views, so
// that every text runs through the view substitution before it is parsed
// (and, when it parses, executed). The connection has no file server; its
// tables T (A numeric, B text, D a date) and U (A, X numeric) are made here,
// and its views V (over T, with a condition) and W (T joined to U) are made
// by CREATE VIEW. Views the input itself creates are dropped after each run.
#include <cstdint>
#include <cstring>
#include <string>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/rel_view.h"
#include "dict/relation.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"

namespace {

struct Column {
    const char* name;
    DataType type;
    std::int32_t digits;
    std::int16_t scale;
    const char* mask;
};

void AddTable(DataBase& db, const char* name, std::initializer_list<Column> columns)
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

void Run(DataBase& db, const char* text)
{
    auto* statement = new SqlParser(&db);
    if (statement->Parse(text, -1) >= 0)
        statement->Exec();
    DelError(nullptr, nullptr, statement);
    delete statement;
}

DataBase& Connection()
{
    static DataBase* db = [] {
        auto* made = new DataBase;
        AddTable(*made, "T",
            {{"A", T_ZONED, 7, 2, nullptr}, {"B", T_ALPHA, 10, 0, nullptr},
                {"D", T_PACKED, 8, 0, "YYYYMMDD"}});
        AddTable(*made, "U", {{"A", T_ZONED, 3, 0, nullptr}, {"X", T_PACKED, 5, 0, nullptr}});
        Run(*made,
            "CREATE VIEW V (K, NAME, HALF) AS SELECT A, B, A / (A * 2) FROM T "
            "WHERE B IN ('x', 'y''z') AND D >= {d '2024-01-01'}");
        Run(*made,
            "CREATE VIEW W AS SELECT T.A, U.X, SUBSTRING(T.B, 1, 2) AS S FROM T "
            "LEFT OUTER JOIN U ON T.A = U.A");
        return made;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DataBase& db = Connection();
    if (db.views.Count() < 2)
        __builtin_trap(); // the views this target is about were not defined
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* statement = new SqlParser(&db);
    if (statement->Parse(text.c_str(), static_cast<std::int32_t>(text.size())) >= 0) {
        std::int32_t count = 0;
        statement->GetColNum(count);
        statement->Exec();
        statement->Fetch(0, 0);
    }
    DelError(nullptr, nullptr, statement);
    delete statement;
    while (db.views.Count() > 2) {
        delete db.views.GetLast();
        db.views.DeleteCurrent();
    }
    return 0;
}
