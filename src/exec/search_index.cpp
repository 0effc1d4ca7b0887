// SearchIndex: building the key ranges of one candidate from the WHERE's
// condition tree, weighing it, and walking its ranges during a scan.
#include "exec/search_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/perror.h"
#include "diag/log.h"
#include "dict/attribute.h"
#include "dict/index_part.h"
#include "dict/relation.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_file.h"
#include "exec/weigh_index.h"
#include "expr/condition.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "values/stmt_attr.h"

namespace {

bool IsText(const Attribute& a)
{
    return a.type == T_ALPHA || a.type == T_CHAR;
}

// Relies on the DataType enumerators lying in two runs, T_ZONED through T_DOUBLE and T_SMALLINT
// through T_PACKED_ORDERED. A type outside both runs is not a number here, so Comparable refuses
// it as a bound for a numeric key.
bool IsNumber(const Attribute& a)
{
    return (a.type >= T_ZONED && a.type <= T_DOUBLE) ||
        (a.type >= T_SMALLINT && a.type <= T_PACKED_ORDERED);
}

// Whether a bound value can be compared with and stored into the key column
// the way the key orders it.
bool Comparable(StmtAttr& key, StmtAttr& bound)
{
    const Attribute& k = *key.column;
    const Attribute& b = *bound.column;
    // The date checks come before the text and number checks. A dated key takes a dated bound, or
    // one that could read as a timestamp. An undated key refuses any dated bound, even when both
    // are text.
    if (k.dateFormat != nullptr)
        return b.dateFormat != nullptr || bound.couldBeTimeStamp();
    if (b.dateFormat != nullptr)
        return false;
    if (IsText(k))
        return IsText(b);
    return IsNumber(k) && IsNumber(b);
}

// Used only by TraceRanges. Any operator not listed, including one left empty, prints as "?".
const char* OpText(toknum op)
{
    switch (static_cast<std::int32_t>(op)) {
    case '<': return "<";
    case '=': return "=";
    case '>': return ">";
    case GREATER_EQUAL: return ">=";
    case LESS_EQUAL: return "<=";
    case JOIN_EQUAL: return "_=";
    case IS_NULL: return "=_";
    default: return "?";
    }
}

// IndexCompare of a key column with its bound: the same bytes of one
// definition are one value (0) without reading them.
int KeyOrder(StmtAttr& column, StmtAttr& bound)
{
    const Attribute& a = *column.column;
    const Attribute& b = *bound.column;
    const std::int32_t n = column.bufferSize();
    // The byte shortcut needs identical definitions without a date mask, one non-zero buffer size
    // and both buffers present. Only then do equal bytes mean one value. Anything else, unequal
    // bytes included, is left to IndexCompare, which reads the values.
    if (a.type == b.type && a.length == b.length && a.digits == b.digits && a.scale == b.scale &&
        a.sign == b.sign && a.flags == b.flags && a.dateFormat == nullptr &&
        b.dateFormat == nullptr && n > 0 && n == bound.bufferSize() && column.data != nullptr &&
        bound.data != nullptr &&
        std::memcmp(column.data, bound.data, static_cast<std::size_t>(n)) == 0)
        return 0;
    return column.IndexCompare(bound);
}

// 0x00 gives the lowest key image and 0xFF the highest, as SetKey uses them. The null flag is
// cleared even when there is no buffer, so the column is read as that image rather than as NULL.
void Fill(StmtAttr* column, std::uint8_t byte)
{
    if (column->data != nullptr && column->bufferSize() > 0)
        std::memset(column->data, byte, static_cast<std::size_t>(column->bufferSize()));
    column->nullFlag = 0;
}

} // namespace

SearchIndex::SearchIndex(StmtRel* table_, std::int32_t indexNumber_) : table(table_)
{
    relation = table != nullptr ? table->relation : nullptr;
    Init(indexNumber_);
}

// Unhooks only when the first column still points here, so a candidate that has taken the column
// since keeps its link.
SearchIndex::~SearchIndex()
{
    if (firstColumn != nullptr && firstColumn->searchIndex == this)
        firstColumn->searchIndex = nullptr;
}

