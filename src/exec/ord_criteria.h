// OrdCriteria: one ordering column of a sort (ORDER BY, GROUP BY, DISTINCT), and
// its key image — a fixed-length byte string whose unsigned byte order (memcmp) is
// the order of the column's values under the criterion.
//
// Images compare decoded values, not stored bytes: signed zoned (overpunched or
// separate signs), packed (sign nibbles C, F, D), digit-per-byte, binary and
// machine integers and floating point compare numerically, equal values give
// equal images whatever their sign convention, and dates compare as timestamps
// read with their mask. NULL — the record's null indicator byte for the column
// is non-zero, or the value is the NULL image of an SQL type — sorts below every
// value; a descending criterion inverts the whole image, so NULL then comes last.
//
// Filled by StmtRel::DefineOrderGroup (or by hand: type, isSigned, sign, offset,
// length, descending, dateFormat, collating, nullOffset); then ImageLength and
// Image may be called any number of times. A criterion whose column does not lie
// inside the record, or whose type is not a storage type, has an empty image
// (it is passed over).
#pragma once

#include <cstdint>
#include <string>

#include "base/pobject.h"
#include "base/typed_list.h"
#include "dict/data_type.h"

class OrdCriteria : public PObject {
    P_CLASS_IDENTITY(OrdCriteria, PObject)

public:
    OrdCriteria() = default;
    OrdCriteria(const OrdCriteria&) = default;
    OrdCriteria& operator=(const OrdCriteria&) = default;

    // Bytes of the image for records of `recordLength` bytes (0 when passed over).
    std::int32_t ImageLength(std::int32_t recordLength) const;
    // Writes ImageLength bytes for `record` (recordLength bytes) to `image`.
    void Image(const std::uint8_t* record, std::int32_t recordLength, std::uint8_t* image) const;

    bool HasDate() const { return !dateFormat.empty(); }

    DataType type = T_ALPHA;
    std::uint32_t isSigned = 0; // 1 when the column has a sign
    SignType sign = SIGN_NONE;  // placement of a zoned column's sign
    std::int32_t offset = 0;    // of the column in the record
    std::int32_t length = 0;    // of the column in bytes
    std::uint32_t descending = 0;
    std::string dateFormat;                   // the column's date mask; empty when none
    const unsigned char* collating = nullptr; // 256-byte rank table, or null; not owned
    std::int32_t nullOffset = -1;             // null indicator byte in the record, or -1
    std::int32_t julianBase = 6;              // for J masks
    std::int32_t fieldIndex = -1;             // field of the table instance, or -1

private:
    std::int32_t ValueLength() const;
    bool ValueIsNullImage(const std::uint8_t* bytes) const;
    void ValueImage(const std::uint8_t* bytes, std::uint8_t* out) const;
    void DateImage(const std::uint8_t* bytes, std::uint8_t* out) const;
};
