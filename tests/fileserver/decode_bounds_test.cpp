// The request decoder that brindle shares with orla-server: a count read from
// the wire may only allocate in proportion to the bytes that came with it.
#include "rpc/corba.h"
#include "rpc/message.h"
#include "rpc/type_codes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An Any holding a sequence<null> of count elements, followed by filler bytes
// (little-endian CDR).
std::vector<std::uint8_t> nullSequenceAny(std::uint32_t count, std::size_t filler)
{
    std::vector<std::uint8_t> b;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(std::uint8_t(v >> (8 * i)));
    };
    u32(tk_sequence);
    u32(12);        // encapsulation length
    b.push_back(1); // its byte order
    b.insert(b.end(), 3, 0);
    u32(tk_null); // element type
    u32(0);       // no bound
    u32(count);
    b.insert(b.end(), filler, 0);
    return b;
}

bool decodes(const std::vector<std::uint8_t>& bytes)
{
    CORBA_init();
    Message* m = Message_new();
    Message_getBuffer(m, std::int32_t(bytes.size()), 1);
    std::memcpy(m->start, bytes.data(), bytes.size());
    void* slot = nullptr;
    const bool ok = Message_decode(m, nullptr, &TCD_any, &slot, 1) != 0;
    CORBA_Object_delete(slot, &TCD_any);
    Message_delete(m);
    return ok;
}

TEST(DecodeBounds, ASequenceOfNullsAllocatesNoMoreThanTwiceTheBytesReceived)
{
    EXPECT_TRUE(decodes(nullSequenceAny(10, 40)));
    // 100,000 elements take 800,000 bytes of pointers: 100,000 bytes are too few.
    EXPECT_FALSE(decodes(nullSequenceAny(100000, 100000)));
    EXPECT_TRUE(decodes(nullSequenceAny(100000, 400000)));
}

} // namespace
