// Service methods of the catalog functions, which the server does not offer
// yet. Each answers -1 (SQL_ERROR) with error 32 "Driver doesn't support this
// function" queued on its statement, which the client reads with SQLError;
// every out-value is present and empty. A handle that names no statement
// gives -2 with nothing queued.
#include <cstdint>

#include "diag/error_queue.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "odbc/odbc_api.h"
#include "odbc/odbcserv.h"
#include "odbc/serv_args.h"
#include "rpc/operation_params.h"

namespace {

std::int32_t notSupportedOnStatement(PObject* handle)
{
    if (handle == nullptr || !handle->IsA(SqlParser::Class))
        return SQL_INVALID_HANDLE;
    auto* statement = static_cast<SqlParser*>(handle);
    DelError(nullptr, nullptr, statement->Outermost());
    statement->PrintError(ERR_NO_FUNCTION, "");
    return SQL_ERROR;
}

} // namespace

// The handle is the first argument after the return code in every one of them.
#define ORLA_STATEMENT_PENDING(operation)                                                          \
    void i_##operation(void** args)                                                                \
    {                                                                                              \
        serv::finish(args, operation##_params, notSupportedOnStatement(serv::handleArg(args, 1))); \
    }

ORLA_STATEMENT_PENDING(SQLColumns)
ORLA_STATEMENT_PENDING(SQLGetTypeInfo)
ORLA_STATEMENT_PENDING(SQLSpecialColumns)
ORLA_STATEMENT_PENDING(SQLStatistics)
ORLA_STATEMENT_PENDING(SQLTables)
