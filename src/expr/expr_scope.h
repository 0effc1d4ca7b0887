// ExprScope: what an expression needs from the statement it belongs to.
//
// The statement handle lives above the expression layer, so expressions and
// conditions reach it through this interface: diagnostics are queued on it,
// column names are resolved by it, parameter markers are made by it, and it
// knows its table instances (names for printing, join order, record-type
// conditions) and its current time. The statement implements it; tests use a
// small in-memory one. An expression never owns its scope; the scope must
// outlive every expression made on it.
#pragma once

#include <cstdint>
#include <ctime>

#include "base/pstring.h"
#include "sql/toknum.h"

class DataBase;
class StmtAttr;
class StmtRel;

class ExprScope {
public:
    ExprScope() = default;
    ExprScope(const ExprScope&) = delete;
    ExprScope& operator=(const ExprScope&) = delete;
    virtual ~ExprScope() = default;

    // Queues a diagnostic with an error number of the error table and a text.
    virtual void ExprError(std::int32_t number, const PString& text) = 0;

    // Column resolvers. Each looks up a column by name, with the table
    // qualifier (empty when none; the resolver may fill it in), while the
    // aggregate `aggregate` is being parsed (K_NULL when none). Returns the
    // column's value, owned by the statement, and its table instance in *rel;
    // or null after queuing its own diagnostic ("Column not found").
    // GetTableName resolves against the tables of the statement (and of the
    // statements it is nested in); GetViewName against the result columns
    // (used for HAVING).
    virtual StmtAttr* GetTableName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate) = 0;
    virtual StmtAttr* GetViewName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate)
    {
        return GetTableName(column, qualifier, rel, aggregate);
    }

    // A new parameter marker's value, owned by the statement; null after
    // queuing a diagnostic.
    virtual StmtAttr* NewParam() = 0;

    // The connection whose settings steer literal values; may be null.
    virtual DataBase* ScopeDataBase() const = 0;

    // The name a table instance is printed with ("T" in T.C).
    virtual PString StmtRelName(const StmtRel* rel) const = 0;
    // The table instance's position in the join order (1 and up).
    virtual std::int32_t StmtRelOrder(const StmtRel* rel) const = 0;
    // False when `column` (of a table instance, with a record-type condition)
    // does not exist in the instance's current record.
    virtual bool FieldExists(StmtAttr& column) = 0;

    // The statement's current time: taken from the clock at its first use and
    // kept until the statement resets it.
    virtual std::time_t StatementTime() = 0;
};

// Which resolver an expression calls for its column names.
using ExprResolver = StmtAttr* (ExprScope::*)(const PString&, PString&, StmtRel**, toknum);
