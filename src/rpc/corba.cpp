// The walker: encoding and decoding values by their type-code descriptors,
// including TypeCodes themselves.
#include "rpc/corba.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rpc/message.h"

namespace {

// Ceiling that minWireSize clamps struct totals and array totals to.
constexpr std::int64_t kUnbounded = std::int64_t {1} << 40;

// Rounds offset up to the next multiple of alignment; an alignment of 0 or 1 leaves it unchanged.
// Example: offset 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, and offset 8 stays 8.
std::int64_t roundUp(std::int64_t offset, std::int32_t alignment)
{
    return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

// A member list ends either at a null entry or at an end-marker descriptor of kind tk_last. This
// is true only for a real member at index i, and a null list has no members.
bool isMember(const CORBA_TCKindDesc* const* members, int i)
{
    return members != nullptr && members[i] != nullptr && members[i]->kind != tk_last;
}

// The element type of a sequence or array is its first member; null when there is none.
const CORBA_TCKindDesc* elementOf(const CORBA_TCKindDesc* desc)
{
    return isMember(desc->members, 0) ? desc->members[0] : nullptr;
}

// Kinds beyond the Feature table count as held in place. For the others, a nonzero byRef means the
// block or slot holds a pointer to the value rather than the value itself.
bool byRef(std::uint32_t kind)
{
    return kind < static_cast<std::uint32_t>(kFeatureKinds) && Feature[kind].byRef != 0;
}

// Byte size of a scalar kind, the same on the wire and in memory here (boolean and enum take 4
// bytes). 0 marks a kind that is not a scalar, which encodeValue and decodeValue use to reject it.
std::int32_t scalarSize(std::uint32_t kind)
{
    switch (kind) {
    case tk_short:
    case tk_ushort: return 2;
    case tk_long:
    case tk_ulong:
    case tk_float:
    case tk_enum:
    case tk_boolean: return 4;
    case tk_double: return 8;
    case tk_char:
    case tk_octet: return 1;
    default: return 0;
    }
}

// The fewest wire bytes a value of this descriptor can take: used to check an
// announced count against the bytes that are actually there before allocating.
std::int64_t minWireSize(const CORBA_TCKindDesc* desc, int depth)
{
    // A missing or too-deep descriptor counts as one byte, so this path never yields 0.
    if (desc == nullptr || depth > kMaxTypeDepth)
        return 1;
    switch (desc->kind) {
    // A boolean is one byte on the wire, although it takes 4 bytes in memory.
    case tk_boolean: return 1;
    // Strings, sequences, Principals, Anys and TypeCodes begin with a 4-byte length, count or kind
    // word.
    case tk_string:
    case tk_Principal:
    case tk_sequence:
    case tk_any:
    case tk_TypeCode: return 4;
    // A struct costs the sum of its members' minimums, clamped at kUnbounded.
    case tk_struct: {
        std::int64_t total = 0;
        for (int i = 0; isMember(desc->members, i); ++i)
            total = std::min(kUnbounded, total + minWireSize(desc->members[i], depth + 1));
        return total;
    }
    case tk_array: {
        // Each element counts as at least one byte, so that the work of walking
        // an array stays bounded by the bytes received, even for empty elements.
        const CORBA_TCKindDesc* element = elementOf(desc);
        const std::int64_t one =
            std::max<std::int64_t>(1, element == nullptr ? 0 : minWireSize(element, depth + 1));
        // Example: an array of 3 shorts gives 2 * 3 = 6; an array of 5 empty structs gives max(1,
        // 0) * 5 = 5. A negative length counts as 0.
        return std::min(kUnbounded, one * std::max<std::int32_t>(desc->length, 0));
    }
    // Scalars take their own size; any other kind (null, void, alias) yields 0.
    default: return scalarSize(desc->kind);
    }
}

// True when count elements, each costing at least its minimum wire size (and never less than 1),
// fit in the bytes left. Example: 100 longs need 400 remaining bytes.
bool countFits(const Message* m, std::uint32_t count, const CORBA_TCKindDesc* element)
{
    std::int64_t each = std::max<std::int64_t>(1, minWireSize(element, 0));
    // An element that is not packed costs a pointer in the sequence's table
    // however few bytes it takes on the wire (a null takes none): counting it
    // as at least half a pointer keeps that table within twice the bytes received.
    if (element != nullptr && !CORBA_isPackedKind(element->kind))
        each = std::max<std::int64_t>(each, sizeof(void*) / 2);
    // count is widened to 64 bits before the multiply, so the product is taken in std::int64_t.
    return static_cast<std::int64_t>(count) * each <= Message_remaining(m);
}

// Reads a pointer stored at any byte offset of a block through memcpy, so the offset needs no
// pointer alignment and no aliasing cast.
void* readPointer(const unsigned char* at)
{
    void* pointer = nullptr;
    std::memcpy(&pointer, at, sizeof pointer);
    return pointer;
}

// Stores a pointer at any byte offset of a block through memcpy, the counterpart of readPointer.
void writePointer(unsigned char* at, void* pointer)
{
    std::memcpy(at, &pointer, sizeof pointer);
}

// Forward declarations, because values, sequences, laid-out members and Anys recurse into one
// another.
int encodeValue(
    Message* m, Exception* ex, const CORBA_TCKindDesc* desc, const void* value, int depth);
int decodeValue(
    Message* m, Exception* ex, const CORBA_TCKindDesc* desc, void** slot, int allocate, int depth);
int putTypeCode(Message* m, const CORBA_TCKindDesc* desc, int depth);
TypeCode* getTypeCode(Message* m, int depth);

// Copies the scalar's bytes into a zeroed buffer first, so that a null value encodes as zero. A
// float then goes out as its 32 raw bits through putLong, and an enum as a 32-bit word. Kinds that
// are not scalars return 0.
int encodeScalar(Message* m, std::uint32_t kind, const void* value)
{
    // Eight bytes hold the widest scalar, a double.
    unsigned char bytes[8] = {};
    if (value != nullptr)
        std::memcpy(bytes, value, static_cast<std::size_t>(scalarSize(kind)));
    switch (kind) {
    case tk_short:
    case tk_ushort: {
        std::uint16_t v;
        std::memcpy(&v, bytes, 2);
        return Message_putShort(m, v);
    }
    case tk_long:
    case tk_ulong:
    case tk_enum:
    case tk_float: {
        std::uint32_t v;
        std::memcpy(&v, bytes, 4);
        return Message_putLong(m, v);
    }
    case tk_double: {
        double v;
        std::memcpy(&v, bytes, 8);
        return Message_putDouble(m, v);
    }
    case tk_boolean: {
        std::int32_t v;
        std::memcpy(&v, bytes, 4);
        return Message_putBoolean(m, v);
    }
    case tk_char:
    case tk_octet: return Message_putByte(m, bytes[0]);
    default: return 0;
    }
}

// Reads one scalar into storage (null: only advance).
int decodeScalar(Message* m, std::uint32_t kind, void* storage)
{
    // Shorts and single bytes hand storage straight to the Message getter. The wider kinds read
    // into a local and memcpy it, so storage needs no alignment; a boolean is stored as a 32-bit
    // int to match its 4-byte memory form.
    switch (kind) {
    case tk_short:
    case tk_ushort: return Message_getShort(m, static_cast<std::uint16_t*>(storage));
    case tk_long:
    case tk_ulong:
    case tk_enum:
    case tk_float: {
        std::uint32_t v = 0;
        if (!Message_getLong(m, &v))
            return 0;
        if (storage != nullptr)
            std::memcpy(storage, &v, 4);
        return 1;
    }
    case tk_double: {
        double v = 0;
        if (!Message_getDouble(m, &v))
            return 0;
        if (storage != nullptr)
            std::memcpy(storage, &v, 8);
        return 1;
    }
    case tk_boolean: {
        int v = 0;
        if (!Message_getBoolean(m, &v))
            return 0;
        if (storage != nullptr) {
            const std::int32_t stored = v;
            std::memcpy(storage, &stored, 4);
        }
        return 1;
    }
    case tk_char:
    case tk_octet: return Message_getByte(m, static_cast<unsigned char*>(storage));
    default: return 0;
    }
}

// Visits the members of a laid-out value whose layout begins at offset: a
// struct's members at their running offsets, or an array's element `length`
// times, element size apart. visit(member, at, depth) returns 1 to go on; the
// walk stops at the first 0 and returns it.
template <typename Visit>
int walkLaidOut(const CORBA_TCKindDesc* desc, std::int64_t offset, int depth, Visit&& visit)
{
    // Depth guard shared by encoding and decoding, against descriptors nested deeper than
    // kMaxTypeDepth.
    if (depth > kMaxTypeDepth)
        return 0;
    if (desc->kind == tk_struct) {
        // A struct starts at its own alignment, the widest of its members.
        std::int64_t at = roundUp(offset, CORBA_Object_align(desc));
        for (int i = 0; isMember(desc->members, i); ++i) {
            const CORBA_TCKindDesc* member = desc->members[i];
            // calcSize gives the running offset after this member, or -1 when it has no layout.
            // The member is visited at the unaligned at, and the visitor aligns it. Example: a
            // struct {char, long} at offset 0 visits the char at 0 (next 1) and the long at 1,
            // which the visitor rounds to 4; next is 8.
            const std::int32_t next = CORBA_Object_calcSize(member, static_cast<std::int32_t>(at));
            if (next < 0 || !visit(member, at, depth + 1))
                return 0;
            at = next;
        }
        return 1;
    }
    // Every non-struct kind is walked as an array: the element is sized once at offset 0, and that
    // size is the stride.
    const CORBA_TCKindDesc* element = elementOf(desc);
    const std::int32_t one = element == nullptr ? -1 : CORBA_Object_calcSize(element, 0);
    if (one < 0)
        return 0;
    const std::int64_t first = roundUp(offset, CORBA_Object_align(element));
    // Example: 3 shorts with the first element at offset 2 are visited at 2, 4 and 6. A length of
    // 0 or below visits nothing and succeeds.
    for (std::int32_t i = 0; i < desc->length; ++i) {
        if (!visit(element, first + std::int64_t {one} * i, depth + 1))
            return 0;
    }
    return 1;
}

// Encodes one member of a laid-out value; nested structs and arrays continue
// at the running offset of the enclosing block.
int putMember(Message* m, Exception* ex, const CORBA_TCKindDesc* member, const unsigned char* block,
    std::int64_t at, int depth)
{
    // A nested struct or array lies inline in the same block, so its members are walked at the
    // enclosing running offset rather than through a pointer.
    if (member->kind == tk_struct || member->kind == tk_array) {
        return walkLaidOut(
            member, at, depth, [&](const CORBA_TCKindDesc* inner, std::int64_t innerAt, int d) {
                return putMember(m, ex, inner, block, innerAt, d);
            });
    }
    const std::int64_t start = roundUp(at, CORBA_Object_align(member));
    // A by-reference member holds a pointer in the block, and the pointee is encoded. With a null
    // block, every member encodes in its empty or zero form.
    if (byRef(member->kind))
        return encodeValue(
            m, ex, member, block == nullptr ? nullptr : readPointer(block + start), depth);
    return encodeValue(m, ex, member, block == nullptr ? nullptr : block + start, depth);
}

// Encodes a laid-out value (struct or array) whose layout begins at offset.
int putLaidOut(Message* m, Exception* ex, const CORBA_TCKindDesc* desc, const unsigned char* block,
    std::int64_t offset, int depth)
{
    return walkLaidOut(
        desc, offset, depth, [&](const CORBA_TCKindDesc* member, std::int64_t at, int d) {
            return putMember(m, ex, member, block, at, d);
        });
}

// Decodes one member of a laid-out value in place.
int getMember(Message* m, Exception* ex, const CORBA_TCKindDesc* member, unsigned char* block,
    std::int64_t at, int depth)
{
    if (member->kind == tk_struct || member->kind == tk_array) {
        return walkLaidOut(
            member, at, depth, [&](const CORBA_TCKindDesc* inner, std::int64_t innerAt, int d) {
                return getMember(m, ex, inner, block, innerAt, d);
            });
    }
    const std::int64_t start = roundUp(at, CORBA_Object_align(member));
    // The pointer is written even when decoding fails, so a partly built value stays owned by the
    // block and is freed with it by CORBA_Object_delete.
    if (byRef(member->kind)) {
        // By-reference members are always decoded into a new value of their own.
        void* value = nullptr;
        const int ok = decodeValue(m, ex, member, &value, 1, depth);
        writePointer(block + start, value);
        return ok;
    }
    // A member held in place is read as a scalar; a kind that is neither scalar nor by-reference
    // makes decodeScalar return 0 and stops the walk.
    return decodeScalar(m, member->kind, block + start);
}

// Decodes a laid-out value (struct or array) into a block whose layout begins at offset.
int getLaidOut(Message* m, Exception* ex, const CORBA_TCKindDesc* desc, unsigned char* block,
    std::int64_t offset, int depth)
{
    return walkLaidOut(
        desc, offset, depth, [&](const CORBA_TCKindDesc* member, std::int64_t at, int d) {
            return getMember(m, ex, member, block, at, d);
        });
}

int putSequence(
    Message* m, Exception* ex, const CORBA_TCKindDesc* desc, const Sequence* seq, int depth)
{
    const CORBA_TCKindDesc* element = elementOf(desc);
    if (element == nullptr)
        return 0;
    // A null sequence or a null buffer encodes as count 0 with no elements.
    if (seq == nullptr || seq->buffer == nullptr)
        return Message_putLong(m, 0);
    if (!Message_putLong(m, seq->count))
        return 0;
    // Char and octet elements go out as one raw byte run.
    if (element->kind == tk_char || element->kind == tk_octet)
        return Message_putBytes(m, seq->buffer, seq->count);
    // Packed elements lie contiguously, Feature size apart, and each is encoded as a scalar.
    if (CORBA_isPackedKind(element->kind)) {
        const auto* bytes = static_cast<const unsigned char*>(seq->buffer);
        const std::size_t size = static_cast<std::size_t>(Feature[element->kind].size);
        for (std::uint32_t i = 0; i < seq->count; ++i) {
            if (!encodeScalar(m, element->kind, bytes + size * i))
                return 0;
        }
        return 1;
    }
    // Any other element kind has a table of pointers, each encoded by the element descriptor; a
    // null entry encodes in its empty form.
    auto* const* items = static_cast<void* const*>(seq->buffer);
    for (std::uint32_t i = 0; i < seq->count; ++i) {
        if (!encodeValue(m, ex, element, items[i], depth + 1))
            return 0;
    }
    return 1;
}

int getSequence(
    Message* m, Exception* ex, const CORBA_TCKindDesc* desc, void** slot, int allocate, int depth)
{
    const CORBA_TCKindDesc* element = elementOf(desc);
    std::uint32_t count = 0;
    if (element == nullptr || !Message_getLong(m, &count))
        return 0;
    // The fit check runs before anything is allocated.
    const bool fits = countFits(m, count, element);
    const bool packed = CORBA_isPackedKind(element->kind) != 0;
    // Buffer slot size: the element's own size when packed, otherwise one pointer per element.
    const std::size_t size =
        packed ? static_cast<std::size_t>(Feature[element->kind].size) : sizeof(void*);
    Sequence* seq = nullptr;
    // The new Sequence goes into *slot before the count is checked, so that on failure the caller
    // still receives and frees it.
    if (allocate) {
        seq = static_cast<Sequence*>(std::calloc(1, sizeof(Sequence)));
        if (seq == nullptr)
            return 0;
        *slot = seq;
        // A count of 0 succeeds with a null buffer. A count that does not fit fails and leaves the
        // empty Sequence. Example: 1000 longs need 4000 bytes, so with 100 left the decode fails.
        if (!fits || count == 0)
            return fits ? 1 : 0;
        seq->buffer = std::calloc(count, size);
        if (seq->buffer == nullptr)
            return 0;
        // count is set only once the buffer exists, so deleting the sequence never walks more
        // items than were allocated.
        seq->count = count;
    } else {
        // Without allocation, the caller's Sequence count is its buffer's capacity. Only packed
        // kinds are read this way; the read count then replaces that capacity.
        seq = static_cast<Sequence*>(*slot);
        if (seq == nullptr || !fits || !packed || count > seq->count ||
            (count > 0 && seq->buffer == nullptr))
            return 0;
        seq->count = count;
    }
    // Char and octet elements are copied straight out of the message's byte run.
    if (element->kind == tk_char || element->kind == tk_octet) {
        const std::int32_t at = Message_takeBytes(m, static_cast<std::int32_t>(count));
        if (at >= 0 && count > 0)
            std::memcpy(seq->buffer, m->start + at, count);
        return 1;
    }
    // A sequence whose elements cannot all be read fails as a whole (what was
    // read stays in the sequence, so that it is freed with it).
    if (packed) {
        auto* bytes = static_cast<unsigned char*>(seq->buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!decodeScalar(m, element->kind, bytes + size * i))
                return 0;
        }
        return 1;
    }
    // The table was zeroed by calloc, so items that were never read stay null for
    // CORBA_Object_delete.
    auto** items = static_cast<void**>(seq->buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!decodeValue(m, ex, element, &items[i], 1, depth + 1))
            return 0;
    }
    return 1;
}

