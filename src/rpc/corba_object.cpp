// Making, freeing, sizing, copying and logging values and descriptors.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rpc/corba.h"
#include "rpc/runtime_log.h"

namespace {

// Largest value layout, in bytes, that sizeAt accepts; anything beyond it yields -1.
constexpr std::int64_t kMaxValueSize = std::int64_t {1} << 30;

std::int64_t roundUp(std::int64_t offset, std::int32_t alignment)
{
    return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

// The element of a sequence, array, Any or TypeCode descriptor is its first member, unless that
// member is null or the tk_last marker.
const CORBA_TCKindDesc* elementOf(const CORBA_TCKindDesc* desc)
{
    if (desc->members == nullptr || desc->members[0] == nullptr ||
        desc->members[0]->kind == tk_last)
        return nullptr;
    return desc->members[0];
}

// Null for kinds outside the Feature table.
const CORBA_Feature* featureOf(std::uint32_t kind)
{
    return kind < static_cast<std::uint32_t>(kFeatureKinds) ? &Feature[kind] : nullptr;
}

// A struct aligns to its widest member and an array to its element; other kinds use their Feature
// alignment, never less than 1. Missing or too-deep descriptors give 1.
std::int32_t alignOf(const CORBA_TCKindDesc* desc, int depth)
{
    if (desc == nullptr || depth > kMaxTypeDepth)
        return 1;
    if (desc->kind == tk_struct) {
        std::int32_t widest = 1;
        for (int i = 0; desc->members != nullptr && desc->members[i] != nullptr &&
             desc->members[i]->kind != tk_last;
             ++i)
            widest = std::max(widest, alignOf(desc->members[i], depth + 1));
        return widest;
    }
    if (desc->kind == tk_array) {
        const CORBA_TCKindDesc* element = elementOf(desc);
        return element == nullptr ? 1 : alignOf(element, depth + 1);
    }
    const CORBA_Feature* f = featureOf(desc->kind);
    return f == nullptr || f->align < 1 ? 1 : f->align;
}

std::int64_t sizeAt(const CORBA_TCKindDesc* desc, std::int64_t offset, int depth)
{
    if (desc == nullptr || depth > kMaxTypeDepth || offset < 0)
        return -1;
    if (desc->kind == tk_struct) {
        const std::int32_t alignment = alignOf(desc, depth);
        std::int64_t at = roundUp(offset, alignment);
        for (int i = 0; desc->members != nullptr && desc->members[i] != nullptr &&
             desc->members[i]->kind != tk_last;
             ++i) {
            at = sizeAt(desc->members[i], at, depth + 1);
            if (at < 0)
                return -1;
        }
        // Trailing padding to the struct's alignment, so consecutive structs stay aligned.
        at = roundUp(at, alignment);
        return at > kMaxValueSize ? -1 : at;
    }
    if (desc->kind == tk_array) {
        const CORBA_TCKindDesc* element = elementOf(desc);
        if (element == nullptr || desc->length < 0)
            return -1;
        // The element is sized at offset 0 and that size is the stride. Arrays add no trailing
        // padding.
        const std::int64_t one = sizeAt(element, 0, depth + 1);
        if (one < 0)
            return -1;
        // Checked by division before the multiply, so one * length cannot pass the limit.
        if (one > 0 && desc->length > kMaxValueSize / one)
            return -1;
        const std::int64_t at = roundUp(offset, alignOf(element, depth + 1)) + one * desc->length;
        return at > kMaxValueSize ? -1 : at;
    }
    // Kinds with no Feature entry or no positive size have no memory form.
    const CORBA_Feature* f = featureOf(desc->kind);
    if (f == nullptr || f->size <= 0)
        return -1;
    const std::int64_t at = roundUp(offset, f->align) + f->size;
    return at > kMaxValueSize ? -1 : at;
}

void* readPointer(const unsigned char* at)
{
    void* pointer = nullptr;
    std::memcpy(&pointer, at, sizeof pointer);
    return pointer;
}

// Frees what the by-reference members of a laid-out value own (not the block).
void deleteMembers(
    unsigned char* block, const CORBA_TCKindDesc* desc, std::int64_t offset, int depth)
{
    if (depth > kMaxTypeDepth)
        return;
    if (desc->kind == tk_struct) {
        // Mirrors sizeAt's walk, so by-reference pointers are found at the same offsets they were
        // written to.
        std::int64_t at = roundUp(offset, alignOf(desc, depth));
        for (int i = 0; desc->members != nullptr && desc->members[i] != nullptr &&
             desc->members[i]->kind != tk_last;
             ++i) {
            const CORBA_TCKindDesc* member = desc->members[i];
            const std::int64_t next = sizeAt(member, at, depth + 1);
            // Stops at the first member without a layout.
            if (next < 0)
                return;
            deleteMembers(block, member, at, depth + 1);
            at = next;
        }
        return;
    }
    if (desc->kind == tk_array) {
        const CORBA_TCKindDesc* element = elementOf(desc);
        const std::int64_t one = element == nullptr ? -1 : sizeAt(element, 0, depth + 1);
        // Elements of size 0, or elements without a layout, are not walked.
        if (one <= 0)
            return;
        const std::int64_t first = roundUp(offset, alignOf(element, depth + 1));
        for (std::int32_t i = 0; i < desc->length; ++i)
            deleteMembers(block, element, first + one * i, depth + 1);
        return;
    }
    const CORBA_Feature* f = featureOf(desc->kind);
    // A by-reference slot holds a pointer at its aligned offset, freed with its own descriptor.
    if (f != nullptr && f->byRef) {
        const std::int64_t at = roundUp(offset, f->align);
        CORBA_Object_delete(readPointer(block + at), desc);
    }
}

// Copies the terminator too. A null name stays null, and null is also the result when memory runs
// out.
char* copyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr)
        std::memcpy(copy, name, length);
    return copy;
}

