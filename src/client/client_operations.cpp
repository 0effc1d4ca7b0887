// The client-side operation table: names and parameter lists in ClientOp order.
#include "client/client_operations.h"

#include "rpc/operation_params.h"

// ORLA_CLIENT_ROW(SQLTables) gives {"SQLTables", nullptr, SQLTables_params}: the name as text, no
// method, and the parameter list whose name is the operation's name followed by _params.
#define ORLA_CLIENT_ROW(name)                                                                      \
    {                                                                                              \
#name, nullptr, name##_params                                                              \
    }

// Rows must stay in ClientOp order, because clientOperation indexes this array by the enumerator's
// value: ClientOp::GetTypeInfo is 27 and reads the SQLGetTypeInfo row at index 27. The 42 served
// rows come first, then the 7 that are only described.
const OperationEntry clientOperations[] = {
    ORLA_CLIENT_ROW(SQLAllocConnect),
    ORLA_CLIENT_ROW(SQLAllocEnv),
    ORLA_CLIENT_ROW(SQLAllocStmt),
    ORLA_CLIENT_ROW(SQLBindParameter),
    ORLA_CLIENT_ROW(SQLCancel),
    ORLA_CLIENT_ROW(SQLColAttributes),
    ORLA_CLIENT_ROW(SQLColumns),
    ORLA_CLIENT_ROW(SQLConnect),
    ORLA_CLIENT_ROW(SQLDescribeCol),
    ORLA_CLIENT_ROW(SQLDisconnect),
    ORLA_CLIENT_ROW(SQLError),
    ORLA_CLIENT_ROW(SQLExecDirect),
    ORLA_CLIENT_ROW(SQLExecDirectParams),
    ORLA_CLIENT_ROW(SQLExecute),
    ORLA_CLIENT_ROW(SQLExecuteParams),
    ORLA_CLIENT_ROW(SQLExtendedFetch),
    ORLA_CLIENT_ROW(SQLExtendedFetchBindCol),
    ORLA_CLIENT_ROW(SQLFetch),
    ORLA_CLIENT_ROW(SQLFetchBindCol),
    ORLA_CLIENT_ROW(SQLFreeConnect),
    ORLA_CLIENT_ROW(SQLFreeEnv),
    ORLA_CLIENT_ROW(SQLFreeStmt),
    ORLA_CLIENT_ROW(SQLGetConnectOption),
    ORLA_CLIENT_ROW(SQLGetCursorName),
    ORLA_CLIENT_ROW(SQLGetStmtOption),
    ORLA_CLIENT_ROW(SQLGetData),
    ORLA_CLIENT_ROW(SQLGetAllData),
    ORLA_CLIENT_ROW(SQLGetTypeInfo),
    ORLA_CLIENT_ROW(SQLMoreResults),
    ORLA_CLIENT_ROW(SQLNumParams),
    ORLA_CLIENT_ROW(SQLNumResultCols),
    ORLA_CLIENT_ROW(SQLPrepare),
    ORLA_CLIENT_ROW(SQLPutData),
    ORLA_CLIENT_ROW(SQLRowCount),
    ORLA_CLIENT_ROW(SQLSetConnectOption),
    ORLA_CLIENT_ROW(SQLSetCursorName),
    ORLA_CLIENT_ROW(SQLSetStmtOption),
    ORLA_CLIENT_ROW(SQLSpecialColumns),
    ORLA_CLIENT_ROW(SQLStatistics),
    ORLA_CLIENT_ROW(SQLTables),
    ORLA_CLIENT_ROW(SQLTransact),
    ORLA_CLIENT_ROW(SQLExecuteFetch),
    ORLA_CLIENT_ROW(SQLDescribeParam),
    ORLA_CLIENT_ROW(SQLColumnPrivileges),
    ORLA_CLIENT_ROW(SQLProcedureColumns),
    ORLA_CLIENT_ROW(SQLPrimaryKeys),
    ORLA_CLIENT_ROW(SQLProcedures),
    ORLA_CLIENT_ROW(SQLTablePrivileges),
    ORLA_CLIENT_ROW(SQLForeignKeys),
    {nullptr, nullptr, nullptr},
};

// This check counts rows only: it fails when a row is added or removed without the enumeration,
// but not when two rows swap places.
static_assert(sizeof clientOperations / sizeof clientOperations[0] ==
    static_cast<std::size_t>(ClientOp::Count) + 1);

const OperationEntry& clientOperation(ClientOp op)
{
    // There is no range check; ClientOp::Count, which is 49, reads the closing row with a null
    // name.
    return clientOperations[static_cast<std::size_t>(op)];
}
