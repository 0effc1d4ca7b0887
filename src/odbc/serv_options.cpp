// Service methods of the connection and statement options. A read fills a
// 257-byte zeroed buffer through the ODBC function; the reply carries that
// buffer as the text value and its first 4 bytes as the number. A write
// passes on only the number; the text argument is not used.
#include <cstdint>
#include <cstring>

#include "odbc/odbcserv.h"
#include "odbc/options.h"
#include "odbc/serv_args.h"
#include "rpc/operation_params.h"

namespace {

constexpr std::int32_t kOptionBuffer = 257;

using GetOption = std::int32_t (*)(PObject*, std::uint16_t, void*);
using SetOption = std::int32_t (*)(PObject*, std::uint16_t, std::uint32_t);

void readOption(void** args, const ParamDesc* params, GetOption get)
{
    // A zeroed buffer far longer than the 4 bytes written: the text value
    // stays NUL-terminated whatever the option's value is.
    auto* buffer = static_cast<char*>(serv::newOut(args, params, 3, kOptionBuffer));
    const std::int32_t rc = get(serv::handleArg(args, 1), serv::in<std::uint16_t>(args, 2), buffer);
    std::int32_t number = 0;
    if (buffer != nullptr)
        std::memcpy(&number, buffer, sizeof number);
    serv::setOut(args, params, 4, number);
    serv::finish(args, params, rc);
}

void writeOption(void** args, const ParamDesc* params, SetOption set)
{
    const std::int32_t value = serv::in<std::int32_t>(args, 4);
    serv::finish(args, params,
        set(serv::handleArg(args, 1), serv::in<std::uint16_t>(args, 2),
            static_cast<std::uint32_t>(value)));
}

} // namespace

void i_SQLGetConnectOption(void** args)
{
    readOption(args, SQLGetConnectOption_params, SQLGetConnectOption);
}

void i_SQLSetConnectOption(void** args)
{
    writeOption(args, SQLSetConnectOption_params, SQLSetConnectOption);
}

void i_SQLGetStmtOption(void** args)
{
    readOption(args, SQLGetStmtOption_params, SQLGetStmtOption);
}

void i_SQLSetStmtOption(void** args)
{
    writeOption(args, SQLSetStmtOption_params, SQLSetStmtOption);
}