void debugValue(const void* value, const CORBA_TCKindDesc* desc, int depth);

void debugMembers(
    const unsigned char* block, const CORBA_TCKindDesc* desc, std::int64_t offset, int depth)
{
    if (depth > kMaxTypeDepth)
        return;
    // The same offset walk as deleteMembers. A nested struct is logged inline, a by-reference
    // member through its pointer, and any other member at its storage address.
    std::int64_t at = roundUp(offset, alignOf(desc, depth));
    for (int i = 0; desc->members != nullptr && desc->members[i] != nullptr &&
         desc->members[i]->kind != tk_last;
         ++i) {
        const CORBA_TCKindDesc* member = desc->members[i];
        const std::int64_t next = sizeAt(member, at, depth + 1);
        if (next < 0)
            return;
        const std::int64_t start = roundUp(at, alignOf(member, depth + 1));
        if (member->kind == tk_struct)
            debugMembers(block, member, at, depth + 1);
        else if (featureOf(member->kind) != nullptr && featureOf(member->kind)->byRef)
            debugValue(readPointer(block + start), member, depth + 1);
        else
            debugValue(block + start, member, depth + 1);
        at = next;
    }
}

// Reads a T by memcpy, so the value needs no alignment.
template <typename T>
T load(const void* value)
{
    T out {};
    std::memcpy(&out, value, sizeof out);
    return out;
}

void debugValue(const void* value, const CORBA_TCKindDesc* desc, int depth)
{
    if (desc == nullptr || depth > kMaxTypeDepth)
        return;
    const std::uint32_t kind = desc->kind;
    if (kind == tk_null || kind == tk_void) {
        RPC_LOG("null =(null)");
        return;
    }
    // A null value logs a placeholder only for Principal, struct, sequence and string kinds; other
    // kinds log nothing.
    if (value == nullptr) {
        if (kind == tk_Principal)
            RPC_LOG("princ=(null)");
        else if (kind == tk_struct)
            RPC_LOG("struct=(null)");
        else if (kind == tk_sequence)
            RPC_LOG("sequnc=(null)");
        else if (kind == tk_string)
            RPC_LOG("strin=(null)");
        return;
    }
    switch (kind) {
    case tk_short: RPC_LOG("short=%d", load<std::int16_t>(value)); break;
    case tk_long: RPC_LOG("long =%d", load<std::int32_t>(value)); break;
    case tk_ushort: RPC_LOG("ushrt=%u", load<std::uint16_t>(value)); break;
    case tk_ulong: RPC_LOG("ulong=%u", load<std::uint32_t>(value)); break;
    case tk_float: RPC_LOG("float=%g", static_cast<double>(load<float>(value))); break;
    case tk_double: RPC_LOG("doubl=%g", load<double>(value)); break;
    case tk_boolean: RPC_LOG("bool =%d", load<std::int32_t>(value)); break;
    case tk_char:
    case tk_octet: RPC_LOG("char =%c", load<char>(value)); break;
    case tk_enum: RPC_LOG("enum =%d", load<std::int32_t>(value)); break;
    // At most 128 characters of a string are logged.
    case tk_string: RPC_LOG("strin=%.128s", static_cast<const char*>(value)); break;
    case tk_Principal: {
        const auto* p = static_cast<const Principal*>(value);
        if (p->data == nullptr)
            RPC_LOG("princ=(null)");
        else
            RPC_LOG("princ=[%.*s]", static_cast<int>(std::min<std::uint32_t>(p->length, 1u << 20)),
                reinterpret_cast<const char*>(p->data));
        break;
    }
    case tk_struct: debugMembers(static_cast<const unsigned char*>(value), desc, 0, depth); break;
    case tk_sequence: {
        const auto* seq = static_cast<const Sequence*>(value);
        const CORBA_TCKindDesc* element = elementOf(desc);
        // Packed sequences are not logged element by element.
        if (element == nullptr || CORBA_isPackedKind(element->kind) || seq->buffer == nullptr)
            break;
        auto* const* items = static_cast<void* const*>(seq->buffer);
        for (std::uint32_t i = 0; i < seq->count; ++i)
            debugValue(items[i], element, depth + 1);
        break;
    }
    case tk_any: {
        const auto* any = static_cast<const Any*>(value);
        // An Any is logged by its own type; a null type logs nothing.
        debugValue(any->value, any->type, depth + 1);
        break;
    }
    default: break;
    }
}

} // namespace

