// Big-endian binary (COBOL COMP/BINARY) and digit-per-byte (COMP with one binary
// digit value per byte) fields.
#pragma once

#include <cstdint>

#include "values/digit_run.h"

namespace values {

// Record bytes of a big-endian binary field by digit count: 1-2 digits 1 byte,
// 3-4 digits 2, 5-9 digits 4, 10-18 (and more) 8; 0 digits 0.
int BinaryLength(int digits);

// Decodes a two's-complement big-endian integer of `length` bytes (1..8) into a run
// of 20 digits (enough for any 64-bit magnitude). It is negative only when the
// column is signed and the top bit is set.
void DecodeBinary(const std::uint8_t* bytes, int length, bool signedColumn, DigitRun& out);

// Encodes the run's value in `length` bytes (1..8), big-endian two's complement.
// An unsigned column stores the magnitude. A value that does not fit the bytes keeps
// its low-order bytes. False when the run does not fit 64 bits (nothing written).
bool EncodeBinary(const DigitRun& run, int length, bool signedColumn, std::uint8_t* bytes);

// Record bytes of a digit-per-byte field: one per digit, plus one sign byte when signed.
int DigitBytesLength(int digits, bool signedColumn);

// Decodes `digits` bytes holding 0..9 each and, when signed, the sign byte after them
// (0x0D negative, anything else positive). A digit byte above 9 gives Corrupt.
DecodeStatus DecodeDigitBytes(
    const std::uint8_t* bytes, int digits, bool signedColumn, DigitRun& out);

// Encodes a run of exactly `digits` digits; the positive sign byte is 0x0C with any
// compiler option, else 0x0B; negative is 0x0D; zero is positive.
void EncodeDigitBytes(
    const DigitRun& run, bool signedColumn, CblOptions options, std::uint8_t* bytes);

} // namespace values
