// Fuzz entry: arbitrary statement text through SqlParser::Parse (and, when it
// parses, Exec and the result description) on a connection to no file server
// whose catalog holds two tables made here: T (A numeric, B text, D a date)
// and U (A, X numeric). Opening a table fails, so execution ends with a
// diagnostic; parsing and planning run in full.
#include <cstdint>
#include <cstring>
#include <string>

#include "dict/attribute.h"
#include "dict/data_base.h"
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

DataBase& Connection()
{
    static DataBase* db = [] {
        auto* made = new DataBase;
        AddTable(*made, "T",
            {{"A", T_ZONED, 7, 2, nullptr}, {"B", T_ALPHA, 10, 0, nullptr},
                {"D", T_PACKED, 8, 0, "YYYYMMDD"}});
        AddTable(*made, "U", {{"A", T_ZONED, 3, 0, nullptr}, {"X", T_PACKED, 5, 0, nullptr}});
        return made;
    }();
    return *db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DataBase& db = Connection();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* statement = new SqlParser(&db);
    if (statement->Parse(text.c_str(), static_cast<std::int32_t>(text.size())) >= 0) {
        std::int32_t count = 0;
        statement->GetColNum(count);
        PString name;
        for (std::int32_t c = 0; c <= count + 1; ++c)
            statement->GetColName(c, name);
        statement->Exec();
        statement->Fetch(0, 0);
    }
    DelError(nullptr, nullptr, statement);
    delete statement;
    return 0;
}
