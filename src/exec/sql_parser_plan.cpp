// SqlParser: planning at the end of a SELECT parse — the join order, the
// index of each table, the grouping stage, the UNION result and the sort
// criteria of the result.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/index_part.h"
#include "diag/errors.h"
#include "exec/search_index.h"
#include "exec/sql_parser.h"
#include "exec/start_end.h"
#include "exec/weigh_index.h"
#include "expr/condition.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "values/field_shape.h"
#include "values/stmt_attr.h"

namespace {

// Up to this many tables every join order is scored; above it the order is
// built greedily, one best next table at a time.
constexpr std::size_t kExhaustiveJoinTables = 7;

// Only these seven operators let a WHERE condition count in SortRelation; a condition with any
// other operator plays no part in the join order.
bool isComparison(std::int32_t op)
{
    switch (op) {
    case '<':
    case '=':
    case '>':
    case GREATER_EQUAL:
    case LESS_EQUAL:
    case NOT_EQUAL:
    case JOIN_EQUAL: return true;
    default: return false;
    }
}

bool isFloating(DataType type)
{
    return type == T_FLOAT || type == T_DOUBLE || type == T_REAL || type == T_SQLDOUBLE;
}

// Widens `into` so that it holds the values of `other` as well.
void widen(Attribute& into, const Attribute& other)
{
    if (into.type == other.type && into.digits == other.digits && into.scale == other.scale &&
        into.sign == other.sign)
        return;
    // Date-formatted columns are left as they are. Other non-numeric columns become text as long
    // as the longer side, and stay T_ALPHA only when both sides are T_ALPHA, so T_ALPHA(10) with
    // T_CHAR(20) gives T_CHAR(20). BuildUnion rejects a numeric column against a non-numeric one
    // before calling this.
    if (!into.IsNumeric()) {
        if (into.DateFormat() != nullptr || other.DateFormat() != nullptr)
            return;
        const std::int32_t digits = std::max(into.digits, other.digits);
        into.setType(into.type == T_ALPHA && other.type == T_ALPHA ? T_ALPHA : T_CHAR, digits, 0);
        return;
    }
    // A floating side, or digits of zero or less on either side, gives a 15-digit double.
    if (isFloating(into.type) || isFloating(other.type) || into.digits <= 0 || other.digits <= 0) {
        into.sign = SIGN_TRAILING;
        into.setType(T_SQLDOUBLE, 15, 0);
        return;
    }
    // Packed decimal with the larger scale and the larger count of whole digits, at most 38
    // digits: (7,2) with (5,4) keeps scale 4 and whole digits max(5,1) = 5, giving T_PACKED(9,4).
    const std::int32_t scale = std::max<std::int32_t>(into.scale, other.scale);
    const std::int32_t whole = std::max(into.digits - into.scale, other.digits - other.scale);
    into.sign = SIGN_TRAILING;
    into.setType(T_PACKED, std::min(38, whole + scale), static_cast<std::int16_t>(scale));
}

} // namespace

// Gives the field's column the id a newly constructed Attribute receives, replacing the id it took
// from the column it was built from; a field without a column is left as it is.
void SqlParser::GiveOwnId(StmtAttr& field)
{
    const Attribute fresh;
    if (field.column != nullptr)
        field.column->id = fresh.id;
}

