// Type-code descriptors, the per-kind memory sizes (Feature), the records that
// hold by-reference values (Principal, Sequence, Any, TypeCode) and the
// descriptions of operations (ParamDesc, OperationEntry).
//
// In-memory values: short kinds are 2 bytes, long/ulong/float/enum/boolean 4,
// double 8, char/octet 1; strings are NUL-terminated char arrays; by-reference
// kinds (string, any, TypeCode, Principal, sequence) are held through a pointer.
// Struct blocks lay members out like a C struct on this host (each member at its
// alignment, nested structs aligned to their widest member, the size rounded up
// to the widest member), so service code may read them through matching C
// structs. Every value and every dynamic descriptor comes from std::malloc and is
// released with std::free by CORBA_Object_delete / CORBA_TCKindDesc_delete.
#pragma once

#include <cstdint>

enum CORBA_TCKind : std::uint32_t {
    tk_null = 0,
    tk_void = 1,
    tk_short = 2,
    tk_long = 3,
    tk_ushort = 4,
    tk_ulong = 5,
    tk_float = 6,
    tk_double = 7,
    tk_boolean = 8,
    tk_char = 9,
    tk_octet = 10,
    tk_any = 11,
    tk_TypeCode = 12,
    tk_Principal = 13,
    tk_objref = 14,
    tk_struct = 15,
    tk_union = 16,
    tk_enum = 17,
    tk_string = 18,
    tk_sequence = 19,
    tk_array = 20,
    tk_alias = 21,
    tk_last = 29, // end of a member list
};

struct CORBA_TCKindDesc {
    std::uint32_t kind;
    const char* name;           // type or member name; owned in dynamic descriptors
    CORBA_TCKindDesc** members; // struct: members ended by a kind-29 entry; sequence/array: element
    std::int32_t length;        // array element count
};

struct Principal {
    unsigned char* data;
    std::uint32_t length;
};

struct Sequence {
    std::uint32_t count;
    void* buffer; // packed elements for kinds short..octet, else an array of count pointers
};

struct Any {
    const CORBA_TCKindDesc* type; // type of value (borrowed, or equal to ownedType)
    void* value;                  // the value in slot form for that type
    CORBA_TCKindDesc* ownedType;  // freed with the Any; null when the type is borrowed
};

struct TypeCode {
    CORBA_TCKindDesc* desc; // owned
    std::uint32_t encapLength;
    unsigned char byteOrder;
    char* repositoryId; // owned
};

// A caller's character buffer that a string is decoded into without allocation.
struct StringBuf {
    char* data;
    std::uint32_t capacity; // bytes available in data, room for the NUL included
};

struct CORBA_Feature {
    std::int32_t size;
    std::int32_t align;
    std::int32_t byRef;
};

inline constexpr int kFeatureKinds = 32;
extern CORBA_Feature Feature[kFeatureKinds];

// Fills Feature, once; safe to call from several threads at once.
void CORBA_init();

extern CORBA_TCKindDesc TCD_null, TCD_void, TCD_short, TCD_long, TCD_ushort, TCD_ulong, TCD_float,
    TCD_double, TCD_boolean, TCD_char, TCD_octet, TCD_any, TCD_TypeCode, TCD_Principal, TCD_objref,
    TCD_struct, TCD_union, TCD_enum, TCD_string, TCD_sequence, TCD_array, TCD_alias, TCD_KIND_LAST;

// The static descriptor of a kind (0..21, 29), or null.
const CORBA_TCKindDesc* CORBA_staticDesc(std::uint32_t kind);
// 1 for the kinds whose sequences are held packed (short .. octet).
int CORBA_isPackedKind(std::uint32_t kind);

enum ParamDirection : std::int32_t { PARAM_IN = 0, PARAM_OUT = 1, PARAM_INOUT = 2, PARAM_END = 3 };

struct ParamDesc {
    const CORBA_TCKindDesc* type;
    const char* name;
    std::int32_t direction;
    std::int32_t reserved;
};

// A service method receives the argument vector (one slot per parameter).
using ServiceMethod = void (*)(void** args);

struct OperationEntry {
    const char* name; // null ends a table
    ServiceMethod method;
    const ParamDesc* params; // may be null
};

// Number of entries before the end marker of a parameter list (0 for null).
int ParamDesc_count(const ParamDesc* params);
// The first row whose name equals operation exactly, or null (also for null/empty names).
const OperationEntry* OperationEntry_find(const OperationEntry* table, const char* operation);
