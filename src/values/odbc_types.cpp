// The ODBC SQL type and type name of each storage type.
#include "values/cfield.h"

std::int32_t Int2OdbcType(DataType type, SignType sign, std::int32_t dateKind)
{
    switch (dateKind) {
    case 0: break;
    case 2: return SQL_TIME;
    case 3: return SQL_TIMESTAMP;
    default: return SQL_DATE;
    }
    switch (type) {
    case T_ALPHA:
    case T_CHAR: return SQL_CHAR;
    case T_NATIVE2:
    case T_SMALLINT: return sign != SIGN_NONE ? SQL_SMALLINT : SQL_INTEGER;
    case T_NATIVE4:
    case T_INTEGER: return sign != SIGN_NONE ? SQL_INTEGER : SQL_DOUBLE;
    case T_FLOAT:
    case T_REAL: return SQL_REAL;
    case T_ZONED:
    case T_PACKED:
    case T_BINARY:
    case T_COMP:
    case T_PACKED_NOSIGN:
    case T_DOUBLE:
    case T_SQLDOUBLE:
    case T_PACKED_ORDERED: return SQL_DOUBLE;
    default: return SQL_DATE;
    }
}

const char* Int2OdbcTypeStr(DataType type, std::int32_t, std::int32_t dateKind)
{
    if (dateKind == 2)
        return "TIME";
    if (dateKind == 3)
        return "TIMESTAMP";
    if (dateKind == 1)
        return "DATE";
    static const char* const names[] = {"CHAR", "NUMERIC", "NUMERIC", "NUMERIC", "NUMERIC",
        "NUMERIC", "SMALLINT", "INTEGER", "REAL", "DOUBLE", "CHAR", "SMALLINT", "INTEGER", "REAL",
        "DOUBLE", "NUMERIC"};
    if (type < 0 || type > 15)
        return "UNKNOWN";
    return names[type];
}
