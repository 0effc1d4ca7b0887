// PList: the doubly linked list with its own cursor.
#include "base/plist.h"

PList::PList(const PList& other) : PObject(other)
{
    *this = other;
}

PList& PList::operator=(const PList& other)
{
    // Self-assignment must return early, because RemoveAll would otherwise delete the very nodes
    // the copy loop reads.
    if (this == &other)
        return *this;
    RemoveAll();
    // Stops at the first null object, so a source holding A, null, B copies only A.
    for (PListItem* node = other.first; node != nullptr && node->object != nullptr;
         node = node->next)
        AddItem(node->object);
    return *this;
}

PList::~PList()
{
    RemoveAll();
}

// Every call answers -1, so in a plain PList InsertItem puts each new object before the first
// node. Inserting A and then B gives B, A; an override supplies a real ordering.
std::int32_t PList::CollSeq(PObject*, PObject*)
{
    return -1;
}

PObject* PList::GetFirst()
{
    if (first == nullptr)
        return nullptr;
    current = first;
    return current->object;
}

PObject* PList::GetLast()
{
    if (last == nullptr)
        return nullptr;
    current = last;
    return current->object;
}

PObject* PList::GetNext()
{
    if (current == nullptr || current->next == nullptr)
        return nullptr;
    current = current->next;
    return current->object;
}

PObject* PList::GetPrevious()
{
    if (current == nullptr || current->previous == nullptr)
        return nullptr;
    current = current->previous;
    return current->object;
}

PObject* PList::SetCurrent(PObject* object)
{
    if (current == nullptr)
        return nullptr;
    PObject* old = current->object;
    current->object = object;
    return old;
}

PObject* PList::GetAt(std::int32_t n)
{
    if (n < 0)
        return nullptr;
    PListItem* node = first;
    // Walks from the first node on every call, so reaching position n costs n steps; a position
    // past the end leaves current untouched.
    for (std::int32_t i = 0; node != nullptr && i < n; ++i)
        node = node->next;
    if (node == nullptr)
        return nullptr;
    current = node;
    return node->object;
}

PListItem* PList::AddItem(PObject* object)
{
    auto* node = new PListItem(object);
    node->previous = last;
    if (last != nullptr)
        last->next = node;
    else
        first = node;
    last = node;
    current = node;
    ++count;
    // Bumping generation makes every PIterator over this list restart before it trusts its
    // remembered node.
    ++generation;
    return node;
}

std::int32_t PList::InsertItem(PObject* object)
{
    for (PListItem* node = first; node != nullptr; node = node->next) {
        const std::int32_t order = CollSeq(object, node->object);
        if (order == 0)
            return 0;
        // The object is linked in just before the first node it sorts before. When no node
        // qualifies, the loop ends and the object is appended, which also covers the empty list.
        if (order < 0) {
            auto* fresh = new PListItem(object);
            fresh->next = node;
            fresh->previous = node->previous;
            if (node->previous != nullptr)
                node->previous->next = fresh;
            else
                first = fresh;
            node->previous = fresh;
            current = fresh;
            ++count;
            ++generation;
            return 1;
        }
    }
    AddItem(object);
    return 1;
}

PObject* PList::DeleteCurrent()
{
    if (current == nullptr)
        return nullptr;
    PListItem* node = current;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        first = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        last = node->previous;
    PObject* result = nullptr;
    // Deleting B from A, B, C makes C current and returns C. Deleting C makes B current but
    // returns null, so a null result does not mean the list is empty.
    if (node->next != nullptr) {
        current = node->next;
        result = current->object;
    } else {
        current = node->previous;
    }
    delete node;
    --count;
    ++generation;
    return result;
}

void PList::RemoveAll()
{
    PListItem* node = first;
    while (node != nullptr) {
        PListItem* next = node->next;
        delete node;
        node = next;
    }
    // Clearing current along with the nodes keeps GetCurrent and DeleteCurrent from reaching freed
    // nodes.
    first = last = current = nullptr;
    count = 0;
    ++generation;
}
