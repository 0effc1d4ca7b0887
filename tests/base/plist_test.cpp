// PList, PIterator and the typed and owning lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/piterator.h"
#include "base/pkey_object.h"
#include "base/plist.h"
#include "base/pstring.h"
#include "base/typed_iterator.h"
#include "base/typed_list.h"

namespace {

// Counts live instances so that tests can see what a list deleted.
class Tracked : public PObject {
public:
    // Each constructed Tracked raises alive and each destroyed one lowers it, so alive counts live
    // instances across the whole test program.
    explicit Tracked(char name_) : name(name_) { ++alive; }
    ~Tracked() override { --alive; }
    char name;
    // The count is shared by all tests. The ASSERT at the start of the ownership test holds only
    // if every earlier test destroyed what it created.
    static inline int alive = 0;
};

// Keeps characters in order and refuses duplicates.
class SortedList : public PList {
public:
    // Orders by character code. A result of 0 marks a duplicate, which InsertItem then refuses.
    std::int32_t CollSeq(PObject* a, PObject* b) override
    {
        return static_cast<Tracked*>(a)->name - static_cast<Tracked*>(b)->name;
    }
};

// Walks with GetFirst and GetNext, so calling it leaves the list's current node on the last
// element.
std::string names(PList& list)
{
    std::string out;
    for (PObject* o = list.GetFirst(); o != nullptr; o = list.GetNext())
        out += static_cast<Tracked*>(o)->name;
    return out;
}

char nameOf(PObject* o)
{
    return o == nullptr ? '-' : static_cast<Tracked*>(o)->name;
}

// The Tracked members are declared before the list, so they outlive it. The list never deletes
// them anyway.
class ListOfThree : public testing::Test {
protected:
    Tracked a {'A'}, b {'B'}, c {'C'};
    PList list;
    void SetUp() override
    {
        list.AddItem(&a);
        list.AddItem(&b);
        list.AddItem(&c);
    }
};

TEST_F(ListOfThree, Navigation)
{
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(nameOf(list.GetCurrent()), 'C') << "AddItem makes the new node current";
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_EQ(nameOf(list.GetCurrent()), 'C') << "GetNext at the end keeps current";
    EXPECT_EQ(nameOf(list.GetFirst()), 'A');
    EXPECT_EQ(list.GetPrevious(), nullptr);
    EXPECT_EQ(nameOf(list.GetCurrent()), 'A');
    // GetAt counts from 0 and moves current to the node it finds; an index out of range gives
    // null.
    EXPECT_EQ(nameOf(list.GetAt(1)), 'B');
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(nameOf(list.GetCurrent()), 'B') << "GetAt past the end keeps current";
    EXPECT_EQ(nameOf(list.GetLast()), 'C');
    EXPECT_EQ(nameOf(list.GetPrevious()), 'B');

    Tracked z('Z');
    // SetCurrent swaps the object held by the current node (B, after GetPrevious) and returns the
    // old object; the node itself stays in place.
    EXPECT_EQ(nameOf(list.SetCurrent(&z)), 'B');
    EXPECT_EQ(names(list), "AZC");
}

// DeleteCurrent returns the object of the node that becomes current. The exception is the last
// node: current moves back to the previous node, but the result is null.
TEST_F(ListOfThree, DeleteCurrent)
{
    struct Case {
        std::int32_t at;
        char returned;
        char currentAfter;
        const char* left;
    } cases[] = {
        {2, '-', 'B', "AB"},
        {0, 'B', 'B', "BC"},
        {1, 'C', 'C', "AC"},
    };
    for (const Case& cs : cases) {
        PList copy;
        copy.AddItem(&a);
        copy.AddItem(&b);
        copy.AddItem(&c);
        // GetAt here only positions current before the deletion.
        copy.GetAt(cs.at);
        EXPECT_EQ(nameOf(copy.DeleteCurrent()), cs.returned) << cs.at;
        EXPECT_EQ(nameOf(copy.GetCurrent()), cs.currentAfter) << cs.at;
        EXPECT_EQ(copy.Count(), 2);
        EXPECT_EQ(names(copy), cs.left);
    }
    EXPECT_EQ(Tracked::alive, 3) << "the objects are never deleted";
}

// Every accessor on an empty list returns null instead of failing.
TEST(PListEdges, EmptyListAndLastNode)
{
    PList list;
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetLast(), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    EXPECT_EQ(list.SetCurrent(nullptr), nullptr);
    EXPECT_EQ(list.DeleteCurrent(), nullptr);

    Tracked only('O');
    list.AddItem(&only);
    // Deleting the only node returns null and leaves no current node.
    EXPECT_EQ(list.DeleteCurrent(), nullptr);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.DeleteCurrent(), nullptr);
    // The list still works after being emptied.
    list.AddItem(&only);
    EXPECT_EQ(names(list), "O");
}

