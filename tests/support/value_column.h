// The column of a value test, in one line: storage type, digits, scale, sign
// and date mask (Attribute::setType and setDateFmt do the rest).
#pragma once

#include <cstdint>

#include "dict/attribute.h"

namespace testsupport {

struct Col {
    DataType type;
    std::int32_t digits;
    std::int16_t scale = 0;
    SignType sign = SIGN_NONE;
    const char* mask = nullptr;
};

// The column that `c` describes, named `name`.
inline Attribute ColumnOf(const Col& c, const char* name)
{
    Attribute a(name);
    a.sign = c.sign;
    a.setType(c.type, c.digits, c.scale);
    if (c.mask != nullptr)
        a.setDateFmt(c.mask);
    return a;
}

} // namespace testsupport