int encodeValue(
    Message* m, Exception* ex, const CORBA_TCKindDesc* desc, const void* value, int depth)
{
    // Null descriptors and nesting beyond kMaxTypeDepth fail.
    if (desc == nullptr || depth > kMaxTypeDepth)
        return 0;
    switch (desc->kind) {
    case tk_null:
    case tk_void: return 1;
    // For a string, the value is the char* itself.
    case tk_string: return Message_putString(m, static_cast<const char*>(value));
    case tk_Principal: return Message_putPrincipal(m, static_cast<const Principal*>(value));
    case tk_struct:
    case tk_array:
        // The value points at the block, whose layout begins at offset 0.
        return putLaidOut(m, ex, desc, static_cast<const unsigned char*>(value), 0, depth);
    case tk_sequence: return putSequence(m, ex, desc, static_cast<const Sequence*>(value), depth);
    // An Any is its TypeCode followed by the value. A null Any, or an Any without a type, writes
    // only kind null.
    case tk_any: {
        const auto* any = static_cast<const Any*>(value);
        if (any == nullptr || any->type == nullptr)
            return putTypeCode(m, nullptr, depth + 1);
        return putTypeCode(m, any->type, depth + 1) &&
            encodeValue(m, ex, any->type, any->value, depth + 1);
    }
    // Only the descriptor of a TypeCode goes on the wire; its repository id is not written.
    case tk_TypeCode: {
        const auto* tc = static_cast<const TypeCode*>(value);
        return putTypeCode(m, tc == nullptr ? nullptr : tc->desc, depth + 1);
    }
    default:
        // Scalars: value points at the storage, or is null to encode zero.
        if (scalarSize(desc->kind) > 0)
            return encodeScalar(m, desc->kind, value);
        return 0;
    }
}

