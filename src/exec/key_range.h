// KeyRange: what a table cursor needs from the key ranges chosen for its scan.
// Index selection builds a candidate index (SearchIndex) with a list of ranges
// per table instance and implements this interface over it; the cursor
// (StmtRel) only moves through the ranges and tests records against them, so
// it never depends on how the ranges were made.
//
// The range list has a cursor. First and Last put it on the first or last
// range, Next and Prev move it; each returns false when there is no such range
// (the cursor then stays where it was). The other calls act on the current
// range and on the record buffer of the table instance the ranges belong to.
#pragma once

#include <cstdint>

class KeyRange {
public:
    virtual ~KeyRange() = default;

    // The key the ranges are on: 1 is the primary key (the file server's key 0).
    virtual std::int32_t KeyNumber() const = 0;

    virtual bool First() = 0;
    virtual bool Last() = 0;
    virtual bool Next() = 0;
    virtual bool Prev() = 0;

    // Sets the key columns in the buffer for a start at the current range:
    // the start bound (forwards) or the end bound (backwards), key columns
    // after the bounded ones filled with zero bytes (forwards) or 0xFF.
    virtual void SetStartKey() = 0;
    virtual void SetEndKey() = 0;

    // Whether the record in the buffer lies within the current range's start
    // bound (not below it) and end bound (not above it).
    virtual bool WithinStart() = 0;
    virtual bool WithinEnd() = 0;

    // True when the current range admits at most one record (one value of a
    // whole key without duplicates): once the cursor has returned a record of
    // it, the cursor goes on at the next range without reading past it.
    virtual bool SingleRecord() { return false; }
};