// Clear resets the ranges and the scan state. Emptying parts and keyColumns means AddAttr and
// initKey must follow before the candidate bounds anything.
void SearchIndex::Init(std::int32_t indexNumber_)
{
    Clear();
    indexNumber = static_cast<std::int16_t>(indexNumber_);
    partCount = 0;
    duplicates = 1;
    parts.clear();
    keyColumns.clear();
}

// Each part also gets an open StartEnd in the first range, which the first call creates. Part i of
// a range lines up with parts[i], and Build's AND relies on this.
void SearchIndex::AddAttr(StmtAttr* column)
{
    parts.push_back(column);
    if (ranges.empty())
        ranges.emplace_back();
    ranges.front().emplace_back(column);
}

void SearchIndex::Clear()
{
    ranges.clear();
    values.clear();
    usable.clear();
    sequence.clear();
    current = -1;
    single = -1;
    joinBound = 0;
}

std::int32_t SearchIndex::Build(Where& where, const std::vector<const Condition*>& indexConditions,
    const std::function<bool(const Condition*)>& applies)
{
    const std::unordered_set<const Condition*> chosen(
        indexConditions.begin(), indexConditions.end());
    auto openRange = [this]() {
        Range range;
        for (StmtAttr* column : parts)
            range.emplace_back(column);
        return range;
    };
    // Any malformed tree leaves one open range, so a scan still reads the whole key, and Build
    // returns -1.
    auto fail = [&](const char* text) {
        PError::InternalError(text);
        ranges.assign(1, openRange());
        return -1;
    };

    // Postfix walk: every subtree leaves its list of ranges on the stack.
    std::vector<std::vector<Range>> stack;
    // The conditions list holds the tree in postfix order, leaves before the operator that joins
    // them. For example, a=1, b=2, AND, c=3, OR.
    for (PListItem* item = where.conditions.FirstItem(); item != nullptr; item = item->next) {
        auto* node = static_cast<Condition*>(item->object);
        if (node->op == K_AND || node->op == K_OR) {
            if (stack.size() < 2)
                return fail(
                    node->op == K_AND ? "Invalid AND on optimizer" : "Invalid OR on optimizer");
            // The right operand is on top of the stack. Popping it leaves the left operand as the
            // new top, which is then overwritten in place at the end.
            std::vector<Range> right = std::move(stack.back());
            stack.pop_back();
            std::vector<Range>& left = stack.back();
            std::vector<Range> joined;
            // A list is open when it is a single range whose parts all lack a start, an end and a
            // LIKE pattern.
            auto open = [](const std::vector<Range>& list) {
                return list.size() == 1 &&
                    std::all_of(list.front().begin(), list.front().end(), [](const StartEnd& p) {
                        return !p.HasStart() && !p.HasEnd() && p.likePattern == nullptr;
                    });
            };
            if (node->op == K_OR && (open(left) || open(right))) {
                // One side admits everything: so does the OR.
                joined.assign(1, openRange());
            } else if (node->op == K_OR) {
                // The right operand's ranges, then the left operand's.
                joined = std::move(right);
                for (Range& r : left)
                    joined.push_back(std::move(r));
            } else if (right.size() * left.size() <= kMaxRanges) {
                // Every right range with every left range, part by part.
                for (const Range& r : right) {
                    for (const Range& l : left) {
                        Range both;
                        // Both ranges have parts.size() parts in the same order, since each leaf
                        // starts from openRange. AndCond merges the two bounds of one part. For
                        // example, 3 left ranges with 4 right ranges give 12.
                        for (std::size_t i = 0; i < parts.size(); ++i)
                            both.push_back(StartEnd::AndCond(l[i], r[i]));
                        joined.push_back(std::move(both));
                    }
                }
            }
            // An AND whose product would pass kMaxRanges skipped the loop and left joined empty.
            // An OR whose concatenation passes it is caught here too. For example, 40 × 30 = 1200
            // ranges become one open range.
            if (joined.empty() || joined.size() > kMaxRanges)
                joined.assign(1, openRange());
            left = std::move(joined);
            continue;
        }
        Range range = openRange();
        // A leaf outside indexConditions, or one that applies rejects, still pushes an open range,
        // so each AND/OR above finds its two operands.
        if (chosen.count(node) != 0 && applies(node)) {
            StmtAttr* left = StartEnd::ColumnOf(node->left);
            StmtAttr* right = StartEnd::ColumnOf(node->right);
            // A part takes the condition when its column is either side of it. With a key column
            // on each side, both matching parts are bounded.
            for (StartEnd& part : range) {
                if (part.column != left && part.column != right)
                    continue;
                if (part.AddCond(node->left, node->op, node->right) != 0)
                    return fail("Bad Addcond");
            }
        }
        stack.push_back({std::move(range)});
    }
    // A well-formed list leaves exactly one entry. An empty condition list leaves none and fails
    // the same way, with one open range and -1.
    if (stack.size() != 1)
        return fail("Optimizer stack Corrupted!");
    ranges = std::move(stack.back());
    return 0;
}

