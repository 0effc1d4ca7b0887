// The generic walker: encodes and decodes values of any descriptor to and from
// CDR, and makes, frees, sizes, copies and logs them.
//
// Slot convention: for by-reference kinds (string, any, TypeCode, Principal,
// sequence) a slot holds the object itself (char*, Any*, ...); for every other
// kind it holds a pointer to the value's storage. All functions return 1 on
// success and 0 on failure; the Exception argument is passed through, not set.
#pragma once

#include <cstdint>

#include "rpc/type_codes.h"

struct Message;
struct Exception;

// Deepest nesting of descriptors (and of values) accepted while decoding.
inline constexpr int kMaxTypeDepth = 32;

// Encodes the slot value by its descriptor. Absent values of by-reference kinds
// encode as their empty form (length or count 0, kind null for an Any or TypeCode);
// an absent pointer to a scalar encodes as zero.
int Message_encode(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, const void* value);
// Decodes one value. With allocate, a new value is made and stored in *slot (the
// old content of *slot is not freed). Without, the value is read into the storage
// *slot points at: for a string a StringBuf, for an octet sequence a Principal
// whose length is its capacity, for a sequence a Sequence whose count is the
// capacity of its buffer (packed kinds only), for an Any an Any (its old value and
// owned type are freed), for other kinds the value's storage. Lengths and counts
// are checked against the bytes left in the message before anything is allocated.
// A failed decode with allocation still stores what was made in *slot (to be
// freed by the caller): a sequence keeps the elements read, an Any is left empty.
int Message_decode(Message* message, Exception* exception, const CORBA_TCKindDesc* desc,
    void** slot, int allocate);

int Message_putStruct(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, const void* block);
int Message_getStruct(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, void* block);
int Message_putSequence(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, const Sequence* seq);
// Decodes a sequence with allocation into *seq (a new Sequence).
int Message_getSequence(
    Message* message, Exception* exception, const CORBA_TCKindDesc* desc, Sequence** seq);

// TypeCode of a descriptor (kind and parameters); null writes kind null.
int Message_putTypeCode(Message* message, const CORBA_TCKindDesc* desc);
// A new TypeCode read from the message, or null on failure.
TypeCode* Message_getTypeCode(Message* message);

// A new value of the descriptor (see the size rules in corba_object.cpp); null
// for kinds that have no value or when memory is exhausted.
void* CORBA_Object_new(const CORBA_TCKindDesc* desc, std::int32_t size);
// Frees a value of the descriptor and everything it owns; null is ignored.
void CORBA_Object_delete(void* value, const CORBA_TCKindDesc* desc);
// The running offset after one member of this descriptor laid out at offset; the
// size of a struct is CORBA_Object_calcSize(desc, 0). -1 for a layout that cannot
// be made (a member kind without a memory form, or a size beyond 1 GiB).
std::int32_t CORBA_Object_calcSize(const CORBA_TCKindDesc* desc, std::int32_t offset);
// Memory alignment of a member of this descriptor (struct: its widest member).
std::int32_t CORBA_Object_align(const CORBA_TCKindDesc* desc);
// Writes the value to the runtime log, one line per value (only while it is open).
void CORBA_Object_debug(const void* value, const CORBA_TCKindDesc* desc);

// A deep copy of a descriptor (kind 0 for null); null when memory is exhausted.
CORBA_TCKindDesc* CORBA_TCKindDesc_dup(const CORBA_TCKindDesc* desc);
// Deep delete of a dynamic descriptor, end marker included; null is ignored.
void CORBA_TCKindDesc_delete(CORBA_TCKindDesc* desc);

// Frees a Principal record and its data; null is ignored.
void Principal_delete(Principal* principal);
// Frees a TypeCode record with its descriptor and repository id; null is ignored.
void TypeCode_delete(TypeCode* typeCode);
