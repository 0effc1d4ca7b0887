// StartEnd: the bounds of one key part within one key range of a candidate
// index — a start value with its operator (>=, > or =), an end value with its
// operator (<=, < or =), or a LIKE pattern whose fixed prefix gives both at
// execution.
//
// A start admits column values not below it (>= and =) or above it (>); an
// end admits values not above it (<= and =) or below it (<). A part without
// a start or an end is open on that side. Ranges may be wider than the
// conditions they come from, never narrower: the WHERE clause still decides
// every record read.
//
// Ownership: `column` is the key column's value in its table instance's
// buffer; `start`, `end` and `likePattern` are operands of the statement's
// conditions. None of them is owned: the Where and the table instances must
// outlive the part. The values BuildLike makes are owned (shared between
// copies of the part).
//
// Call order: construct on a key column, AddCond / AndCond while the ranges
// are built, BuildLike at each execution, then the bound values (StartValue,
// EndValue) while a scan runs.
#pragma once

#include <cstdint>
#include <memory>

#include "base/pobject.h"
#include "sql/toknum.h"

class Expression;
class StmtAttr;

class StartEnd : public PObject {
    P_CLASS_IDENTITY(StartEnd, PObject)

public:
    // How a bound is classed when two parts are intersected: none, a
    // constant (anything but a plain column), or a column of a table.
    enum BoundKind : std::int32_t { kNone = 0, kConstant = 1, kColumn = 2 };

    explicit StartEnd(StmtAttr* column_ = nullptr) : column(column_) { }
    StartEnd(const StartEnd&) = default;
    StartEnd& operator=(const StartEnd&) = default;
    ~StartEnd() override = default;

    // Bounds this part by the condition `left op right`, one side of which is
    // this part's column (compared by value pointer). A later bound replaces
    // an earlier one on the same side. 0, or -1 ("Bad Addcond") for an
    // operator that bounds nothing or a condition on another column.
    std::int32_t AddCond(Expression* left, toknum op, Expression* right);

    // The part admitting what both `a` and `b` admit (or more): for each side
    // the bound of one of them, preferring constants over columns and, between
    // two of a kind, `a`'s. A LIKE pattern replaces the bounds of the result.
    static StartEnd AndCond(const StartEnd& a, const StartEnd& b);

    // For a part with a LIKE pattern: reads the pattern's current value and
    // makes the start and end of its fixed prefix (none when the pattern
    // starts with a wildcard or is NULL).
    void BuildLike();

    // The current bound values, null when the side is open. A LIKE bound is
    // held by the part; any other is the operand's value, evaluated.
    StmtAttr* StartValue() const;
    StmtAttr* EndValue() const;

    bool HasStart() const { return start != nullptr || likeStart != nullptr; }
    bool HasEnd() const { return end != nullptr || likeEnd != nullptr; }
    BoundKind StartKind() const;
    BoundKind EndKind() const;

    // The column an operand is when it is a plain column of a table instance
    // (no aggregate, no arithmetic), else null.
    static StmtAttr* ColumnOf(const Expression* operand);
    static BoundKind KindOf(const Expression* operand);

    StmtAttr* column = nullptr;
    Expression* start = nullptr;
    toknum startOp = toknum(0);
    Expression* end = nullptr;
    toknum endOp = toknum(0);
    Expression* likePattern = nullptr;
    std::shared_ptr<StmtAttr> likeStart; // made by BuildLike
    std::shared_ptr<StmtAttr> likeEnd;   // made by BuildLike
};
