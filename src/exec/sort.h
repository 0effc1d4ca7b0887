// Sort: the temporary record store behind every relation a statement makes for
// itself (results, grouping and DISTINCT stages, ORDER BY, UNION, catalog
// result sets). It takes fixed-length records, keeps them in memory within a
// memory budget, spills sorted runs to temporary files (SortFile) when the
// budget is used up, merges runs k ways, and delivers the records in the order
// of its criteria, forwards or backwards. Without criteria it is a plain store
// that returns the records in the order they were written.
//
// Order: records compare by the key images of their criteria (OrdCriteria);
// equal records come back in the order they were written (the sort is stable),
// so records equal under GROUP BY criteria are always adjacent. Each record is
// kept with its key image in front of it: sorting and merging compare bytes
// (memcmp) and never decode a column twice. In memory only slots move (the
// next 8 bytes of the key and the entry number): a stable radix sort by 8
// bytes of the key at a time, each group of equal bytes then sorted by the
// next 8, so no comparison reads an entry.
//
// Memory: the record area and its slot arrays grow up to the budget given at
// construction (DefaultMemoryBudget when 0); a store that stays within it never
// touches the disk. Spilled runs hold no memory while idle; a merge holds one
// read buffer per run. Runs are merged 16 at a time by level (a merge of 16
// runs of one level makes one run of the next), so every record is rewritten
// only a logarithmic number of times.
//
// Call order: construct, Write any number of times, SeekStart or SeekEnd (the
// first one sorts), then Read / ReadPrev any number of times; SeekStart and
// SeekEnd may be called again. A Write after reading has begun adds the record
// and the next SeekStart or SeekEnd sorts again. Reading is a cursor: after a
// forward read a backward read returns the record before the one just read.
//
// Results: 0; 110 at the end of the data in either direction (also ReadPrev
// right after SeekStart and Read right after SeekEnd); 116 when memory cannot
// be had; a system error number when a run file cannot be created, written or
// read (28 for a short write without one). `status` keeps the last result.
// The criteria list is read at construction and not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/pobject.h"
#include "base/typed_list.h"
#include "exec/ord_criteria.h"
#include "exec/sort_file.h"

class Sort : public PObject {
    P_CLASS_IDENTITY(Sort, PObject)

public:
    // Records of `recordLength` bytes (at least 1) ordered by `criteria` (null
    // or empty: no order). `memoryBudget` bytes of records and slots in memory;
    // 0 takes DefaultMemoryBudget. At least one record is always held.
    Sort(std::int32_t recordLength, const OrdCriteriaCopyList* criteria,
        std::int64_t memoryBudget = 0);
    Sort(const Sort&) = delete;
    Sort& operator=(const Sort&) = delete;
    ~Sort() override;

    // Copies recordLength bytes of `record` into the store.
    std::int32_t Write(const void* record);
    std::int32_t SeekStart();
    std::int32_t SeekEnd();
    // Copies the next (previous) record into `out` (recordLength bytes).
    std::int32_t Read(void* out);
    std::int32_t ReadPrev(void* out);

    // Negative, 0 or positive: the order of two records under the criteria.
    int Compare(const void* a, const void* b);

    std::int32_t RecordLength() const { return recordLength; }
    // Records the memory holds at most; records now in memory; runs on disk.
    std::int64_t Capacity() const { return capacity; }
    std::int64_t InMemory() const { return inMemory; }
    std::int32_t RunCount() const { return static_cast<std::int32_t>(runs.size()); }
    bool Sorted() const { return sorted; }

    // The budget of stores constructed with 0 (16 MiB unless set: larger areas sort slower, as the
    // slots outgrow the caches).
    static std::int64_t DefaultMemoryBudget();
    static void SetDefaultMemoryBudget(std::int64_t bytes);

    std::int32_t status = 0;

private:
    struct Slot {
        std::uint64_t prefix; // 8 bytes of the key image, big-endian (the first 8 until sorting)
        std::uint32_t index;  // entry number in the area (arrival order)
    };

    std::uint8_t* EntryAt(std::uint32_t index) const
    {
        return area + std::size_t {index} * entrySize;
    }
    void EncodeKey(const std::uint8_t* record, std::uint8_t* image) const;
    bool Grow();
    // Orders the slots by the key images, arrival order among equal keys.
    void SortMemory();
    // Sorts slots [first, last) by their prefixes, keeping their order among equals.
    void SortChunk(std::size_t first, std::size_t last);
    std::int32_t Spill();
    // Merges the runs from `first` on (and the memory when `withMemory`) into
    // one new run that replaces them.
    std::int32_t Merge(std::size_t first, bool withMemory);
    std::int32_t MakeSort();
    std::int64_t ReadableCount() const;
    const std::uint8_t* ReadableEntry(std::int64_t index);
    std::int32_t SetStatus(std::int32_t value) { return status = value; }

    std::vector<OrdCriteria> criteria;
    std::vector<std::int32_t> imageLengths;
    std::int32_t recordLength;
    std::int32_t keyLength = 0;
    std::int32_t entrySize = 0;
    std::int64_t budget;
    std::int64_t capacity = 1;
    std::int64_t ioBuffer = 0;

    std::uint8_t* area = nullptr;
    std::int64_t areaEntries = 0;
    std::vector<Slot> slots;
    std::vector<Slot> spare;    // the radix sort's second array
    bool inArrivalOrder = true; // slots[i].index == i
    std::int64_t inMemory = 0;

    std::vector<std::unique_ptr<SortFile>> runs; // oldest first
    SortFile* reader = nullptr;                  // the single sorted run, or null
    std::int64_t position = -1;
    bool sorted = false;

    std::vector<std::uint8_t> scratchA, scratchB;
};
