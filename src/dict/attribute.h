// Attribute: one column of a table (or of a dictionary before a table is
// loaded): its place in the record, storage type, keys, date mask and flags.
// Public fields, read by the statement layers.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/data_type.h"
#include "dict/index_part.h"

class Relation;

// Column flags.
enum : std::uint8_t {
    ATTR_READ_ONLY = 1,       // the column cannot be changed
    ATTR_HIDDEN = 2,          // not visible to SQL
    ATTR_READ_ONLY_TABLE = 4, // the whole table is read-only
    // A T_CHAR column whose empty text is a value: it is NULL only when set
    // NULL (catalog results, where a zero-length string and NULL differ).
    ATTR_EMPTY_TEXT = 8,
};

class Attribute : public PObject {
    P_CLASS_IDENTITY(Attribute, PObject)

public:
    // A new column with a fresh id: type T_UNKNOWN, numbers 0, no date mask.
    // A name equal to "FILLER" (in any case) adds the hidden flag.
    explicit Attribute(
        const char* name_ = nullptr, Relation* relation_ = nullptr, std::uint8_t flags_ = 0);
    // Deep copy, keeping id and relation.
    Attribute(const Attribute& other);
    Attribute& operator=(const Attribute&) = delete;
    ~Attribute() override;

    // Stores a new name (with the FILLER rule).
    void setName(const char* name_);

    // Stores type, digits and scale and computes `length` from them. An
    // invalid type reports an internal error and changes nothing.
    void setType(DataType type_, std::int32_t digits_, std::int16_t scale_);

    // Sets type, sign and length from a dictionary type code (kind).
    void InToTtype(std::int32_t size, std::int32_t kind, std::int32_t digits_, std::int16_t scale_);

    // Keeps a copy of `mask` when it is a valid date mask; otherwise the
    // column has no date mask.
    void setDateFmt(const char* mask);
    const char* DateFormat() const { return dateFormat; }

    // No date mask and a numeric storage type (1..9, 11..15).
    bool IsNumeric() const;

    bool IsHidden() const { return (flags & ATTR_HIDDEN) != 0; }

    // Key queries over indexParts.
    bool IsIndexNumber(std::int32_t key) const;
    bool IsIndexDups(std::int32_t key) const;
    bool IsIndexPart(std::int32_t part) const;
    bool IsIndex(std::int32_t key, std::int32_t part) const;
    std::int32_t GetIndexPart(std::int32_t key) const;
    std::int32_t GetIndexNum(std::int32_t part) const;
    IndexPart* GetIndex(std::int32_t key) const;

    PString name;
    std::uint32_t offset = 0;
    DataType type = T_UNKNOWN;
    std::int32_t digits = 0;
    std::int32_t length = 0;
    std::int16_t scale = 0;
    SignType sign = SIGN_NONE;
    IndexPartCopyList indexParts; // owned
    Relation* relation = nullptr; // not owned
    std::int32_t id = 0;
    char* dateFormat = nullptr; // owned, null when none
    std::uint8_t flags = 0;
    std::int16_t condition = 0; // record-type condition, 0 = all records

    // The process-wide counter behind `id`.
    static std::int32_t idCounter;
};
