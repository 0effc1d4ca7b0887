// Glue between columns and the storage codecs: the decimal layout of a column and
// the NULL images of the SQL floating types.
#pragma once

#include <cfloat>

#include "dict/attribute.h"
#include "values/decimal_field.h"

// The decimal layout of a column of a decimal COBOL type.
inline values::DecimalField DecimalShape(const Attribute& c)
{
    return {static_cast<int>(c.type), c.digits, c.length, c.scale, static_cast<int>(c.sign)};
}

// The numeric NULL: the smallest positive normal double (and float for T_REAL).
inline constexpr double kDoubleNull = DBL_MIN;
inline constexpr float kRealNull = FLT_MIN;

inline bool IsDoubleNull(double v)
{
    return v == kDoubleNull;
}
inline bool IsRealNull(float v)
{
    return v == kRealNull;
}

// True for the decimal COBOL storage types.
inline bool IsDecimalStorage(DataType t)
{
    return t == T_ZONED || t == T_PACKED || t == T_BINARY || t == T_COMP || t == T_PACKED_NOSIGN ||
        t == T_PACKED_ORDERED;
}
