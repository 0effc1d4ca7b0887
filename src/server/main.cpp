// orla-server: serves one ODBC client session over GIOP on standard input and output.
//
// `--no-execute-fetch` (anywhere among the arguments) leaves "SQLExecuteFetch"
// out of the served operations, so that the server answers it as an unknown
// operation, as a server without it does; clients then fall back to executing
// and fetching apart.
#include <cstring>
#include <vector>

#include "odbc/odbcserv.h"
#include "rpc/iiopmain.h"

int main(int argc, char** argv)
{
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
