// Position of an open indexed file: the key last started (the primary key after
// open) and where in that key's order the last record read stands.
//
// Reading is two steps so that a caller can refuse a record (a lock held by
// another connection) without moving: peek() finds the record a read would
// return, accept() moves there and hands its bytes over. start() positions
// directly; find() and moveTo() are a read by key in two steps.
// After open: next gives the first record, previous the last. After a start
// the record found is returned by the following next or previous, whichever
// comes. After the end in one direction, reading on in that direction gives
// kEndOfFile again and reading back gives the record at that end. After a
// failed start the position is lost: reads answer kNoRecord until a new start.
//
// Reading ahead: a peek fetches up to kReadAhead records in the reading
// direction at once and serves the following peeks from them for as long as the
// file's version shows no change (no write by anyone in this process since).
// Each further fetch that goes on where the last one ended, in the same
// direction and with no change in between, takes twice as many records, up to
// kReadAheadMost; anything else starts again at kReadAhead. The records' buffers
// are kept and reused, so that a long read allocates nothing per record.
#pragma once

#include "fileserver/storage_file.h"

#include <span>

namespace brindle {

enum class Direction { Next, Previous };

class Cursor {
public:
    std::size_t keyNo() const { return keyNo_; }

    // On kOk, rec points at the record, valid until the next call on the cursor.
    Status peek(StorageFile& file, Direction dir, const FoundRecord*& rec);
    // Only right after a successful peek: moves onto that record; returns its
    // bytes, valid until the next call on the cursor.
    std::span<const std::uint8_t> accept();
    // Whether the last peek ran off the end: the cursor then rests beyond it.
    void hitEnd(Direction dir);

    // Start mode 7 (first key >= value) or 8 (last key <= value); value may be a
    // leading part of the key.
    Status start(StorageFile& file, std::size_t keyNo, std::string_view value, bool atMost,
        FoundRecord& out);
    // First record whose key equals value. The cursor does not move: a read
    // that the caller refuses (buffer too small, record locked) keeps the position.
    Status find(StorageFile& file, std::size_t keyNo, std::string_view value, FoundRecord& out);
    // Moves onto rec, found by find(); reading then follows key keyNo.
    void moveTo(std::size_t keyNo, const FoundRecord& rec);

    // A saved position: restore() puts the cursor back exactly there, so that
    // reading on gives what it would have given right after mark().
    struct Mark {
        int state = 0;
        std::size_t keyNo = 0;
        bool pending = false;
        std::string key;
        std::int64_t seq = 0;
    };
    Mark mark() const { return Mark {int(state_), keyNo_, pending_, key_, seq_}; }
    // As mark(), into m, reusing its buffer.
    void markInto(Mark& m) const;
    void restore(const Mark& m);

    static constexpr std::size_t kReadAhead = 32;
    static constexpr std::size_t kReadAheadMost = 1024;
    static constexpr std::size_t kReadAheadBytes = 64 * 1024;      // with kReadAhead records
    static constexpr std::size_t kReadAheadMostBytes = 512 * 1024; // with more

private:
    void dropAhead() { aheadEnd_ = 0, aheadAt_ = 0, aheadSize_ = kReadAhead; }

    enum class State { Unpositioned, At, BeforeFirst, AfterLast, Lost };
    State state_ = State::Unpositioned;
    std::size_t keyNo_ = 0;
    bool pending_ = false; // a start found a record that the next read returns
    std::string key_;
    std::int64_t seq_ = 0;
    // ahead_[aheadAt_ .. aheadEnd_): the records after the position, in
    // aheadDir_ order; elements past aheadEnd_ only keep their buffers.
    std::vector<FoundRecord> ahead_;
    std::size_t aheadAt_ = 0;
    std::size_t aheadEnd_ = 0;
    std::size_t aheadSize_ = kReadAhead; // records the next fetch asks for
    Direction aheadDir_ = Direction::Next;
    std::uint64_t aheadVersion_ = 0;
};

} // namespace brindle
