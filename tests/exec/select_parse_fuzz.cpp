// Fuzz entry: arbitrary statement text through SqlParser::Parse (and, when it
// parses, Exec and the result description) over the tables T and U of
// fuzz_tables.h.
#include <cstdint>
#include <cstring>
#include <string>

#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "fuzz_tables.h"

namespace {

DataBase& Connection()
{
    static DataBase* db = fuzztables::MakeTablesTU();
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