int decodeValue(
    Message* m, Exception* ex, const CORBA_TCKindDesc* desc, void** slot, int allocate, int depth)
{
    if (desc == nullptr || slot == nullptr || depth > kMaxTypeDepth)
        return 0;
    const std::uint32_t kind = desc->kind;
    switch (kind) {
    case tk_null:
    case tk_void: return 1;
    case tk_string: {
        // With allocation, the new string is stored in the slot as a char*.
        if (allocate)
            return Message_getString(m, reinterpret_cast<char**>(slot));
        // Otherwise, the slot holds a StringBuf that is filled up to its capacity. A null
        // StringBuf reads the string and keeps nothing.
        auto* buffer = static_cast<StringBuf*>(*slot);
        if (buffer == nullptr)
            return Message_getString(m, nullptr);
        return Message_getStringInto(m, buffer->data, buffer->capacity, nullptr);
    }
    case tk_Principal: {
        if (allocate)
            return Message_getPrincipal(m, reinterpret_cast<Principal**>(slot), 1);
        auto* existing = static_cast<Principal*>(*slot);
        // Without allocation, the existing record's address is passed with allocate 0; a null
        // record passes null.
        return Message_getPrincipal(m, existing == nullptr ? nullptr : &existing, 0);
    }
    case tk_struct:
    case tk_array: {
        // Size and minimum wire bytes are checked before allocating. Example: a struct of two
        // longs has calcSize 8 and minWireSize 8, so with 6 bytes left it fails and nothing is
        // made.
        const std::int32_t bytes = CORBA_Object_calcSize(desc, 0);
        if (bytes < 0 || minWireSize(desc, depth) > Message_remaining(m))
            return 0;
        void* block = *slot;
        if (allocate) {
            // An empty struct still gets a 1-byte block, so it is never null.
            block = std::calloc(1, static_cast<std::size_t>(std::max(bytes, 1)));
            if (block == nullptr)
                return 0;
            *slot = block;
        }
        if (block == nullptr)
            return 0;
        return getLaidOut(m, ex, desc, static_cast<unsigned char*>(block), 0, depth);
    }
    case tk_sequence: return getSequence(m, ex, desc, slot, allocate, depth);
    case tk_any: {
        Any* any =
            allocate ? static_cast<Any*>(std::calloc(1, sizeof(Any))) : static_cast<Any*>(*slot);
        if (any == nullptr)
            return 0;
        if (allocate) {
            *slot = any;
        } else {
            // When an Any is reused, its old value is freed by whichever type it had, then its
            // owned descriptor; the Any is reset before the new type is read.
            CORBA_Object_delete(any->value, any->type != nullptr ? any->type : any->ownedType);
            CORBA_TCKindDesc_delete(any->ownedType);
            *any = Any {};
        }
        TypeCode* tc = getTypeCode(m, depth + 1);
        if (tc == nullptr)
            return 0;
        // The decoded descriptor becomes both the Any's type and its owned type. Clearing tc->desc
        // keeps it alive when the TypeCode shell is deleted.
        any->type = any->ownedType = tc->desc;
        tc->desc = nullptr;
        TypeCode_delete(tc);
        // The value is always decoded with allocation into any->value.
        if (decodeValue(m, ex, any->type, &any->value, 1, depth + 1))
            return 1;
        // A value that cannot be read leaves an empty Any (kind null), never a
        // type without its value.
        CORBA_Object_delete(any->value, any->type);
        CORBA_TCKindDesc_delete(any->ownedType);
        *any = Any {};
        return 0;
    }
    case tk_TypeCode: {
        TypeCode* tc = getTypeCode(m, depth + 1);
        if (tc == nullptr)
            return 0;
        // Without allocation, the existing record's old repository id and descriptor are freed and
        // its fields are taken from the new one. Only the new shell is then freed, with plain
        // free, since its fields now belong to the existing record.
        if (allocate) {
            *slot = tc;
        } else if (auto* existing = static_cast<TypeCode*>(*slot); existing != nullptr) {
            std::free(existing->repositoryId);
            CORBA_TCKindDesc_delete(existing->desc);
            *existing = *tc;
            std::free(tc);
        } else {
            // With no target, the TypeCode is read and discarded.
            TypeCode_delete(tc);
        }
        return 1;
    }
    default:
        if (scalarSize(kind) == 0)
            return 0;
        // Scalars with allocation get storage of scalarSize bytes. Without allocation, a null
        // *slot only advances past the value.
        if (allocate) {
            void* storage = std::calloc(1, static_cast<std::size_t>(scalarSize(kind)));
            if (storage == nullptr)
                return 0;
            *slot = storage;
        }
        return decodeScalar(m, kind, *slot);
    }
}

