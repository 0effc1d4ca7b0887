// The column and parameter values that service methods exchange as Any: the
// data an Any argument hands to an ODBC function, Any values made for column
// data, and the descriptor for a column read in a C type.
#pragma once

#include <cstdint>

#include "rpc/type_codes.h"

class PObject;

namespace serv {

// The largest buffer a single column value gets, whatever length the client
// asks for; longer data is read in pieces with SQLGetData.
inline constexpr std::int32_t kMaxColumnBuffer = 16 << 20;

// The data of an Any argument as an ODBC function receives it: an octet
// sequence's bytes, a packed sequence's element buffer, a string's characters,
// a number's or record's storage; `size` is its byte count (a string's
// without its NUL). Null with size 0 for a null Any or one without data.
const void* anyData(const Any* any, std::int32_t& size);

// The descriptor for column `column` of the statement read in C type `cType`;
// SQL_C_DEFAULT (99) is first replaced by the default C type of the column's
// SQL type (it stays 99, read as a string, when the type cannot be asked).
const CORBA_TCKindDesc* anyType(PObject* statement, std::int32_t column, std::int32_t& cType);

// A new Any of `type` whose value has room for `bufferLength` bytes of data
// (strings and octet sequences; fixed-size kinds get their own size), and the
// address of that room through `data`. Null when memory is exhausted.
Any* newColumnAny(const CORBA_TCKindDesc* type, std::int32_t bufferLength, void*& data);

} // namespace serv
