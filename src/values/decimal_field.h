// Decimal fields of a COBOL record: one entry point over the storage codecs of the
// decimal types (zoned, packed, binary, digit-per-byte, unsigned packed, ordered
// packed), reading record bytes to the exact decimal text or scaled integer of the
// value and writing record bytes from a number's text.
//
// A DecimalField is a small value describing the field; it is checked once
// (Check) so that every later read and write stays inside the field's bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "values/digit_run.h"

namespace values {

// Storage type codes of the decimal COBOL formats (the codes of the table model).
enum DecimalType : int {
    kZoned = 1,
    kPacked = 2,
    kBinary = 3,
    kDigitBytes = 4,
    kPackedNoSign = 5,
    kPackedOrdered = 15,
};

struct DecimalField {
    int type = kZoned; // one of DecimalType
    int digits = 0;    // declared digit count
    int length = 0;    // bytes in the record
    int scale = 0;     // digits after the implied decimal point (negative counts as 0)
    int sign = 0;      // sign placement 0..4; for non-zoned types only 0 / non-zero matters

    // True when the type is a decimal type and the field's bytes hold the layout its
    // digits and sign call for (within `length` bytes, at most kMaxDigits digits).
    // Reads and writes of a field that fails this check do not touch its bytes.
    bool Check() const;

    // The number of digits the field stores (2L-1 or 2L nibbles for the packed forms,
    // 18 at most for binary).
    int StoredDigits() const;
};

// True when `type` is one of the decimal COBOL formats.
bool IsDecimalType(int type);

// Reads the field into a run of StoredDigits() digits (20 for binary).
DecodeStatus DecodeDecimal(const DecimalField& field, const std::uint8_t* bytes, DigitRun& out);

// Reads the field as text into `out` (kTextSize bytes), returning its length, or -1
// for NULL (the ordered form's first byte 0). Text forms:
//   zoned, digit-per-byte: every digit kept, a "+"/"-" in front when signed;
//   packed forms: leading zeros dropped, one "0" kept before the point, "-" when negative;
//   binary: as packed, padded with blanks on the left to the digit count.
// A "." stands before the last `scale` digits. Corrupt bytes read as "0", except zoned,
// whose raw characters are the text; `corrupt` tells the caller (for its trace).
int DecimalToText(const DecimalField& field, const std::uint8_t* bytes, char* out, bool& corrupt);

// Reads the field as a scaled integer: value = (negative ? -1 : 1) * magnitude / 10^scale.
DecodeStatus DecimalToScaled(
    const DecimalField& field, const std::uint8_t* bytes, std::uint64_t& magnitude, bool& negative);

// Writes the number written in `text` (see AlignDecimalText), rounded to the scale,
// into the field (an unsigned field keeps the magnitude, as a COBOL MOVE does).
// False, with the bytes untouched, when the field fails Check or when the number
// needs more integer digits than the field declares (or stores, when it declares
// none): high-order digits are never dropped.
bool DecimalFromText(
    const DecimalField& field, CblOptions options, std::string_view text, std::uint8_t* bytes);

// Writes a scaled integer (value * 10^scale) into the field; high-order digits that do
// not fit are dropped as from a text. False when the field fails Check.
bool DecimalFromScaled(const DecimalField& field, CblOptions options, std::uint64_t magnitude,
    bool negative, std::uint8_t* bytes);

// Writes a run of exactly StoredDigits() digits. False when the field fails Check.
bool EncodeDecimal(
    const DecimalField& field, CblOptions options, const DigitRun& run, std::uint8_t* bytes);

} // namespace values
