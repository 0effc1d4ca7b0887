// Condition: complement, evaluation and SQL text of one node of a search condition.
#include "expr/condition.h"

#include <limits>

#include "base/perror.h"
#include "diag/errors.h"
#include "expr/expression.h"
#include "expr/subquery.h"
#include "values/stmt_attr.h"

namespace {

// The complement pairs; each row lists both directions.
struct ComplementPair {
    toknum a;
    toknum b;
};

// Complement scans these rows in order and swaps on a match in either column; each operator
// appears in one row only, so '<' becomes GREATER_EQUAL and GREATER_EQUAL becomes '<' again.
constexpr ComplementPair kComplements[] = {
    {toknum('<'), GREATER_EQUAL},
    {toknum('='), NOT_EQUAL},
    {toknum('>'), LESS_EQUAL},
    {K_AND, K_OR},
    {K_BETWEEN, NOT_BETWEEN},
    {K_EXISTS, NOT_EXISTS},
    {K_IN, NOT_IN},
    {K_LIKE, NOT_LIKE},
    {IS_NULL, IS_NOT_NULL},
};

// The operators Eval decides with StmtAttr::Compare, passing the operator through; each needs both
// operands.
bool isComparison(toknum op)
{
    switch (static_cast<std::int32_t>(op)) {
    case '<':
    case '=':
    case '>':
    case GREATER_EQUAL:
    case LESS_EQUAL:
    case NOT_EQUAL:
    case K_LIKE:
    case NOT_LIKE: return true;
    default: return false;
    }
}

} // namespace

Condition::Condition(toknum op_, Expression* left_, ExprScope* parser_)
    : parser(parser_), op(op_), left(left_)
{
}

Condition::Condition(toknum op_, ExprScope* parser_, Subquery* subquery_, const PString& text_)
    : parser(parser_), op(op_), subquery(subquery_), subqueryText(text_)
{
}

// Copying is deleted, so each operand and subquery has exactly one owner and is deleted once here.
Condition::~Condition()
{
    delete left;
    delete right;
    delete subquery;
}

void Condition::SetRight(Expression* right_)
{
    // Calling SetRight again frees the earlier right operand rather than leaking it.
    delete right;
    right = right_;
}

std::int32_t Condition::Complement()
{
    for (const ComplementPair& pair : kComplements) {
        if (op == pair.a) {
            op = pair.b;
            return 0;
        }
        if (op == pair.b) {
            op = pair.a;
            return 0;
        }
    }
    PError::InternalError("Unknown operator in Invert");
    op = toknum(0);
    return -1;
}

std::int32_t Condition::Eval(StmtRel* current, std::int32_t& result)
{
    // With no current instance or no scope, order is the largest int, so no operand counts as
    // later and nothing waits. Example: current at position 2 and a left column of the instance at
    // position 3 gives 3 > 2, an undecided node.
    const std::int32_t order = current != nullptr && parser != nullptr
        ? parser->StmtRelOrder(current)
        : std::numeric_limits<std::int32_t>::max();
    // Preset to 1 so that every early return below reads as "holds for now" to the caller.
    result = 1;
    if (left != nullptr && left->getHighestStmtRelOrder() > order)
        return 0;
    // A join equality is never evaluated here; it always yields 1.
    if (op == JOIN_EQUAL)
        return 0;
    if (isComparison(op)) {
        if (left == nullptr || right == nullptr) {
            PError::InternalError("Invalid operator in Eval");
            return -1;
        }
        if (right->getHighestStmtRelOrder() > order)
            return 0;
        StmtAttr* l = left->getValueUpdated();
        StmtAttr* r = right->getValueUpdated();
        result = l->Compare(*r, op, 0);
        return 0;
    }
    switch (static_cast<std::int32_t>(op)) {
    case IS_NULL:
    case IS_NOT_NULL: {
        if (left == nullptr)
            break;
        // A field that does not exist in the current record's type reads as
        // NULL here (getValueUpdated marks it).
        const bool isNull = left->getValueUpdated()->isNull();
        // Example: IS NOT NULL on a NULL value compares false with true, so result is 0.
        result = (op == IS_NULL) == isNull ? 1 : 0;
        return 0;
    }
    case K_EXISTS:
    case NOT_EXISTS: {
        if (subquery == nullptr) {
            if (parser != nullptr)
                parser->ExprError(ERR_SYNTAX, "EXISTS without SubQuery");
            return -1;
        }
        // A correlated subquery is only meaningful once the outer table
        // instances it refers to hold their current records.
        if (subquery->OuterOrder() > order)
            return 0;
        std::int32_t found = 0;
        if (subquery->Exists(found) != 0)
            return -1;
        // Example: NOT EXISTS with found 0 compares false with false, so result is 1.
        result = (op == K_EXISTS) == (found != 0) ? 1 : 0;
        return 0;
    }
    default: break;
    }
    PError::InternalError("Invalid operator in Eval");
    return -1;
}

bool Condition::WaitsFor(std::int32_t order) const
{
    // The early returns of Eval that leave the result at 1.
    if (parser == nullptr)
        return false;
    if (left != nullptr && left->getHighestStmtRelOrder() > order)
        return true;
    if (op == JOIN_EQUAL)
        return true;
    // Without both operands Eval reports an internal error instead of waiting, so this is false
    // then.
    return isComparison(op) && left != nullptr && right != nullptr &&
        right->getHighestStmtRelOrder() > order;
}

void Condition::toString(PString& out) const
{
    PString l;
    PString r;
    if (left != nullptr)
        left->toString(l);
    if (right != nullptr)
        right->toString(r);
    switch (static_cast<std::int32_t>(op)) {
    case '<':
    case '=':
    case '>':
    case JOIN_EQUAL:
        if (left == nullptr || right == nullptr)
            break;
        out += l;
        // The one-character operators print as their own character.
        out += static_cast<char>(op);
        out += r;
        return;
    case GREATER_EQUAL:
    case LESS_EQUAL:
    case NOT_EQUAL:
        if (left == nullptr || right == nullptr)
            break;
        out += l;
        out += op == GREATER_EQUAL ? ">=" : (op == LESS_EQUAL ? "<=" : "<>");
        out += r;
        return;
    case K_LIKE:
    case NOT_LIKE:
        if (left == nullptr || right == nullptr)
            break;
        // NOT LIKE prints " NOT " before the whole left LIKE right text.
        if (op == NOT_LIKE)
            out += " NOT ";
        out += l;
        out += " LIKE ";
        out += r;
        return;
    case IS_NULL:
    case IS_NOT_NULL:
        if (left == nullptr)
            break;
        out += l;
        out += op == IS_NULL ? " IS NULL " : " IS NOT NULL ";
        return;
    case K_EXISTS:
    case NOT_EXISTS:
        // The subquery's own text, so that a stored view reads back the test.
        out += op == K_EXISTS ? "EXISTS (" : "NOT EXISTS (";
        out += subqueryText;
        out += ")";
        return;
    default: break;
    }
    PError::InternalError("Invalid operator in Condition::toString()");
}
