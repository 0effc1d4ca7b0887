// Index selection: the conditions that can bound a key (WeighIndex), the
// candidates made from them, and the choice among a table instance's
// candidates (StmtRel::ChooseIndex).
#include "exec/weigh_index.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/perror.h"
#include "diag/log.h"
#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/index_part.h"
#include "dict/relation.h"
#include "exec/search_index.h"
#include "exec/start_end.h"
#include "exec/stmt_rel.h"
#include "expr/condition.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "values/stmt_attr.h"

namespace {

using Conditions = std::vector<const Condition*>;

// Whether a date mask runs from the four-digit year down to smaller units
// (separators aside), so that its text sorts as its dates do.
bool MaskFollowsDates(const char* mask)
{
    static const char kOrder[] = "YYYYMMDDHHNNSSTTT";
    std::size_t at = 0;
    for (const char* p = mask; *p != '\0'; ++p) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (c == 'A')
            c = 'H';
        if (std::strchr("YMDHNSTEJ", c) == nullptr)
            continue;
        if (at >= sizeof kOrder - 1 || kOrder[at] != c)
            return false;
        ++at;
    }
    return at >= 4;
}

// A comparison that can bound the column on one of its sides.
bool Bounds(const Condition& c)
{
    if (c.left == nullptr || c.right == nullptr)
        return false;
    switch (static_cast<std::int32_t>(c.op)) {
    case '<':
    case '=':
    case '>':
    case JOIN_EQUAL:
    case GREATER_EQUAL:
    case LESS_EQUAL:
        return StartEnd::ColumnOf(c.left) != nullptr || StartEnd::ColumnOf(c.right) != nullptr;
    case K_LIKE:
        // A pattern that depends on no table: its prefix is known at execution.
        return StartEnd::ColumnOf(c.left) != nullptr && c.right->columns.Count() == 0;
    default: return false;
    }
}

bool IsJoin(const Condition& c)
{
    return StartEnd::ColumnOf(c.left) != nullptr && StartEnd::ColumnOf(c.right) != nullptr;
}

// OR keeps the conditions that bound the same columns on both sides: a
// condition of the right side together with the left side's conditions on
// its columns, or when it shares a column with one kept already. Joins
// (columns on both sides) go. Linear in the sizes of the two lists.
Conditions OrConditions(const Conditions& left, const Conditions& right)
{
    std::unordered_map<const StmtAttr*, Conditions> leftByColumn;
    for (const Condition* y : left) {
        if (IsJoin(*y))
            continue;
        for (const Expression* operand : {y->left, y->right}) {
            if (const StmtAttr* column = StartEnd::ColumnOf(operand))
                leftByColumn[column].push_back(y);
        }
    }
    Conditions kept;
    std::unordered_set<const Condition*> keptSet;
    std::unordered_set<const StmtAttr*> keptColumns;
    auto keep = [&](const Condition* c) {
        if (!keptSet.insert(c).second)
            return;
        kept.push_back(c);
        for (const Expression* operand : {c->left, c->right}) {
            if (const StmtAttr* column = StartEnd::ColumnOf(operand))
                keptColumns.insert(column);
        }
    };
    for (const Condition* x : right) {
        if (IsJoin(*x))
            continue;
        const StmtAttr* columns[] = {StartEnd::ColumnOf(x->left), StartEnd::ColumnOf(x->right)};
        bool found = false;
        for (const StmtAttr* column : columns) {
            auto at = column != nullptr ? leftByColumn.find(column) : leftByColumn.end();
            if (at == leftByColumn.end())
                continue;
            if (!found)
                keep(x);
            found = true;
            for (const Condition* y : at->second)
                keep(y);
            at->second.clear(); // kept already: no need to walk them again
        }
        if (!found && std::any_of(std::begin(columns), std::end(columns), [&](const StmtAttr* c) {
                return c != nullptr && keptColumns.count(c);
            }))
            keep(x);
    }
    return kept;
}

bool KeyColumnUsable(const StmtAttr& column)
{
    return KeyOrderFollowsValues(*column.column);
}

} // namespace

bool KeyOrderFollowsValues(const Attribute& column)
{
    if (column.dateFormat != nullptr && !MaskFollowsDates(column.dateFormat))
        return false;
    switch (column.type) {
    case T_ALPHA:
    case T_CHAR: return column.relation == nullptr || column.relation->Collating() == nullptr;
    case T_ZONED:
    case T_PACKED:
    case T_BINARY:
    case T_COMP:
    case T_PACKED_NOSIGN: return column.sign == SIGN_NONE;
    case T_PACKED_ORDERED: return true;
    default: return false;
    }
}

bool JoinOrderByNumber::RedBefore(const StmtRel* first, const StmtRel* second) const
{
    return first != nullptr && second != nullptr && first != second && first->order > 0 &&
        (second->order == 0 || first->order < second->order);
}