// Reserves an encapsulation length word (the position is 4-aligned after a long).
std::int32_t beginEncapsulation(Message* m)
{
    // The offset of the reserved length word is returned for endEncapsulation. A byte-order flag,
    // taken from the message, follows it.
    const std::int32_t at = Message_skipBytes(m, 4);
    if (at < 0 || !Message_putByte(m, static_cast<unsigned char>(m->nativeOrder)))
        return -1;
    return at;
}

int endEncapsulation(Message* m, std::int32_t at)
{
    // The length counts the bytes after the length word, the byte-order flag included. Example:
    // word at 100 and message now at 120 gives 120 - 100 - 4 = 16.
    return Message_patchLong(m, at, static_cast<std::uint32_t>(Message_offset(m) - at - 4));
}

int putTypeCode(Message* m, const CORBA_TCKindDesc* desc, int depth)
{
    if (depth > kMaxTypeDepth)
        return 0;
    // A null descriptor writes only the kind null word.
    if (desc == nullptr)
        return Message_putLong(m, tk_null);
    if (!Message_putLong(m, desc->kind))
        return 0;
    switch (desc->kind) {
    case tk_struct: {
        const std::int32_t at = beginEncapsulation(m);
        std::uint32_t count = 0;
        // Members are counted up to the terminator, so the announced count matches the loop that
        // follows.
        while (isMember(desc->members, static_cast<int>(count)))
            ++count;
        // The repository id is written as a null string, then the struct name and the member
        // count. Each member follows as its name and its own TypeCode, inside the encapsulation.
        if (at < 0 || !Message_putString(m, nullptr) || !Message_putString(m, desc->name) ||
            !Message_putLong(m, count))
            return 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!Message_putString(m, desc->members[i]->name) ||
                !putTypeCode(m, desc->members[i], depth + 1))
                return 0;
        }
        return endEncapsulation(m, at);
    }
    // A string carries only its bound, written as 0.
    case tk_string: return Message_putLong(m, 0);
    case tk_sequence:
    case tk_array: {
        const std::int32_t at = beginEncapsulation(m);
        if (at < 0 || !putTypeCode(m, elementOf(desc), depth + 1))
            return 0;
        // An array writes its length as the bound; a sequence always writes 0.
        const std::uint32_t bound =
            desc->kind == tk_array ? static_cast<std::uint32_t>(desc->length) : 0;
        return Message_putLong(m, bound) && endEncapsulation(m, at);
    }
    // All other kinds are written as their kind word alone.
    default: return 1;
    }
}

