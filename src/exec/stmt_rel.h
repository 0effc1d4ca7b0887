// StmtRel: one table instance of a statement — a table named in FROM (under its
// alias), or a relation the statement makes for itself (result rows, a grouping
// or DISTINCT stage, a catalog result set). It owns one record buffer in the
// layout of its Relation, one StmtAttr per column bound into that buffer, its
// ordering and grouping criteria and its open file, and it is the only object
// that moves records between the statement and storage.
//
// Storage by the relation's organisation:
//   'F' an indexed file of the file server (rfm_*), opened through the
//       connection's open-file cache (DataBase::FileOpenExists / Close);
//   'S' a Sort (sort.h): created, written, read forwards and backwards;
//   'B' a local file of fixed-length records: opened, read forwards, appended.
//
// Ownership: the fields, the buffer, the criteria lists, the candidate
// indexes and the Sort are owned;
// the relation is owned when its openMode is 2 (a relation the statement made),
// otherwise the connection owns it. `keyRange` is not owned: it is one of
// `indexes` (set by ChooseIndex) or a range the caller keeps. The connection
// must outlive the table instance.
//
// Call order: construct (or SetRel for a sort relation, then AddNewField per
// column — fields are added before the buffer exists); define criteria
// (DefineOrderGroup); Open ('F', 'B') or Create ('S'); Start or PrevStart, then
// ReadNext / ReadPrev any number of times (Write, UpdCurrent, DelCurrent in
// between); Close. Destruction closes, erases a statement-made relation and
// frees everything.
//
// Results: every storage operation returns the new `status` and keeps it:
// 0 success; 110 end of data (111 from storage: no record either); 101 not
// open (also after construction); 127 an operation the storage kind does not
// have, or no buffer; 117 an attempt to open a sort relation; otherwise the
// file server's status (147 when the file server cannot be reached — its text
// is then in rfm_errmsg of the connection) or a POSIX error number. Nothing is
// queued as a diagnostic: the executor turns statuses into diagnostics.
//
// Reading ahead: reads without lock of an indexed file go through the file
// server's batched read when it offers one and the data source's BatchReads is
// not 0 (stmt_rel_ahead.h); the records and statuses are those of reading one
// record at a time. Reads that lock, the single record of a point range, and
// every read after this instance wrote, go one record at a time — except
// after its own key-preserving changes of the record just read
// (KeepReadAheadOverOwnChanges).
//
// Point ranges: a range of one record of a whole unique key
// (KeyRange::SingleRecord) is read by its key — its start makes no call, and
// the read that follows is one keyed read (rfm_read, locking when asked); a
// key without a record goes on at the next range as a start past it would.
// Closing hands the file back, releasing its record locks only when a read
// asked for one.
//
// NULL: each record load (ReadNext, ReadPrev) clears the nullFlag of every
// field. Sort records carry one null indicator byte per field after the
// relation's recordLength bytes, written from the fields' nullFlag by Write and
// restored by the reads, so NULL survives ORDER BY, GROUP BY and UNION.
//
// Record types: an instance of a table of a multi-record file holds the
// file's record-type conditions bound to its fields (`tabCond`); a field
// defined under a condition exists in the current record only when the
// condition holds for it (FieldExists).
//
// Not here yet: the ON condition parsed into a Where, FillBuffer and CalcAggregate (they
// evaluate expressions and aggregates). Index selection (weigh_index.h) gives
// the instance its candidates; the cursor sees only the KeyRange seam.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/pobject.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/access_type.h"
#include "exec/key_range.h"
#include "exec/ord_criteria.h"
#include "exec/stmt_tab_cond.h"

class Attribute;
class DataBase;
class JoinOrder;
class Relation;
class SearchIndex;
class Sort;
class StmtAttr;
class StmtRelAhead;

// One ORDER BY or GROUP BY column: the column it names and its direction.
struct OrderColumn {
    const Attribute* column = nullptr;
    bool descending = false;
};

class StmtRel : public PObject {
    P_CLASS_IDENTITY(StmtRel, PObject)

public:
    // A table instance of `relation_` (may be null) on `database_`, named
    // `alias` when given, else after the relation.
    StmtRel(Relation* relation_, DataBase* database_, const char* alias = nullptr);
    StmtRel(const StmtRel&) = delete;
    StmtRel& operator=(const StmtRel&) = delete;
    ~StmtRel() override;

    // Binds the instance to a relation (or none): one field per attribute,
    // the buffer when the relation's recordLength is known; status 101.
    void init(Relation* relation_);
    // Empties the instance and makes it a new, empty sort relation of the
    // connection (owned); `name` becomes the relation's name.
    void SetRel();
    // SetRel, then one visible field per value, in order (each taking over the
    // value's kind).
    void SetRel(StmtAttrList& values);
    // Adds a visible (hidden) column made from `value`'s column to a sort
    // relation, and a field for it named `name` when given, else after the
    // column; the field takes over the value's kind. Null when the instance
    // has no relation or is open.
    StmtAttr* AddNewField(StmtAttr* value, const PString* name = nullptr);
    StmtAttr* AddNewInvis(StmtAttr* value);

    // Visible fields in order (hidden columns skipped); null after the last.
    StmtAttr* GetFirstField();
    StmtAttr* GetNextField();
    // The first field of that name, ignoring case; null when none.
    StmtAttr* getByName(const PString& wanted);

    std::int16_t getRelCond() const;
    const PString& getRelCondWhere() const;
    // Whether `field` (one of this instance's) holds data in the current
    // record: always, unless its column is defined under a record-type
    // condition that does not hold for the record.
    bool FieldExists(const StmtAttr& field);
    std::int32_t GetCursorName(PString& out) const;

    // Allocates the buffer when there is none (the relation lays out its
    // columns first) and points every field into it.
    void BufferStmtRelAlloc();

