// The handle table: numbering from 1, growth from 16 to 32 to 64 slots, the
// free list (last freed, first reused) and lookups that never return a freed
// or unknown number.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/pobject.h"
#include "odbc/handle_table.h"

namespace {

// Each test starts and ends with an empty table, so numbering begins at 1 and no number from one
// test is seen by another. The vector keeps every stored object alive until the fixture goes, so a
// stored pointer never dangles during a test.
class OdbcHandleTable : public ::testing::Test {
protected:
    void SetUp() override { resetHandleTable(); }
    void TearDown() override { resetHandleTable(); }

    // The nth call's object is objects[n - 1], which lets later checks compare a lookup with the
    // object stored under a number.
    PObject* make()
    {
        objects.push_back(std::make_unique<PObject>());
        return objects.back().get();
    }

    std::vector<std::unique_ptr<PObject>> objects;
};

TEST_F(OdbcHandleTable, NumbersFromOneAndGrowsWhenFull)
{
    EXPECT_EQ(handleTableMaxSize(), 0u);
    EXPECT_EQ(putHandle(nullptr), 0u);
    EXPECT_EQ(handleTableMaxSize(), 0u) << "a null object stores nothing";

    struct Step {
        std::uint32_t handle;
        std::uint32_t maxSize;
    };
    // Each step names the handle just handed out and the largest number the table then holds,
    // which is one less than its slot count because numbering starts at 1. Handle 16 does not fit
    // the 15 usable numbers and grows the table to 32 slots (31). Handle 32 grows it to 64 (63),
    // and handle 64 to 128 (127).
    const Step steps[] = {{1, 15}, {2, 15}, {15, 15}, {16, 31}, {31, 31}, {32, 63}, {64, 127}};
    std::uint32_t next = 1;
    for (const Step& s : steps) {
        std::uint32_t h = 0;
        // The comma expression stores one new object per pass until next has passed the step's
        // handle, so h ends as the last number returned.
        while (next <= s.handle)
            h = putHandle(make()), ++next;
        EXPECT_EQ(h, s.handle);
        EXPECT_EQ(handleTableMaxSize(), s.maxSize) << "after handle " << s.handle;
    }
    for (std::uint32_t h = 1; h <= 64; ++h)
        EXPECT_EQ(getHandle(h), objects[h - 1].get()) << h;
}

TEST_F(OdbcHandleTable, LookupRefusesZeroUnknownAndFreedNumbers)
{
    PObject* first = make();
    ASSERT_EQ(putHandle(first), 1u);
    ASSERT_EQ(putHandle(make()), 2u);
    EXPECT_EQ(getHandle(0), nullptr);
    EXPECT_EQ(getHandle(3), nullptr) << "inside the table but never handed out";
    EXPECT_EQ(getHandle(16), nullptr) << "beyond the table";
    EXPECT_EQ(getHandle(0xFFFFFFFFu), nullptr);
    freeHandle(2);
    EXPECT_EQ(getHandle(2), nullptr);
    EXPECT_EQ(getHandle(1), first);
}

TEST_F(OdbcHandleTable, FreedNumbersAreReusedLastFreedFirst)
{
    for (int i = 0; i < 6; ++i)
        putHandle(make());
    // 5 and then 3 go on the free list. The repeated 3 and the numbers 0 and 40, which were never
    // handed out, are ignored, so reuse gives 3, then 5, then the new number 7.
    freeHandle(5);
    freeHandle(3);
    freeHandle(3); // a second free of the same number changes nothing
    freeHandle(0);
    freeHandle(40);
    EXPECT_EQ(putHandle(make()), 3u);
    EXPECT_EQ(putHandle(make()), 5u);
    EXPECT_EQ(putHandle(make()), 7u) << "free list empty: the next new number";
    EXPECT_EQ(getHandle(3), objects[6].get());
}

TEST_F(OdbcHandleTable, TheHighestSlotOfATableIsReusedToo)
{
    for (int i = 0; i < 15; ++i)
        putHandle(make());
    // 15 is the highest number the 16-slot table holds; freeing it and taking it again must leave
    // the table at that size.
    freeHandle(15);
    EXPECT_EQ(getHandle(15), nullptr) << "a freed number must not lead to a deleted object";
    EXPECT_EQ(putHandle(make()), 15u);
    EXPECT_EQ(handleTableMaxSize(), 15u);
}

TEST_F(OdbcHandleTable, FreeingAnObjectFreesEveryNumberThatNamesIt)
{
    PObject* shared = make();
    PObject* other = make();
    putHandle(shared);
    putHandle(other);
    // shared holds numbers 1 and 3. The reuse order, 3 then 1, shows that both went on the free
    // list and that 3 went on after 1.
    putHandle(shared);
    freeHandlesOf(shared);
    EXPECT_EQ(getHandle(1), nullptr);
    EXPECT_EQ(getHandle(3), nullptr);
    EXPECT_EQ(getHandle(2), other);
    EXPECT_EQ(putHandle(make()), 3u);
    EXPECT_EQ(putHandle(make()), 1u);
}

} // namespace
