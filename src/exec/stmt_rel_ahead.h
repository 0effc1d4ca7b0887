// StmtRelAhead: the records a table cursor has read ahead from its indexed file
// through the file server's batched read (rfm_fetch), handed out one at a time
// exactly as rfm_next / rfm_previous without lock would hand them out.
//
// The batches grow from a few records after each start to the cursor's limit
// (the data source's BatchReads), within a byte budget, so that a short range
// or a join's inner table asks for little and a long scan for much. Records
// read ahead are dropped, and the file server's position put back to right
// after the last record handed out (the next batch carries that), whenever
// they may differ from what a read one by one would give: the connection wrote
// or rolled back since they were read (rfm_conn's write count), or the reading
// turned round. The one write that keeps them is the table cursor's own
// rewrite or delete of the record it has just handed out, when that changes
// no key (KeepOver): it neither moves nor alters any record ahead.
//
// Call order: Load any number of times; Settle before any other read on the
// file (a read that locks, a read of one record); Reset after every start
// (the position is new) and when the file is handed back.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pobject.h"

struct tRfmFile;

class StmtRelAhead : public PObject {
    P_CLASS_IDENTITY(StmtRelAhead, PObject)

public:
    // The next (forwards) or previous record into `buffer` of `length` bytes:
    // 0 with its byte count in `got`, or the status the read one by one would
    // have had (110 at the end; the file's status otherwise, also in its
    // connection). `most`: the largest batch to ask for.
    std::int32_t Load(tRfmFile* file, bool forwards, std::uint8_t* buffer, std::int32_t length,
        std::int32_t most, std::int32_t& got);
    // Puts the file server's position back to the last record handed out
    // when records read ahead are still unused; false when that fails (the
    // status is in the file's connection).
    bool Settle(tRfmFile* file);
    // Forgets everything, the batch size included.
    void Reset();
    // After a rewrite or delete of the record last handed out that changed
    // no key: when the connection's write count went from `before` to
    // `after` by that change alone (the batch was read at `before`), the
    // records read ahead stay in use. Otherwise nothing changes and the next
    // Load drops them as after any write.
    void KeepOver(std::uint32_t before, std::uint32_t after);

    // The smallest batch, asked for first after a start.
    static constexpr std::int32_t kFirstBatch = 8;
    // The most bytes a batch may take (the file server caps at 1 MiB).
    static constexpr std::int32_t kMaxBudget = 256 * 1024;

private:
    // Drops the records read ahead; the next request first puts the position back.
    void Abandon();

    std::vector<std::uint8_t> reply; // the records of the last batch
    std::int32_t replyLength = 0;
    std::int32_t offset = 0;   // where the next unused record starts
    std::int32_t records = 0;  // in the batch
    std::int32_t used = 0;     // handed out
    std::int32_t terminal = 0; // the status that follows the batch's records
    bool active = false;       // a batch is being handed out
    bool forwardsBatch = true; // its direction
    std::uint32_t writes = 0;  // the connection's write count when it was read
    bool resume = false;       // the next request puts the position back to
    std::int32_t resumeAt = 0; // right after this many records of the last batch
    std::int32_t nextBatch = kFirstBatch;
};