void SearchIndex::initKey()
{
    keyColumns.clear();
    if (table != nullptr && !parts.empty()) {
        std::vector<std::pair<std::int32_t, StmtAttr*>> found;
        for (PListItem* node = table->fields.FirstItem(); node != nullptr; node = node->next) {
            auto* field = static_cast<StmtAttr*>(node->object);
            // Only part numbers 1 to 16 are collected. Part 1's index description alone decides
            // duplicates, and a missing description leaves it 1.
            const std::int32_t part = field->column->GetIndexPart(indexNumber);
            if (part > 0 && part <= 16)
                found.emplace_back(part, field);
            if (part == 1) {
                const IndexPart* key = field->column->GetIndex(indexNumber);
                duplicates = key != nullptr && !key->duplicates ? 0 : 1;
            }
        }
        std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        // Collection stops at the first gap. Parts 1, 2, 4 keep only parts 1 and 2, and parts 1,
        // 1, 2 stop at the second 1. partCount is the count kept.
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].first != static_cast<std::int32_t>(i) + 1)
                break; // a key part no column covers: the rest is unknown
            keyColumns.push_back(found[i].second);
        }
    }
    partCount = static_cast<std::int16_t>(keyColumns.size());
    // The back link from the column is what the destructor clears.
    firstColumn =
        ranges.empty() || ranges.front().empty() ? nullptr : ranges.front().front().column;
    if (firstColumn != nullptr)
        firstColumn->searchIndex = this;
    joinBound = 0;
    // Only the first range is examined for column bounds.
    if (!ranges.empty()) {
        for (const StartEnd& part : ranges.front()) {
            if (part.StartKind() == StartEnd::kColumn || part.EndKind() == StartEnd::kColumn)
                joinBound = 1;
        }
    }
}

std::int32_t SearchIndex::Weigh(const JoinOrder& order)
{
    if (ranges.empty())
        return 0;
    // Without column bounds, the weight is 512 plus the length of each part of the first range
    // that has both a start and an end. Two such parts of 4 and 8 bytes weigh 524.
    if (joinBound == 0) {
        std::int32_t weight = 512;
        for (const StartEnd& part : ranges.front()) {
            if (part.start != nullptr && part.end != nullptr)
                weight += part.column->column->length;
        }
        return weight;
    }
    // With column bounds, a range whose column bounds all come from instances read earlier adds
    // 1024. Otherwise it adds 256 for a constant start and 256 for a constant end, judged on its
    // first part.
    std::int32_t weight = 0;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        Range& range = ranges[r];
        bool allEarlier = true;
        bool anyColumn = false;
        for (const StartEnd& part : range) {
            for (Expression* bound : {part.start, part.end}) {
                StmtAttr* column = StartEnd::ColumnOf(bound);
                if (column == nullptr)
                    continue;
                anyColumn = true;
                // A column bound of any instance that RedBefore does not place before this table
                // costs the range its 1024.
                if (!order.RedBefore(column->stmtRel, table))
                    allEarlier = false;
            }
        }
        if (anyColumn && allEarlier) {
            weight += 1024;
            continue;
        }
        const bool constantEnd = !range.empty() && range.front().EndKind() == StartEnd::kConstant;
        if (!range.empty() && range.front().StartKind() == StartEnd::kConstant)
            weight += 256;
        if (constantEnd)
            weight += 256;
        // weight is the running total over earlier ranges as well. Once any range has scored,
        // every later range that reaches this test is cut too.
        if (constantEnd || weight != 0)
            CutJoinFields(r);
    }
    return weight;
}

