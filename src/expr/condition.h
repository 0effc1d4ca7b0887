// Condition: one node of a search condition in postfix order — a comparison,
// LIKE, a NULL test, an EXISTS test, or an AND / OR joining the two subtrees
// before it. NOT never appears as a node: the parser complements operators
// instead (Complement), which keeps SQL's three-valued results because every
// test involving a NULL operand is false in both its plain and its
// complemented form.
//
// Ownership: a node owns its operands and its subquery. Call order: construct,
// SetRight for a comparison, Complement any number of times, then Eval and
// toString any number of times.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"
#include "expr/expr_scope.h"
#include "sql/toknum.h"

class Expression;
class StmtRel;
class Subquery;

class Condition : public PObject {
    P_CLASS_IDENTITY(Condition, PObject)

public:
    // A comparison, LIKE or NULL test on `left_` (owned; may be null only for
    // AND and OR). Diagnostics go to `parser_`, which may be null.
    Condition(toknum op_, Expression* left_, ExprScope* parser_);
    // AND, OR, or an EXISTS test owning `subquery_`; `text_` is the subquery's
    // SQL text, printed back by toString.
    Condition(toknum op_, ExprScope* parser_, Subquery* subquery_ = nullptr,
        const PString& text_ = PString());
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    ~Condition() override;

    // The right operand of a comparison or LIKE (owned).
    void SetRight(Expression* right_);

    // Replaces `op` by its complement (< and >=, = and <>, > and <=, AND and
    // OR, LIKE and NOT LIKE, IS NULL and IS NOT NULL, EXISTS and NOT EXISTS,
    // BETWEEN and NOT BETWEEN, IN and NOT IN). Any other operator is an
    // internal error: `op` becomes 0 and -1 is returned.
    std::int32_t Complement();

    // Decides the node for the current records, `current` being the table
    // instance whose record is being tested (null, or a node without a scope:
    // every table is current).
    // A node that refers to a table instance later in the join order is not
    // yet decidable and yields 1. Returns 0 with `result` 1 or 0, or -1 after
    // a diagnostic. AND and OR are not evaluated here (see Where::Eval).
    std::int32_t Eval(StmtRel* current, std::int32_t& result);

    // Whether Eval, with the table instance at join position `order`
    // current, yields 1 without evaluating anything: the node refers to a
    // table instance read later (or is a join equality). False for a node
    // without a scope (every table is current then).
    bool WaitsFor(std::int32_t order) const;

    // Appends the node's SQL text (AND and OR nodes print nothing: Where
    // joins the texts).
    void toString(PString& out) const;

    bool IsBoolean() const { return op == K_AND || op == K_OR; }

    ExprScope* parser = nullptr;
    toknum op;
    Expression* left = nullptr;   // owned
    Expression* right = nullptr;  // owned
    Subquery* subquery = nullptr; // owned
    PString subqueryText;         // the SELECT of an EXISTS test
};
