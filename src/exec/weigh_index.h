// Index selection: turning a statement's WHERE clause into key ranges, so that
// each table instance reads only the records that can qualify.
//
// Call order for one statement:
//   1. WeighIndex(where) once, after the WHERE clause is complete: fills
//      where.indexConditions and gives each table instance its candidate
//      indexes (StmtRel::indexes). An ON condition kept apart from the WHERE
//      and decided at one table instance (the inner table of a join) may give
//      that table more candidates: WeighIndex(on, table).
//   2. table.ChooseIndex(order) for every table instance, once the join order
//      is fixed (StmtRel::order set): keeps the best candidate as the table's
//      key range (StmtRel::keyRange), or none for a full scan.
//   3. table.SortIndexes() at the start of every execution, once parameter
//      values are known.
//   4. table.Start() / PrevStart() and ReadNext() / ReadPrev() as usual: the
//      cursor starts at each range and stops past it. Bounds that come from
//      earlier tables' rows are read again at every start.
// Re-planning: table.ClearIndexes() and where.indexConditions.RemoveAll()
// before WeighIndex runs again; candidates borrow the WHERE's operands, so the
// Where must not be cleared while its candidates exist.
//
// The WHERE is still evaluated for every record: ranges only narrow the scan,
// they may be wider than the condition but never narrower. Nothing here
// queues a diagnostic; internal inconsistencies go to PError::InternalError.
#pragma once

#include <cstdint>

class Attribute;
class StmtAttr;
class StmtRel;
class Where;

// Which table instances a statement reads before others.
class JoinOrder {
public:
    virtual ~JoinOrder() = default;
    // True when `first` is read before `second` (its current row is known
    // while `second` is scanned): an earlier table of the join order, or a
    // table of an enclosing statement.
    virtual bool RedBefore(const StmtRel* first, const StmtRel* second) const = 0;
};

// The join order of the tables' `order` numbers (1 first; 0 not placed).
class JoinOrderByNumber : public JoinOrder {
public:
    bool RedBefore(const StmtRel* first, const StmtRel* second) const override;
};

// Fills where.indexConditions with the conditions that can bound a key and
// adds to each table instance one candidate per key whose first column they
// bound; with `only`, to that table instance alone (the records of no other
// table may be narrowed by the condition). 0, or -1 after an internal error
// (the conditions found so far stay; no candidate is made then).
std::int32_t WeighIndex(Where& where, StmtRel* only = nullptr);

// Whether a key column's stored bytes sort in the order of its values, so
// that the file server's key order is the order of comparison: text without
// a collating sequence, unsigned decimal and binary formats, the ordered
// packed format, and dates whose mask runs from the four-digit year down.
// Signed decimal and binary images do not (a negative zoned or packed value
// carries its sign in its last byte or nibble, a negative binary one sorts
// after every positive one), whatever the data source's SignedIndex says;
// native and floating formats are byte-swapped or signed in ways the key
// order does not follow either.
bool KeyOrderFollowsValues(const Attribute& column);
