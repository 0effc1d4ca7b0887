// SearchIndex: one candidate index of one table instance — the key it is on,
// the key columns it bounds (parts 1, 2, ... of the key, in order) and a list
// of key ranges, each range holding one StartEnd per bounded key part. It is
// the KeyRange a table cursor (StmtRel) walks when the candidate is chosen.
//
// Call order: made by WeighIndex (weigh_index.h): construct, AddAttr per key
// part, Build over the statement's WHERE, initKey; then StmtRel::ChooseIndex
// weighs it (Weigh) and the winner keeps only the bounds that are known when
// its table is read (KeepEarlierBounds); at every execution SortSELL; then
// the cursor calls First / Last at each start of its scan and the other
// KeyRange calls while it reads.
//
// Bound values are taken at First and Last (each start of the scan): a range
// with a bound that is NULL then admits nothing and is passed over; a bound
// whose value cannot be compared with the key column (text against number)
// leaves its side open. Ranges are never merged; they are walked in order of
// their starts when reading forwards and of their ends when reading
// backwards (overlapping ranges would otherwise lose records on the way
// back), ordered again at each start with the values of that start.
//
// Ownership: the candidate belongs to its table instance (StmtRel::indexes);
// it borrows the key columns (fields of that instance) and the operands of
// the WHERE's conditions, so the Where must outlive it, or the table instance
// must drop its candidates (StmtRel::ClearIndexes) first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/pobject.h"
#include "exec/key_range.h"
#include "exec/start_end.h"

class Condition;
class JoinOrder;
class Relation;
class StmtAttr;
class StmtRel;
class Where;

class SearchIndex : public PObject, public KeyRange {
    P_CLASS_IDENTITY(SearchIndex, PObject)

public:
    // Ranges beyond this many (from AND over ORs, or long IN lists) are
    // replaced by one open range: the scan reads the whole key instead.
    static constexpr std::size_t kMaxRanges = 1024;

    // A candidate on key `indexNumber_` (1 is the primary key) of `table_`.
    SearchIndex(StmtRel* table_, std::int32_t indexNumber_);
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;
    ~SearchIndex() override;

    // Clears the ranges, sets the key number; no parts, duplicates 1.
    void Init(std::int32_t indexNumber_);
    // Adds the next key part, bounded by nothing yet.
    void AddAttr(StmtAttr* column);

    // Turns the WHERE's condition tree into ranges: a condition of
    // `indexConditions` for which `applies` holds bounds the parts on its
    // columns, any other condition leaves them open; OR joins the ranges of
    // its operands, AND intersects them pairwise. 0, or -1 after an internal
    // error (the candidate then has one open range).
    std::int32_t Build(Where& where, const std::vector<const Condition*>& indexConditions,
        const std::function<bool(const Condition*)>& applies);

    // Collects the key's columns in part order (all of them, not only the
    // bounded ones) and its duplicates flag; sets firstColumn and joinBound.
    void initKey();

    // The weight ChooseIndex compares (larger is better); cuts ranges of a
    // join-bound candidate before their first column-bounded part as it goes.
    std::int32_t Weigh(const JoinOrder& order);
    // Opens every bound that depends on a table instance not read before
    // this one (or on this one): such values are unknown when the scan starts.
    void KeepEarlierBounds(const JoinOrder& order);

    // Per execution: LIKE bounds from the patterns' current values, then the
    // ranges in order of their starts.
    void SortSELL();

    // Whether the record in the table's buffer lies within the current
    // range's start (end) bound, comparing key parts in order. A key column
    // holding NULL (an image no value has) cannot be placed and counts as
    // within.
    bool IsTrueCondStart();
    bool IsTrueCondEnd();

    // Drops the parts of range `range` from its first column-bounded part on.
    void CutJoinFields(std::size_t range);
    // Deletes every range and part; joinBound 0.
    void Clear();

    // KeyRange.
    std::int32_t KeyNumber() const override { return indexNumber; }
    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prev() override;
    void SetStartKey() override;
    void SetEndKey() override;
    bool WithinStart() override { return IsTrueCondStart(); }
    bool WithinEnd() override { return IsTrueCondEnd(); }
    // One value on every column of a key without duplicates, when the
    // columns cover the whole key (as the file server describes it) and
    // each stores a value in one way only (text, unsigned binary), or in one
    // way that a scan from the value's image can meet (unsigned zoned).
    bool SingleRecord() override;

    // Writes the ranges to the trace log (when it is on).
    void TraceRanges() const;

    using Range = std::vector<StartEnd>;

    StmtRel* table = nullptr; // not owned
    std::int16_t indexNumber = 0;
    StmtAttr* firstColumn = nullptr;
    Relation* relation = nullptr;
    std::vector<Range> ranges;
    std::int32_t joinBound = 0;
    std::int16_t duplicates = 1;
    std::int16_t partCount = 0;
    std::vector<StmtAttr*> keyColumns; // every column of the key, in part order

private:
    // The values of one part's bounds for the scan under way.
    struct PartValues {
        StmtAttr* start = nullptr;
        StmtAttr* end = nullptr;
    };
    // Takes the current bound values of every range; marks ranges with a
    // NULL bound empty.
    void TakeValues();
    // Orders `sequence` by the ranges' starts (`starts`) or ends; bounds that
    // are columns decide only with `useColumns`.
    void SortRanges(bool starts, bool useColumns);
    int CompareBounds(std::size_t a, std::size_t b, bool starts, bool useColumns);
    // Moves to the first usable range in `sequence` from position `from`
    // going by `step`; false (cursor unchanged) when there is none.
    bool MoveTo(std::int64_t from, std::int64_t step);
    void SetKey(bool forwards);
    // Whether keyColumns cover the key's bytes and store each value one way.
    bool CoversWholeKey();
    StartEnd& Part(std::size_t range, std::size_t part) { return ranges[range][part]; }

    std::vector<StmtAttr*> parts; // the bounded key parts, in key order
    std::vector<std::vector<PartValues>> values;
    std::vector<char> usable;
    std::vector<std::size_t> sequence; // ranges in scan order
    std::int64_t current = -1;         // position in `sequence`
    bool fresh = false;                // no key set since First / Last
    std::int32_t wholeKey = -1;        // the columns cover the key: 1, 0, -1 not known yet
    std::int32_t single = -1;          // SingleRecord of the current range; -1 not known yet
    bool OneRecord();
};
