// Machine-format fields: native 2- and 4-byte integers and IEEE floating point in the
// machine's byte order, as COBOL COMP-5, COMP-1 and COMP-2 and the SQL value types
// store them. The record bytes need no alignment.
#pragma once

#include <cstdint>

#include "dict/data_type.h"

namespace values {

// The bytes of a machine integer column: 2 for T_NATIVE2 and T_SMALLINT, 8 for a
// T_NATIVE4 column 8 bytes long (an 8-byte COMP-5 field), 4 otherwise.
int NativeIntegerWidth(DataType type, std::int32_t columnLength);

// The integer in 2, 4 or 8 bytes (any other length reads as 0), signed or
// unsigned; an unsigned 8-byte value above 2^63 - 1 wraps (ReadNativeUnsigned
// reads it whole).
std::int64_t ReadNativeInteger(const std::uint8_t* bytes, int length, bool signedColumn);
std::uint64_t ReadNativeUnsigned(const std::uint8_t* bytes, int length);

// Stores the low 2, 4 or 8 bytes of `value` (two's complement).
void WriteNativeInteger(std::uint8_t* bytes, int length, std::int64_t value);

float ReadFloat(const std::uint8_t* bytes);
double ReadDouble(const std::uint8_t* bytes);
void WriteFloat(std::uint8_t* bytes, float value);
void WriteDouble(std::uint8_t* bytes, double value);

// "%lld" into `out` (kTextSize bytes); returns the length.
int FormatInteger(std::int64_t value, char* out);
// "%llu" into `out` (kTextSize bytes); returns the length.
int FormatUnsigned(std::uint64_t value, char* out);

// "%.*g" with `precision` significant digits into `out` (kTextSize bytes); returns
// the length. Infinities and NaN are written as "inf", "-inf" and "nan".
int FormatFloating(double value, int precision, char* out);

} // namespace values
