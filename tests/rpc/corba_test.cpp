// The walker: layouts, wire forms of structs, sequences, Any and TypeCode,
// round trips, freeing, and hostile lengths and nesting.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "rpc/corba.h"
#include "rpc/message.h"
#include "rpc/operation_params.h"
#include "rpc/rfm_params.h"
#include "wire_bytes.h"

namespace {

class Walker : public ::testing::Test {
protected:
    void SetUp() override { CORBA_init(); }
};

TEST_F(Walker, LayoutsMatchTheRecords)
{
    // calcSize from offset 0 gives a record's in-memory size: BindColIn's two shorts and a long
    // make 8.
    EXPECT_EQ(CORBA_Object_calcSize(&BindColIn_struct, 0), 8);
    EXPECT_EQ(CORBA_Object_calcSize(&Param_struct, 0), static_cast<std::int32_t>(sizeof(Param)));
    EXPECT_EQ(CORBA_Object_calcSize(&BindColOut_struct, 0),
        static_cast<std::int32_t>(sizeof(BindColOut)));
    EXPECT_EQ(CORBA_Object_calcSize(&CommAttr_struct, 0), 16);
    EXPECT_EQ(CORBA_Object_calcSize(&Timestamp_struct, 0),
        static_cast<std::int32_t>(sizeof(Timestamp_record)));
    EXPECT_EQ(CORBA_Object_calcSize(&Date_struct, 0), 6);
    // Running offsets over the Param members: short, short, short, ulong, short, any, long, long.
    const std::int32_t expected[] = {2, 4, 6, 12, 14,
        static_cast<std::int32_t>(offsetof(Param, value) + sizeof(void*)),
        static_cast<std::int32_t>(offsetof(Param, indicator)),
        static_cast<std::int32_t>(sizeof(Param))};
    std::int32_t at = 0;
    for (int i = 0; i < 8; ++i) {
        // Each call places one member after the offset passed in, rounding up to its alignment
        // first: the ulong after three shorts starts at 8, not 6, and ends at 12; the last member
        // must end at sizeof(Param).
        at = CORBA_Object_calcSize(Param_struct.members[i], at);
        EXPECT_EQ(at, expected[i]) << "member " << i;
    }
}

TEST_F(Walker, BindColInOnTheWireHasNoPadding)
{
    BindColIn value {7, -1, 300};
    Message* m = Message_new();
    // The leading long puts the struct at offset 4, so its shorts and long fall on aligned offsets
    // and no padding appears: 7 as 7,0, -1 as ff,ff and 300, which is 0x012c, as 2c,01,00,00.
    Message_putLong(m, 1);
    ASSERT_TRUE(Message_encode(m, nullptr, &BindColIn_struct, &value));
    EXPECT_EQ(written(m), (Bytes {1, 0, 0, 0, 7, 0, 0xff, 0xff, 0x2c, 1, 0, 0}));
    Message_delete(m);
}

TEST_F(Walker, AnyHoldingALong)
{
    std::int32_t seven = 7;
    Any any {&TCD_long, &seven, nullptr};
    Message* m = Message_new();
    // The single leading byte forces three padding bytes before the Any's four-byte kind; a long's
    // TypeCode carries nothing after its kind, so the value 7 follows directly.
    Message_putByte(m, 0xee);
    ASSERT_TRUE(Message_encode(m, nullptr, &TCD_any, &any));
    EXPECT_EQ(written(m), (Bytes {0xee, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0}));
    Message_delete(m);
}

TEST_F(Walker, AnyHoldingATimestampCarriesItsStructTypeCode)
{
    Timestamp_record ts {2024, 2, 29, 23, 59, 58, 123456};
    Any any {&Timestamp_struct, &ts, nullptr};
    Message* m = Message_new();
    ASSERT_TRUE(Message_encode(m, nullptr, &TCD_any, &any));

    // Builds the expected bytes: the struct kind, an encapsulation with byte-order octet 1, an
    // empty repository id, the name, seven members each with an empty name and a kind, then the
    // record's six shorts and its fraction.
    WireWriter w;
    w.u32(15);
    const std::size_t lengthAt = w.bytes.size();
    w.u32(0);
    w.octet(1);
    w.u32(0); // repository id
    w.str("Timestamp_struct");
    w.u32(7);
    for (int i = 0; i < 6; ++i) {
        w.u32(0);
        w.u32(4);
    }
    w.u32(0);
    w.u32(5);
    // The length counts only the encapsulation bytes after the length field, hence the 4
    // subtracted.
    w.patch(lengthAt, static_cast<std::uint32_t>(w.bytes.size() - lengthAt - 4));
    for (std::uint16_t v : {2024, 2, 29, 23, 59, 58})
        w.u16(v);
    w.u32(123456);
    EXPECT_EQ(written(m), w.bytes);

    // And it decodes back to an Any that owns a struct descriptor and the record.
    Message* in = messageWith(w.bytes, 1);
    void* slot = nullptr;
    // A final argument of 1 lets decode allocate; the Any gets a descriptor built from the
    // TypeCode, kept in ownedType with type pointing at it, so deleting the Any also frees that
    // descriptor.
    ASSERT_TRUE(Message_decode(in, nullptr, &TCD_any, &slot, 1));
    auto* back = static_cast<Any*>(slot);
    ASSERT_NE(back->ownedType, nullptr);
    EXPECT_EQ(back->type, back->ownedType);
    EXPECT_EQ(back->type->kind, tk_struct);
    EXPECT_STREQ(back->type->name, "Timestamp_struct");
    Timestamp_record got {};
    std::memcpy(&got, back->value, sizeof got);
    EXPECT_EQ(got.year, 2024);
    EXPECT_EQ(got.second, 58);
    EXPECT_EQ(got.fraction, 123456u);
    CORBA_Object_delete(slot, &TCD_any);
    Message_delete(in);
    Message_delete(m);
}

TEST_F(Walker, DecodesASequenceOfBindColIn)
{
    WireWriter w;
    // The count and fields are written big-endian, and the message is built with 0 where the
    // little-endian tests pass 1.
    w.little = false;
    w.u32(3);
    for (std::uint16_t col = 1; col <= 3; ++col) {
        w.u16(col);
        // Negating col wraps to an unsigned short, e.g. 2 becomes 0xfffe, which the decoder reads
        // back as the short -2.
        w.u16(static_cast<std::uint16_t>(-col));
        w.u32(100u * col);
    }
    Message* m = messageWith(w.bytes, 0);
    void* slot = nullptr;
    ASSERT_TRUE(Message_decode(m, nullptr, &BindColIn_seq, &slot, 1));
    auto* seq = static_cast<Sequence*>(slot);
    ASSERT_EQ(seq->count, 3u);
    // A decoded sequence of structs holds an array of pointers, one allocated record per element.
    auto** items = static_cast<BindColIn**>(seq->buffer);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->column, i + 1);
        EXPECT_EQ(items[i]->cType, -(i + 1));
        EXPECT_EQ(items[i]->bufferLength, 100 * (i + 1));
    }
    CORBA_Object_delete(slot, &BindColIn_seq);
    Message_delete(m);
}

