// PList: a doubly linked list of PObject pointers with its own cursor
// (`current`), and its node PListItem. A list never deletes the objects it
// holds (see PCopyList for the owning form); it deletes its nodes. Null
// objects may be stored. Accessors return null at the ends and then leave
// `current` where it was.
#pragma once

#include <cstdint>

#include "base/pobject.h"

class PListItem : public PObject {
    P_CLASS_IDENTITY(PListItem, PObject)

public:
    explicit PListItem(PObject* object_ = nullptr) : object(object_) { }

    PObject* object = nullptr; // not owned
    PListItem* previous = nullptr;
    PListItem* next = nullptr;
};

class PList : public PObject {
    P_CLASS_IDENTITY(PList, PObject)

public:
    PList() = default;
    // Copies the objects of `other` in order, up to its first null object.
    PList(const PList& other);
    PList& operator=(const PList& other);
    ~PList() override;

    // Ordering used by InsertItem: negative when a sorts before b, 0 when they
    // are equal, positive when after. The base answers -1 for every pair.
    virtual std::int32_t CollSeq(PObject* a, PObject* b);

    PObject* GetFirst();
    PObject* GetLast();
    PObject* GetNext();
    PObject* GetPrevious();
    PObject* GetCurrent() const { return current != nullptr ? current->object : nullptr; }
    // Replaces the object of the current node; returns the old one (null and
    // no change without a current node).
    PObject* SetCurrent(PObject* object);
    // Moves `current` to the node at 0-based position n; null (and no move)
    // when there is none.
    PObject* GetAt(std::int32_t n);

    // Appends a node holding `object`, makes it current and returns it.
    PListItem* AddItem(PObject* object);
    // Inserts `object` before the first node whose object it sorts before
    // (CollSeq < 0), or appends it; returns 0 without inserting when CollSeq
    // finds an equal object, else 1.
    std::int32_t InsertItem(PObject* object);
    // Unlinks and deletes the current node (not its object). `current` moves
    // to the following node, or to the preceding one when the last node went.
    // Returns the object of the following node, or null.
    PObject* DeleteCurrent();
    // Deletes every node; the objects stay alive.
    void RemoveAll();

    std::int32_t Count() const { return count; }
    bool IsEmpty() const { return count == 0; }

    // Node access for iterators.
    PListItem* FirstItem() const { return first; }
    PListItem* CurrentItem() const { return current; }
    // Changes whenever a node is added or removed; an iterator compares it to
    // tell whether the node it remembers may be gone.
    std::uint64_t Generation() const { return generation; }

private:
    PListItem* first = nullptr;
    PListItem* last = nullptr;
    PListItem* current = nullptr;
    std::int32_t count = 0;
    std::uint64_t generation = 0;
};
