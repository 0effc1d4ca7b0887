// Fuzz entry point: arbitrary bytes as the client's input stream of the request
// loop, over an in-memory connection, with the served table and a few echo
// operations that send decoded composite values straight back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "odbc/odbcserv.h"
#include "rpc/connection.h"
#include "rpc/except.h"
#include "rpc/listener.h"
#include "rpc/operation_params.h"
#include "rpc/type_codes.h"

namespace {

const ParamDesc EchoAll_params[] = {
    {&TCD_any, nullptr, PARAM_INOUT, 0},
    {&Param_seq, nullptr, PARAM_INOUT, 0},
    {&TCD_TypeCode, nullptr, PARAM_INOUT, 0},
    {&BindColOut_seq, nullptr, PARAM_INOUT, 0},
    {&TCD_Principal, nullptr, PARAM_INOUT, 0},
    {&TCD_string, nullptr, PARAM_INOUT, 0},
    {&TCD_any_seq, nullptr, PARAM_INOUT, 0},
    {&Timestamp_struct, nullptr, PARAM_INOUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

void i_EchoAll(void**) { }

std::vector<OperationEntry> makeTable()
{
    std::vector<OperationEntry> table;
    table.push_back({"EchoAll", i_EchoAll, EchoAll_params});
    for (const OperationEntry* row = methods; row->name != nullptr; ++row)
        table.push_back(*row);
    table.push_back({nullptr, nullptr, nullptr});
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<OperationEntry> table = makeTable();
    CORBA_init();
    MemoryPipe pipe {data, size, 0, nullptr, 0, 0};
    Listener* listener = Listener_new();
    Exception* exception = Exception_new();
    Listener_goOver(
        listener, exception, table.data(), nullptr, Connection_newMemory(nullptr, &pipe));
    Listener_delete(listener);
    Exception_delete(exception);
    MemoryPipe_free(&pipe);
    return 0;
}