// The join order: tables that a constant comparison restricts first, then
// each next table joined to those before it, keys' leading columns counting
// extra.
void SqlParser::SortRelation()
{
    const std::size_t n = tables.size();
    if (n < 2)
        return;
    // One usable comparison. Each side holds the index of its table in `tables`, or -1 for a
    // constant or a column of no table here. The flag says whether that column is part 1 of some
    // key.
    struct Comparison {
        int left, right; // table index, -1 for a value of no table
        bool leftLeading, rightLeading;
    };
    std::vector<Comparison> comparisons;
    // Returns -2 for a side that can't be used: one that is missing, or an expression with columns
    // that is not a single value. Returns -1 for a constant or a column whose TableOrder is 0,
    // else TableOrder minus 1.
    auto side = [this](Expression* e, bool& leading) {
        leading = false;
        if (e == nullptr)
            return -2;
        if (e->columns.Count() == 0)
            return -1;
        if (e->items.Count() != 1 || e->value == nullptr)
            return -2;
        const std::int32_t order = TableOrder(e->value->stmtRel);
        if (order == 0)
            return -1;
        leading = e->value->column != nullptr && e->value->column->IsIndexPart(1);
        return static_cast<int>(order - 1);
    };
    for (PListItem* node = where->conditions.FirstItem(); node != nullptr; node = node->next) {
        auto* c = static_cast<Condition*>(node->object);
        if (c->left == nullptr || c->right == nullptr || !isComparison(c->op))
            continue;
        Comparison cmp {};
        cmp.left = side(c->left, cmp.leftLeading);
        cmp.right = side(c->right, cmp.rightLeading);
        // Sides that can't be used, or constants on both sides, say nothing about the order.
        if (cmp.left == -2 || cmp.right == -2 || (cmp.left == -1 && cmp.right == -1))
            continue;
        comparisons.push_back(cmp);
    }
    if (comparisons.empty())
        return;

    // Score of placing table t at position `pos` (from 0) after `placed`.
    auto positionScore = [&](std::size_t pos, int t, const std::vector<bool>& placed,
                             bool& connected) {
        // At position 0 a comparison with a constant sets the score to n, plus 1 for a leading key
        // column; it is assigned, not added, so the last such comparison decides. Later positions
        // add n - pos (+1 if leading) for each comparison with a table already placed: with n = 3,
        // a leading link at position 1 adds 3. Position 0 always counts as connected.
        std::int32_t score = 0;
        connected = pos == 0;
        for (const Comparison& c : comparisons) {
            for (int flip = 0; flip < 2; ++flip) {
                const int mine = flip == 0 ? c.left : c.right;
                const int theirs = flip == 0 ? c.right : c.left;
                const bool leading = flip == 0 ? c.leftLeading : c.rightLeading;
                if (mine != t)
                    continue;
                if (pos == 0 && theirs == -1)
                    score = static_cast<std::int32_t>(n) + (leading ? 1 : 0);
                else if (pos > 0 && theirs >= 0 && placed[static_cast<std::size_t>(theirs)]) {
                    score += static_cast<std::int32_t>(n - pos) + (leading ? 1 : 0);
                    connected = true;
                }
            }
        }
        return score;
    };
    // Scores an order only up to the first table linked to none before it; `length` is that
    // connected prefix.
    auto evaluate = [&](const std::vector<int>& order, std::size_t& length) {
        std::vector<bool> placed(n, false);
        std::int32_t total = 0;
        length = 0;
        for (std::size_t pos = 0; pos < n; ++pos) {
            bool connected = false;
            const std::int32_t s = positionScore(pos, order[pos], placed, connected);
            if (!connected)
                break;
            total = pos == 0 ? s : total + s;
            placed[static_cast<std::size_t>(order[pos])] = true;
            length = pos + 1;
        }
        return total;
    };

    std::vector<int> best;
    std::size_t bestLength = 0;
    std::int32_t bestScore = 0;
    // At most 7! = 5040 permutations are scored, starting from the written order. One replaces the
    // best only with a prefix at least as long and a strictly higher score, so on equal scores the
    // earlier permutation wins.
    if (n <= kExhaustiveJoinTables) {
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        do {
            std::size_t length = 0;
            const std::int32_t score = evaluate(order, length);
            if (length >= bestLength && score > bestScore) {
                best = order;
                bestLength = length;
                bestScore = score;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    } else {
        // Each position greedily takes the unplaced connected table of highest score, the lowest
        // index on ties. The loop stops at the first position that no table connects to.
        std::vector<bool> placed(n, false);
        for (std::size_t pos = 0; pos < n; ++pos) {
            int chosen = -1;
            std::int32_t chosenScore = -1;
            for (std::size_t t = 0; t < n; ++t) {
                if (placed[t])
                    continue;
                bool connected = false;
                const std::int32_t s = positionScore(pos, static_cast<int>(t), placed, connected);
                if (connected && s > chosenScore) {
                    chosen = static_cast<int>(t);
                    chosenScore = s;
                }
            }
            if (chosen < 0)
                break;
            best.push_back(chosen);
            placed[static_cast<std::size_t>(chosen)] = true;
            bestScore += chosenScore;
        }
        bestLength = best.size();
    }
    // A score of 0 means no constant restriction and no link, so the written order stays.
    if (best.empty() || bestScore == 0)
        return;
    // The scored prefix comes first, then the remaining tables in written order: a best prefix {2,
    // 0} of four tables gives 2, 0, 1, 3.
    std::vector<int> order(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(bestLength));
    for (std::size_t t = 0; t < n; ++t)
        if (std::find(order.begin(), order.end(), static_cast<int>(t)) == order.end())
            order.push_back(static_cast<int>(t));
    std::vector<JoinTable> sorted;
    sorted.reserve(n);
    for (int t : order)
        sorted.push_back(std::move(tables[static_cast<std::size_t>(t)]));
    tables = std::move(sorted);
}

// Only drops the key range; ChooseIndexes, called later in Plan, decides the range each table
// reads.
void SqlParser::ChooseIndex(JoinTable& table)
{
    table.rel->keyRange = nullptr;
}

// Returns 1 when `first` is read before `second`. That holds when the enclosing statement says so,
// or when both tables are here and `first` has the lower TableOrder. It also holds when only
// `first` is outside this statement and the enclosing statement has it. Otherwise 0.
std::int32_t SqlParser::RedBefore(const StmtRel* first, const StmtRel* second) const
{
    if (outerScope != nullptr && outerScope->RedBefore(first, second) != 0)
        return 1;
    const std::int32_t a = TableOrder(first);
    const std::int32_t b = TableOrder(second);
    if (a == 0 && b != 0)
        return outerScope != nullptr && outerScope->TableOrder(first) != 0 ? 1 : 0;
    return a != 0 && b != 0 && a < b ? 1 : 0;
}

std::int32_t SqlParser::BuildUnion()
{
    // The first SELECT's visible result fields decide the column count and the fields that ORDER
    // BY refers to.
    std::vector<StmtAttr*> first;
    for (OutItem& item : items)
        if (item.visible)
            first.push_back(item.resultField);
    std::vector<Attribute> merged;
    for (StmtAttr* field : first)
        merged.emplace_back(*field->column);
    // Each branch must have as many visible columns as the first SELECT, numeric where the first
    // is numeric. Extra columns are still counted, so the count check rejects them.
    for (auto& branch : unionBranches) {
        std::size_t count = 0;
        for (OutItem& item : branch->items)
            if (item.visible) {
                if (count < merged.size()) {
                    const Attribute& other = *item.resultField->column;
                    if (merged[count].IsNumeric() != other.IsNumeric()) {
                        PrintError(ERR_ASSIGNMENT, "Columns in UNION have different type");
                        return -1;
                    }
                    widen(merged[count], other);
                }
                ++count;
            }
        if (count != merged.size()) {
            PrintError(ERR_ASSIGNMENT, "Columns number in UNION are different");
            return -1;
        }
    }
    // The UNION result has one field per merged column, named Union_1, Union_2 and so on.
    unionRel = std::make_unique<StmtRel>(nullptr, dataBase);
    unionRel->SetRel();
    std::vector<StmtAttr*> fields;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        StmtAttr shape(dataBase, merged[i], first[i]->kind);
        const PString name = "Union_" + ToPString(static_cast<std::int32_t>(i + 1));
        StmtAttr* field = unionRel->AddNewField(&shape, &name);
        if (field == nullptr)
            return syntax("Invalid UNION");
        GiveOwnId(*field);
        field->column->setName(name.gets());
        fields.push_back(field);
    }
    // ORDER BY names result columns by position.
    for (OrderItem& order : orderItems) {
        // An ORDER BY item moves to the union field at the same position as the first SELECT's
        // field it names. An item that names none gets nullptr, which Plan leaves out of the sort.
        const auto at = std::find(first.begin(), first.end(), order.field);
        order.field =
            at != first.end() ? fields[static_cast<std::size_t>(at - first.begin())] : nullptr;
    }
    unionRel->BufferStmtRelAlloc();
    resultRel = unionRel.get();
    return 0;
}

// Index selection: key ranges from the WHERE for every table, and from each
// ON condition for the table that decides it; then, in join order, each
// table keeps its best candidate (or none: a full scan).
std::int32_t SqlParser::ChooseIndexes()
{
    class Order : public JoinOrder {
    public:
        explicit Order(const SqlParser& statement_) : statement(statement_) { }
        bool RedBefore(const StmtRel* first, const StmtRel* second) const override
        {
            return statement.RedBefore(first, second) != 0;
        }

    private:
        const SqlParser& statement;
    };
    for (JoinTable& table : tables)
        table.rel->ClearIndexes();
    if (dataBase != nullptr && !dataBase->useIndexes)
        return 0;
    // Conditions that can limit a key range come from the WHERE for every table, and from each ON
    // for the table given as its first relation.
    if (where != nullptr) {
        where->indexConditions.RemoveAll();
        WeighIndex(*where);
    }
    for (auto& join : joins) {
        join->on->indexConditions.RemoveAll();
        WeighIndex(*join->on, join->firstRel);
    }
    const Order order(*this);
    // Tables are taken in join order, with `order` answering which tables are read before which.
    for (JoinTable& table : tables)
        table.rel->ChooseIndex(order);
    return 0;
}

// ORDER BY served by a key of the first table: when the ordered values are
// its plain columns, parts 1, 2, ... of one key in that order and all in one
// direction, the table is read along that key (backwards for DESC) and the
// rows need no sort. Only keys whose bytes sort as their values serve
// (KeyOrderFollowsValues); their NULL images (zero bytes, blanks) sort lowest
// in the key as NULL does in a sort. A table that reads another key for its
// WHERE keeps that key, and the rows are sorted.
void SqlParser::OrderByKey()
{
    reverseScan = false;
    orderByKey = false;
    if (orderItems.empty() || tables.empty() || (dataBase != nullptr && !dataBase->useIndexes))
        return;
    StmtRel& first = *tables[0].rel;
    for (const auto& join : joins)
        if (join->outer && join->firstRel == &first)
            return; // the first table may stand on its null record
    // Every ORDER BY item must share the first item's direction and name a result field.
    const bool descending = orderItems.front().descending;
    std::vector<StmtAttr*> columns;
    for (const OrderItem& order : orderItems) {
        if (order.descending != descending || order.field == nullptr)
            return;
        StmtAttr* column = nullptr;
        // The result field is traced back to its select item. ColumnOf gives the plain column
        // behind that item's expression, or nullptr for anything else.
        for (OutItem& item : items)
            if (item.resultField == order.field) {
                column = StartEnd::ColumnOf(item.expr.get());
                break;
            }
        if (column == nullptr || column->stmtRel != &first ||
            !KeyOrderFollowsValues(*column->column))
            return;
        columns.push_back(column);
    }
    // Each key the first ordered column belongs to is tried: that column must be part 1, and the
    // i-th ordered column must be part i of the same key. ORDER BY a, b is served by a key on (a,
    // b, c) but not by one on (b, a).
    for (PListItem* p = columns.front()->column->indexParts.FirstItem(); p != nullptr;
         p = p->next) {
        const auto* keyPart = static_cast<const IndexPart*>(p->object);
        const std::int32_t key = keyPart->keyNumber;
        bool serves = keyPart->partNumber == 1;
        for (std::size_t i = 1; serves && i < columns.size(); ++i)
            serves = columns[i]->column->IsIndex(key, static_cast<std::int32_t>(i + 1));
        if (!serves)
            continue;
        // The first key that serves decides. If the table reads another key for its WHERE, the
        // rows are sorted; if it reads this one, that range is kept.
        if (first.keyRange != nullptr && first.keyRange->KeyNumber() != key)
            return;
        if (first.keyRange == nullptr) {
            // The whole key, in its order: one range open at both ends.
            auto* index = new SearchIndex(&first, key);
            index->AddAttr(columns.front());
            index->initKey();
            first.indexes.AddItem(index);
            first.keyRange = index;
        }
        orderByKey = true;
        reverseScan = descending;
        return;
    }
}

std::int32_t SqlParser::Plan()
{
    if (!explicitJoins)
        SortRelation();
    for (JoinTable& table : tables)
        ChooseIndex(table);
    // After sorting, `order` numbers the tables 1, 2, ... in join order, before joins and indexes
    // are planned.
    for (std::size_t i = 0; i < tables.size(); ++i)
        tables[i].rel->order = static_cast<std::uint16_t>(i + 1);
    if (PlanJoins() != 0 || ChooseIndexes() != 0)
        return -1;

    // A grouping stage is needed for GROUP BY keys or for any item with a DISTINCT argument. It is
    // built only when `grouped` is set as well.
    bool needsGroupStage = !groupKeys.empty();
    for (OutItem& item : items)
        needsGroupStage = needsGroupStage || item.distinctArg;
    if (grouped && needsGroupStage) {
        groupRel = std::make_unique<StmtRel>(nullptr, dataBase);
        groupRel->SetRel();
        // Group rows sort by the key fields, ascending, then by the field of the first item with a
        // DISTINCT argument; every item gets a field after the keys.
        std::vector<OrderColumn> criteria;
        for (auto& key : groupKeys) {
            StmtAttr* field = groupRel->AddNewField(key->value);
            if (field == nullptr)
                return syntax("Invalid GROUP BY");
            GiveOwnId(*field);
            groupKeyFields.push_back(field);
            criteria.push_back(OrderColumn {field->column, false});
        }
        const Attribute* distinctColumn = nullptr;
        for (OutItem& item : items) {
            item.groupField = groupRel->AddNewField(item.expr->value);
            if (item.groupField == nullptr)
                return syntax("Invalid GROUP BY");
            GiveOwnId(*item.groupField);
            if (item.distinctArg && distinctColumn == nullptr)
                distinctColumn = item.groupField->column;
        }
        if (distinctColumn != nullptr)
            criteria.push_back(OrderColumn {distinctColumn, false});
        groupRel->DefineOrderGroup(criteria, &groupRel->groupCriteria);
        groupRel->BufferStmtRelAlloc();
    }
    ownResult.BufferStmtRelAlloc();
    for (auto& branch : unionBranches)
        if (branch->Plan() != 0)
            return -1;
    if (unionBranch)
        return 0; // a UNION branch: the first SELECT owns the result

    if (!unionBranches.empty() && BuildUnion() != 0)
        return -1;
    // Duplicates go when the rows are read, unless UNION ALL branches follow
    // the last duplicate-removing UNION (then execution removes them first).
    const auto lastBranch = static_cast<std::int32_t>(unionBranches.size()) - 1;
    // Without UNION, DISTINCT alone decides. With branches, duplicates go at read time only when
    // dedupeThrough is the index of the last branch, so with two branches it must be 1.
    if (unionBranches.empty())
        dedupe = distinct;
    else
        dedupe = dedupeThrough == lastBranch || (distinct && lastBranch < 0);
    if (!grouped && !dedupe && unionBranches.empty())
        OrderByKey();
    // A streamed result comes straight from the join as rows are fetched. That needs no grouping,
    // no duplicate removal, no UNION, and an order that is either absent or served by a key.
    streamed = !grouped && !dedupe && (orderItems.empty() || orderByKey) && unionBranches.empty();
    if (!streamed) {
        std::vector<OrderColumn> criteria;
        for (const OrderItem& order : orderItems)
            if (order.field != nullptr)
                criteria.push_back(OrderColumn {order.field->column, order.descending});
        // For duplicate removal every result field is appended, ascending, after the ORDER BY
        // columns, so equal rows end up adjacent as RepeatsRow needs.
        if (dedupe)
            for (StmtAttr* f = resultRel->GetFirstField(); f != nullptr;
                 f = resultRel->GetNextField())
                criteria.push_back(OrderColumn {f->column, false});
        resultRel->DefineOrderGroup(criteria, &resultRel->orderCriteria);
    }
    visibleExprs.clear();
    for (OutItem& item : items)
        if (item.visible)
            visibleExprs.push_back(item.expr.get());
    resultFields.clear();
    for (StmtAttr* f = resultRel->GetFirstField(); f != nullptr; f = resultRel->GetNextField())
        resultFields.push_back(f);
    previous.clear();
    if (dedupe)
        for (StmtAttr* f : resultFields)
            previous.push_back(std::make_unique<StmtAttr>(dataBase, *f->column, f->kind));
    return 0;
}
