// The C-type descriptors of column data and the default C type of an SQL type.
#include "odbc/any_type.h"

#include "rpc/operation_params.h"

std::int32_t SqlToCDefault(std::int32_t sqlType)
{
    switch (sqlType) {
    case -4: return -2; // SQL_LONGVARBINARY -> SQL_C_BINARY
    case -1: return -2; // SQL_LONGVARCHAR -> SQL_C_BINARY
    case 4: return 4;   // SQL_INTEGER -> SQL_C_LONG
    case 5: return 5;   // SQL_SMALLINT -> SQL_C_SHORT
    case 6: return 8;   // SQL_FLOAT -> SQL_C_DOUBLE
    case 7: return 7;   // SQL_REAL -> SQL_C_FLOAT
    case 8: return 8;   // SQL_DOUBLE -> SQL_C_DOUBLE
    case 9:
    case 10:
    case 11: return sqlType; // date, time and timestamp stay themselves
    default: return 1;       // character data, binary as text, and the unknown
    }
}

const CORBA_TCKindDesc* CTypeDescriptor(std::int32_t cType)
{
    switch (cType) {
    case 4:
    case -16:
    case -18: return &TCD_long;
    case 5:
    case -15:
    case -17: return &TCD_short;
    case 7: return &TCD_float;
    case 8: return &TCD_double;
    case 9: return &Date_struct;
    case 10: return &Time_struct;
    case 11: return &Timestamp_struct;
    case -2: return &TCD_Principal;
    case -7:
    case -26:
    case -28: return &TCD_octet;
    default: return &TCD_string;
    }
}