// Resetting to a fresh StartEnd on the same column keeps the range's size, so parts still line up
// with keyColumns. A range without a column bound is left unchanged.
void SearchIndex::CutJoinFields(std::size_t range)
{
    if (range >= ranges.size())
        return;
    Range& parts_ = ranges[range];
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].StartKind() == StartEnd::kColumn ||
            parts_[i].EndKind() == StartEnd::kColumn) {
            // The part stays (the key layout needs it) but bounds nothing.
            for (std::size_t j = i; j < parts_.size(); ++j)
                parts_[j] = StartEnd(parts_[j].column);
            return;
        }
    }
}

void SearchIndex::KeepEarlierBounds(const JoinOrder& order)
{
    // A missing bound counts as known. A bound reading any column of this instance, or of one
    // RedBefore does not place earlier, is unknown and is opened along with its operator.
    auto known = [&](Expression* bound) {
        if (bound == nullptr)
            return true;
        for (PListItem* node = bound->columns.FirstItem(); node != nullptr; node = node->next) {
            const StmtRel* from = static_cast<StmtAttr*>(node->object)->stmtRel;
            if (from == table || !order.RedBefore(from, table))
                return false;
        }
        return true;
    };
    for (Range& range : ranges) {
        for (StartEnd& part : range) {
            if (!known(part.start)) {
                part.start = nullptr;
                part.startOp = toknum(0);
            }
            if (!known(part.end)) {
                part.end = nullptr;
                part.endOp = toknum(0);
            }
            if (!known(part.likePattern))
                part.likePattern = nullptr;
        }
    }
}

void SearchIndex::TakeValues()
{
    // Sized in place: a start of an inner table, once per outer row, then
    // allocates nothing.
    values.resize(ranges.size());
    // usable is reset at each start. A range emptied by a NULL for one outer row can admit records
    // for the next.
    usable.assign(ranges.size(), 1);
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        values[r].resize(ranges[r].size());
        for (std::size_t i = 0; i < ranges[r].size(); ++i) {
            StartEnd& part = ranges[r][i];
            PartValues& v = values[r][i];
            v.start = part.StartValue();
            // An equality bounds both sides by one operand: taken once.
            const bool oneOperand = part.start != nullptr && part.start == part.end &&
                part.likeStart == nullptr && part.likeEnd == nullptr;
            v.end = oneOperand ? nullptr : part.EndValue();
            for (StmtAttr** bound : {&v.start, &v.end}) {
                if (*bound == nullptr)
                    continue;
                // A NULL bound keeps its value but empties the whole range. A bound that is not
                // comparable opens only its own side.
                if ((*bound)->isNull()) {
                    usable[r] = 0; // a comparison with NULL admits no record
                } else if (!Comparable(*part.column, **bound)) {
                    *bound = nullptr;
                }
            }
            // Sharing after the checks means a dropped shared value opens both sides together.
            if (oneOperand)
                v.end = v.start;
        }
    }
}

