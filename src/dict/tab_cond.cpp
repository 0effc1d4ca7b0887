// TabCond: the condition tree by number, and its dependency queries.
#include "dict/tab_cond.h"

#include <cstring>

TabCond::TabCond(std::int32_t count_) : count(count_ < 0 ? 0 : count_)
{
    // A negative count is clamped to 0, giving a tree where every lookup returns null.
    slots.resize(static_cast<std::size_t>(count));
}

TabCond::TabCond(const TabCond& other) : PObject(other), count(other.count)
{
    slots.resize(static_cast<std::size_t>(count));
    // Each filled slot is copied into a node of its own; empty slots stay empty.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (other.slots[i])
            slots[i] = std::make_unique<ElemCond>(*other.slots[i]);
}

ElemCond* TabCond::Node(std::int32_t number) const
{
    // Condition numbers run from 1, so number k lives in slot k - 1. A number outside the range,
    // or an unfilled slot, gives null.
    if (number < 1 || number > count)
        return nullptr;
    return slots[static_cast<std::size_t>(number - 1)].get();
}

void TabCond::InsertCompound(std::int16_t number, std::int16_t a, std::int16_t b, std::int16_t kind)
{
    // An out-of-range number is ignored. Inserting a number twice replaces the earlier node.
    if (number < 1 || number > count)
        return;
    auto node = std::make_unique<ElemCond>();
    node->kind = kind;
    node->operandA = a;
    node->operandB = b;
    slots[static_cast<std::size_t>(number - 1)] = std::move(node);
}

void TabCond::InsertOther(std::int16_t number, const char* fieldName)
{
    // An "other" node carries a field but no value; buildWhere writes it as the negation of that
    // field's other comparisons.
    InsertCompare(number, fieldName, nullptr, COND_OTHER);
}

void TabCond::InsertCompare(
    std::int16_t number, const char* fieldName, const char* value, std::int16_t kind)
{
    if (number < 1 || number > count)
        return;
    auto node = std::make_unique<ElemCond>();
    node->kind = kind;
    node->fieldName.puts(fieldName);
    node->value.puts(value);
    slots[static_cast<std::size_t>(number - 1)] = std::move(node);
}

bool TabCond::isDependingLow(std::int32_t n, std::int32_t m) const
{
    // Walks the operands from n; the visited set stops cycles that a bad
    // dictionary may contain.
    std::vector<bool> seen(static_cast<std::size_t>(count) + 1, false);
    // Depth-first walk without recursion. m is tested before its slot is looked up, so n == m is
    // true even for an empty slot. Example: 1 = AND(2,3) and 3 = OR(4,5); from 1 the walk pops 3,
    // pushes 4 and 5, then pops 5, so isDependingLow(1, 5) is true.
    std::vector<std::int32_t> work {n};
    while (!work.empty()) {
        const std::int32_t c = work.back();
        work.pop_back();
        if (c == m)
            return true;
        const ElemCond* node = Node(c);
        // seen is indexed only after Node has confirmed c lies within 1..count.
        if (node == nullptr || seen[static_cast<std::size_t>(c)])
            continue;
        seen[static_cast<std::size_t>(c)] = true;
        if (node->kind == COND_AND || node->kind == COND_OR) {
            work.push_back(node->operandA);
            work.push_back(node->operandB);
        }
    }
    return false;
}

bool TabCond::fieldDepend(std::int32_t n, const char* fieldName) const
{
    if (fieldName == nullptr)
        return false;
    // True when some comparison on the field, matched exactly and with case, can be reached from n
    // through AND and OR nodes.
    for (std::int32_t c = 1; c <= count; ++c) {
        const ElemCond* node = Node(c);
        if (node != nullptr && node->kind != COND_AND && node->kind != COND_OR &&
            std::strcmp(node->fieldName.gets(), fieldName) == 0 && isDependingLow(n, c))
            return true;
    }
    return false;
}

void TabCond::unsetScanned()
{
    // Marks persist between builds and a marked node writes nothing, so this must run before each
    // buildWhere from a root. It also restores the step budget.
    steps = 0;
    overflow = false;
    for (auto& slot : slots)
        if (slot)
            slot->scanned = false;
}

