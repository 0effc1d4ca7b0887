// Packed decimal in three forms, two digits per byte, high nibble first:
//   signed   (COMP-3): 2L-1 digit nibbles and a sign nibble (0xD negative; 0xB, 0xC,
//            0xF positive), L = digits / 2 + 1;
//   no sign  (COMP-6): 2L digit nibbles, L = (digits + 1) / 2;
//   ordered: a first nibble 0xF and 2L-1 digit nibbles, L = digits / 2 + 1, with every
//            byte complemented for a negative value so that unsigned byte order is
//            numeric order; a first byte 0 is NULL.
// Lengths are the field's byte length L (the dictionary may give it).
#pragma once

#include <cstdint>

#include "values/digit_run.h"

namespace values {

// Decodes 2L-1 digits. A sign nibble 0x0-0xA or 0xE, or a digit nibble above 9, is Corrupt.
DecodeStatus DecodePacked(const std::uint8_t* bytes, int length, DigitRun& out);

// Encodes a run of exactly 2L-1 digits. The positive sign nibble is 0xF, except for a
// signed column on a connection with a compiler option: 0xC, or 0xB with -Dcn.
// Negative values get 0xD; zero is always positive.
void EncodePacked(
    const DigitRun& run, int length, bool signedColumn, CblOptions options, std::uint8_t* bytes);

// Decodes 2L digits. A nibble above 9 is Corrupt.
DecodeStatus DecodePackedNoSign(const std::uint8_t* bytes, int length, DigitRun& out);

// Encodes a run of exactly 2L digits; the sign is dropped.
void EncodePackedNoSign(const DigitRun& run, int length, std::uint8_t* bytes);

// Decodes 2L-1 digits. First byte 0: Null. A first nibble other than 0xF (positive) or,
// after complementing, other digit nibbles above 9: Corrupt.
DecodeStatus DecodePackedOrdered(const std::uint8_t* bytes, int length, DigitRun& out);

// Encodes a run of exactly 2L-1 digits; zero is always positive.
void EncodePackedOrdered(const DigitRun& run, int length, std::uint8_t* bytes);

} // namespace values
