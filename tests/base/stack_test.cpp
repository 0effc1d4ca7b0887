// Growable pointer stacks and fixed-capacity value stacks.
#include <gtest/gtest.h>

#include <vector>

#include "base/pstack.h"
#include "base/pstring.h"

namespace {

// Pop on an empty stack returns nullptr rather than failing. Twenty-five pushes come back in
// reverse order, and Top is the last pushed.
TEST(PStack, GrowsPastItsFirstCapacityAndPopsInReverse)
{
    std::vector<PString> texts(25);
    PStackPString stack;
    EXPECT_EQ(stack.Pop(), nullptr);
    for (auto& t : texts)
        stack.Push(&t);
    EXPECT_EQ(stack.Count(), 25);
    EXPECT_EQ(stack.Top(), &texts[24]);
    for (int i = 24; i >= 0; --i)
        EXPECT_EQ(stack.Pop(), &texts[static_cast<std::size_t>(i)]);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
}

// The capacity is fixed at construction: Push reports false when full, and Pop and At return
// nullptr outside the stored range. A negative capacity becomes 0.
TEST(PFixedStack, RefusesOverflowAndUnderflow)
{
    PBoolSStack stack(2);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.Push(1));
    EXPECT_TRUE(stack.Push(0));
    EXPECT_FALSE(stack.Push(1)) << "a full stack does not grow";
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(*stack.Pop(), 0);
    EXPECT_EQ(*stack.Pop(), 1);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.At(2), nullptr);
    EXPECT_EQ(stack.At(-1), nullptr);

    PBoolSStack none(-3);
    EXPECT_EQ(none.Capacity(), 0);
    EXPECT_FALSE(none.Push(1));
}

} // namespace
