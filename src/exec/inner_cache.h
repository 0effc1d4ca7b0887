// InnerCache: an inner table of a join held in memory. A table read after
// other tables in a nested loop is started once for every row of the tables
// before it; when that happens often enough for its size, the table is read
// once, whole, in the order of the key its scans use (through the file
// server's batched read), and every later scan is answered from memory: the
// start finds its position by the key bytes, as the file server does (a key
// the table holds through a hash of the keys, any other by binary search), and the
// reads walk the table cursor's key ranges exactly as StmtRel does, so each
// scan yields the same records in the same order as reading the file.
//
// When to read the table whole (Use, at every start of the table):
// - only with a file server that offers batched reads and BatchReads not 0;
// - once the table has been started `threshold` times (the data source's
//   JoinCache), its record count is asked once; the table is taken when the
//   records are no more than kRecordsPerStart for each start so far (a start
//   costs a few round trips, a record read in a batch a small part of one),
//   and when records and keys fit kBudget bytes. A table too large stays with
//   the nested loop for the rest of the execution, and memory stays bounded;
// - the keys must come in byte order; otherwise the table stays on file.
// Records written through the connection (also a rollback) drop the copy: the
// next start reads the file again, and a scan under way when the connection
// wrote goes back to the file: it starts on file at the key of the record it
// handed out last and reads past that key's records it had left behind (told
// apart by their primary keys), so that records written before or after that
// position are met or not exactly as by a scan on file. What other connections change after the
// table was read is not seen by the rest of the execution (as with records read ahead, for longer);
// the copy lives until the statement's cursor is closed.
//
// Call order: Use at each start of the table (it starts the scan when it
// answers true); while Serving, Read for each record. The table instance
// must outlive the cache and stay open while it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/pobject.h"

class StmtRel;
struct tRfmConn;
struct tRfmFile;

class InnerCache : public PObject {
    P_CLASS_IDENTITY(InnerCache, PObject)

public:
    // The most bytes of records, keys and their hash one cached table may take.
    static constexpr std::size_t kBudget = 64u << 20;
    // Records of the table the cache may read for each start of it so far.
    static constexpr std::int64_t kRecordsPerStart = 64;

    // Counts one start of `rel` and decides whether memory serves it; when it
    // does, the scan is started (Start) and the start's status is in
    // `status`. False: start the table on file as usual.
    bool Use(StmtRel& rel, std::int32_t threshold, bool backwards, std::int32_t& status);
    // Whether the scan under way is answered from memory.
    bool Serving() const { return serving; }
    // The next (previous) record of the scan into the table's buffer, within
    // its key ranges: 0, 110 at the end, 111 when the start found nothing, or
    // the table's status when going back to the file failed.
    std::int32_t Read(StmtRel& rel, bool backwards);

    // Records held; how often the table was read whole (for tests).
    std::size_t Records() const { return count; }
    std::uint32_t Loads() const { return loadsDone; }

private:
    bool Fresh(const StmtRel& rel) const;
    // Reads the table whole; false (memory freed) when it cannot or may not.
    bool Load(StmtRel& rel);
    using Segments = std::vector<std::pair<std::int32_t, std::int32_t>>; // offset, size
    // The byte segments of key `keyNumber` (1 the primary key) as the file
    // server describes them, and their total length.
    bool KeyLayout(
        tRfmFile* file, std::int32_t keyNumber, Segments& layout, std::size_t& length) const;
    static void KeyOf(const std::uint8_t* record, std::uint8_t* key, const Segments& layout);
    std::size_t HashOf(const std::uint8_t* key) const;
    void IndexKeys();
    // The first record whose key is `key`, or -1 when none has it.
    std::int64_t Lookup(const std::uint8_t* key) const;
    void Drop();
    std::int32_t Start(StmtRel& rel, bool backwards);
    // Positions by the key in the table's buffer: mode 7 (forwards) or 8.
    std::int32_t Position(StmtRel& rel, bool forwards);
    std::int32_t Next(StmtRel& rel, bool forwards);
    // Back to the file in the middle of a scan: goes on from the key of the
    // record the scan stands on, past the records it has left behind (or
    // starts again when it stands on none).
    std::int32_t Resume(StmtRel& rel, bool backwards);

    // Deciding.
    std::uint32_t starts = 0;
    std::int64_t recordCount = -1; // asked once; -1 not yet
    bool refused = false;          // too large or unusable: the nested loop stays

    // The copy: `count` records of `recordLength` bytes, and their keys
    // (`keyLength` bytes each), in key order.
    bool serving = false;
    bool loaded = false;
    tRfmFile* file = nullptr;             // the handle the copy was read through
    const tRfmConn* connection = nullptr; // its connection (not owned)
    std::uint32_t writes = 0;             // the connection's write count when it was read
    std::int32_t keyNumber = 0;
    std::int32_t recordLength = 0;
    Segments segments;
    std::size_t keyLength = 0;
    Segments primarySegments;
    std::size_t primaryLength = 0;
    std::size_t count = 0;
    std::vector<std::uint8_t> records;
    std::vector<std::uint8_t> keys;
    std::vector<std::uint8_t> probe; // the key a start looks for
    // The first record of each distinct key by the key's hash (open addressing,
    // linear probing; 0 an empty slot, else the record's index + 1), so that a
    // start on a key the table holds finds it without a search.
    std::vector<std::uint32_t> slots;
    std::size_t slotMask = 0;
    std::uint32_t loadsDone = 0;

    // The scan: the record it stands on (-1 before the first, count after
    // the last), whether the next read in either direction returns that
    // record (right after a start), whether the start found nothing, and
    // whether the last read handed out the record at `cursor`.
    std::int64_t cursor = -1;
    bool pending = false;
    bool lost = false;
    bool startedBackwards = false;
    bool standing = false;
    bool singleDone = false; // the record of a single-record range went out
};
