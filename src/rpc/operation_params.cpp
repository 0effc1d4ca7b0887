// Parameter lists of the served operations and the composite descriptors.
#include "rpc/operation_params.h"

namespace {

// A member list is an array of descriptor pointers closed by &TCD_KIND_LAST. A sequence's list
// holds exactly one entry, its element type, so UShortSeq is a sequence of ushort. The unnamed
// namespace keeps these arrays reachable only through the descriptors defined below.
CORBA_TCKindDesc* UShortSeq_members[] = {&TCD_ushort, &TCD_KIND_LAST};
// The three members follow BindColIn in the header field by field: ushort column, short cType,
// long bufferLength. The header states that these layouts must match, so change the list and the
// struct together.
CORBA_TCKindDesc* BindColIn_members[] = {&TCD_ushort, &TCD_short, &TCD_long, &TCD_KIND_LAST};
// Points at BindColIn_struct, which is defined further down. The extern declaration in
// operation_params.h makes this forward reference compile. Taking an address is a constant
// initialization, so the order of definitions in this file does not matter.
CORBA_TCKindDesc* BindColIn_seq_members[] = {&BindColIn_struct, &TCD_KIND_LAST};
// The any member lines up with BindColOut's Any* value field, and the long lines up with its
// indicator.
CORBA_TCKindDesc* BindColOut_members[] = {&TCD_any, &TCD_long, &TCD_KIND_LAST};
// The element type is BindColOut_struct, so each element of BindColOut_seq is one (any, long)
// pair.
CORBA_TCKindDesc* BindColOut_seq_members[] = {&BindColOut_struct, &TCD_KIND_LAST};
// Four longs in CommAttr field order: length, cType, precision, scale.
CORBA_TCKindDesc* CommAttr_members[] = {&TCD_long, &TCD_long, &TCD_long, &TCD_long, &TCD_KIND_LAST};
CORBA_TCKindDesc* CommAttr_seq_members[] = {&CommAttr_struct, &TCD_KIND_LAST};
// A sequence of bare any values with no struct around each one. SQLGetAllData returns one of these
// together with a CommAttr_seq.
CORBA_TCKindDesc* any_seq_members[] = {&TCD_any, &TCD_KIND_LAST};
// Eight members, one for each Param field: three shorts, the ulong columnSize, short scale, the
// any value, then two longs. These are the same types in the same order as the last eight inputs
// of SQLBindParameter_params.
CORBA_TCKindDesc* Param_members[] = {&TCD_short, &TCD_short, &TCD_short, &TCD_ulong, &TCD_short,
    &TCD_any, &TCD_long, &TCD_long, &TCD_KIND_LAST};
CORBA_TCKindDesc* Param_seq_members[] = {&Param_struct, &TCD_KIND_LAST};
// Six ushorts and then a ulong, matching Timestamp_record's six uint16 fields and its uint32
// fraction.
CORBA_TCKindDesc* Timestamp_members[] = {&TCD_ushort, &TCD_ushort, &TCD_ushort, &TCD_ushort,
    &TCD_ushort, &TCD_ushort, &TCD_ulong, &TCD_KIND_LAST};
// Date and Time have identical member types but keep separate arrays, so one can change without
// touching the other.
CORBA_TCKindDesc* Date_members[] = {&TCD_ushort, &TCD_ushort, &TCD_ushort, &TCD_KIND_LAST};
CORBA_TCKindDesc* Time_members[] = {&TCD_ushort, &TCD_ushort, &TCD_ushort, &TCD_KIND_LAST};

} // namespace

// Each descriptor is {kind, name, member list, 0}. tk_sequence descriptors point at one-entry
// lists and tk_struct descriptors point at field lists.
CORBA_TCKindDesc UShortSeq = {tk_sequence, "UShortSeq", UShortSeq_members, 0};
CORBA_TCKindDesc BindColIn_struct = {tk_struct, "BindColIn", BindColIn_members, 0};
// The name string "BindColSeqIn" is not the variable name, so search for both when tracing a
// descriptor.
CORBA_TCKindDesc BindColIn_seq = {tk_sequence, "BindColSeqIn", BindColIn_seq_members, 0};
CORBA_TCKindDesc BindColOut_struct = {tk_struct, "BindColOut", BindColOut_members, 0};
// This descriptor is also named differently from its variable ("BindColSeqOut").
CORBA_TCKindDesc BindColOut_seq = {tk_sequence, "BindColSeqOut", BindColOut_seq_members, 0};
CORBA_TCKindDesc CommAttr_struct = {tk_struct, "CommAttr", CommAttr_members, 0};
CORBA_TCKindDesc CommAttr_seq = {tk_sequence, "CommAttrSeq", CommAttr_seq_members, 0};
// Unlike its neighbours, this descriptor's name string repeats the variable name itself.
CORBA_TCKindDesc TCD_any_seq = {tk_sequence, "TCD_any_seq", any_seq_members, 0};
CORBA_TCKindDesc Param_struct = {tk_struct, "Param", Param_members, 0};
CORBA_TCKindDesc Param_seq = {tk_sequence, "ParamSeq", Param_seq_members, 0};
// This struct's name keeps the _struct suffix, while BindColIn, CommAttr and Param use bare names.
CORBA_TCKindDesc Timestamp_struct = {tk_struct, "Timestamp_struct", Timestamp_members, 0};
CORBA_TCKindDesc Date_struct = {tk_struct, "Date_struct", Date_members, 0};
CORBA_TCKindDesc Time_struct = {tk_struct, "Time_struct", Time_members, 0};

