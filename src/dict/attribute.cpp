// Attribute: columns, their storage types and lengths, date masks and keys.
#include "dict/attribute.h"

#include <cstring>
#include <strings.h>

#include "base/perror.h"
#include "dates/date_mask.h"

// The constructor pre-increments the counter, so the first column made gets id 1; copies keep the
// id of their source instead of taking a new one.
std::int32_t Attribute::idCounter = 0;

namespace {

// Returns a new[] copy that the owner frees with delete[], as the destructor and setDateFmt do;
// null stays null.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Gives the byte width of a binary integer: 1 or 2 digits take 1 byte, 3 or 4 take 2, 5 to 9 take
// 4, and more take 8, so 7 digits give 4. Zero or negative digits give 0.
std::int32_t BinaryLength(std::int32_t digits)
{
    if (digits <= 0)
        return 0;
    if (digits <= 2)
        return 1;
    if (digits <= 4)
        return 2;
    if (digits <= 9)
        return 4;
    return 8;
}

} // namespace

Attribute::Attribute(const char* name_, Relation* relation_, std::uint8_t flags_)
    : relation(relation_), id(++idCounter), flags(flags_)
{
    // flags is already set when the name is stored, so the FILLER rule adds the hidden bit to the
    // flags that were passed in.
    setName(name_);
}

Attribute::Attribute(const Attribute& other)
    : PObject(other), name(other.name), offset(other.offset), type(other.type),
      digits(other.digits), length(other.length), scale(other.scale), sign(other.sign),
      relation(other.relation), id(other.id), dateFormat(CopyText(other.dateFormat)),
      flags(other.flags), condition(other.condition)
{
    // Each IndexPart is copied into the new list, so the two columns never share key parts.
    for (PListItem* node = other.indexParts.FirstItem(); node != nullptr; node = node->next)
        indexParts.AddItem(new IndexPart(*static_cast<IndexPart*>(node->object)));
}

Attribute::~Attribute()
{
    delete[] dateFormat;
}

void Attribute::setName(const char* name_)
{
    name.puts(name_ != nullptr ? name_ : "");
    // The comparison ignores case, so "filler" also hides the column; the hidden bit is only ever
    // added here, never cleared by a later rename.
    if (strcasecmp(name.gets(), "FILLER") == 0)
        flags |= ATTR_HIDDEN;
}

void Attribute::setType(DataType type_, std::int32_t digits_, std::int16_t scale_)
{
    if (!IsValidDataType(type_)) {
        PError::InternalError("Invalid type in setType");
        return;
    }
    type = type_;
    digits = digits_;
    scale = scale_;
    // Negative digits count as 0 for the length, while the stored digits keep the value that was
    // given.
    const std::int32_t d = digits_ < 0 ? 0 : digits_;
    // The T_ZONED and T_COMP lengths read sign, so sign must be set before this call; InToTtype
    // assigns it first for that reason.
    switch (type) {
    case T_ALPHA:
    case T_CHAR: length = d; break;
    case T_ZONED:
        // One byte per digit, plus one for a separate sign: 5 digits with SIGN_TRAILING_SEPARATE
        // give 6, and with SIGN_TRAILING they give 5.
        length = d + ((sign == SIGN_LEADING_SEPARATE || sign == SIGN_TRAILING_SEPARATE) ? 1 : 0);
        break;
    case T_PACKED:
    // d / 2 + 1 bytes, so 5 digits give 3 and 6 digits give 4.
    case T_PACKED_ORDERED: length = d / 2 + 1; break;
    case T_BINARY: length = BinaryLength(d); break;
    case T_COMP: length = d + (sign != SIGN_NONE ? 1 : 0); break;
    // Rounded-up half of the digits: 5 digits give 3 bytes and 4 digits give 2.
    case T_PACKED_NOSIGN: length = (d + 1) / 2; break;
    case T_NATIVE2:
    case T_SMALLINT: length = 2; break;
    case T_NATIVE4:
    case T_FLOAT:
    case T_INTEGER:
    case T_REAL: length = 4; break;
    case T_DOUBLE:
    case T_SQLDOUBLE: length = 8; break;
    case T_UNKNOWN: length = 0; break;
    }
}

