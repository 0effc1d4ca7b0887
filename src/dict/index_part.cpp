// LoadIndexPart: key descriptions from the file server turned into the
// IndexParts of a relation's columns.
#include "dict/index_part.h"

#include "dict/attribute.h"

namespace {

// Reads a decimal number at p (optional leading blanks); false when there
// are no digits. Values are capped so that absurd texts cannot overflow.
bool ReadNumber(const char*& p, std::int64_t& value)
{
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000000000LL)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    return true;
}

// The next comma-separated field from p (p then stands after its comma, or
// on the terminating 0). True when the field holds one decimal number and
// nothing else but blanks or control characters around it.
bool ReadField(const char*& p, std::int64_t& value)
{
    const char* q = p;
    const bool number = ReadNumber(q, value);
    while (*q != '\0' && *q != ',' && static_cast<unsigned char>(*q) <= ' ')
        ++q;
    const bool whole = number && (*q == '\0' || *q == ',');
    while (*q != '\0' && *q != ',')
        ++q;
    if (*q == ',')
        ++q;
    p = q;
    return whole;
}

Attribute* ColumnAt(AttributeList& columns, std::int64_t offset)
{
    for (Attribute* a = columns.GetFirst(); a != nullptr; a = columns.GetNext())
        if (a->offset == offset)
            return a;
    return nullptr;
}

} // namespace

std::int32_t LoadIndexPart(std::int32_t keyIndex, const char* description, AttributeList& columns)
{
    if (description == nullptr)
        return 0;
    const char* p = description;
    std::int64_t segments = 0;
    if (!ReadNumber(p, segments) || *p != ',')
        return 0;
    ++p;
    const bool duplicates = *p == '1';
    while (*p != '\0' && *p != ',')
        ++p;
    if (*p != ',')
        return 0;
    ++p;
    const auto key = static_cast<std::int16_t>(keyIndex + 1);
    std::int16_t part = 1;
    // Each segment is a size field and an offset field; a malformed segment
    // is skipped and the next one read.
    for (std::int64_t s = 0; s < segments && *p != '\0'; ++s) {
        std::int64_t size = 0;
        std::int64_t offset = 0;
        const bool sizeOk = ReadField(p, size);
        const bool offsetOk = ReadField(p, offset);
        if (!sizeOk || !offsetOk)
            continue;
        Attribute* column = ColumnAt(columns, offset);
        while (column != nullptr && size > 0 && column->length > 0 && size >= column->length) {
            column->indexParts.AddItem(new IndexPart(key, part, duplicates));
            size -= column->length;
            ++part;
            column = ColumnAt(columns, static_cast<std::int64_t>(column->offset) + column->length);
        }
    }
    return 0;
}

std::int32_t KeyDescriptionBytes(const char* description)
{
    if (description == nullptr)
        return -1;
    const char* p = description;
    std::int64_t segments = 0;
    std::int64_t duplicates = 0;
    if (!ReadField(p, segments) || segments < 1 || !ReadField(p, duplicates))
        return -1;
    std::int64_t bytes = 0;
    for (std::int64_t s = 0; s < segments; ++s) {
        std::int64_t size = 0;
        std::int64_t offset = 0;
        if (*p == '\0' || !ReadField(p, size) || !ReadField(p, offset) || size < 1 || offset < 0)
            return -1;
        bytes += size;
        if (bytes > 0x7FFFFFFF)
            return -1;
    }
    return *p == '\0' ? static_cast<std::int32_t>(bytes) : -1;
}
