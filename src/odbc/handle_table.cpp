// The handle table: numbering, growth and the free list.
#include "odbc/handle_table.h"

#include <vector>

#include "base/pobject.h"

namespace {

// A slot holds the object of a handle in use, or the number of the next free
// handle when it is on the free list.
struct Slot {
    PObject* object = nullptr;
    std::uint32_t nextFree = 0;
    bool inUse = false;
};

struct HandleTable {
    std::vector<Slot> h_handles;     // h_maxSize + 1 slots; slot 0 is never used
    std::uint32_t h_maxSize = 0;     // highest slot index
    std::uint32_t h_currSize = 0;    // highest handle handed out so far
    std::uint32_t h_lastDeleted = 0; // head of the free list, 0 when empty
    std::uint32_t h_incr = 15;       // the next size step
};

HandleTable& table()
{
    // Never destroyed: the objects it names live until the process ends.
    static auto* instance = new HandleTable();
    return *instance;
}

} // namespace

std::uint32_t putHandle(PObject* object)
{
    if (object == nullptr)
        return 0;
    HandleTable& t = table();
    std::uint32_t handle = 0;
    if (t.h_handles.empty()) {
        t.h_handles.assign(t.h_incr + 1, Slot {});
        t.h_maxSize = t.h_incr;
        t.h_incr = 2 * t.h_incr + 1;
        t.h_currSize = handle = 1;
    } else if (t.h_lastDeleted != 0) {
        handle = t.h_lastDeleted;
        t.h_lastDeleted = t.h_handles[handle].nextFree;
    } else if (t.h_currSize < t.h_maxSize) {
        handle = ++t.h_currSize;
    } else {
        t.h_handles.resize(t.h_incr + 1);
        handle = ++t.h_currSize;
        t.h_maxSize = t.h_incr;
        t.h_incr = 2 * t.h_incr + 1;
    }
    t.h_handles[handle] = Slot {object, 0, true};
    return handle;
}

PObject* getHandle(std::uint32_t handle)
{
    const HandleTable& t = table();
    if (handle == 0 || handle > t.h_maxSize || !t.h_handles[handle].inUse)
        return nullptr;
    return t.h_handles[handle].object;
}

void freeHandle(std::uint32_t handle)
{
    HandleTable& t = table();
    if (handle == 0 || handle > t.h_maxSize || !t.h_handles[handle].inUse)
        return;
    t.h_handles[handle] = Slot {nullptr, t.h_lastDeleted, false};
    t.h_lastDeleted = handle;
}

void freeHandlesOf(const PObject* object)
{
    if (object == nullptr)
        return;
    HandleTable& t = table();
    for (std::uint32_t h = 1; h <= t.h_currSize && h <= t.h_maxSize; ++h)
        if (t.h_handles[h].inUse && t.h_handles[h].object == object)
            freeHandle(h);
}

std::uint32_t handleTableMaxSize()
{
    return table().h_maxSize;
}

void resetHandleTable()
{
    table() = HandleTable {};
}
