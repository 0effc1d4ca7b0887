// IndexPart: one column's membership in one key; LoadIndexPart builds them
// from the file server's text description of a key.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/typed_list.h"

class IndexPart : public PObject {
    P_CLASS_IDENTITY(IndexPart, PObject)

public:
    IndexPart(std::int16_t keyNumber_, std::int16_t partNumber_, bool duplicates_)
        : keyNumber(keyNumber_), partNumber(partNumber_), duplicates(duplicates_)
    {
    }

    std::int16_t keyNumber = 0;  // keys counted from 1
    std::int16_t partNumber = 0; // position of the column in the key, from 1
    bool duplicates = false;     // the key allows duplicate values
};

// Adds the IndexParts of key `keyIndex` + 1 to the columns of a relation.
// `description` is "segments,duplicates,size,offset,size,offset,...": the
// duplicates flag is the character "1" for duplicates allowed. A segment
// covers whole columns from the one at its offset on; a segment that does
// not start at a column, or ends inside one, adds nothing further. Malformed
// text (fewer than two commas, missing numbers) adds nothing. Returns 0.
std::int32_t LoadIndexPart(std::int32_t keyIndex, const char* description, AttributeList& columns);

// The bytes of the key a description of that form describes: the sum of its
// segments' sizes; -1 when the text is malformed or a size is not positive.
std::int32_t KeyDescriptionBytes(const char* description);