// Every list in this file has one {type, nullptr, direction, 0} row per parameter before the
// PARAM_END row, and every list opens with a long out, the rc in SQLExecuteFetch's layout. Here a
// ulong in follows it, then a ulong out.
const ParamDesc SQLAllocConnect_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// This is the only list here whose second row is an out rather than an in: no input follows the
// leading long.
const ParamDesc SQLAllocEnv_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The same shape as SQLAllocConnect_params.
const ParamDesc SQLAllocStmt_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// After the ulong in come a ushort and then the eight types of Param_members. SQLExecDirectParams
// and SQLExecuteParams instead send that same run as Param_seq elements.
const ParamDesc SQLBindParameter_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_any, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The smallest shape: the long out and a ulong in. SQLDisconnect, SQLExecute, SQLFreeConnect,
// SQLFreeEnv and SQLMoreResults are laid out identically.
const ParamDesc SQLCancel_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The Principal out sits between inputs. By Message_putPrincipal it travels as a length followed
// by that many bytes.
const ParamDesc SQLColAttributes_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// After the handle come four string-in/short-in pairs. SQLColumnPrivileges, SQLProcedureColumns
// and SQLTables share this exact layout.
const ParamDesc SQLColumns_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Three string-in/short-in pairs. SQLPrimaryKeys, SQLProcedures and SQLTablePrivileges are laid
// out the same way.
const ParamDesc SQLConnect_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A string out is followed by a short in, so the directions interleave. The last four outs (short,
// ulong, short, short) match the tail of SQLDescribeParam_params.
const ParamDesc SQLDescribeCol_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLDisconnect_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Three ulong ins lead. The short in comes only after both string outs and the long out, and a
// short out closes the list.
const ParamDesc SQLError_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A string in and a long in. SQLPrepare_params is identical.
const ParamDesc SQLExecDirect_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// SQLExecDirect's layout with a Param_seq input appended.
const ParamDesc SQLExecDirectParams_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&Param_seq, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLExecute_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// SQLExecute's layout with a Param_seq input appended.
const ParamDesc SQLExecuteParams_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&Param_seq, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A ushort in and a long in, then three outs: a ulong, a UShortSeq and a long.
const ParamDesc SQLExtendedFetch_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&UShortSeq, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The first five rows match SQLExtendedFetch_params. A ushort out then replaces UShortSeq, and a
// BindColIn_seq input follows that out.
const ParamDesc SQLExtendedFetchBindCol_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_ushort, nullptr, PARAM_OUT, 0},
    {&BindColIn_seq, nullptr, PARAM_IN, 0},
    {&BindColOut_seq, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The same shape as SQLRowCount_params: one long out after the handle.
const ParamDesc SQLFetch_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// (out rc; in hstmt; in flags; in params; in irow; in columns; out fetched;
//  out fetchRc; out pcrow; out status; out values; out columnCount; out rowCount)
const ParamDesc SQLExecuteFetch_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&Param_seq, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&BindColIn_seq, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_ushort, nullptr, PARAM_OUT, 0},
    {&BindColOut_seq, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Keeps only the two bind-column sequences of SQLExtendedFetchBindCol_params, with no ushort or
// long inputs and no outs in between.
const ParamDesc SQLFetchBindCol_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&BindColIn_seq, nullptr, PARAM_IN, 0},
    {&BindColOut_seq, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLFreeConnect_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLFreeEnv_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The smallest shape plus a ushort in.
const ParamDesc SQLFreeStmt_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A ushort in, then a string out and a long out. SQLGetStmtOption_params is identical.
const ParamDesc SQLGetConnectOption_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The string out is followed by a short in and a short out.
const ParamDesc SQLGetCursorName_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLGetStmtOption_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// The any out lies between inputs, and the closing long out follows a long in.
const ParamDesc SQLGetData_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_any, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Both results are sequences: anys and CommAttr records.
const ParamDesc SQLGetAllData_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_any_seq, nullptr, PARAM_OUT, 0},
    {&CommAttr_seq, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLGetTypeInfo_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLMoreResults_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A short out after the handle. SQLNumResultCols_params is identical.
const ParamDesc SQLNumParams_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLNumResultCols_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLPrepare_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A Principal in, then a long in.
const ParamDesc SQLPutData_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_Principal, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLRowCount_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A ushort in, then a string in and a long in. SQLSetStmtOption_params is identical, and the Get
// variants use the same types with the string and long as outs.
const ParamDesc SQLSetConnectOption_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A single string-in/short-in pair.
const ParamDesc SQLSetCursorName_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLSetStmtOption_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// SQLStatistics_params with an extra ushort in before the three string/short pairs.
const ParamDesc SQLSpecialColumns_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLStatistics_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLTables_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Two ulong ins followed by a ushort in. Only SQLError also takes more than one ulong in.
const ParamDesc SQLTransact_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// A ushort in, then four outs whose types repeat the last four of SQLDescribeCol_params.
const ParamDesc SQLDescribeParam_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_ushort, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_short, nullptr, PARAM_OUT, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLColumnPrivileges_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLProcedureColumns_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLPrimaryKeys_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLProcedures_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

const ParamDesc SQLTablePrivileges_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Six string-in/short-in pairs, the longest run in this file.
const ParamDesc SQLForeignKeys_params[] = {
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&TCD_ulong, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_short, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};
