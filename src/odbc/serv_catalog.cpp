// Service methods of the catalog functions. A name argument arrives as a
// string with its length; the length -1 (SQL_NULL_DATA) marks an argument the
// client did not give, which the ODBC function receives as a null text.
#include <cstdint>

#include "odbc/odbc_catalog.h"
#include "odbc/odbcserv.h"
#include "odbc/serv_args.h"
#include "rpc/operation_params.h"

using serv::finish;
using serv::handleArg;
using serv::in;
using serv::inString;

namespace {

constexpr std::int16_t kAbsent = -1;

// The text of the string in slot `index` with its length in the next slot.
const char* nameArg(void** args, int index)
{
    return in<std::int16_t>(args, index + 1) == kAbsent ? nullptr : inString(args, index);
}

} // namespace

void i_SQLTables(void** args)
{
    finish(args, SQLTables_params,
        SQLTables(handleArg(args, 1), nameArg(args, 2), in<std::int16_t>(args, 3), nameArg(args, 4),
            in<std::int16_t>(args, 5), nameArg(args, 6), in<std::int16_t>(args, 7),
            nameArg(args, 8), in<std::int16_t>(args, 9)));
}

void i_SQLColumns(void** args)
{
    finish(args, SQLColumns_params,
        SQLColumns(handleArg(args, 1), nameArg(args, 2), in<std::int16_t>(args, 3),
            nameArg(args, 4), in<std::int16_t>(args, 5), nameArg(args, 6),
            in<std::int16_t>(args, 7), nameArg(args, 8), in<std::int16_t>(args, 9)));
}

void i_SQLStatistics(void** args)
{
    finish(args, SQLStatistics_params,
        SQLStatistics(handleArg(args, 1), nameArg(args, 2), in<std::int16_t>(args, 3),
            nameArg(args, 4), in<std::int16_t>(args, 5), nameArg(args, 6),
            in<std::int16_t>(args, 7), in<std::uint16_t>(args, 8), in<std::uint16_t>(args, 9)));
}

void i_SQLSpecialColumns(void** args)
{
    finish(args, SQLSpecialColumns_params,
        SQLSpecialColumns(handleArg(args, 1), in<std::uint16_t>(args, 2), nameArg(args, 3),
            in<std::int16_t>(args, 4), nameArg(args, 5), in<std::int16_t>(args, 6),
            nameArg(args, 7), in<std::int16_t>(args, 8), in<std::uint16_t>(args, 9),
            in<std::uint16_t>(args, 10)));
}

void i_SQLGetTypeInfo(void** args)
{
    finish(
        args, SQLGetTypeInfo_params, SQLGetTypeInfo(handleArg(args, 1), in<std::int16_t>(args, 2)));
}
