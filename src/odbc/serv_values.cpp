// Any values of the service methods: argument data, column values and their
// descriptors.
#include "odbc/serv_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "odbc/any_type.h"
#include "odbc/odbc_statement.h"
#include "rpc/corba.h"

namespace serv {

const void* anyData(const Any* any, std::int32_t& size)
{
    size = 0;
    if (any == nullptr || any->type == nullptr || any->value == nullptr)
        return nullptr;
    const CORBA_TCKindDesc* type = any->type;
    switch (type->kind) {
    case tk_string: {
        const auto* text = static_cast<const char*>(any->value);
        // A string's size stops at its first NUL or at kMaxColumnBuffer bytes, whichever comes
        // first.
        size = static_cast<std::int32_t>(strnlen(text, kMaxColumnBuffer));
        return text;
    }
    case tk_Principal: {
        const auto* octets = static_cast<const Principal*>(any->value);
        size = static_cast<std::int32_t>(std::min<std::uint32_t>(octets->length, kMaxColumnBuffer));
        return octets->data;
    }
    case tk_sequence: {
        const auto* seq = static_cast<const Sequence*>(any->value);
        // Only a sequence whose element kind, the type's first member, is packed hands over its
        // buffer.
        const CORBA_TCKindDesc* element = type->members != nullptr ? type->members[0] : nullptr;
        if (element == nullptr || !CORBA_isPackedKind(element->kind) || seq->buffer == nullptr)
            return nullptr;
        // The product is taken in 64 bits before the cap: 3,000,000 elements of 8 bytes give
        // 24,000,000, which is cut to 16,777,216.
        const std::int64_t bytes =
            static_cast<std::int64_t>(seq->count) * Feature[element->kind].size;
        size = static_cast<std::int32_t>(std::min<std::int64_t>(bytes, kMaxColumnBuffer));
        return seq->buffer;
    }
    case tk_null:
    case tk_void: return nullptr;
    default: {
        // Other kinds hand over their own storage, sized by the descriptor; a size of 0 or less
        // gives null.
        const std::int32_t bytes = CORBA_Object_calcSize(type, 0);
        if (bytes <= 0)
            return nullptr;
        size = bytes;
        return any->value;
    }
    }
}

const CORBA_TCKindDesc* anyType(PObject* statement, std::int32_t column, std::int32_t& cType)
{
    // Only SQL_C_DEFAULT is resolved, through attribute 2 (the column's SQL type); a failed call
    // leaves cType unchanged.
    if (cType == SQL_C_DEFAULT) {
        std::int32_t sqlType = 0;
        if (SQLColAttributes(statement, static_cast<std::uint16_t>(column), 2, nullptr, 0, nullptr,
                &sqlType) == 0)
            cType = SqlToCDefault(sqlType);
    }
    return CTypeDescriptor(cType == SQL_C_DEFAULT ? 1 : cType);
}

Any* newColumnAny(const CORBA_TCKindDesc* type, std::int32_t bufferLength, void*& data)
{
    data = nullptr;
    auto* any = static_cast<Any*>(CORBA_Object_new(&TCD_any, 0));
    if (any == nullptr)
        return nullptr;
    any->type = type;
    // The value gets one byte past the clamped length: bufferLength 255 gives 256, -5 gives 1, and
    // 20,000,000 gives 16,777,217.
    const std::int32_t size = std::clamp(bufferLength, 0, kMaxColumnBuffer) + 1;
    any->value = CORBA_Object_new(type, size);
    if (any->value == nullptr) {
        // On failure the Any itself is deleted and data stays null.
        CORBA_Object_delete(any, &TCD_any);
        return nullptr;
    }
    // Octet values are written into the Principal's data, whose length is set to the clamped
    // bufferLength; other kinds are written in place.
    data = type->kind == tk_Principal ? static_cast<Principal*>(any->value)->data : any->value;
    if (type->kind == tk_Principal)
        static_cast<Principal*>(any->value)->length = static_cast<std::uint32_t>(size - 1);
    return any;
}

} // namespace serv