TEST_F(Walker, ParamSequenceRoundTripsAndFreesEverything)
{
    auto* seq = static_cast<Sequence*>(CORBA_Object_new(&Param_seq, 2));
    ASSERT_EQ(seq->count, 2u);
    auto** items = static_cast<Param**>(seq->buffer);
    // Six bytes hold "hello" and its terminator.
    char* text = static_cast<char*>(CORBA_Object_new(&TCD_string, 6));
    std::strcpy(text, "hello");
    items[0]->paramType = 1;
    items[0]->cType = 1;
    items[0]->value = static_cast<Any*>(std::calloc(1, sizeof(Any)));
    items[0]->value->type = &TCD_string;
    items[0]->value->value = text;
    items[0]->indicator = -3;
    items[1]->sqlType = 4;
    items[1]->columnSize = 10;
    // This Any is left as CORBA_Object_new made it, and it comes back from the round trip with
    // kind null.
    items[1]->value = static_cast<Any*>(CORBA_Object_new(&TCD_any, 0));
    items[1]->bufferLength = 4;

    Message* m = Message_new();
    ASSERT_TRUE(Message_encode(m, nullptr, &Param_seq, seq));
    Message* in = messageWith(written(m), 1);
    void* slot = nullptr;
    ASSERT_TRUE(Message_decode(in, nullptr, &Param_seq, &slot, 1));
    auto* back = static_cast<Sequence*>(slot);
    ASSERT_EQ(back->count, 2u);
    auto** got = static_cast<Param**>(back->buffer);
    EXPECT_EQ(got[0]->indicator, -3);
    ASSERT_NE(got[0]->value, nullptr);
    EXPECT_EQ(got[0]->value->type->kind, tk_string);
    EXPECT_STREQ(static_cast<char*>(got[0]->value->value), "hello");
    EXPECT_EQ(got[1]->columnSize, 10u);
    EXPECT_EQ(got[1]->value->type->kind, tk_null);
    EXPECT_EQ(got[1]->bufferLength, 4);
    // Freed under the leak checker: every Param, each Any, its value and owned type.
    CORBA_Object_delete(slot, &Param_seq);
    CORBA_Object_delete(seq, &Param_seq);
    Message_delete(in);
    Message_delete(m);
}

