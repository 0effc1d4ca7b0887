// Parameter lists of the operations served to ODBC clients (the table itself,
// with its service methods, lives in the ODBC layer) and the composite
// descriptors they use.
#pragma once

#include "rpc/type_codes.h"

// Declared here so that the member arrays in operation_params.cpp can point at descriptors defined
// later in that file. Other code can also use them by address. Each one is defined once, in
// operation_params.cpp.
extern CORBA_TCKindDesc UShortSeq, BindColIn_struct, BindColIn_seq, BindColOut_struct,
    BindColOut_seq, CommAttr_struct, CommAttr_seq, TCD_any_seq, Param_struct, Param_seq,
    Timestamp_struct, Date_struct, Time_struct;

// In-memory forms of the composite records (layouts match the walker's).
struct BindColIn {
    // The fields mirror BindColIn_members in order and width: ushort, short, long.
    std::uint16_t column;
    std::int16_t cType;
    std::int32_t bufferLength;
};

struct BindColOut {
    // Any* stands where the member list has TCD_any, and indicator matches the TCD_long after it.
    Any* value;
    std::int32_t indicator;
};

struct CommAttr {
    // Four int32 fields for CommAttr_members' four longs, in the same order.
    std::int32_t length;
    std::int32_t cType;
    std::int32_t precision;
    std::int32_t scale;
};

// Field order and signedness follow Param_members. columnSize is the only unsigned field, matching
// its TCD_ulong.
struct Param {
    std::int16_t paramType;
    std::int16_t cType;
    std::int16_t sqlType;
    std::uint32_t columnSize;
    std::int16_t scale;
    // A pointer, matching the any member of the descriptor.
    Any* value;
    std::int32_t bufferLength;
    std::int32_t indicator;
};

// Six uint16 fields and then a uint32, as in Timestamp_members.
struct Timestamp_record {
    std::uint16_t year, month, day, hour, minute, second;
    std::uint32_t fraction;
};

// Date_record and Time_record have identical shapes, and so do their member lists.
struct Date_record {
    std::uint16_t year, month, day;
};

struct Time_record {
    std::uint16_t hour, minute, second;
};

// Parameter lists, each ended by {&TCD_KIND_LAST, nullptr, PARAM_END, 0}.
extern const ParamDesc SQLAllocConnect_params[];
// Each list is defined in operation_params.cpp with one row per parameter.
extern const ParamDesc SQLAllocEnv_params[];
extern const ParamDesc SQLAllocStmt_params[];
extern const ParamDesc SQLBindParameter_params[];
extern const ParamDesc SQLCancel_params[];
extern const ParamDesc SQLColAttributes_params[];
extern const ParamDesc SQLColumns_params[];
extern const ParamDesc SQLConnect_params[];
extern const ParamDesc SQLDescribeCol_params[];
extern const ParamDesc SQLDisconnect_params[];
extern const ParamDesc SQLError_params[];
extern const ParamDesc SQLExecDirect_params[];
extern const ParamDesc SQLExecDirectParams_params[];
extern const ParamDesc SQLExecute_params[];
extern const ParamDesc SQLExecuteParams_params[];
extern const ParamDesc SQLExtendedFetch_params[];
extern const ParamDesc SQLExtendedFetchBindCol_params[];
extern const ParamDesc SQLFetch_params[];
extern const ParamDesc SQLFetchBindCol_params[];
// Execute a prepared statement and fetch its first rowset in one round trip.
extern const ParamDesc SQLExecuteFetch_params[];
extern const ParamDesc SQLFreeConnect_params[];
extern const ParamDesc SQLFreeEnv_params[];
extern const ParamDesc SQLFreeStmt_params[];
extern const ParamDesc SQLGetConnectOption_params[];
extern const ParamDesc SQLGetCursorName_params[];
extern const ParamDesc SQLGetStmtOption_params[];
extern const ParamDesc SQLGetData_params[];
extern const ParamDesc SQLGetAllData_params[];
extern const ParamDesc SQLGetTypeInfo_params[];
extern const ParamDesc SQLMoreResults_params[];
extern const ParamDesc SQLNumParams_params[];
extern const ParamDesc SQLNumResultCols_params[];
extern const ParamDesc SQLPrepare_params[];
extern const ParamDesc SQLPutData_params[];
extern const ParamDesc SQLRowCount_params[];
extern const ParamDesc SQLSetConnectOption_params[];
extern const ParamDesc SQLSetCursorName_params[];
extern const ParamDesc SQLSetStmtOption_params[];
extern const ParamDesc SQLSpecialColumns_params[];
extern const ParamDesc SQLStatistics_params[];
extern const ParamDesc SQLTables_params[];
extern const ParamDesc SQLTransact_params[];
extern const ParamDesc SQLDescribeParam_params[];
extern const ParamDesc SQLColumnPrivileges_params[];
extern const ParamDesc SQLProcedureColumns_params[];
extern const ParamDesc SQLPrimaryKeys_params[];
extern const ParamDesc SQLProcedures_params[];
extern const ParamDesc SQLTablePrivileges_params[];
extern const ParamDesc SQLForeignKeys_params[];