int SearchIndex::CompareBounds(std::size_t a, std::size_t b, bool starts, bool useColumns)
{
    // A side without a bound is below every start and above every end.
    const int open = starts ? -1 : 1;
    const std::size_t n = std::min(ranges[a].size(), ranges[b].size());
    for (std::size_t i = 0; i < n; ++i) {
        StmtAttr* x = starts ? values[a][i].start : values[a][i].end;
        StmtAttr* y = starts ? values[b][i].start : values[b][i].end;
        // With one side missing, the open start sorts first (-1) and the open end sorts last (1).
        // Two missing bounds move on to the next part.
        if (x == nullptr || y == nullptr) {
            if (x != y)
                return x == nullptr ? open : -open;
            continue;
        }
        const StartEnd& pa = ranges[a][i];
        const StartEnd& pb = ranges[b][i];
        const StartEnd::BoundKind ka = starts ? pa.StartKind() : pa.EndKind();
        const StartEnd::BoundKind kb = starts ? pb.StartKind() : pb.EndKind();
        // SortSELL passes useColumns false, because column values are not yet read. Parts bounded
        // by a column are then skipped, and later parts decide.
        if (!useColumns && (ka == StartEnd::kColumn || kb == StartEnd::kColumn))
            continue;
        // A NULL value places nothing, so the next part decides.
        if (x->isNull() || y->isNull())
            continue;
        const int order = x->IndexCompare(*y);
        if (order != 0)
            return order < 0 ? -1 : 1;
        // At equal values an exclusive start lies above an inclusive one, an
        // exclusive end below an inclusive one.
        const toknum exclusive = starts ? toknum('>') : toknum('<');
        // For starts k>5 and k>=5, the exclusive one returns 1 and sorts after. For ends k<5 and
        // k<=5, the exclusive one returns -1 and sorts first.
        const bool ax = (starts ? pa.startOp : pa.endOp) == exclusive;
        const bool bx = (starts ? pb.startOp : pb.endOp) == exclusive;
        if (ax != bx)
            return ax ? -open : open;
    }
    return 0;
}

void SearchIndex::SortRanges(bool starts, bool useColumns)
{
    // sequence is rebuilt as 0, 1, 2, … at each call, so an earlier order never carries over. With
    // fewer than two ranges, nothing is compared.
    sequence.resize(ranges.size());
    for (std::size_t i = 0; i < sequence.size(); ++i)
        sequence[i] = i;
    if (ranges.size() < 2)
        return;
    // A stable merge sort: ranges that compare equal keep their order.
    std::stable_sort(sequence.begin(), sequence.end(),
        [&](std::size_t a, std::size_t b) { return CompareBounds(a, b, starts, useColumns) < 0; });
}

// LIKE bounds are built from the patterns' current values. First and Last take the values again
// and re-sort with column bounds deciding.
void SearchIndex::SortSELL()
{
    for (Range& range : ranges) {
        for (StartEnd& part : range)
            part.BuildLike();
    }
    TakeValues();
    SortRanges(true, false);
    current = -1;
    single = -1;
}

// Unusable ranges are skipped. Running off either end returns false and keeps current as it was,
// so Next past the last range stays on it. A new range makes SingleRecord ask again.
bool SearchIndex::MoveTo(std::int64_t from, std::int64_t step)
{
    for (std::int64_t at = from; at >= 0 && at < static_cast<std::int64_t>(sequence.size());
         at += step) {
        if (usable[sequence[static_cast<std::size_t>(at)]] != 0) {
            current = at;
            single = -1;
            return true;
        }
    }
    return false;
}

bool SearchIndex::First()
{
    // Asked before the scan moves: the file's position must not change
    // between its reads.
    if (duplicates == 0)
        CoversWholeKey();
    // Values are taken at each start, so an inner table sees the current outer row's values. fresh
    // makes the next SetKey set every bounded part.
    TakeValues();
    SortRanges(true, true);
    fresh = true;
    current = -1;
    single = -1;
    return MoveTo(0, 1);
}

bool SearchIndex::Last()
{
    // Asked before the scan moves: the file's position must not change
    // between its reads.
    if (duplicates == 0)
        CoversWholeKey();
    TakeValues();
    // Ranges are ordered by their ends here, and the walk starts at the last one. Prev then moves
    // toward lower ends.
    SortRanges(false, true);
    fresh = true;
    current = -1;
    single = -1;
    return MoveTo(static_cast<std::int64_t>(sequence.size()) - 1, -1);
}

bool SearchIndex::Next()
{
    // With no current range (before First or Last, or when they found none), Next and Prev return
    // false.
    return current >= 0 && MoveTo(current + 1, 1);
}