TEST_F(Walker, ScalarAndStringRoundTrips)
{
    // size is the width of the decoded value in memory, 4 for boolean and enum as for long; only
    // that many bytes are copied out and compared.
    struct Case {
        const CORBA_TCKindDesc* desc;
        std::uint64_t bits;
        int size;
    } cases[] = {
        {&TCD_short, 0xfffe, 2},
        {&TCD_ushort, 0xbeef, 2},
        {&TCD_long, 0x80000000u, 4},
        {&TCD_ulong, 0xdeadbeef, 4},
        {&TCD_float, 0x3fc00000, 4},
        {&TCD_double, 0x400921fb54442d18ull, 8},
        {&TCD_boolean, 1, 4},
        {&TCD_char, 'x', 1},
        {&TCD_octet, 0xff, 1},
        {&TCD_enum, 3, 4},
    };
    for (const auto& c : cases) {
        Message* m = Message_new();
        Message_putByte(m, 1); // forces alignment padding
        ASSERT_TRUE(Message_encode(m, nullptr, c.desc, &c.bits)) << c.desc->kind;
        Message* in = messageWith(written(m), 1);
        // Skipping the leading byte puts the reader at the same odd offset, so equal end offsets
        // show decode consumed exactly the padding and value that encode wrote.
        Message_getByte(in, nullptr);
        void* slot = nullptr;
        ASSERT_TRUE(Message_decode(in, nullptr, c.desc, &slot, 1)) << c.desc->kind;
        std::uint64_t back = 0;
        std::memcpy(&back, slot, static_cast<std::size_t>(c.size));
        EXPECT_EQ(back, c.bits) << c.desc->kind;
        EXPECT_EQ(Message_offset(in), Message_offset(m)) << c.desc->kind;
        CORBA_Object_delete(slot, c.desc);
        Message_delete(in);
        Message_delete(m);
    }
}

