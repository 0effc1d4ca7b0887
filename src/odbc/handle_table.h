// The process-wide handle table: the client names environments, connections
// and statements by small numbers, one numbering for all three.
//
// Handles start at 1. The table starts with 16 slots (handles 1 to 15) and
// grows to 32, 64, 128 ... slots when every handle is in use; it never
// shrinks. A freed handle goes onto a free list threaded through the table
// (the most recently freed one is handed out first). The table does not own
// the objects: whoever deletes an object frees its handle.
#pragma once

#include <cstdint>

class PObject;

// A new handle for the object; 0 for a null object (nothing is stored).
std::uint32_t putHandle(PObject* object);

// The object of a handle in use; null for 0, a number beyond the table or a
// freed handle.
PObject* getHandle(std::uint32_t handle);

// Puts a handle in use back onto the free list; anything else is ignored.
void freeHandle(std::uint32_t handle);

// Frees every handle that names the object (used when an object goes away
// behind the client's back, such as the statements of a disconnected
// connection).
void freeHandlesOf(const PObject* object);

// Highest handle number of the current table (15, 31, 63 ...; 0 before the
// first handle).
std::uint32_t handleTableMaxSize();

// Empties the table and forgets its size (tests start from a fresh table).
void resetHandleTable();
