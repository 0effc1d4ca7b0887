// StmtTabCond: the record-type conditions of a multi-record file bound to one
// table instance. Each comparison of the file's condition tree reads the
// instance's field of its column and compares it with the condition's
// constant, so the instance can tell which record type its current record
// (or a record about to be written) is of, and therefore which of its fields
// hold data: a field defined under condition c exists only when c holds.
//
// Ownership: owns the constants and its copy of the tree's shape; the fields
// belong to the table instance, which owns this object and outlives it.
//
// Every call evaluates afresh: the statuses that let a shared operand be
// evaluated once live for one call only, so nothing is stale after the
// instance loads, clears or changes its record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/pobject.h"
#include "base/typed_list.h"

class DataBase;
class StmtAttr;
class TabCond;

class StmtTabCond : public PObject {
    P_CLASS_IDENTITY(StmtTabCond, PObject)

public:
    // Binds `tree` to the instance's `fields`: a comparison reads the field
    // whose column has the id of the condition's column. A comparison whose
    // column is not among the fields never holds.
    StmtTabCond(const TabCond& tree, StmtAttrList& fields, DataBase* db);
    StmtTabCond(const StmtTabCond&) = delete;
    StmtTabCond& operator=(const StmtTabCond&) = delete;
    ~StmtTabCond() override;

    // Whether condition n holds for the current record; 0 always holds, a
    // number without a condition never does.
    bool EvalCond(std::int32_t n);

    // The value a record about to be written gives a column (by column id),
    // or null when the write leaves that column as the record has it.
    using ValueOf = std::function<StmtAttr*(std::int32_t columnId)>;
    // Whether condition n holds for a record about to be written: each
    // comparison reads `values` first, the instance's field otherwise.
    bool EvalCond(std::int32_t n, const ValueOf& values);

    std::int32_t count() const { return static_cast<std::int32_t>(slots.size()); }

private:
    struct Slot;
    bool Eval(std::int32_t n, const ValueOf* values);
    bool Compare(Slot& slot, const ValueOf* values);

    std::vector<std::unique_ptr<Slot>> slots; // slot i: condition i + 1
};