TEST_F(Walker, TypeCodesOfSequencesArraysAndAliasesDecode)
{
    // sequence<array<octet,3>> inside an alias named "Triples".
    WireWriter w;
    // The alias encapsulation wraps its id, its name and the sequence TypeCode, whose own
    // encapsulation holds the array TypeCode (element octet, length 3) and then the sequence bound
    // 0.
    w.u32(tk_alias);
    const std::size_t a = w.bytes.size();
    w.u32(0);
    w.octet(1);
    w.str("IDL:Triples:1.0");
    w.str("Triples");
    w.u32(tk_sequence);
    w.u32(0);
    w.octet(1);
    w.u32(tk_array);
    w.u32(0);
    w.octet(1);
    w.u32(tk_octet);
    w.u32(3);
    w.u32(0);
    // The alias length is patched to 0 rather than its real size, and decoding still succeeds.
    w.patch(a, 0);
    // value: two arrays of three octets
    w.u32(2);
    w.raw("abcdef");
    Message* m = messageWith(w.bytes, 1);
    void* slot = nullptr;
    ASSERT_TRUE(Message_decode(m, nullptr, &TCD_any, &slot, 1));
    auto* any = static_cast<Any*>(slot);
    // The alias is folded into the result: the Any's type is the sequence descriptor itself,
    // carrying the alias name.
    ASSERT_EQ(any->type->kind, tk_sequence);
    EXPECT_STREQ(any->type->name, "Triples");
    ASSERT_EQ(any->type->members[0]->kind, tk_array);
    EXPECT_EQ(any->type->members[0]->length, 3);
    auto* seq = static_cast<Sequence*>(any->value);
    ASSERT_EQ(seq->count, 2u);
    // Each array element is reached through its own pointer in the sequence buffer; the second
    // holds "def".
    EXPECT_EQ(std::memcmp(static_cast<void**>(seq->buffer)[1], "def", 3), 0);

    // Encoding it again gives the same value bytes after the TypeCode.
    Message* out = Message_new();
    ASSERT_TRUE(Message_encode(out, nullptr, &TCD_any, any));
    const Bytes again = written(out);
    ASSERT_GE(again.size(), 10u);
    // Only the value is compared: the count 2 as four bytes and then the six octets.
    EXPECT_EQ(
        Bytes(again.end() - 10, again.end()), (Bytes {2, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'}));
    CORBA_Object_delete(slot, &TCD_any);
    Message_delete(out);
    Message_delete(m);
}

TEST_F(Walker, HostileLengthsAndNestingFailCleanly)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const CORBA_TCKindDesc* desc;
    };
    WireWriter deep;
    // Two hundred nested sequence TypeCodes, each opening an encapsulation and none ever closed.
    for (int i = 0; i < 200; ++i) {
        deep.u32(tk_sequence);
        deep.u32(0);
        deep.octet(1);
    }
    WireWriter manyMembers;
    // A struct TypeCode with empty id and name claiming 0x10000000 members, with no member bytes
    // behind the claim.
    manyMembers.u32(tk_struct);
    manyMembers.u32(0);
    manyMembers.octet(1);
    manyMembers.u32(0);
    manyMembers.u32(0);
    manyMembers.u32(0x10000000);
    WireWriter hugeArray;
    // An array TypeCode of 0x7fffffff doubles, far more than the bytes that follow.
    hugeArray.u32(tk_array);
    hugeArray.u32(0);
    hugeArray.octet(1);
    hugeArray.u32(tk_double);
    hugeArray.u32(0x7fffffff);
    WireWriter enumMember;
    // A struct with one unnamed member of enum kind.
    enumMember.u32(tk_struct);
    enumMember.u32(0);
    enumMember.octet(1);
    enumMember.u32(0);
    enumMember.u32(0);
    enumMember.u32(1);
    enumMember.u32(0);
    enumMember.u32(tk_enum);
    WireWriter endMarkerKind;
    endMarkerKind.u32(tk_last);
    // The lengths are little-endian, so 0xff,0xff,0xff,0xff claims 4294967295 elements,
    // 0x00,0x00,0x00,0x40 claims 1073741824 and 0xf0,0xff,0xff,0xff claims 4294967280 bytes, each
    // far beyond what follows.
    const Case cases[] = {
        {"sequence count beyond the bytes", {0xff, 0xff, 0xff, 0xff, 1, 2}, &BindColIn_seq},
        {"packed sequence count beyond the bytes", {0x00, 0x00, 0x00, 0x40}, &UShortSeq},
        {"string length beyond the bytes", {0xf0, 0xff, 0xff, 0xff}, &TCD_string},
        {"octets length beyond the bytes", {0xf0, 0xff, 0xff, 0xff}, &TCD_Principal},
        {"TypeCode nesting too deep", deep.bytes, &TCD_any},
        {"struct member count beyond the bytes", manyMembers.bytes, &TCD_any},
        {"array too large for the bytes", hugeArray.bytes, &TCD_any},
        {"struct member without a memory form", enumMember.bytes, &TCD_any},
        {"unknown kind", endMarkerKind.bytes, &TCD_TypeCode},
    };
    for (const auto& c : cases) {
        Message* m = messageWith(c.bytes, 1);
        // Capacity is recorded so the check below shows a large claimed length never made the
        // message reserve room for it.
        const std::int32_t capacity = m->capacity;
        void* slot = nullptr;
        EXPECT_FALSE(Message_decode(m, nullptr, c.desc, &slot, 1)) << c.name;
        EXPECT_EQ(m->capacity, capacity) << c.name;
        // The slot may hold a partly built value after a failure, and it is handed to
        // CORBA_Object_delete either way.
        CORBA_Object_delete(slot, c.desc);
        Message_delete(m);
    }
}

TEST_F(Walker, AnElementThatCannotBeReadFailsTheSequenceAndLeavesNoTypeWithoutValue)
{
    // One Param whose Any announces an array of 100000 shorts that is not there.
    WireWriter w;
    // One Param: three shorts of 1, a ulong of 10, one more short, then an Any whose array
    // TypeCode claims 100000 shorts that the message does not contain.
    w.u32(1);
    for (int i = 0; i < 3; ++i)
        w.u16(1);
    w.u32(10);
    w.u16(0);
    w.u32(tk_array);
    w.u32(0);
    w.octet(1);
    w.u32(tk_short);
    w.u32(100000);
    Message* m = messageWith(w.bytes, 1);
    void* slot = nullptr;
    // Decode fails yet leaves the sequence with its one Param, whose Any has neither a type nor a
    // value rather than a type with nothing behind it.
    EXPECT_FALSE(Message_decode(m, nullptr, &Param_seq, &slot, 1));
    auto* seq = static_cast<Sequence*>(slot);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->count, 1u);
    const Param* param = static_cast<Param**>(seq->buffer)[0];
    ASSERT_NE(param, nullptr);
    ASSERT_NE(param->value, nullptr);
    EXPECT_EQ(param->value->type, nullptr);
    EXPECT_EQ(param->value->value, nullptr);
    // Sent back, the empty Any is a TypeCode of kind null: no 200000 bytes of zeros.
    Message* out = Message_new();
    ASSERT_TRUE(Message_encode(out, nullptr, &Param_seq, seq));
    EXPECT_LT(Message_offset(out), 64);
    Message_delete(out);
    CORBA_Object_delete(slot, &Param_seq);
    Message_delete(m);
}

