// The operation table of the client side: every operation the server's
// parameter lists describe, by name and parameter list, indexed by ClientOp.
// The served operations come first; the operations that only have a parameter
// list (the server answers them with BAD_OPERATION) follow.
#pragma once

#include <cstddef>

#include "rpc/type_codes.h"

enum class ClientOp : std::size_t {
    AllocConnect,
    AllocEnv,
    AllocStmt,
    BindParameter,
    Cancel,
    ColAttributes,
    Columns,
    Connect,
    DescribeCol,
    Disconnect,
    Error,
    ExecDirect,
    ExecDirectParams,
    Execute,
    ExecuteParams,
    ExtendedFetch,
    ExtendedFetchBindCol,
    Fetch,
    FetchBindCol,
    FreeConnect,
    FreeEnv,
    FreeStmt,
    GetConnectOption,
    GetCursorName,
    GetStmtOption,
    GetData,
    GetAllData,
    GetTypeInfo,
    MoreResults,
    NumParams,
    NumResultCols,
    Prepare,
    PutData,
    RowCount,
    SetConnectOption,
    SetCursorName,
    SetStmtOption,
    SpecialColumns,
    Statistics,
    Tables,
    Transact,
    ExecuteFetch,
    // Described but not served.
    DescribeParam,
    ColumnPrivileges,
    ProcedureColumns,
    PrimaryKeys,
    Procedures,
    TablePrivileges,
    ForeignKeys,
    Count
};

// Number of served operations (the first rows of the table).
inline constexpr std::size_t kServedOperationCount = 42;

// Rows in ClientOp order, ended by a row with a null name. The method column is
// unused (null) on the client side.
extern const OperationEntry clientOperations[];

// The row of an operation.
const OperationEntry& clientOperation(ClientOp op);