bool SearchIndex::Prev()
{
    return current >= 0 && MoveTo(current - 1, -1);
}

void SearchIndex::SetStartKey()
{
    SetKey(true);
}

void SearchIndex::SetEndKey()
{
    SetKey(false);
}

void SearchIndex::SetKey(bool forwards)
{
    const std::uint8_t fill = forwards ? 0x00 : 0xFF;
    // Without a current range, every key column is filled: the lowest key for a forward read, the
    // highest for a backward one.
    if (current < 0) {
        for (StmtAttr* column : keyColumns)
            Fill(column, fill);
        fresh = false;
        return;
    }
    const std::size_t r = sequence[static_cast<std::size_t>(current)];
    const Range& range = ranges[r];
    // On a fresh start every bounded part is set. On a restart within a scan
    // the buffer holds the record just read: leading parts already at or past
    // the range's bound stay as they are (the scan never moves back), and
    // once one part is set, every later part is set too, open ones to their
    // lowest (highest) bytes.
    bool set = fresh;
    bool lost = false;
    for (std::size_t i = 0; i < range.size(); ++i) {
        StmtAttr* column = range[i].column;
        StmtAttr* bound = forwards ? values[r][i].start : values[r][i].end;
        if (lost) {
            Fill(column, fill);
            continue;
        }
        if (bound == nullptr) {
            if (set)
                Fill(column, fill);
            continue;
        }
        // Before any part is set, a buffer value already at or past the bound is kept. For a
        // forward read with bound 10 and a buffer holding 12, 12 stays, so the scan does not move
        // back.
        if (!set && !column->isNull()) {
            const int order = column->IndexCompare(*bound);
            if (forwards ? order >= 0 : order <= 0)
                continue;
        }
        set = true;
        // FromAttr below 0 means the value did not fit. This part and every later one then get the
        // fill, through lost.
        if (column->FromAttr(*bound) < 0) {
            // The value does not fit the column: start from the lowest
            // (highest) key of the parts before.
            Fill(column, fill);
            lost = true;
        }
    }
    // Key columns beyond the range's parts get the fill, so the key starts at the lowest (highest)
    // record of the bounded prefix.
    for (std::size_t i = range.size(); i < keyColumns.size(); ++i)
        Fill(keyColumns[i], fill);
    fresh = false;
}

// Parts are checked in key order, and the first part that differs decides. For start (k1>=3,
// k2>5), record (3,5) is outside, because k1 is equal and k2 is exclusive at 0. Record (4,0) is
// inside, decided at k1.
bool SearchIndex::IsTrueCondStart()
{
    if (current < 0)
        return true;
    const std::size_t r = sequence[static_cast<std::size_t>(current)];
    for (std::size_t i = 0; i < ranges[r].size(); ++i) {
        StmtAttr* bound = values[r][i].start;
        if (bound == nullptr)
            continue;
        StmtAttr* column = ranges[r][i].column;
        if (column->isNull())
            return true;
        const int order = KeyOrder(*column, *bound);
        if (ranges[r][i].startOp == toknum('>'))
            return order > 0;
        if (order != 0)
            return order > 0;
    }
    return true;
}

// Here a part without an end bound ends the check with true, so the ends of later parts are not
// compared.
bool SearchIndex::IsTrueCondEnd()
{
    if (current < 0)
        return true;
    const std::size_t r = sequence[static_cast<std::size_t>(current)];
    for (std::size_t i = 0; i < ranges[r].size(); ++i) {
        StmtAttr* bound = values[r][i].end;
        if (bound == nullptr)
            return true;
        StmtAttr* column = ranges[r][i].column;
        if (column->isNull())
            return true;
        const int order = KeyOrder(*column, *bound);
        if (ranges[r][i].endOp == toknum('<'))
            return order < 0;
        if (order != 0)
            return order < 0;
    }
    return true;
}

