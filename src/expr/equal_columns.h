// EqualColumns: a search condition that is nothing but equalities, joined by
// AND, each between a column of one table instance and a column of a table
// instance read before it (a join condition such as O.CUST = C.NO), decided
// for the records of the later instance without evaluating the condition.
//
// The shortcut only ever answers "holds": when the two columns of every
// equality have one definition (type, digits, length, scale, sign, flags, no
// date mask), the earlier column held a value equal to itself when its scan
// started (Arm: not NULL, a value that reads), and now both columns carry no
// NULL mark and the very bytes the earlier one had then, the comparison reads
// one value twice the same way, so it holds just as Where::Eval finds. In any
// other case Holds answers false and decides nothing: the caller evaluates
// the condition as usual. A range of the later table's key that already
// bounds its records by the earlier column hands out records of equal bytes,
// so the condition is seldom evaluated during such a join.
//
// Call order: Build once the join order is known (it tells whether the
// shortcut applies); Arm at each start of the later instance's scan; Holds
// for each of its records. Borrowed: the condition's operand values (fields
// of the table instances); the Where and the instances must outlive the
// object, or Build must run again.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pobject.h"

class ExprScope;
class StmtAttr;
class StmtRel;
class Where;

class EqualColumns : public PObject {
    P_CLASS_IDENTITY(EqualColumns, PObject)

public:
    EqualColumns() = default;
    EqualColumns(const EqualColumns&) = delete;
    EqualColumns& operator=(const EqualColumns&) = delete;
    ~EqualColumns() override = default;

    // Whether `where` is such a condition for the records of `current`, with
    // `scope` telling the join order; on false the object answers nothing.
    bool Build(const Where& where, const StmtRel* current, const ExprScope& scope);
    // Takes the earlier columns' bytes for the scan that starts now.
    void Arm();
    // True: the condition holds for the current records. False: unknown.
    bool Holds() const;

private:
    struct Pair {
        StmtAttr* here = nullptr;    // the column of the later instance
        StmtAttr* earlier = nullptr; // the column of an instance read before
        std::vector<std::uint8_t> saved;
        bool armed = false; // `saved` holds a value equal to itself
    };
    std::vector<Pair> pairs;
};
