// Static type-code descriptors, the Feature table and operation-table lookup.
#include "rpc/type_codes.h"

#include <cstring>
#include <mutex>

// Zero until CORBA_init runs; any kind that CORBA_init does not set (struct, enum, objref and
// others) keeps size, align and byRef 0.
CORBA_Feature Feature[kFeatureKinds];

CORBA_TCKindDesc TCD_null = {tk_null, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_void = {tk_void, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_short = {tk_short, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_long = {tk_long, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_ushort = {tk_ushort, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_ulong = {tk_ulong, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_float = {tk_float, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_double = {tk_double, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_boolean = {tk_boolean, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_char = {tk_char, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_octet = {tk_octet, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_any = {tk_any, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_TypeCode = {tk_TypeCode, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_Principal = {tk_Principal, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_objref = {tk_objref, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_struct = {tk_struct, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_union = {tk_union, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_enum = {tk_enum, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_string = {tk_string, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_sequence = {tk_sequence, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_array = {tk_array, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_alias = {tk_alias, nullptr, nullptr, 0};
CORBA_TCKindDesc TCD_KIND_LAST = {tk_last, nullptr, nullptr, 0};

namespace {

// Indexed by kind number, so the order must follow the CORBA_TCKind values 0..21; tk_last (29) is
// not in it and is handled apart.
CORBA_TCKindDesc* const kStatic[] = {
    &TCD_null,
    &TCD_void,
    &TCD_short,
    &TCD_long,
    &TCD_ushort,
    &TCD_ulong,
    &TCD_float,
    &TCD_double,
    &TCD_boolean,
    &TCD_char,
    &TCD_octet,
    &TCD_any,
    &TCD_TypeCode,
    &TCD_Principal,
    &TCD_objref,
    &TCD_struct,
    &TCD_union,
    &TCD_enum,
    &TCD_string,
    &TCD_sequence,
    &TCD_array,
    &TCD_alias,
};

// No bounds check: kind must be below kFeatureKinds (32).
void setFeature(std::uint32_t kind, std::int32_t size, std::int32_t align, std::int32_t byRef)
{
    Feature[kind] = CORBA_Feature {size, align, byRef};
}

} // namespace

void CORBA_init()
{
    // Filled once: sessions opened from several threads at once (one per
    // driver connection) call this while others already read the table.
    static std::once_flag filled;
    // Every caller returns only after the fill has finished, so a thread that calls CORBA_init
    // before reading never sees a half-filled table.
    std::call_once(filled, [] {
        // By-reference kinds are held through a pointer of this host's width.
        constexpr auto ptr = static_cast<std::int32_t>(sizeof(void*));
        setFeature(tk_short, 2, 2, 0);
        setFeature(tk_long, 4, 4, 0);
        setFeature(tk_ushort, 2, 2, 0);
        setFeature(tk_ulong, 4, 4, 0);
        setFeature(tk_float, 4, 4, 0);
        setFeature(tk_double, 8, 8, 0);
        setFeature(tk_boolean, 4, 4, 0);
        setFeature(tk_char, 1, 1, 0);
        setFeature(tk_octet, 1, 1, 0);
        // On a 64-bit host ptr is 8, so a string slot is 8 bytes at 8-byte alignment.
        setFeature(tk_string, ptr, ptr, 1);
        setFeature(tk_any, ptr, ptr, 1);
        setFeature(tk_TypeCode, ptr, ptr, 1);
        setFeature(tk_Principal, ptr, ptr, 1);
        setFeature(tk_sequence, ptr, ptr, 1);
        // Two pointers wide and pointer-aligned, yet held by value: 16 bytes aligned to 8 on a
        // 64-bit host.
        setFeature(tk_alias, 2 * ptr, ptr, 0);
    });
}

const CORBA_TCKindDesc* CORBA_staticDesc(std::uint32_t kind)
{
    // Kinds 0..21 index the table directly; 22..28 and anything above 29 give null.
    if (kind < sizeof(kStatic) / sizeof(kStatic[0]))
        return kStatic[kind];
    if (kind == tk_last)
        return &TCD_KIND_LAST;
    return nullptr;
}

int CORBA_isPackedKind(std::uint32_t kind)
{
    // Kinds 2..10 are the fixed-size scalars short, long, ushort, ulong, float, double, boolean,
    // char and octet.
    return kind >= tk_short && kind <= tk_octet ? 1 : 0;
}

int ParamDesc_count(const ParamDesc* params)
{
    int count = 0;
    if (params == nullptr)
        return 0;
    // The list ends at the first of three markers: a null type, a type of kind 29 such as
    // &TCD_KIND_LAST, or direction PARAM_END. A list with none of them is read past its end.
    while (params[count].type != nullptr && params[count].type->kind != tk_last &&
        params[count].direction != PARAM_END)
        ++count;
    return count;
}

const OperationEntry* OperationEntry_find(const OperationEntry* table, const char* operation)
{
    if (table == nullptr || operation == nullptr || operation[0] == '\0')
        return nullptr;
    // Linear scan in table order with a case-sensitive comparison; when names repeat, the first
    // row wins.
    for (const OperationEntry* row = table; row->name != nullptr; ++row) {
        if (std::strcmp(row->name, operation) == 0)
            return row;
    }
    return nullptr;
}
