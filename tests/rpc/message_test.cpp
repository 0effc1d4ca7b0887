// CDR primitives, alignment, byte order, strings, octet sequences and the GIOP header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/type_codes.h"
#include "wire_bytes.h"

namespace {

// One write sequence and the exact bytes it must leave in a new message.
struct AlignCase {
    const char* name;
    std::function<void(Message*)> write;
    Bytes expected;
};

TEST(Message, WritesAlignedFromTheStart)
{
    // Alignment counts from the start of the message: a long after one byte gets three padding
    // bytes, a double seven and a short one; these expected bytes put the least significant byte
    // first.
    const AlignCase cases[] = {
        {"long after byte",
            [](Message* m) {
                Message_putByte(m, 9);
                Message_putLong(m, 0x04030201);
            },
            {9, 0, 0, 0, 1, 2, 3, 4}},
        {"double after byte",
            [](Message* m) {
                Message_putByte(m, 9);
                Message_putDouble(m, 1.0);
            },
            {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"short after byte",
            [](Message* m) {
                Message_putByte(m, 1);
                Message_putShort(m, 0x0302);
            },
            {1, 0, 2, 3}},
        {"boolean other than one",
            [](Message* m) {
                Message_putBoolean(m, 1);
                // A boolean other than 1 goes out as 0, as the second expected byte shows.
                Message_putBoolean(m, 2);
            },
            {1, 0}},
        {"absent string", [](Message* m) { Message_putString(m, nullptr); }, {0, 0, 0, 0}},
        {"string counts its NUL", [](Message* m) { Message_putString(m, "ab"); },
            {3, 0, 0, 0, 'a', 'b', 0}},
        {"octets after string",
            [](Message* m) {
                // "a" fills offsets 0 to 5 (length 2, 'a', NUL), two pad bytes bring the octet
                // count to offset 8, and the octets that follow are not padded.
                Message_putString(m, "a");
                Principal p {reinterpret_cast<unsigned char*>(const_cast<char*>("xyz")), 3};
                Message_putPrincipal(m, &p);
            },
            {2, 0, 0, 0, 'a', 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'}},
    };
    for (const auto& c : cases) {
        Message* m = Message_new();
        c.write(m);
        EXPECT_EQ(written(m), c.expected) << c.name;
        Message_delete(m);
    }
}

TEST(Message, ReadsBigEndianAndLittleEndian)
{
    // The second argument is the read order, 0 big-endian and 1 little: 1,2,3,4 big-endian is
    // 0x01020304 = 16909060, and the short at offset 4 reads 0,5 as 5.
    Message* big = messageWith({1, 2, 3, 4, 0, 5}, 0);
    std::uint32_t v = 0;
    std::uint16_t s = 0;
    ASSERT_TRUE(Message_getLong(big, &v));
    EXPECT_EQ(v, 16909060u);
    ASSERT_TRUE(Message_getShort(big, &s));
    EXPECT_EQ(s, 5);
    Message_delete(big);

    Message* little = messageWith({1, 2, 3, 4}, 1);
    ASSERT_TRUE(Message_getLong(little, &v));
    EXPECT_EQ(v, 0x04030201u);
    Message_delete(little);
}

TEST(Message, ReadPastCapacityFailsWithoutMoving)
{
    Message* m = Message_new();
    // Three bytes from the end a four-byte long does not fit: the read fails with offset and
    // destination unchanged.
    ASSERT_TRUE(Message_seek(m, m->capacity - 3));
    std::uint32_t v = 7;
    EXPECT_FALSE(Message_getLong(m, &v));
    EXPECT_EQ(Message_offset(m), m->capacity - 3);
    EXPECT_EQ(v, 7u);
    Message_delete(m);
}

TEST(Message, ReadsPastReceivedDataAsZero)
{
    // Only four bytes were received; the second long lies within capacity, so it reads the zeroed
    // rest of the buffer instead of failing.
    Message* m = messageWith({5, 0, 0, 0}, 1);
    std::uint32_t v = 0;
    ASSERT_TRUE(Message_getLong(m, &v));
    ASSERT_TRUE(Message_getLong(m, &v));
    EXPECT_EQ(v, 0u);
    Message_delete(m);
}

TEST(Message, StringReads)
{
    // Length 0: success, destination untouched.
    Message* empty = messageWith({0, 0, 0, 0}, 1);
    // A sentinel pointer, compared but never dereferenced, shows that a zero length leaves the
    // destination alone.
    char* kept = reinterpret_cast<char*>(0x1);
    EXPECT_TRUE(Message_getString(empty, &kept));
    EXPECT_EQ(kept, reinterpret_cast<char*>(0x1));
    Message_delete(empty);

    // A string without the sender's NUL is still terminated.
    Message* bare = messageWith({3, 0, 0, 0, 'a', 'b', 'c', 'X'}, 1);
    char* s = nullptr;
    ASSERT_TRUE(Message_getString(bare, &s));
    EXPECT_STREQ(s, "abc");
    std::free(s);
    Message_delete(bare);

    // A length that runs past the buffer fails, allocates nothing, does not move.
    Message* hostile = messageWith({0xff, 0xff, 0xff, 0x7f, 'a'}, 1);
    s = nullptr;
    EXPECT_FALSE(Message_getString(hostile, &s));
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(Message_offset(hostile), 0);
    EXPECT_EQ(hostile->capacity, kMessageInitialCapacity);
    Message_delete(hostile);
}

TEST(Message, StringIntoCallerBufferIsBounded)
{
    char buffer[4] = {'z', 'z', 'z', 'z'};
    // Length 4 includes the NUL, so the string exactly fills the four-byte buffer.
    Message* fits = messageWith({4, 0, 0, 0, 'a', 'b', 'c', 0}, 1);
    EXPECT_TRUE(Message_getStringInto(fits, buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(buffer, "abc");
    Message_delete(fits);

    Message* tooLong = messageWith({6, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0}, 1);
    std::uint32_t received = 0;
    // Six bytes do not fit four: the call fails, reports the sent length through received, leaves
    // the offset at 0 and does not touch the buffer.
    EXPECT_FALSE(Message_getStringInto(tooLong, buffer, sizeof buffer, &received));
    EXPECT_EQ(received, 6u);
    EXPECT_EQ(Message_offset(tooLong), 0);
    EXPECT_STREQ(buffer, "abc");
    Message_delete(tooLong);
}

TEST(Message, PrincipalIntoCallerBufferRespectsCapacity)
{
    unsigned char data[4] = {};
    // With allocation off (third argument 0) the caller's Principal supplies the room: its length,
    // 4 here, is the capacity, and a read replaces it with the length received.
    Principal p {data, sizeof data};
    Principal* slot = &p;
    Message* m = messageWith({3, 0, 0, 0, 'x', 'y', 'z', 0, 5, 0, 0, 0, 1, 2, 3, 4, 5}, 1);
    ASSERT_TRUE(Message_getPrincipal(m, &slot, 0));
    EXPECT_EQ(p.length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "xyz");
    // Five bytes do not fit the three-byte capacity now recorded.
    EXPECT_FALSE(Message_getPrincipal(m, &slot, 0));
    Message_delete(m);

    // With allocation on, the read allocates the Principal and its data, released here with
    // std::free.
    Message* alloc = messageWith({2, 0, 0, 0, 'h', 'i'}, 1);
    Principal* made = nullptr;
    ASSERT_TRUE(Message_getPrincipal(alloc, &made, 1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->length, 2u);
    EXPECT_EQ(made->data[1], 'i');
    std::free(made->data);
    std::free(made);
    Message_delete(alloc);
}

TEST(Message, GrowKeepsContentAndZeroesTheRest)
{
    Message* m = Message_new();
    // Values 1 to 251 contain no zero, so the checks below tell written bytes from the zero fill.
    for (int i = 0; i < 1000; ++i)
        Message_putByte(m, static_cast<unsigned char>(i % 251 + 1));
    ASSERT_TRUE(Message_grow(m, 10));
    EXPECT_EQ(m->capacity, 2 * kMessageInitialCapacity);
    EXPECT_EQ(Message_offset(m), 1000);
    // The buffer start stays 16-byte aligned after growth.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m->start) % 16, 0u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(m->start[i], i % 251 + 1);
    for (int i = 1000; i < m->capacity; ++i)
        ASSERT_EQ(m->start[i], 0);
    // avail is the room from the current offset to capacity.
    EXPECT_EQ(m->avail, m->capacity - 1000);
    Message_delete(m);
}

TEST(Message, WritingGrowsTheBuffer)
{
    Message* m = Message_new();
    std::string big(5000, 'q');
    ASSERT_TRUE(Message_putString(m, big.c_str()));
    // Four bytes of length, then 5000 characters and the NUL: offset 5005.
    EXPECT_EQ(Message_offset(m), 4 + 5001);
    EXPECT_EQ(m->start[4 + 4999], 'q');
    Message_delete(m);
}

// A message given back is kept for the next Message_new of the thread: that
// one must be as new whatever the last one did, also where a growth reaches
// into bytes the last one wrote.
TEST(Message, NewAfterDeleteIsAllZeroWhateverTheLastOneDid)
{
    struct Use {
        const char* name;
        std::function<void(Message*)> dirty;
    };
    // Each use leaves the message in a different state: filled, grown, received in another byte
    // order, grown very large, or with fields set directly.
    const Use uses[] = {
        {"written full",
            [](Message* m) {
                for (int i = 0; i < kMessageInitialCapacity; ++i)
                    Message_putByte(m, 0xff);
            }},
        {"grown and written",
            [](Message* m) {
                for (int i = 0; i < 20000; ++i)
                    Message_putByte(m, 0xee);
            }},
        {"received big-endian bytes",
            [](Message* m) {
                unsigned char* at = Message_getBuffer(m, 9000, 0);
                ASSERT_NE(at, nullptr);
                std::fill(at, at + 9000, 0xdd);
            }},
        {"grown past what is kept",
            [](Message* m) {
                ASSERT_TRUE(Message_grow(m, 200000));
                std::fill(m->start, m->start + m->capacity, 0xcc);
            }},
        {"capacity cut below the initial one",
            [](Message* m) {
                Message_putLong(m, 0xffffffff);
                // Fields changed behind the Message functions, so the next Message_new cannot rely
                // on them.
                m->capacity = 4;
                m->avail = 0;
            }},
    };
    for (const auto& use : uses) {
        Message* last = Message_new();
        ASSERT_NE(last, nullptr);
        use.dirty(last);
        // Reading as far as the last allocation reached lets the growth
        // reuse it (zeroing only what it adds) when the message was kept.
        const std::int32_t readTo = std::min(last->reserved, 64 * 1024);
        Message_delete(last);
        Message* m = Message_new();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->capacity, kMessageInitialCapacity) << use.name;
        EXPECT_EQ(m->avail, kMessageInitialCapacity) << use.name;
        EXPECT_EQ(Message_offset(m), 0) << use.name;
        EXPECT_EQ(m->readOrder, m->nativeOrder) << use.name;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m->start) % 16, 0u) << use.name;
        // Read to the end of a large received message: nothing of the last one shows.
        ASSERT_NE(Message_getBuffer(m, readTo, m->nativeOrder), nullptr) << use.name;
        std::uint32_t v = 0;
        std::int32_t nonZero = 0;
        while (Message_getLong(m, &v))
            nonZero += v != 0;
        EXPECT_EQ(nonZero, 0) << use.name;
        // The loop stops at the last whole long, so the offset is readTo rounded down to a
        // multiple of 4.
        EXPECT_EQ(Message_offset(m), readTo / 4 * 4) << use.name;
        Message_delete(m);
    }
}

TEST(GiopHeader, WritesVersionOrderAndType)
{
    Message* m = Message_new();
    EXPECT_EQ(GiopHeader(m, GIOP_Reply), 8);
    Message_putLong(m, 0xAABBCCDD);
    // GiopSetSize writes the 4 body bytes after the 12-byte header into the size field at offset
    // 8.
    ASSERT_TRUE(GiopSetSize(m));
    EXPECT_EQ(
        written(m), (Bytes {'G', 'I', 'O', 'P', 1, 0, 1, 1, 4, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}));
    Message_delete(m);
}

TEST(GiopHeader, ChecksMagicAndVersion)
{
    struct Case {
        Bytes header;
        bool valid;
        int order;
        std::uint32_t size;
        int type;
    } cases[] = {
        {{'G', 'I', 'O', 'P', 1, 0, 0, 0, 0, 0, 0, 16}, true, 0, 16, 0},
        {{'G', 'I', 'O', 'P', 1, 0, 1, 6, 16, 0, 0, 0}, true, 1, 16, 6},
        {{'G', 'I', 'O', 'P', 1, 0, 7, 0xff, 1, 0, 0, 0}, true, 1, 1, -1},
        {{'G', 'I', 'O', 'P', 0xff, 0, 1, 0, 0, 0, 0, 0}, true, 1, 0, 0},
        {{'G', 'I', 'O', 'X', 1, 0, 1, 0, 0, 0, 0, 0}, false, 0, 0, 0},
        {{'G', 'I', 'O', 'P', 2, 0, 1, 0, 0, 0, 0, 0}, false, 0, 0, 0},
        {{'G', 'I', 'O', 'P', 1, 1, 1, 0, 0, 0, 0, 0}, false, 0, 0, 0},
    };
    // Flag 0 reads the size big-endian, flags 1 and 7 little-endian, and type byte 0xff reads back
    // as -1; bad magic, major version 2 and minor version 1 are refused.
    for (const auto& c : cases) {
        Message* m = messageWith(c.header, 1);
        GiopHeaderInfo info {};
        EXPECT_EQ(GiopCheckHeader(&info, m) == 1, c.valid);
        if (c.valid) {
            EXPECT_EQ(info.byteOrder, c.order);
            EXPECT_EQ(info.bodySize, c.size);
            EXPECT_EQ(info.type, c.type);
            EXPECT_EQ(m->readOrder, c.order);
            // A valid header leaves the message reading in the announced order at offset 12, where
            // the body starts.
            EXPECT_EQ(Message_offset(m), 12);
        }
        Message_delete(m);
    }
}

} // namespace
