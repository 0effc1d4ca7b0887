// The service methods of the served operations and the served table `methods`.
// Each service method takes the argument vector of the request loop: it reads the
// in-values and stores a newly allocated value in every out slot.
#pragma once

#include "rpc/type_codes.h"

// The 42 served operations, ended by a row with a null name.
extern const OperationEntry methods[];

void i_SQLAllocConnect(void** args);
void i_SQLAllocEnv(void** args);
void i_SQLAllocStmt(void** args);
void i_SQLBindParameter(void** args);
void i_SQLCancel(void** args);
void i_SQLColAttributes(void** args);
void i_SQLColumns(void** args);
void i_SQLConnect(void** args);
void i_SQLDescribeCol(void** args);
void i_SQLDisconnect(void** args);
void i_SQLError(void** args);
void i_SQLExecDirect(void** args);
void i_SQLExecDirectParams(void** args);
void i_SQLExecute(void** args);
void i_SQLExecuteParams(void** args);
void i_SQLExecuteFetch(void** args);
void i_SQLExtendedFetch(void** args);
void i_SQLExtendedFetchBindCol(void** args);
void i_SQLFetch(void** args);
void i_SQLFetchBindCol(void** args);
void i_SQLFreeConnect(void** args);
void i_SQLFreeEnv(void** args);
void i_SQLFreeStmt(void** args);
void i_SQLGetConnectOption(void** args);
void i_SQLGetCursorName(void** args);
void i_SQLGetStmtOption(void** args);
void i_SQLGetData(void** args);
void i_SQLGetAllData(void** args);
void i_SQLGetTypeInfo(void** args);
void i_SQLMoreResults(void** args);
void i_SQLNumParams(void** args);
void i_SQLNumResultCols(void** args);
void i_SQLPrepare(void** args);
void i_SQLPutData(void** args);
void i_SQLRowCount(void** args);
void i_SQLSetConnectOption(void** args);
void i_SQLSetCursorName(void** args);
void i_SQLSetStmtOption(void** args);
void i_SQLSpecialColumns(void** args);
void i_SQLStatistics(void** args);
void i_SQLTables(void** args);
void i_SQLTransact(void** args);
