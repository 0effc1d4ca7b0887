// Fuzz entry: arbitrary statement text over a connection that holds views, so
// that every text runs through the view substitution before it is parsed
// (and, when it parses, executed). The connection has no file server; its
// tables T and U come from fuzz_tables.h,
// and its views V (over T, with a condition) and W (T joined to U) are made
// by CREATE VIEW. Views the input itself creates are dropped after each run.
#include <cstdint>
#include <cstring>
#include <string>

#include "dict/data_base.h"
#include "dict/rel_view.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "fuzz_tables.h"

namespace {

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
        DataBase* made = fuzztables::MakeTablesTU();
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