TEST_F(Walker, DecodingWithoutAllocationFillsCallerStorage)
{
    WireWriter w;
    // The message holds a long, a string, an octet sequence and a short in turn, read one after
    // another below.
    w.u32(42);
    w.str("v1.0");
    w.octets("key!");
    w.u16(9);
    Message* m = messageWith(w.bytes, 1);
    std::int32_t number = 0;
    char text[8] = {};
    // With a final argument of 0 each slot points at caller storage: StringBuf and Principal pair
    // a buffer with its 8-byte capacity, and decode writes into them instead of allocating.
    StringBuf buffer {text, sizeof text};
    unsigned char data[8] = {};
    Principal octets {data, sizeof data};
    std::int16_t small = 0;
    void* slots[] = {&number, &buffer, &octets, &small};
    ASSERT_TRUE(Message_decode(m, nullptr, &TCD_long, &slots[0], 0));
    ASSERT_TRUE(Message_decode(m, nullptr, &TCD_string, &slots[1], 0));
    ASSERT_TRUE(Message_decode(m, nullptr, &TCD_Principal, &slots[2], 0));
    ASSERT_TRUE(Message_decode(m, nullptr, &TCD_short, &slots[3], 0));
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(text, "v1.0");
    // The Principal's length is reset from its capacity 8 to the 4 octets read.
    EXPECT_EQ(octets.length, 4u);
    EXPECT_EQ(std::memcmp(data, "key!", 4), 0);
    EXPECT_EQ(small, 9);
    Message_delete(m);
}

TEST_F(Walker, DescriptorCopiesAreDeepAndFreed)
{
    // The copy is deep: its name is a new string with the same text, and member lists are copied
    // down to Param's own members.
    CORBA_TCKindDesc* copy = CORBA_TCKindDesc_dup(&Param_seq);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "ParamSeq");
    EXPECT_NE(copy->name, Param_seq.name);
    ASSERT_EQ(copy->members[0]->kind, tk_struct);
    EXPECT_EQ(copy->members[0]->members[5]->kind, tk_any);
    // Member lists end with a tk_last entry: at index 8 after Param's eight members, and at index
    // 1 after the sequence's single element.
    EXPECT_EQ(copy->members[0]->members[8]->kind, tk_last);
    EXPECT_EQ(copy->members[1]->kind, tk_last);
    EXPECT_EQ(CORBA_Object_calcSize(copy->members[0], 0), CORBA_Object_calcSize(&Param_struct, 0));
    CORBA_TCKindDesc_delete(copy);
    // Duplicating null yields a descriptor of kind null, which is still released with
    // CORBA_TCKindDesc_delete.
    CORBA_TCKindDesc* none = CORBA_TCKindDesc_dup(nullptr);
    EXPECT_EQ(none->kind, tk_null);
    CORBA_TCKindDesc_delete(none);
}

TEST_F(Walker, ParameterListsHaveTheirLengths)
{
    struct Case {
        const ParamDesc* params;
        int count;
    } cases[] = {
        {SQLBindParameter_params, 11},
        {SQLAllocEnv_params, 2},
        {SQLExtendedFetchBindCol_params, 8},
        {SQLForeignKeys_params, 14},
        {SQLDescribeParam_params, 7},
        {D_init_params, 1},
        {A_make_params, 9},
    };
    // ParamDesc_count counts an operation's entries, e.g. 11 for SQLBindParameter.
    for (const auto& c : cases)
        EXPECT_EQ(ParamDesc_count(c.params), c.count);
    int rows = 0;
    // The method table ends with an entry whose name is null.
    while (rfm_methods[rows].name != nullptr)
        ++rows;
    EXPECT_EQ(rows, 24) << "the 23 specified operations and brindle's X_fetch";
    // Lookup matches names exactly: "k_read" with a lower-case k and the empty name both find
    // nothing.
    EXPECT_EQ(OperationEntry_find(rfm_methods, "K_read")->params, K_read_params);
    EXPECT_EQ(K_read_params[4].direction, PARAM_INOUT);
    EXPECT_EQ(OperationEntry_find(rfm_methods, "k_read"), nullptr);
    EXPECT_EQ(OperationEntry_find(rfm_methods, ""), nullptr);
}

} // namespace