std::int32_t CORBA_Object_calcSize(const CORBA_TCKindDesc* desc, std::int32_t offset)
{
    // sizeAt never returns more than 1 GiB, so the result fits std::int32_t; -1 passes through.
    return static_cast<std::int32_t>(sizeAt(desc, offset, 0));
}

std::int32_t CORBA_Object_align(const CORBA_TCKindDesc* desc)
{
    return alignOf(desc, 0);
}

// The meaning of size depends on the kind: bytes for a string, data length for a Principal,
// element count for a sequence, and it is handed on to the contained type for an Any. Scalars,
// structs and arrays ignore it.
void* CORBA_Object_new(const CORBA_TCKindDesc* desc, std::int32_t size)
{
    if (desc == nullptr)
        return nullptr;
    switch (desc->kind) {
    case tk_short:
    case tk_ushort: return std::calloc(1, 2);
    case tk_long:
    case tk_ulong:
    case tk_float:
    case tk_boolean:
    case tk_enum: return std::calloc(1, 4);
    case tk_double: return std::calloc(1, 8);
    case tk_char:
    case tk_octet: return std::calloc(1, 1);
    // A size of 0 or less gives no string.
    case tk_string: return size > 0 ? std::calloc(1, static_cast<std::size_t>(size)) : nullptr;
    case tk_Principal: {
        auto* p = static_cast<Principal*>(std::calloc(1, sizeof(Principal)));
        // A size of 0 or less gives a Principal with no data.
        if (p == nullptr || size <= 0)
            return p;
        p->data = static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(size)));
        if (p->data == nullptr) {
            std::free(p);
            return nullptr;
        }
        p->length = static_cast<std::uint32_t>(size);
        return p;
    }
    case tk_any: {
        auto* any = static_cast<Any*>(std::calloc(1, sizeof(Any)));
        if (any == nullptr)
            return nullptr;
        // The Any's type is borrowed from the descriptor's first member and not owned, so
        // ownedType stays null.
        const CORBA_TCKindDesc* type = elementOf(desc);
        if (type != nullptr) {
            any->type = type;
            any->value = CORBA_Object_new(type, size);
        } else if (size > 0) {
            any->value = std::calloc(1, static_cast<std::size_t>(size));
        }
        return any;
    }
    case tk_TypeCode: {
        auto* tc = static_cast<TypeCode*>(std::calloc(1, sizeof(TypeCode)));
        const CORBA_TCKindDesc* type = elementOf(desc);
        // The TypeCode owns a copy of the member descriptor.
        if (tc != nullptr && type != nullptr)
            tc->desc = CORBA_TCKindDesc_dup(type);
        return tc;
    }
    case tk_struct:
    case tk_array: {
        const std::int32_t bytes = CORBA_Object_calcSize(desc, 0);
        return bytes < 0 ? nullptr : std::calloc(1, static_cast<std::size_t>(std::max(bytes, 1)));
    }
    case tk_sequence: {
        auto* seq = static_cast<Sequence*>(std::calloc(1, sizeof(Sequence)));
        const CORBA_TCKindDesc* element = elementOf(desc);
        if (seq == nullptr || element == nullptr || size <= 0)
            return seq;
        const std::size_t count = static_cast<std::size_t>(size);
        // Packed elements get one contiguous buffer. Other kinds get a pointer table, each entry
        // made with size 0; if the table cannot be allocated, the loop does not run.
        if (CORBA_isPackedKind(element->kind)) {
            seq->buffer = std::calloc(count, static_cast<std::size_t>(Feature[element->kind].size));
        } else {
            auto** items = static_cast<void**>(std::calloc(count, sizeof(void*)));
            for (std::size_t i = 0; items != nullptr && i < count; ++i)
                items[i] = CORBA_Object_new(element, 0);
            seq->buffer = items;
        }
        // When no buffer was made, the Sequence is freed and null returned.
        if (seq->buffer == nullptr) {
            std::free(seq);
            return nullptr;
        }
        seq->count = static_cast<std::uint32_t>(size);
        return seq;
    }
    // Two zeroed pointer-sized words.
    case tk_alias: return std::calloc(1, 2 * sizeof(void*));
    default: return nullptr;
    }
}