// With the base order every insert goes to the front, returns 1 and becomes current.
TEST(PListInsert, BaseOrderPutsEveryNewObjectFirst)
{
    Tracked a('A'), b('B'), c('C');
    PList list;
    EXPECT_EQ(list.InsertItem(&a), 1);
    EXPECT_EQ(list.InsertItem(&b), 1);
    EXPECT_EQ(list.InsertItem(&c), 1);
    EXPECT_EQ(nameOf(list.GetCurrent()), 'C');
    EXPECT_EQ(names(list), "CBA");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(nameOf(list.GetLast()), 'A');
    EXPECT_EQ(nameOf(list.GetPrevious()), 'B');
}

// SortedList inserts in CollSeq order. b2 equals b, so InsertItem returns 0 and leaves the list
// unchanged.
TEST(PListInsert, CollatingOrderAndDuplicates)
{
    Tracked d('D'), b('B'), f('F'), a('A'), b2('B');
    SortedList list;
    struct Step {
        Tracked* object;
        std::int32_t result;
        const char* after;
    } steps[] = {
        {&d, 1, "D"},
        {&b, 1, "BD"},
        {&f, 1, "BDF"},
        {&a, 1, "ABDF"},
        {&b2, 0, "ABDF"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(list.InsertItem(s.object), s.result) << s.object->name;
        EXPECT_EQ(names(list), s.after);
    }
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(nameOf(list.GetLast()), 'F');
}

// Copying stops at the null object, so c is not copied, while the source keeps all four nodes.
TEST(PListCopy, StopsAtTheFirstNullObject)
{
    Tracked a('A'), b('B'), c('C');
    PList source;
    source.AddItem(&a);
    source.AddItem(&b);
    source.AddItem(nullptr);
    source.AddItem(&c);

    PList copy(source);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(names(copy), "AB");

    PList target;
    target.AddItem(&c);
    // Assignment replaces the target's contents instead of appending to them.
    target = source;
    EXPECT_EQ(names(target), "AB");
    // Self-assignment leaves the two nodes in place.
    target = target;
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(source.Count(), 4);
}

// PTypedList never deletes its objects. PCopyList deletes all of them when destroyed, and
// PDeletingCopyList also deletes the object that DeleteCurrent removes.
TEST(PListOwnership, PlainListKeepsObjectsCopyListDeletesThem)
{
    ASSERT_EQ(Tracked::alive, 0);
    auto* kept = new Tracked('K');
    {
        PTypedList<Tracked> plain;
        plain.AddItem(kept);
        EXPECT_EQ(plain.GetFirst(), kept);
    }
    EXPECT_EQ(Tracked::alive, 1);
    delete kept;

    {
        PCopyList<Tracked> owning;
        owning.AddItem(new Tracked('1'));
        owning.AddItem(nullptr);
        owning.AddItem(new Tracked('2'));
        owning.AddItem(new Tracked('3'));
        owning.GetAt(1);
        EXPECT_EQ(Tracked::alive, 3);
    }
    EXPECT_EQ(Tracked::alive, 0) << "every element goes, also those after a null";

    {
        PDeletingCopyList<Tracked> dropping;
        dropping.AddItem(new Tracked('x'));
        dropping.AddItem(new Tracked('y'));
        dropping.GetFirst();
        // After GetFirst, x is current. DeleteCurrent deletes x and returns y, the new current.
        EXPECT_EQ(dropping.DeleteCurrent()->name, 'y');
        EXPECT_EQ(Tracked::alive, 1) << "DeleteCurrent deleted the dropped element";
    }
    EXPECT_EQ(Tracked::alive, 0);

    auto* s = new PString("survives");
    {
        // PStringList leaves its strings to the caller, so s outlives the list.
        PStringList strings;
        strings.AddItem(s);
        EXPECT_STREQ(strings.GetCurrent()->gets(), "survives");
    }
    EXPECT_STREQ(s->gets(), "survives");
    delete s;
    PStringCopyList owned;
    owned.AddItem(new PString("freed by the list"));
    PStringKeyObjectList pairs;
    PStringKeyObject pair("key", "value");
    // The list holds the pair by pointer. Value() returns the value PString, and key is a public
    // field.
    pairs.AddItem(&pair);
    EXPECT_STREQ(pairs.GetFirst()->Value()->gets(), "value");
    EXPECT_STREQ(pairs.GetFirst()->key.gets(), "key");
}

TEST_F(ListOfThree, IteratorIndexesWithoutMovingCurrent)
{
    list.GetAt(1);
    // it[n] reaches the n-th node without moving the list's current node; an index out of range
    // gives null.
    PIterator it(list);
    struct Case {
        std::int32_t n;
        char expected;
    } cases[] = {{2, 'C'}, {0, 'A'}, {1, 'B'}, {3, '-'}, {-1, '-'}, {2, 'C'}, {0, 'A'}};
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(it[c.n]), c.expected) << c.n;
        if (c.expected != '-') {
            EXPECT_EQ(it.Index(), c.n);
        }
    }
    EXPECT_EQ(nameOf(list.GetCurrent()), 'B');
}

