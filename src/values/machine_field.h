// Machine-format fields: native 2- and 4-byte integers and IEEE floating point in the
// machine's byte order, as COBOL COMP-5, COMP-1 and COMP-2 and the SQL value types
// store them. The record bytes need no alignment.
#pragma once

#include <cstdint>

namespace values {

// The integer in 2 or 4 bytes (any other length reads as 0), signed or unsigned.
std::int64_t ReadNativeInteger(const std::uint8_t* bytes, int length, bool signedColumn);

// Stores the low 2 or 4 bytes of `value` (two's complement).
void WriteNativeInteger(std::uint8_t* bytes, int length, std::int64_t value);

float ReadFloat(const std::uint8_t* bytes);
double ReadDouble(const std::uint8_t* bytes);
void WriteFloat(std::uint8_t* bytes, float value);
void WriteDouble(std::uint8_t* bytes, double value);

// "%lld" into `out` (kTextSize bytes); returns the length.
int FormatInteger(std::int64_t value, char* out);

// "%.*g" with `precision` significant digits into `out` (kTextSize bytes); returns
// the length. Infinities and NaN are written as "inf", "-inf" and "nan".
int FormatFloating(double value, int precision, char* out);

} // namespace values