void CORBA_Object_delete(void* value, const CORBA_TCKindDesc* desc)
{
    if (value == nullptr)
        return;
    // With no descriptor the value is freed as one plain block.
    if (desc == nullptr) {
        std::free(value);
        return;
    }
    switch (desc->kind) {
    case tk_any: {
        auto* any = static_cast<Any*>(value);
        // Freed by the borrowed type when there is one, otherwise by the owned type, which is then
        // freed too.
        const CORBA_TCKindDesc* type = any->type != nullptr ? any->type : any->ownedType;
        CORBA_Object_delete(any->value, type);
        CORBA_TCKindDesc_delete(any->ownedType);
        std::free(any);
        return;
    }
    case tk_TypeCode: TypeCode_delete(static_cast<TypeCode*>(value)); return;
    case tk_Principal: Principal_delete(static_cast<Principal*>(value)); return;
    case tk_struct:
    case tk_array:
        // Owned member values go first, then the block.
        deleteMembers(static_cast<unsigned char*>(value), desc, 0, 0);
        std::free(value);
        return;
    case tk_sequence: {
        auto* seq = static_cast<Sequence*>(value);
        const CORBA_TCKindDesc* element = elementOf(desc);
        // Items of a pointer table are freed one by one; a packed buffer holds no pointers.
        if (element != nullptr && !CORBA_isPackedKind(element->kind) && seq->buffer != nullptr) {
            auto** items = static_cast<void**>(seq->buffer);
            for (std::uint32_t i = 0; i < seq->count; ++i)
                CORBA_Object_delete(items[i], element);
        }
        std::free(seq->buffer);
        std::free(seq);
        return;
    }
    // Scalars, strings and other flat values are single blocks.
    default: std::free(value); return;
    }
}

void CORBA_Object_debug(const void* value, const CORBA_TCKindDesc* desc)
{
    // Nothing is logged unless the runtime log is open.
    if (logFile < 0)
        return;
    debugValue(value, desc, 0);
}

CORBA_TCKindDesc* CORBA_TCKindDesc_dup(const CORBA_TCKindDesc* desc)
{
    auto* copy = static_cast<CORBA_TCKindDesc*>(std::calloc(1, sizeof(CORBA_TCKindDesc)));
    // A null source gives a zeroed copy of kind 0.
    if (copy == nullptr || desc == nullptr)
        return copy;
    copy->kind = desc->kind;
    copy->length = desc->length;
    copy->name = copyName(desc->name);
    if (desc->members == nullptr)
        return copy;
    int count = 0;
    // The source may end at a null entry or at a tk_last marker; the copy always ends with a
    // duplicated tk_last marker.
    while (desc->members[count] != nullptr && desc->members[count]->kind != tk_last)
        ++count;
    auto** members = static_cast<CORBA_TCKindDesc**>(
        std::calloc(static_cast<std::size_t>(count) + 1, sizeof(CORBA_TCKindDesc*)));
    // If the member table cannot be allocated, the copy is returned without members.
    if (members == nullptr)
        return copy;
    for (int i = 0; i < count; ++i)
        members[i] = CORBA_TCKindDesc_dup(desc->members[i]);
    members[count] = CORBA_TCKindDesc_dup(&TCD_KIND_LAST);
    copy->members = members;
    return copy;
}

void CORBA_TCKindDesc_delete(CORBA_TCKindDesc* desc)
{
    // Static descriptors, those CORBA_staticDesc returns for their kind, are never freed, so
    // shared ones may appear inside a tree.
    if (desc == nullptr || CORBA_staticDesc(desc->kind) == desc)
        return;
    if (desc->members != nullptr) {
        int i = 0;
        for (; desc->members[i] != nullptr && desc->members[i]->kind != tk_last; ++i)
            CORBA_TCKindDesc_delete(desc->members[i]);
        // The terminator, a null entry or the end marker, is deleted too.
        CORBA_TCKindDesc_delete(desc->members[i]);
        std::free(desc->members);
    }
    std::free(const_cast<char*>(desc->name));
    std::free(desc);
}

void Principal_delete(Principal* principal)
{
    if (principal == nullptr)
        return;
    // Frees the data, then the record.
    std::free(principal->data);
    std::free(principal);
}

void TypeCode_delete(TypeCode* typeCode)
{
    if (typeCode == nullptr)
        return;
    // Frees the repository id and the descriptor tree, then the record.
    std::free(typeCode->repositoryId);
    CORBA_TCKindDesc_delete(typeCode->desc);
    std::free(typeCode);
}