TEST_F(ListOfThree, IteratorSurvivesDeletionOfItsNode)
{
    PIterator it(list);
    // Deleting the node the iterator last returned must not break it: it[2] is then null while
    // it[1] still finds B.
    EXPECT_EQ(nameOf(it[2]), 'C');
    list.GetLast();
    list.DeleteCurrent();
    EXPECT_EQ(it[2], nullptr);
    EXPECT_EQ(nameOf(it[1]), 'B');
    list.GetFirst();
    list.DeleteCurrent();
    // Indexes follow the list as it is now. With A gone, index 0 is B, and a node added later is
    // reachable.
    EXPECT_EQ(nameOf(it[0]), 'B');
    Tracked d('D');
    list.AddItem(&d);
    EXPECT_EQ(nameOf(it[1]), 'D');
}

TEST_F(ListOfThree, IteratorSync)
{
    PIterator it(list);
    list.GetAt(1);
    // sync moves the iterator to the list's current node, returns its object and updates Index.
    EXPECT_EQ(nameOf(it.sync()), 'B');
    EXPECT_EQ(it.Index(), 1);
    EXPECT_EQ(nameOf(it[2]), 'C');

    PList empty;
    PIterator none(empty);
    // On an empty list both sync and indexing give null.
    EXPECT_EQ(none.sync(), nullptr);
    EXPECT_EQ(none[0], nullptr);
}

TEST(TypedIterator, ReturnsTheElementType)
{
    PStringList strings;
    PString one("one"), two("two");
    strings.AddItem(&one);
    strings.AddItem(&two);
    // Indexing returns PString pointers directly, with no cast.
    PTypedIterator<PString> it(strings);
    EXPECT_STREQ(it[1]->gets(), "two");
    EXPECT_STREQ(it[0]->gets(), "one");
    strings.GetFirst();
    EXPECT_STREQ(it.sync()->gets(), "one");
}

} // namespace
