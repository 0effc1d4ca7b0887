// PIterator: a cursor over one PList, independent of the list's own
// `current`. The list must outlive the iterator. When nodes have been added to
// or removed from the list since the iterator last moved, it walks from the
// first node again, so it never follows a node that was deleted.
#pragma once

#include <cstdint>

#include "base/plist.h"
#include "base/pobject.h"

class PIterator : public PObject {
    P_CLASS_IDENTITY(PIterator, PObject)

public:
    explicit PIterator(PList& list);

    // The object at 0-based position n, or null when n < 0 or n >= Count().
    // Leaves the iterator at position n; the list's `current` does not move.
    PObject* operator[](std::int32_t n);
    // Moves the iterator to the list's current node and returns its object,
    // or null when the list has no current node.
    PObject* sync();

    std::int32_t Index() const { return index; }

    // End marker object (always null).
    static inline PObject* const NullObject = nullptr;

protected:
    PList& list;

private:
    void restart();

    PListItem* item = nullptr;
    std::int32_t index = 0;
    std::uint64_t generation = 0;
};