namespace {

const char* TextForm(std::int16_t kind, bool negated)
{
    switch (kind) {
    // Each negated form is the complement of the plain one: "=" and "!=", ">" and "<=", and so on.
    case COND_EQUAL: return negated ? " != " : " = ";
    case COND_GREATER: return negated ? " <= " : " > ";
    case COND_GREATER_EQUAL: return negated ? " < " : " >= ";
    case COND_LESS: return negated ? " >= " : " < ";
    case COND_LESS_EQUAL: return negated ? " > " : " <= ";
    case COND_NOT_EQUAL: return negated ? " = " : " NOT = ";
    // An unknown kind gives an empty operator, so field and value are written side by side.
    default: return "";
    }
}

void AppendAnd(std::string& text, const std::string& part)
{
    // Empty parts are skipped, so no "AND" is left dangling.
    if (part.empty())
        return;
    if (!text.empty())
        text += " AND ";
    text += part;
}

} // namespace

void TabCond::buildWhere(std::int32_t n, std::string& text, const char* tableName)
{
    ElemCond* node = Node(n);
    // An empty, out-of-range or already written node adds nothing.
    if (node == nullptr || node->scanned)
        return;
    // Every visit counts a step. Past kMaxBuildSteps, overflow is set and the text stays partial;
    // the flag tells the caller.
    if (++steps > kMaxBuildSteps) {
        overflow = true;
        return;
    }
    node->scanned = true;
    // With tableName "T" the qualifier is "T."; with no name it is just ".".
    const std::string qualifier = std::string(tableName != nullptr ? tableName : "") + ".";
    if (node->kind == COND_AND || node->kind == COND_OR) {
        // Each operand of an OR must be complete on its own, so what one
        // operand marked as written is forgotten before the other and after
        // both: an OR never hides a comparison from its neighbours.
        std::vector<bool> before;
        // Only an OR takes the snapshot that restore goes back to.
        if (node->kind == COND_OR)
            for (auto& slot : slots)
                before.push_back(slot && slot->scanned);
        auto restore = [&] {
            for (std::size_t i = 0; i < slots.size() && i < before.size(); ++i)
                if (slots[i])
                    slots[i]->scanned = before[i];
        };
        std::string a;
        std::string b;
        // For an AND both operands share the marks, so a comparison reachable through both is
        // written once.
        buildWhere(node->operandA, a, tableName);
        if (node->kind == COND_OR)
            restore();
        buildWhere(node->operandB, b, tableName);
        if (node->kind == COND_OR) {
            restore();
            // With a "T.X = 1" and b "T.Y > 2" the result is "(T.X = 1) OR (T.Y > 2)". When one
            // side is empty, the OR becomes the other side without parentheses.
            if (!a.empty() && !b.empty())
                AppendAnd(text, "(" + a + ") OR (" + b + ")");
            else
                AppendAnd(text, a.empty() ? b : a);
            return;
        }
        // AND binds tighter than OR: an OR operand keeps its own parentheses.
        auto grouped = [](const std::string& part) {
            // Any operand containing " OR " is wrapped: "((T.X = 1) OR (T.Y > 2)) AND T.Z < 3".
            return part.find(" OR ") != std::string::npos ? "(" + part + ")" : part;
        };
        if (!a.empty() && !b.empty())
            AppendAnd(text, grouped(a) + " AND " + grouped(b));
        else
            AppendAnd(text, grouped(a.empty() ? b : a));
        return;
    }
    if (node->kind == COND_OTHER) {
        // The negation of every other comparison on the field. Those
        // comparisons are not marked as written: a neighbour that names one of
        // them still needs its own text.
        for (auto& slot : slots) {
            ElemCond* other = slot.get();
            // For an "other" node on F, with comparisons F = 1 and F > 5 elsewhere, the text is
            // "T.F != 1 AND T.F <= 5".
            if (other == nullptr || other->kind == COND_AND || other->kind == COND_OR ||
                other->kind == COND_OTHER || other->fieldName.compare(node->fieldName) != 0)
                continue;
            AppendAnd(text,
                qualifier + other->fieldName.gets() + TextForm(other->kind, true) +
                    other->value.gets());
        }
        return;
    }
    // A plain comparison, e.g. kind GREATER_EQUAL with value "100" gives "T.AMOUNT >= 100". The
    // value is appended exactly as stored.
    AppendAnd(text,
        qualifier + node->fieldName.gets() + TextForm(node->kind, false) + node->value.gets());
}
