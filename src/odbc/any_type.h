// How column data travels in an Any: the descriptor of each C type, and the
// C type an SQL type is read as by default (SQL_C_DEFAULT).
#pragma once

#include <cstdint>

#include "rpc/type_codes.h"

inline constexpr std::int32_t SQL_C_DEFAULT = 99;

// The default C type of an SQL type; SQL_C_CHAR (1) for types it does not know.
std::int32_t SqlToCDefault(std::int32_t sqlType);

// The descriptor that carries data of a C type: string, long, short, float,
// double, the date, time and timestamp records, an octet sequence (Principal)
// for SQL_C_BINARY, an octet for bit and tiny integers, and string for every
// other C type (SQL_C_DEFAULT included: resolve it first). Static; never null.
const CORBA_TCKindDesc* CTypeDescriptor(std::int32_t cType);
