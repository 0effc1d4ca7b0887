// EqualColumns: recognising a condition of column equalities between a table
// instance and the instances read before it, and deciding it by bytes.
#include "expr/equal_columns.h"

#include <cstring>

#include "dict/attribute.h"
#include "expr/condition.h"
#include "expr/expr_scope.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "values/stmt_attr.h"

namespace {

// The operand's value when it is a plain column of a table instance that
// exists in every record of it, else null.
StmtAttr* PlainColumn(const Expression* operand)
{
    if (operand == nullptr || operand->aggregate != K_NULL || operand->items.Count() != 1 ||
        !operand->SingleItem() || operand->HasConditionalColumns())
        return nullptr;
    StmtAttr* value = operand->value;
    if (value == nullptr || value->stmtRel == nullptr || value->column == nullptr ||
        value->data == nullptr || value->bufferSize() <= 0)
        return nullptr;
    return value;
}

// Whether the same bytes read as the same value in both columns.
bool SameDefinition(const StmtAttr& a, const StmtAttr& b)
{
    const Attribute& x = *a.column;
    const Attribute& y = *b.column;
    return x.type == y.type && x.digits == y.digits && x.length == y.length && x.scale == y.scale &&
        x.sign == y.sign && x.flags == y.flags && x.dateFormat == nullptr &&
        y.dateFormat == nullptr && a.bufferSize() == b.bufferSize() && a.kind == b.kind &&
        a.dataBase == b.dataBase && a.isBound() && b.isBound();
}

} // namespace

bool EqualColumns::Build(const Where& where, const StmtRel* current, const ExprScope& scope)
{
    pairs.clear();
    const std::int32_t here = scope.StmtRelOrder(current);
    if (here <= 0)
        return false;
    for (const PListItem* item = where.conditions.FirstItem(); item != nullptr; item = item->next) {
        const auto* node = static_cast<const Condition*>(item->object);
        if (node->op == K_AND)
            continue;
        if (node->op != toknum('=') || node->subquery != nullptr || node->parser != &scope) {
            pairs.clear();
            return false;
        }
        StmtAttr* left = PlainColumn(node->left);
        StmtAttr* right = PlainColumn(node->right);
        if (left == nullptr || right == nullptr) {
            pairs.clear();
            return false;
        }
        if (scope.StmtRelOrder(left->stmtRel) != here)
            std::swap(left, right);
        const std::int32_t earlier = scope.StmtRelOrder(right->stmtRel);
        if (scope.StmtRelOrder(left->stmtRel) != here || earlier <= 0 || earlier >= here ||
            !SameDefinition(*left, *right)) {
            pairs.clear();
            return false;
        }
        Pair pair;
        pair.here = left;
        pair.earlier = right;
        pair.saved.resize(static_cast<std::size_t>(right->bufferSize()));
        pairs.push_back(std::move(pair));
    }
    return !pairs.empty();
}

void EqualColumns::Arm()
{
    for (Pair& pair : pairs) {
        StmtAttr& value = *pair.earlier;
        std::memcpy(pair.saved.data(), value.data, pair.saved.size());
        // A NULL, or bytes that read as no value, equal nothing: never armed.
        pair.armed = value.nullFlag == 0 && value.Compare(value, '=', 0) == 1;
    }
}

bool EqualColumns::Holds() const
{
    for (const Pair& pair : pairs) {
        if (!pair.armed || pair.here->nullFlag != 0 || pair.earlier->nullFlag != 0 ||
            std::memcmp(pair.earlier->data, pair.saved.data(), pair.saved.size()) != 0 ||
            std::memcmp(pair.here->data, pair.saved.data(), pair.saved.size()) != 0)
            return false;
    }
    return !pairs.empty();
}