void Attribute::InToTtype(
    std::int32_t size, std::int32_t kind, std::int32_t digits_, std::int16_t scale_)
{
    // Two exact size and digit pairs are handled before the table: 10 digits in 4 bytes become a
    // native 4-byte integer, and 18 digits in 8 bytes become a hidden 8-byte T_ALPHA column.
    if (kind == 6 || kind == 10) {
        if (digits_ == 10 && size == 4) {
            sign = kind == 6 ? SIGN_LEADING : SIGN_NONE;
            setType(T_NATIVE4, 0, 0);
            return;
        }
        if (digits_ == 18 && size == 8) {
            // This overwrites the column's own name and, through the FILLER rule, hides the
            // column.
            setName("FILLER");
            sign = SIGN_LEADING;
            setType(T_ALPHA, 8, 0);
            return;
        }
    }
    struct Mapping {
        DataType type;
        SignType sign;
    };
    // Indexed by kind; entry 0 is never read, because only kinds 1 to 12 reach this table.
    static const Mapping kinds[] = {
        {T_ALPHA, SIGN_NONE},              // 0: not a numeric kind
        {T_ZONED, SIGN_NONE},              // 1 NumUnsigned
        {T_ZONED, SIGN_TRAILING_SEPARATE}, // 2 NumSignSep
        {T_ZONED, SIGN_TRAILING},          // 3 NumSigned
        {T_ZONED, SIGN_LEADING_SEPARATE},  // 4 NumSepLead
        {T_ZONED, SIGN_LEADING},           // 5 NumLeading
        {T_COMP, SIGN_LEADING},            // 6 CompSigned
        {T_COMP, SIGN_NONE},               // 7 CompUnsigned
        {T_PACKED, SIGN_NONE},             // 8 PackedPositive
        {T_PACKED, SIGN_TRAILING},         // 9 PackedSigned
        {T_PACKED_NOSIGN, SIGN_NONE},      // 10 PackedUnsigned
        {T_BINARY, SIGN_TRAILING},         // 11 BinarySigned
        {T_BINARY, SIGN_NONE},             // 12 BinaryUnsigned
    };
    if (kind >= 1 && kind <= 12) {
        sign = kinds[kind].sign;
        setType(kinds[kind].type, digits_, scale_);
    } else if (kind == 13 || kind == 14) {
        sign = kind == 13 ? SIGN_TRAILING : SIGN_NONE;
        // Kinds 13 and 14 ignore digits_: size 2 gives T_NATIVE2 and any other size gives
        // T_NATIVE4.
        setType(size == 2 ? T_NATIVE2 : T_NATIVE4, 0, scale_);
    } else if (kind == 23) {
        sign = SIGN_NONE;
        // Size 4 gives T_FLOAT and any other size gives T_DOUBLE.
        setType(size == 4 ? T_FLOAT : T_DOUBLE, digits_, scale_);
    } else {
        // Any other kind, including 0 and negative kinds, becomes text of digits_ characters.
        sign = SIGN_NONE;
        setType(T_ALPHA, digits_, 0);
    }
}

void Attribute::setDateFmt(const char* mask)
{
    // The old mask is freed first, so an invalid mask also removes the previous one.
    delete[] dateFormat;
    dateFormat = IsValidDateMask(mask) ? CopyText(mask) : nullptr;
}

bool Attribute::IsNumeric() const
{
    // A date mask makes the column non-numeric whatever its storage type.
    if (dateFormat != nullptr)
        return false;
    // Relies on the declared order of DataType; the values between T_DOUBLE and T_SMALLINT are
    // excluded.
    return (type >= T_ZONED && type <= T_DOUBLE) ||
        (type >= T_SMALLINT && type <= T_PACKED_ORDERED);
}

namespace {

template <class Pred>
IndexPart* FindPart(const IndexPartCopyList& parts, Pred pred)
{
    for (PListItem* node = parts.FirstItem(); node != nullptr; node = node->next) {
        auto* part = static_cast<IndexPart*>(node->object);
        // Null entries are skipped, and the first part that matches is returned, so when one key
        // has several parts only the earliest in the list is seen by GetIndex and the queries
        // built on it.
        if (part != nullptr && pred(*part))
            return part;
    }
    return nullptr;
}

} // namespace

bool Attribute::IsIndexNumber(std::int32_t key) const
{
    return GetIndex(key) != nullptr;
}

bool Attribute::IsIndexDups(std::int32_t key) const
{
    const IndexPart* part = GetIndex(key);
    return part != nullptr && part->duplicates;
}

bool Attribute::IsIndexPart(std::int32_t part) const
{
    return FindPart(indexParts, [part](const IndexPart& p) { return p.partNumber == part; }) !=
        nullptr;
}

bool Attribute::IsIndex(std::int32_t key, std::int32_t part) const
{
    return FindPart(indexParts, [key, part](const IndexPart& p) {
        return p.keyNumber == key && p.partNumber == part;
    }) != nullptr;
}

std::int32_t Attribute::GetIndexPart(std::int32_t key) const
{
    const IndexPart* part = GetIndex(key);
    // 0 stands for no part of that key in this column.
    return part != nullptr ? part->partNumber : 0;
}

std::int32_t Attribute::GetIndexNum(std::int32_t part) const
{
    const IndexPart* found =
        FindPart(indexParts, [part](const IndexPart& p) { return p.partNumber == part; });
    return found != nullptr ? found->keyNumber : 0;
}

IndexPart* Attribute::GetIndex(std::int32_t key) const
{
    return FindPart(indexParts, [key](const IndexPart& p) { return p.keyNumber == key; });
}
