// Where: one boolean search condition of a statement (WHERE, HAVING, ON, the
// WHERE of UPDATE and DELETE), held as a postfix list of Condition nodes.
//
// Parsing pushes NOT down into the nodes (De Morgan), rewrites
// x BETWEEN a AND b as x >= a AND x <= b and x IN (a, b) as x = a OR x = b,
// each rewrite being one complete subtree. The parser is iterative: only the
// nesting of parentheses costs depth, and that is bounded by MaxNesting
// (a syntax error beyond it).
//
// Life: construct with the statement's scope, then Parse one or more times
// (each later condition is ANDed with what is there), Eval any number of
// times, Clear to start again. A failed Parse leaves the nodes of earlier
// successful parses unchanged. Eval is not re-entrant for one Where (it keeps
// its work stack between calls so that a row costs no allocation).
#pragma once

#include <cstdint>
#include <memory>

#include "base/pobject.h"
#include "base/pstack.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "expr/condition.h"
#include "expr/expr_scope.h"

class Expression;
class Lex;
class StmtRel;
class SubqueryFactory;
class Token;

class Where : public PObject {
    P_CLASS_IDENTITY(Where, PObject)

public:
    // Deepest nesting of parentheses in a condition (including the groups of
    // its expressions and subqueries).
    static constexpr std::int32_t MaxNesting = 128;

    // `parser_` receives the diagnostics and knows the table instances;
    // `resolver_` (a member of the scope) resolves the operands' columns;
    // `subqueries_` parses EXISTS subqueries (null: EXISTS is refused).
    // Neither object is owned.
    Where(ExprScope* parser_, ExprResolver resolver_, std::int32_t aggregatesAllowed_,
        SubqueryFactory* subqueries_ = nullptr);
    Where(const Where&) = delete;
    Where& operator=(const Where&) = delete;
    ~Where() override;

    // Parses a condition from the token after `start` (from the first token
    // when `start` is null) and appends it; when nodes were already there, an
    // AND node joins the old and the new condition. Returns 0, or -1 after one
    // syntax diagnostic (the nodes of this parse are then dropped). On return
    // the cursor stands before the first token that is not part of the
    // condition.
    std::int32_t Parse(Lex& lex, const Token* start);

    // Evaluates the condition for the current records: 0 with `result` 1 or
    // 0 (an empty condition is true), -1 after a diagnostic.
    std::int32_t Eval(StmtRel* current, std::int32_t& result);

    // Whether Eval(current) finds every condition waiting for a table
    // instance read after `current` (Condition::WaitsFor): its result is then
    // 1 whatever the records hold, and it need not run. False for an empty
    // condition or without a scope.
    bool WaitsAt(const StmtRel* current) const;

    // Complements the last complete subtree of `conditions`: 0, or -1 when a
    // node has no complement (an internal error; that node's `op` becomes 0).
    std::int32_t Complement();

    // Re-checks every operand and subquery before execution: 0, or -1 at the
    // first failure (after its diagnostic).
    std::int32_t verifyExpression();

    // Deletes every node and empties `indexConditions`.
    void Clear();

    // Appends the condition as SQL text (nothing for an empty condition).
    void toString(PString& out) const;

    ConditionList indexConditions;   // chosen by index selection; not owned
    PCopyList<Condition> conditions; // postfix order; owned
    ExprScope* parser = nullptr;
    ExprResolver resolver = nullptr;
    std::int32_t aggregatesAllowed = 0;
    SubqueryFactory* subqueries = nullptr;

private:
    class Reader;
    friend class Reader;

    // Marks condition groups and subqueries in the tokens after the cursor,
    // then returns the cursor to where it was.
    std::int32_t PreScan(Lex& lex);
    // Reports a syntax error on the statement; always -1.
    std::int32_t fail(const PString& text) const;

    std::unique_ptr<PBoolSStack> work;
};
