// orla-server: serves one ODBC client session over GIOP on standard input and output.
//
// `--no-execute-fetch` (anywhere among the arguments) leaves "SQLExecuteFetch"
// out of the served operations, so that the server answers it as an unknown
// operation, as a server without it does; clients then fall back to executing
// and fetching apart.
#include <cstring>
#include <vector>

#include <malloc.h>

#include "odbc/odbcserv.h"
#include "rpc/iiopmain.h"

int main(int argc, char** argv)
{
    // Each rowset reply allocates and frees buffers of up to a few MiB (the
    // values, the message). Left to itself the allocator maps and unmaps them,
    // or trims the heap, at every reply, and each page of the next reply then
    // faults in anew: keep them in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    std::vector<char*> args;
    bool executeFetch = true;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--no-execute-fetch") == 0)
            executeFetch = false;
        else
            args.push_back(argv[i]);
    }
    std::vector<OperationEntry> table;
    for (const OperationEntry* row = methods; row->name != nullptr; ++row)
        if (executeFetch || std::strcmp(row->name, "SQLExecuteFetch") != 0)
            table.push_back(*row);
    table.push_back(OperationEntry {nullptr, nullptr, nullptr});
    args.push_back(nullptr);
    return iiopMain(static_cast<int>(args.size()) - 1, args.data(), table.data());
}