// A zeroed descriptor of the kind. With memberSlots > 0 it gets a zeroed member table; if that
// allocation fails, the descriptor is freed too.
CORBA_TCKindDesc* newDesc(std::uint32_t kind, int memberSlots)
{
    auto* desc = static_cast<CORBA_TCKindDesc*>(std::calloc(1, sizeof(CORBA_TCKindDesc)));
    if (desc == nullptr)
        return nullptr;
    desc->kind = kind;
    if (memberSlots > 0) {
        desc->members = static_cast<CORBA_TCKindDesc**>(
            std::calloc(static_cast<std::size_t>(memberSlots), sizeof(CORBA_TCKindDesc*)));
        if (desc->members == nullptr) {
            std::free(desc);
            return nullptr;
        }
    }
    return desc;
}

// Frees the current name and takes ownership of the new one, which may be null.
void rename(CORBA_TCKindDesc* desc, char* name)
{
    std::free(const_cast<char*>(desc->name));
    desc->name = name;
}

// Takes the descriptor out of a decoded TypeCode and frees the rest.
CORBA_TCKindDesc* takeDesc(TypeCode* tc)
{
    // A null TypeCode yields null, so a failed nested read passes through as a null member.
    if (tc == nullptr)
        return nullptr;
    CORBA_TCKindDesc* desc = tc->desc;
    tc->desc = nullptr;
    TypeCode_delete(tc);
    return desc;
}

