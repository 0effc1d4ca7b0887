// Placeholder service methods. Until the ODBC functions exist, every operation
// answers SQL_ERROR (-1) with a zero or empty value in each out slot, so that
// each reply is well formed; SQLFreeConnect answers 0 and ends the session.
#include <cstdint>
#include <cstring>

#include "odbc/odbcserv.h"
#include "rpc/corba.h"
#include "rpc/listener.h"
#include "rpc/operation_params.h"

namespace {

constexpr std::int32_t SQL_ERROR = -1;

// Stores a fresh value in every out slot and the return code in slot 0.
void answer(void** args, const ParamDesc* params, std::int32_t returnCode)
{
    const int count = ParamDesc_count(params);
    for (int i = 0; i < count; ++i) {
        if (params[i].direction != PARAM_OUT)
            continue;
        // An empty string still needs its NUL.
        const std::int32_t size = params[i].type->kind == tk_string ? 1 : 0;
        args[i] = CORBA_Object_new(params[i].type, size);
    }
    if (count > 0 && args[0] != nullptr)
        std::memcpy(args[0], &returnCode, sizeof returnCode);
}

} // namespace

#define ORLA_PLACEHOLDER(operation)                                  \
    void i_##operation(void** args)                                  \
    {                                                                \
        answer(args, operation##_params, SQL_ERROR);                 \
    }

ORLA_PLACEHOLDER(SQLAllocConnect)
ORLA_PLACEHOLDER(SQLAllocEnv)
ORLA_PLACEHOLDER(SQLAllocStmt)
ORLA_PLACEHOLDER(SQLBindParameter)
ORLA_PLACEHOLDER(SQLCancel)
ORLA_PLACEHOLDER(SQLColAttributes)
ORLA_PLACEHOLDER(SQLColumns)
ORLA_PLACEHOLDER(SQLConnect)
ORLA_PLACEHOLDER(SQLDescribeCol)
ORLA_PLACEHOLDER(SQLDisconnect)
ORLA_PLACEHOLDER(SQLError)
ORLA_PLACEHOLDER(SQLExecDirect)
ORLA_PLACEHOLDER(SQLExecDirectParams)
ORLA_PLACEHOLDER(SQLExecute)
ORLA_PLACEHOLDER(SQLExecuteParams)
ORLA_PLACEHOLDER(SQLExtendedFetch)
ORLA_PLACEHOLDER(SQLExtendedFetchBindCol)
ORLA_PLACEHOLDER(SQLFetch)
ORLA_PLACEHOLDER(SQLFetchBindCol)
ORLA_PLACEHOLDER(SQLFreeEnv)
ORLA_PLACEHOLDER(SQLFreeStmt)
ORLA_PLACEHOLDER(SQLGetConnectOption)
ORLA_PLACEHOLDER(SQLGetCursorName)
ORLA_PLACEHOLDER(SQLGetStmtOption)
ORLA_PLACEHOLDER(SQLGetData)
ORLA_PLACEHOLDER(SQLGetAllData)
ORLA_PLACEHOLDER(SQLGetTypeInfo)
ORLA_PLACEHOLDER(SQLMoreResults)
ORLA_PLACEHOLDER(SQLNumParams)
ORLA_PLACEHOLDER(SQLNumResultCols)
ORLA_PLACEHOLDER(SQLPrepare)
ORLA_PLACEHOLDER(SQLPutData)
ORLA_PLACEHOLDER(SQLRowCount)
ORLA_PLACEHOLDER(SQLSetConnectOption)
ORLA_PLACEHOLDER(SQLSetCursorName)
ORLA_PLACEHOLDER(SQLSetStmtOption)
ORLA_PLACEHOLDER(SQLSpecialColumns)
ORLA_PLACEHOLDER(SQLStatistics)
ORLA_PLACEHOLDER(SQLTables)
ORLA_PLACEHOLDER(SQLTransact)

void i_SQLFreeConnect(void** args)
{
    answer(args, SQLFreeConnect_params, 0);
    CORBA_shutdown = 1;
}