std::int32_t WeighIndex(Where& where, StmtRel* only)
{
    where.indexConditions.RemoveAll();

    // With outer joins, a join equality is an ON condition, which may only
    // narrow the optional table it belongs to. That table is known only when
    // there is one: with several, join equalities bound nothing.
    std::unordered_set<const StmtRel*> optional;
    for (PListItem* item = where.conditions.FirstItem(); item != nullptr; item = item->next) {
        const auto* node = static_cast<const Condition*>(item->object);
        for (const Expression* operand : {node->left, node->right}) {
            if (operand == nullptr)
                continue;
            for (PListItem* c = operand->columns.FirstItem(); c != nullptr; c = c->next) {
                const StmtRel* rel = static_cast<StmtAttr*>(c->object)->stmtRel;
                if (rel != nullptr && rel->outerJoin != 0)
                    optional.insert(rel);
            }
        }
    }
    auto narrows = [&optional](const Condition* c, const StmtRel* table) {
        if (c->op != JOIN_EQUAL || optional.empty())
            return true;
        return optional.size() == 1 && optional.count(table) != 0;
    };

    // First pass: the usable conditions of every subtree, with the number of
    // comparisons under it. An OR over more comparisons than a candidate
    // keeps ranges for bounds nothing.
    struct Subtree {
        Conditions usable;
        std::size_t leaves = 0;
    };
    std::vector<Subtree> stack;
    for (PListItem* item = where.conditions.FirstItem(); item != nullptr; item = item->next) {
        const auto* node = static_cast<const Condition*>(item->object);
        if (node->op == K_AND || node->op == K_OR) {
            if (stack.size() < 2) {
                PError::InternalError(
                    node->op == K_AND ? "Invalid AND on optimizer" : "Invalid OR on optimizer");
                return -1;
            }
            Subtree right = std::move(stack.back());
            stack.pop_back();
            Subtree& left = stack.back();
            left.leaves += right.leaves;
            if (node->op == K_AND)
                left.usable.insert(left.usable.end(), right.usable.begin(), right.usable.end());
            else if (left.leaves > SearchIndex::kMaxRanges)
                left.usable.clear();
            else
                left.usable = OrConditions(left.usable, right.usable);
            continue;
        }
        stack.push_back({Bounds(*node) ? Conditions {node} : Conditions {}, 1});
    }
    if (stack.empty())
        return 0;
    if (stack.size() != 1) {
        PError::InternalError("Optimizer stack Corrupted!");
        return -1;
    }
    const Conditions chosen = std::move(stack.back().usable);
    for (const Condition* c : chosen)
        where.indexConditions.AddItem(const_cast<Condition*>(c));

    // The column of `c` that is part `part` of key `key` of `table`: its left
    // operand, else its right one (a LIKE pattern never).
    auto keyColumn = [&](const Condition* c, const StmtRel* table, std::int32_t key,
                         std::int32_t part) -> StmtAttr* {
        for (const Expression* operand : {c->left, c->right}) {
            if (operand == c->right && c->op == K_LIKE)
                break;
            StmtAttr* column = StartEnd::ColumnOf(operand);
            if (column != nullptr && column->stmtRel == table &&
                column->column->IsIndex(key, part) && KeyColumnUsable(*column) && narrows(c, table))
                return column;
        }
        return nullptr;
    };

    // Second pass: a candidate for every key whose first column is bounded
    // (one per table and key from this condition; another WHERE or ON may
    // have made its own).
    std::vector<const SearchIndex*> made;
    for (const Condition* c : chosen) {
        for (const Expression* operand : {c->left, c->right}) {
            if (operand == c->right && c->op == K_LIKE)
                break;
            StmtAttr* column = StartEnd::ColumnOf(operand);
            if (column == nullptr)
                continue;
            StmtRel* table = column->stmtRel;
            if (only != nullptr && table != only)
                continue;
            for (PListItem* p = column->column->indexParts.FirstItem(); p != nullptr; p = p->next) {
                const auto* keyPart = static_cast<const IndexPart*>(p->object);
                const std::int32_t key = keyPart->keyNumber;
                if (keyPart->partNumber != 1 || keyColumn(c, table, key, 1) != column)
                    continue;
                const bool exists =
                    std::any_of(made.begin(), made.end(), [&](const SearchIndex* i) {
                        return i->table == table && i->indexNumber == key;
                    });
                if (exists)
                    continue;
                auto* index = new SearchIndex(table, key);
                index->AddAttr(column);
                for (std::int32_t part = 2; part <= 16; ++part) {
                    StmtAttr* next = nullptr;
                    for (const Condition* d : chosen) {
                        next = keyColumn(d, table, key, part);
                        if (next != nullptr)
                            break;
                    }
                    if (next == nullptr)
                        break;
                    index->AddAttr(next);
                }
                index->Build(where, chosen,
                    [&narrows, table](const Condition* d) { return narrows(d, table); });
                index->initKey();
                index->TraceRanges();
                table->indexes.AddItem(index);
                made.push_back(index);
            }
        }
    }
    return 0;
}

std::int32_t StmtRel::ChooseIndex(const JoinOrder& joinOrder)
{
    keyRange = nullptr;
    SearchIndex* best = nullptr;
    std::int32_t bestWeight = 1;
    for (PListItem* node = indexes.FirstItem(); node != nullptr; node = node->next) {
        auto* candidate = static_cast<SearchIndex*>(node->object);
        const std::int32_t weight = candidate->Weigh(joinOrder);
        if (weight > bestWeight || (weight == bestWeight && candidate->duplicates == 0)) {
            best = candidate;
            bestWeight = weight;
        }
    }
    if (best == nullptr) {
        if (Trace.IsOn())
            Trace.Write("--->Choose tab=%s, no index found\n", name.gets());
        return 0;
    }
    best->KeepEarlierBounds(joinOrder);
    keyRange = best;
    if (Trace.IsOn()) {
        Trace.Write("--->Choose tab=%s, att=%s, num=%d, val=0x%x\n", name.gets(),
            best->firstColumn != nullptr ? best->firstColumn->name.gets() : "",
            static_cast<int>(best->indexNumber), static_cast<unsigned>(bestWeight));
    }
    return best->indexNumber;
}

void StmtRel::SortIndexes()
{
    for (PListItem* node = indexes.FirstItem(); node != nullptr; node = node->next)
        static_cast<SearchIndex*>(node->object)->SortSELL();
}

void StmtRel::ClearIndexes()
{
    keyRange = nullptr;
    indexes.DeleteAll();
}