TypeCode* getTypeCode(Message* m, int depth)
{
    std::uint32_t kind = 0;
    // Kinds above tk_alias are rejected before anything is allocated.
    if (depth > kMaxTypeDepth || !Message_getLong(m, &kind) || kind > tk_alias)
        return nullptr;
    auto* tc = static_cast<TypeCode*>(std::calloc(1, sizeof(TypeCode)));
    if (tc == nullptr)
        return nullptr;
    // TypeCode_delete frees the record together with whatever descriptor and repository id were
    // attached so far, so every failure path below can simply call fail.
    auto fail = [tc]() -> TypeCode* {
        TypeCode_delete(tc);
        return nullptr;
    };
    switch (kind) {
    case tk_struct: {
        std::uint32_t count = 0;
        char* name = nullptr;
        if (!Message_getLong(m, &tc->encapLength) || !Message_getByte(m, &tc->byteOrder) ||
            !Message_getString(m, &tc->repositoryId) || !Message_getString(m, &name))
            return fail();
        // The name is attached as soon as the descriptor exists, so that fail also frees it.
        tc->desc = newDesc(tk_struct, 0);
        if (tc->desc == nullptr) {
            std::free(name);
            return fail();
        }
        tc->desc->name = name;
        // Each member takes at least a name length and a kind on the wire.
        if (!Message_getLong(m, &count) ||
            std::uint64_t {count} * 8 > static_cast<std::uint64_t>(Message_remaining(m)))
            return fail();
        // One extra slot holds the end marker.
        tc->desc->members = static_cast<CORBA_TCKindDesc**>(
            std::calloc(std::size_t {count} + 1, sizeof(CORBA_TCKindDesc*)));
        if (tc->desc->members == nullptr)
            return fail();
        for (std::uint32_t i = 0; i < count; ++i) {
            char* memberName = nullptr;
            if (!Message_getString(m, &memberName))
                return fail();
            // The member's decoded descriptor takes the member name, replacing any name its own
            // TypeCode carried.
            CORBA_TCKindDesc* member = takeDesc(getTypeCode(m, depth + 1));
            if (member == nullptr) {
                std::free(memberName);
                return fail();
            }
            rename(member, memberName);
            tc->desc->members[i] = member;
        }
        // The end marker is a dynamic copy, so CORBA_TCKindDesc_delete can free the whole tree,
        // marker included.
        tc->desc->members[count] = CORBA_TCKindDesc_dup(&TCD_KIND_LAST);
        if (tc->desc->members[count] == nullptr)
            return fail();
        return tc;
    }
    case tk_string:
        // A string becomes a copy of the static string descriptor; its bound is read and dropped.
        tc->desc = CORBA_TCKindDesc_dup(&TCD_string);
        if (tc->desc == nullptr || !Message_getLong(m, nullptr))
            return fail();
        return tc;
    case tk_sequence:
    case tk_array: {
        std::uint32_t bound = 0;
        if (!Message_getLong(m, &tc->encapLength) || !Message_getByte(m, &tc->byteOrder))
            return fail();
        // Two slots: the element and the end marker.
        tc->desc = newDesc(kind, 2);
        if (tc->desc == nullptr)
            return fail();
        tc->desc->members[0] = takeDesc(getTypeCode(m, depth + 1));
        if (tc->desc->members[0] == nullptr)
            return fail();
        tc->desc->members[1] = CORBA_TCKindDesc_dup(&TCD_KIND_LAST);
        if (tc->desc->members[1] == nullptr || !Message_getLong(m, &bound))
            return fail();
        if (kind == tk_array) {
            // The array length is an int32, so bounds above INT32_MAX fail. A sequence's bound is
            // read and dropped.
            if (bound > static_cast<std::uint32_t>(INT32_MAX))
                return fail();
            tc->desc->length = static_cast<std::int32_t>(bound);
        }
        return tc;
    }
    case tk_alias: {
        char* name = nullptr;
        // An alias's repository id is read and discarded. The alias is represented by the aliased
        // type's own descriptor, renamed to the alias name.
        if (!Message_getLong(m, &tc->encapLength) || !Message_getByte(m, &tc->byteOrder) ||
            !Message_getString(m, nullptr) || !Message_getString(m, &name))
            return fail();
        tc->desc = takeDesc(getTypeCode(m, depth + 1));
        if (tc->desc == nullptr) {
            std::free(name);
            return fail();
        }
        rename(tc->desc, name);
        return tc;
    }
    default:
        // Other kinds copy the static descriptor. If there is none for the kind, the copy is a
        // zeroed descriptor of kind 0.
        tc->desc = CORBA_TCKindDesc_dup(CORBA_staticDesc(kind));
        if (tc->desc == nullptr)
            return fail();
        return tc;
    }
}

} // namespace