    std::int32_t Open();
    std::int32_t Create();
    std::int32_t Close();
    std::int32_t Erase();
    // Start: from the first key range (or the start of the primary key);
    // PrevStart: from the last one (or its end), for reading backwards.
    std::int32_t Start();
    std::int32_t PrevStart();
    // Positions at the current key range's start (end).
    std::int32_t StartNext();
    std::int32_t StartPrev();
    // Loads the next (previous) record of the scan into the buffer; `lock` 1
    // locks it on the file server.
    std::int32_t ReadNext(int lock = 0);
    std::int32_t ReadPrev(int lock = 0);
    std::int32_t Write();
    std::int32_t UpdCurrent();
    std::int32_t DelCurrent();
    // Whether every UpdCurrent / DelCurrent from now on changes (removes) the
    // record this instance has just read, and no key of it — a searched
    // UPDATE that sets no key column, a searched DELETE. The records read
    // ahead then stay in use across those changes (a write by anything else
    // still drops them); otherwise an instance that wrote reads one record at
    // a time from then on. Off at construction.
    void KeepReadAheadOverOwnChanges(bool keep);
    // Whether this instance's scans are read to their end before anything
    // else is done with the rows (the first table of a result that is sorted
    // or stored whole before its first row goes out): reading ahead then
    // grows to the largest batch the file server serves, whatever smaller
    // BatchReads above 0 the data source sets. Off at construction.
    void ReadWholeScans(bool whole) { readsWhole = whole; }

    // Sets every field to NULL.
    void Clear();

    // Replaces `*criteria` with one criterion per field whose column is an
    // item's column (same id), in item order.
    void DefineOrderGroup(
        const std::vector<OrderColumn>& items, OrdCriteriaCopyList** criteria) const;

    // Index selection (weigh_index.h), once the join order is known: keeps
    // the heaviest candidate of `indexes` as `keyRange` (null when none
    // weighs enough: a full scan). Returns the chosen key number, 0 for none.
    std::int32_t ChooseIndex(const JoinOrder& joinOrder);
    // At each execution: completes LIKE ranges and orders every candidate's
    // ranges.
    void SortIndexes();
    // Deletes the candidates (and the chosen key range with them).
    void ClearIndexes();

    // Empties the instance: fields, relation (when owned), buffer, criteria,
    // candidates; then init with no relation.
    void DeleteRel();

    // The Sort of an open sort relation, else null.
    Sort* GetSort() const;
    // Bytes of the buffer: recordLength, plus one null indicator per field
    // for a sort relation.
    std::int32_t BufferLength() const;

    PString name;
    std::uint8_t* buffer = nullptr; // owned
    Relation* relation = nullptr;   // owned when its openMode is 2
    std::uint32_t isOpen = 0;
    accessType access;
    KeyRange* keyRange = nullptr;   // chosen key ranges, or null for a full scan; not owned
    PCopyList<SearchIndex> indexes; // candidate indexes; owned
    std::int32_t status = 101;
    StmtAttrList fields; // owned
    std::uint16_t order = 0;
    OrdCriteriaCopyList* orderCriteria = nullptr; // owned
    OrdCriteriaCopyList* groupCriteria = nullptr; // owned
    DataBase* database = nullptr;                 // not owned
    PString condText;
    std::unique_ptr<StmtTabCond> tabCond; // record-type conditions, or null
    std::uint32_t outerJoin = 0;
    std::int32_t matched = 0;
    // Records loaded from storage by ReadNext / ReadPrev since construction,
    // those the key range then passed over included (measuring scans).
    std::uint32_t loads = 0;

private:
    bool IsSort() const;
    StmtAttr* AddField(Attribute* column, StmtAttr* value, const PString* fieldName);
    void PrepareFieldChange();
    void ResolveCriteria(OrdCriteriaCopyList* criteria) const;
    std::int32_t SetStatus(std::int32_t value);
    // The next (forwards) or previous record from storage, without the
    // key-range test.
    std::int32_t Load(bool forwards, int lock);
    void AfterLoad();
    void PutNullIndicators();
    std::int32_t StartFile(int mode);
    // After a single-record range, its record returned (`returned`) or found
    // missing: starts at the next (previous) range; false when there is none
    // (status 110) or on a failure.
    bool NextSingle(bool forwards, bool returned = true);
    // ReadNext (forwards) or ReadPrev, kept inside the key ranges.
    std::int32_t readInRange(bool forwards, int lock);
    std::int32_t Returned();

    bool singleDone = false; // the current range's one record was returned
    // The current range is one record of a whole unique key: the next load
    // reads it by its key (LoadByKey) instead of after a start.
    bool keyedRead = false;
    bool skipSingle = false; // a restart may load that record again: skip it
    std::vector<std::uint8_t> singleRecord;
    // The bytes of the buffer a write or rewrite sends.
    std::int32_t WriteLength() const;
    // Records read ahead from an indexed file (stmt_rel_ahead.h); made at the
    // first read that may use them. A table instance that writes reads one
    // record at a time from then on (`writer`).
    std::unique_ptr<StmtRelAhead> ahead;
    bool writer = false;
    bool keepAhead = false;  // KeepReadAheadOverOwnChanges
    bool readsWhole = false; // ReadWholeScans
    // Starts a rewrite or delete of the record just read: the connection's
    // write count before it. ChangedOwn then keeps the read-ahead across it.
    std::uint32_t BeginChange();
    void ChangedOwn(std::uint32_t before);
    bool ReadsAhead(int lock);
    std::int32_t LoadIndexed(bool forwards, int lock);
    // The record with the key in the buffer (rfm_read on the range's key);
    // 111 when there is none.
    std::int32_t LoadByKey(int lock);
};
