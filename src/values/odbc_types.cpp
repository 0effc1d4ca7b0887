// The ODBC SQL type, type name and column sizes of each storage type.
//
// Decimal fields (zoned, packed, binary and their kin) are described as
// SQL_DOUBLE while a double carries every value of the field exactly, that is
// up to kMaxDoubleDigits digits; longer fields are SQL_DECIMAL and reach the
// application as exact text (their default C type is SQL_C_CHAR). A data
// source with ExactNumeric on makes every decimal field with decimals or of
// more than kMaxExactIntegerDigits digits SQL_DECIMAL as well.
#include "values/cfield.h"

namespace {

bool IsDecimalStorage(DataType type)
{
    switch (type) {
    case T_ZONED:
    case T_PACKED:
    case T_BINARY:
    case T_COMP:
    case T_PACKED_NOSIGN:
    case T_PACKED_ORDERED: return true;
    default: return false;
    }
}

} // namespace

std::int32_t Int2OdbcType(DataType type, SignType sign, std::int32_t dateKind, std::int32_t digits,
    std::int32_t scale, bool exactNumeric)
{
    switch (dateKind) {
    case 0: break;
    case 2: return SQL_TIME;
    case 3: return SQL_TIMESTAMP;
    default: return SQL_DATE;
    }
    if (IsDecimalStorage(type))
        return digits > kMaxDoubleDigits ||
                (exactNumeric && (scale > 0 || digits > kMaxExactIntegerDigits))
            ? SQL_DECIMAL
            : SQL_DOUBLE;
    switch (type) {
    case T_ALPHA:
    case T_CHAR: return SQL_CHAR;
    case T_NATIVE2:
    case T_SMALLINT: return sign != SIGN_NONE ? SQL_SMALLINT : SQL_INTEGER;
    case T_NATIVE4:
    case T_INTEGER: return sign != SIGN_NONE ? SQL_INTEGER : SQL_DOUBLE;
    case T_FLOAT:
    case T_REAL: return SQL_REAL;
    case T_DOUBLE:
    case T_SQLDOUBLE: return SQL_DOUBLE;
    default: return SQL_DATE; // a value of no known type (a NULL or a marker)
    }
}

const char* Int2OdbcTypeStr(DataType type, std::int32_t, std::int32_t dateKind)
{
    if (dateKind == 2)
        return "TIME";
    if (dateKind == 3)
        return "TIMESTAMP";
    if (dateKind != 0)
        return "DATE"; // every other date kind is described as SQL_DATE
    static const char* const names[] = {"CHAR", "NUMERIC", "NUMERIC", "NUMERIC", "NUMERIC",
        "NUMERIC", "SMALLINT", "INTEGER", "REAL", "DOUBLE", "CHAR", "SMALLINT", "INTEGER", "REAL",
        "DOUBLE", "NUMERIC"};
    if (type < 0 || type > 15)
        return "UNKNOWN";
    return names[type];
}

OdbcColumnSize Int2OdbcColumnSize(std::int32_t sqlType, std::int32_t length)
{
    switch (sqlType) {
    case SQL_INTEGER: return {10, 11, 4};
    case SQL_SMALLINT: return {5, 6, 2};
    case SQL_REAL: return {7, 24, 4};
    case SQL_DOUBLE: return {15, 42, 8};
    case SQL_TIMESTAMP: return {23, 23, 16};
    case SQL_TIME: return {8, 8, 6};
    case SQL_DECIMAL: return {length, length + 2, length + 2}; // sign and point
    default: return {length, length, length};                  // text, and SQL_DATE
    }
}