int Message_encode(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, const void* value)
{
    // The public entry points start the walk at depth 0.
    return encodeValue(message, exception, desc, value, 0);
}

int Message_decode(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, void** slot, int allocate)
{
    return decodeValue(message, exception, desc, slot, allocate, 0);
}

int Message_putStruct(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, const void* block)
{
    // The block is laid out from offset 0; desc is a struct or array.
    return putLaidOut(message, exception, desc, static_cast<const unsigned char*>(block), 0, 0);
}

int Message_getStruct(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, void* block)
{
    // Decodes in place into the caller's block. By-reference members get new values written into
    // their pointer slots.
    return getLaidOut(message, exception, desc, static_cast<unsigned char*>(block), 0, 0);
}

int Message_putSequence(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, const Sequence* seq)
{
    return putSequence(message, exception, desc, seq, 0);
}

int Message_getSequence(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, Sequence** seq)
{
    // Always allocates a new Sequence into *seq.
    return getSequence(message, exception, desc, reinterpret_cast<void**>(seq), 1, 0);
}

int Message_putTypeCode(Message* message, const CORBA_TCKindDesc* desc)
{
    return putTypeCode(message, desc, 0);
}

TypeCode* Message_getTypeCode(Message* message)
{
    return getTypeCode(message, 0);
}