bool SearchIndex::CoversWholeKey()
{
    // A decided answer is cached. An early false while wholeKey is still -1 (for example, file not
    // yet open) is asked again at the next start.
    if (wholeKey >= 0)
        return wholeKey == 1;
    if (table == nullptr || table->relation == nullptr ||
        table->relation->organisation != ORG_INDEXED || indexNumber < 1)
        return false;
    const Relation& relation = *table->relation;
    const auto key = static_cast<std::size_t>(indexNumber - 1);
    // The key's bytes as the file server described them when the table was
    // loaded; else asked now, which needs the open file.
    const bool described = key < relation.keyBytes.size();
    if (!described && table->access.file == nullptr)
        return false; // not known before the file is open
    // From here the answer is fixed. A column stored in more than one way, or a failed rfm_info
    // call, caches 0.
    wholeKey = 0;
    std::int64_t columns = 0;
    for (StmtAttr* column : keyColumns) {
        const Attribute& a = *column->column;
        // Unsigned zoned digits are the highest image of their value (blanks,
        // which read as zeros, sort below them): a scan from that image meets
        // no other record of the value, just as a read of that one key.
        const bool oneWay = ((a.type == T_ALPHA || a.type == T_CHAR) && a.dateFormat == nullptr) ||
            ((a.type == T_BINARY || a.type == T_ZONED) && a.sign == SIGN_NONE &&
                a.dateFormat == nullptr);
        if (!oneWay)
            return false;
        // The key columns' lengths are summed for comparison with the key's byte count.
        columns += a.length;
    }
    std::int32_t bytes = -1;
    if (described) {
        bytes = relation.keyBytes[key];
    } else {
        // The key as the file server describes it: "segments,duplicates,size,
        // offset,size,offset...".
        char description[512] = {};
        if (rfm_info(table->access.file, indexNumber - 1, description, sizeof description - 1) == 0)
            return false;
        bytes = KeyDescriptionBytes(description);
    }
    // Key columns of 6 and 4 bytes cover a 10-byte key and give 1. A 12-byte key gives 0, and so
    // do no columns at all.
    wholeKey = bytes == columns && columns > 0 ? 1 : 0;
    return wholeKey == 1;
}

bool SearchIndex::SingleRecord()
{
    // Asked at every start and read: known once per range.
    if (single < 0)
        single = OneRecord() ? 1 : 0;
    return single == 1;
}

bool SearchIndex::OneRecord()
{
    // A single record needs a key without duplicates, a range bounding as many parts as the key
    // has columns, and each part an inclusive start and end of one value. It also needs wholeKey
    // 1, which only First or Last computes, and only when duplicates is 0.
    if (current < 0 || duplicates != 0)
        return false;
    const std::size_t r = sequence[static_cast<std::size_t>(current)];
    if (ranges[r].size() != keyColumns.size())
        return false;
    for (std::size_t i = 0; i < ranges[r].size(); ++i) {
        const PartValues& v = values[r][i];
        const StartEnd& part = ranges[r][i];
        if (v.start == nullptr || v.end == nullptr || part.startOp == toknum('>') ||
            part.endOp == toknum('<'))
            return false;
        if (v.start != v.end && v.start->IndexCompare(*v.end) != 0)
            return false;
    }
    return wholeKey == 1;
}

void SearchIndex::TraceRanges() const
{
    if (!Trace.IsOn())
        return;
    const char* relationName = relation != nullptr ? relation->name.gets() : "";
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        for (const StartEnd& part : ranges[r]) {
            Trace.Write("--->Index[%d] %s, part=%d, num=%d, par=%s\n", static_cast<int>(r),
                part.column->name.gets(), part.column->column->GetIndexPart(indexNumber),
                static_cast<int>(indexNumber), relationName);
            PString start;
            PString end;
            // When there is no start, the LIKE pattern is shown in its place.
            if (part.start != nullptr)
                part.start->toString(start);
            else if (part.likePattern != nullptr)
                part.likePattern->toString(start);
            if (part.end != nullptr)
                part.end->toString(end);
            Trace.Write("--->Cond start ([%s],[%s]), end ([%s],[%s])\n", OpText(part.startOp),
                start.gets(), OpText(part.endOp), end.gets());
        }
    }
}
