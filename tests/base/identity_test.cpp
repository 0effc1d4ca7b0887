// Run-time identity, the byte buffer and the internal-error reporter.
#include <gtest/gtest.h>

#include <cstring>

#include "base/perror.h"
#include "base/piterator.h"
#include "base/pkey_object.h"
#include "base/plist.h"
#include "base/pmem_man_obj.h"
#include "base/pstring.h"
#include "base/typed_list.h"

namespace {

// P_CLASS_IDENTITY gives the class its own Class object, which the IsA, IAm and NameOf checks
// below refer to.
class Shape : public PObject {
    P_CLASS_IDENTITY(Shape, PObject)
};

class Circle : public Shape {
    P_CLASS_IDENTITY(Circle, Shape)
};

// Derives without its own identity: answers as its base.
class Dot : public Circle { };

// IsA follows a class's chain of bases upward. A Circle is a Shape and a PObject, but a Shape is
// not a Circle, and an unrelated class never matches.
TEST(Identity, IsAClimbsTheClassChainOnly)
{
    Circle circle;
    Shape shape;
    Dot dot;
    EXPECT_TRUE(circle.IsA(Circle::Class));
    EXPECT_TRUE(circle.IsA(Shape::Class));
    EXPECT_TRUE(circle.IsA(PObject::Class));
    EXPECT_FALSE(shape.IsA(Circle::Class));
    EXPECT_FALSE(circle.IsA(PString::Class));
    // Dot has no identity of its own, so IAm, NameOf and IsA all answer as Circle.
    EXPECT_TRUE(dot.IsA(*circle.IAm()));
    EXPECT_EQ(dot.IAm(), &Circle::Class);
    EXPECT_STREQ(dot.NameOf(), "Circle");
    // A plain PObject matches only its own class, never a derived one.
    PObject base;
    EXPECT_TRUE(base.IsA(PObject::Class));
    EXPECT_FALSE(base.IsA(Shape::Class));
}

// A PTypedList<PString> answers "PList" and a PStringKeyObject answers "PKeyObject", so NameOf
// need not be the declared type's name.
TEST(Identity, NamesOfFoundationClasses)
{
    PList list;
    PTypedList<PString> strings;
    PIterator iterator(list);
    PStringKeyObject pair("k", "v");
    PString text;
    PMemManObj memory;
    PListItem item;
    struct Case {
        const PObject* object;
        const char* name;
    } cases[] = {
        {&list, "PList"},
        {&strings, "PList"},
        {&iterator, "PIterator"},
        {&pair, "PKeyObject"},
        {&text, "PString"},
        {&memory, "PMemManObj"},
        {&item, "PListItem"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.object->NameOf(), c.name);
    EXPECT_TRUE(pair.IsA(PKeyObject::Class));
    EXPECT_FALSE(text.IsA(PList::Class));
}

TEST(MemManObj, FillAllocAndCompare)
{
    // The arguments are size, tag and fill byte: four bytes of 'x' with tag 7.
    PMemManObj filled(4, 7, 'x');
    EXPECT_EQ(filled.Size(), 4u);
    EXPECT_EQ(filled.Tag(), 7);
    EXPECT_EQ(std::memcmp(filled.gets(), "xxxx", 4), 0);

    // Only the size is checked here, not the contents.
    PMemManObj unfilled(3, 0, 255);
    EXPECT_EQ(unfilled.Size(), 3u);

    // A copy keeps both the bytes and the tag. Equality compares the bytes, so changing one byte
    // breaks it.
    PMemManObj copy(filled);
    EXPECT_TRUE(copy == filled);
    EXPECT_EQ(copy.Tag(), 7);
    copy.gets()[0] = 'y';
    EXPECT_FALSE(copy == filled);

    // Reallocation to the same size keeps the bytes; another size drops them.
    copy.Alloc(4);
    EXPECT_EQ(copy.gets()[0], 'y');
    // Example: shrinking from 4 to 2 bytes leaves a zero first byte instead of 'y'.
    copy.Alloc(2);
    EXPECT_EQ(copy.Size(), 2u);
    EXPECT_EQ(copy.gets()[0], '\0');

    PMemManObj empty;
    PMemManObj otherEmpty;
    // Two empty buffers are unequal, so == cannot test for emptiness. gets() on an empty buffer
    // still gives a readable empty string.
    EXPECT_FALSE(empty == otherEmpty) << "empty buffers never compare equal";
    EXPECT_STREQ(empty.gets(), "");
    // init drops the bytes but sets the new tag.
    copy.init(9);
    EXPECT_EQ(copy.Size(), 0u);
    EXPECT_EQ(copy.Tag(), 9);
    EXPECT_STREQ(copy.gets(), "");

    // Growing keeps the bytes and zeroes the new ones, also across moves of the block.
    PMemManObj grown(2, 0, 'g');
    // The buffer grows one byte at a time from 2 to 300, one Grow call per step.
    for (std::uint32_t n = 3; n <= 300; ++n)
        ASSERT_TRUE(grown.Grow(n));
    EXPECT_EQ(grown.Size(), 300u);
    EXPECT_EQ(std::memcmp(grown.gets(), "gg\0\0", 4), 0);
    EXPECT_EQ(grown.gets()[299], '\0');
    EXPECT_TRUE(grown.Grow(10)) << "a smaller size leaves the buffer as it is";
    EXPECT_EQ(grown.Size(), 300u);
    PMemManObj moved(std::move(grown));
    EXPECT_EQ(moved.Size(), 300u);
    // The moved-from buffer is left empty, and its gets() still returns an empty string.
    EXPECT_EQ(grown.Size(), 0u);
    EXPECT_STREQ(grown.gets(), "");

    // Self-assignment must leave size and bytes intact.
    copy = copy;
    filled = filled;
    EXPECT_EQ(filled.Size(), 4u);
    EXPECT_EQ(filled.gets()[3], 'x');
}

// Each reporter writes one line with its own prefix to standard error and nothing to standard
// output. A null message prints as empty text after the prefix.
TEST(PErrorReport, WritesToStandardErrorOnly)
{
    struct Case {
        void (*report)();
        const char* expected;
    } cases[] = {
        {[] { PError::InternalError("Memory Allocation Failure"); },
            "quilWare class internal error: Memory Allocation Failure\n"},
        {[] { PError::WarningMess("careful"); }, "quilWare class warning: careful\n"},
        {[] { PError::GenericMess("what", "text"); }, "what : text\n"},
        {[] { PError::InternalError(nullptr); }, "quilWare class internal error: \n"},
    };
    for (const Case& c : cases) {
        // Both streams are captured before the call, so a stray write to standard output is caught
        // as well.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.report();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

} // namespace
