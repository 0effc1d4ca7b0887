// Where: evaluation, complement, pre-execution checks and SQL text of a
// search condition held in postfix order.
#include <vector>

#include "base/perror.h"
#include "diag/errors.h"
#include "expr/expression.h"
#include "expr/subquery.h"
#include "expr/where.h"

std::int32_t Where::Eval(StmtRel* current, std::int32_t& result)
{
    result = 1;
    const std::int32_t count = conditions.Count();
    if (work == nullptr || work->Capacity() < count)
        work = std::make_unique<PBoolSStack>(count);
    PBoolSStack& stack = *work;
    stack.Clear();

    auto corrupted = [this](const char* text) {
        if (parser != nullptr)
            parser->ExprError(ERR_UNKNOWN, text);
        return -1;
    };

    // Every node is evaluated: the postfix walk has no way to skip a subtree.
    for (PListItem* item = conditions.FirstItem(); item != nullptr; item = item->next) {
        auto* node = static_cast<Condition*>(item->object);
        if (node->IsBoolean()) {
            if (stack.Count() < 2)
                return corrupted(
                    node->op == K_AND ? "Corrupted RPN stack (i)" : "Corrupted RPN stack (ii)");
            const std::int32_t right = *stack.Pop();
            std::int32_t& left = *stack.Top();
            left = node->op == K_AND ? (left && right) : (left || right);
            continue;
        }
        std::int32_t value = 0;
        if (node->Eval(current, value) != 0)
            return -1;
        stack.Push(value);
    }
    if (stack.Count() > 1)
        return corrupted("Corrupted RPN stack (iv)");
    if (stack.Count() == 1)
        result = *stack.Top() != 0 ? 1 : 0;
    return 0;
}

bool Where::WaitsAt(const StmtRel* current) const
{
    if (current == nullptr)
        return false;
    bool any = false;
    for (const PListItem* item = conditions.FirstItem(); item != nullptr; item = item->next) {
        const auto* node = static_cast<const Condition*>(item->object);
        if (node->IsBoolean())
            continue;
        // Every leaf yields 1 unevaluated: so does any AND and OR of them.
        if (node->parser == nullptr || !node->WaitsFor(node->parser->StmtRelOrder(current)))
            return false;
        any = true;
    }
    return any;
}

std::int32_t Where::Complement()
{
    std::int32_t status = 0;
    std::int32_t open = 1;
    for (Condition* node = conditions.GetLast(); node != nullptr && open > 0;
         node = conditions.GetPrevious()) {
        if (node->Complement() != 0)
            status = -1;
        open += node->IsBoolean() ? 1 : -1;
    }
    return status;
}

std::int32_t Where::verifyExpression()
{
    for (PListItem* item = conditions.FirstItem(); item != nullptr; item = item->next) {
        auto* node = static_cast<Condition*>(item->object);
        std::int32_t numeric = 0;
        if (node->left != nullptr && node->left->verify(numeric) != 0)
            return -1;
        if (node->right != nullptr && node->right->verify(numeric) != 0)
            return -1;
        if (node->subquery != nullptr && node->subquery->Verify() != 0)
            return -1;
    }
    return 0;
}

void Where::Clear()
{
    indexConditions.RemoveAll();
    conditions.DeleteAll();
}

void Where::toString(PString& out) const
{
    // Each entry is a subtree's text; `orGroup` marks the "(... OR ...)" of an
    // OR node, which a further OR extends instead of nesting, so that a long
    // chain (an IN list) prints with one pair of parentheses.
    struct Text {
        PString text;
        bool orGroup = false;
    };
    std::vector<Text> texts;
    for (PListItem* item = conditions.FirstItem(); item != nullptr; item = item->next) {
        auto* node = static_cast<const Condition*>(item->object);
        if (!node->IsBoolean()) {
            texts.emplace_back();
            node->toString(texts.back().text);
            continue;
        }
        if (texts.size() < 2) {
            PError::InternalError("Corrupted condition in Where::toString()");
            return;
        }
        Text right = std::move(texts.back());
        texts.pop_back();
        Text& left = texts.back();
        PString joined;
        if (node->op == K_AND) {
            joined += left.text;
            joined += " AND ";
            joined += right.text;
        } else {
            // Inner texts of OR groups, without their enclosing parentheses.
            const PString l = left.orGroup ? left.text(1, left.text.length() - 2) : left.text;
            const PString r = right.orGroup ? right.text(1, right.text.length() - 2) : right.text;
            joined += "(";
            joined += l;
            joined += " OR ";
            joined += r;
            joined += ")";
        }
        left.text = std::move(joined);
        left.orGroup = node->op == K_OR;
    }
    if (!texts.empty())
        out += texts.back().text;
}
