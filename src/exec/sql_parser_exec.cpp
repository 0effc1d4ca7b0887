// SqlParser: execution of a SELECT — parameter checks, opening the tables,
// streaming the join row by row or running it to the end into the result
// relation (the loop itself is in sql_parser_join.cpp), grouping and
// aggregation, and UNION branches.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/sql_parser_scope.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"
#include "values/stmt_attr.h"

namespace {

// Table-layer statuses used in this file: the first two mean the rows ran out, and kLocked means a
// row could not be locked.
constexpr std::int32_t kEndOfData = 110;
constexpr std::int32_t kNoRecord = 111;
constexpr std::int32_t kLocked = 107;

bool isEnd(std::int32_t status)
{
    // Read loops use this to tell running out of rows apart from a real failure.
    return status == kEndOfData || status == kNoRecord;
}

bool waitsForData(const CField& slot)
{
    // The bound length pointer wins over the slot's local length. SQL_DATA_AT_EXEC, or a
    // SQL_LEN_DATA_AT_EXEC value such as SQL_LEN_DATA_AT_EXEC(5) = -105, which is below the
    // threshold, means the value comes later.
    const std::int32_t length = slot.lengthPtr != nullptr ? *slot.lengthPtr : slot.localLength;
    return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC(0) - 1;
}

bool sameLayout(const Attribute& a, const Attribute& b)
{
    // CopyValue uses this to decide that a raw byte copy can stand in for a conversion, so every
    // layout property must match.
    if (a.type != b.type || a.length != b.length || a.scale != b.scale || a.sign != b.sign ||
        a.digits != b.digits)
        return false;
    // Two absent date formats match; a single absent one does not; two present formats are
    // compared by their text.
    if (a.DateFormat() == nullptr || b.DateFormat() == nullptr)
        return a.DateFormat() == b.DateFormat();
    return std::strcmp(a.DateFormat(), b.DateFormat()) == 0;
}

// The identity of a non-NULL value among the values of its own column, for
// DISTINCT aggregates: texts without their trailing blanks (blank padding makes
// them equal), other values by their text, which is the same for equal values of
// one layout. False for NULL, which no aggregate counts.
bool distinctKey(StmtAttr& value, std::string& key)
{
    if (value.isNull())
        return false;
    const char* text = nullptr;
    std::int32_t n = 0;
    // When the value cannot be rendered as text, its raw buffer bytes serve as the key.
    if (value.ToChar(text, n) != 0 || n < 0 || text == nullptr) {
        key.assign(reinterpret_cast<const char*>(value.data),
            static_cast<std::size_t>(std::max(value.bufferSize(), 0)));
        return true;
    }
    // Dropping trailing blanks makes "ab  " and "ab" yield the same key.
    while (n > 0 && text[n - 1] == ' ')
        --n;
    key.assign(text, static_cast<std::size_t>(n));
    return true;
}

// Keeps a copy of `field`'s bytes and null flag in `copy` (same layout).
void remember(StmtAttr& copy, StmtAttr& field)
{
    const auto length = static_cast<std::size_t>(field.column->length);
    // Bytes are copied only when both buffers exist and the copy is large enough. The null flag is
    // copied in every case, so a null source always marks the copy null.
    if (copy.data != nullptr && field.data != nullptr &&
        copy.bufferSize() >= static_cast<std::int32_t>(length))
        std::memcpy(copy.data, field.data, length);
    copy.nullFlag = field.nullFlag;
}

} // namespace

// Takes one of three routes. A null source just nulls the target. A matching layout allows a
// memcpy of the column length and clears the target's null flag. Anything else converts through
// FromAttr, where a negative result is reported as ERR_ASSIGNMENT. Returns 0 or -1.
std::int32_t SqlParser::CopyValue(StmtAttr& target, StmtAttr& source)
{
    if (source.isNull()) {
        target.setNullBuffer();
        return 0;
    }
    if (target.data != nullptr && source.data != nullptr && target.column != nullptr &&
        source.column != nullptr && sameLayout(*target.column, *source.column) &&
        source.column->length > 0 && source.bufferSize() >= source.column->length) {
        std::memcpy(target.data, source.data, static_cast<std::size_t>(source.column->length));
        target.nullFlag = 0;
        return 0;
    }
    if (target.FromAttr(source) < 0) {
        PrintError(ERR_ASSIGNMENT, "Error in assignment to <" + target.name + ">");
        return -1;
    }
    return 0;
}

std::int32_t SqlParser::TableError(StmtRel& rel)
{
    // A locked row is reported with kLocked as its status; any other failure is a general error
    // carrying the table name and any file-server message. Both paths return -1, so callers can
    // return the result directly.
    if (rel.status == kLocked) {
        PrintError(ERR_SUCCESS_WITH_WARNING, "Cannot lock row", kLocked);
        return -1;
    }
    PString text = "Error processing table " + rel.name;
    const char* detail = rel.access.file != nullptr ? rfm_errmsg(rel.access.file) : "";
    if (detail != nullptr && detail[0] != '\0')
        text += PString(": ") + detail;
    PrintError(ERR_GENERAL, text, rel.status);
    return -1;
}

// Verifies every expression once parameter values are in place: output items, record-type
// expressions, ON conditions, WHERE and HAVING, then each UNION branch recursively. The first
// failure stops the check.
std::int32_t SqlParser::ChecksBeforeExec()
{
    std::int32_t numeric = 0;
    for (OutItem& item : items)
        if (item.expr->verify(numeric) != 0)
            return -1;
    for (JoinTable& table : tables)
        if (table.recordType != nullptr && table.recordType->verifyExpression() != 0)
            return -1;
    for (auto& join : joins)
        if (join->on->verifyExpression() != 0)
            return -1;
    if (where->verifyExpression() != 0 || having->verifyExpression() != 0)
        return -1;
    for (auto& branch : unionBranches)
        if (branch->ChecksBeforeExec() != 0)
            return -1;
    return 0;
}

// Parameters are checked in order 1..paramCount. Each needs a bound slot of known type. The first
// data-at-exec parameter sets needDataParam and returns 99, leaving later parameters unconverted.
// The largest positive conversion result is kept and returned on success; for example, conversions
// returning 0, 1, 0 make a successful run return 1.
std::int32_t SqlParser::Exec()
{
    if (!prepared) {
        PrintError(ERR_NOT_PREPARED, "");
        return -1;
    }
    PCopyList<CField>& slots = paramSlots();
    std::int32_t result = 0;
    TypeMarkers();
    for (std::int32_t n = 1; n <= paramCount; ++n) {
        // Slots are indexed from 0 while parameters count from 1.
        CField* slot = n <= slots.Count() ? slots.GetAt(n - 1) : nullptr;
        if (slot == nullptr || slot->ownValue.column == nullptr ||
            slot->ownValue.column->type == T_UNKNOWN) {
            PrintError(ERR_DESCRIPTOR_INDEX,
                "SQLBindParameter has not been called for parameter # " + ToPString(n));
            return -1;
        }
        if (waitsForData(*slot)) {
            needDataParam = 1;
            return 99;
        }
        const std::int32_t converted = slot->FromExt(this);
        if (converted < 0)
            return converted;
        if (converted > result)
            result = converted;
    }
    if (ChecksBeforeExec() != 0)
        return -1;
    switch (static_cast<std::int32_t>(stmtKind)) {
    case K_SELECT: {
        const std::int32_t selected = ExecSelect();
        return selected == 0 ? result : selected;
    }
    case K_INSERT:
    case K_UPDATE:
    case K_DELETE: {
        // INSERT, UPDATE and DELETE first go through the database's Transact; SELECT does not.
        if (dataBase != nullptr && dataBase->Transact(this) != 0)
            return -1;
        const std::int32_t changed = stmtKind == K_INSERT ? ExecInsert()
            : stmtKind == K_UPDATE                        ? ExecUpdate()
                                                          : ExecDelete();
        return changed == 0 ? result : changed;
    }
    case CREATE_VIEW: return ExecCreateView();
    default: PrintError(ERR_NO_FUNCTION, "Unknown command"); return -1;
    }
}

std::int32_t SqlParser::OpenTables()
{
    // Tables that are already open are skipped. A failed open closes every table listed before it,
    // including any that were open before this call.
    for (std::size_t i = 0; i < tables.size(); ++i) {
        StmtRel& rel = *tables[i].rel;
        if (rel.isOpen != 0)
            continue;
        if (rel.Open() != 0) {
            const std::int32_t status = rel.status;
            PString text = "Error opening table " + rel.name;
            const char* detail = rel.access.file != nullptr ? rfm_errmsg(rel.access.file) : "";
            if (detail != nullptr && detail[0] != '\0')
                text += PString(": ") + detail;
            for (std::size_t j = 0; j < i; ++j)
                tables[j].rel->Close();
            PrintError(ERR_GENERAL, text, status);
            return -1;
        }
    }
    // Key ranges take this execution's parameter values.
    for (JoinTable& table : tables)
        table.rel->SortIndexes();
    return 0;
}

// In streamed mode nothing is written ahead: started is cleared, so the first fetch begins the
// join. Otherwise every row goes into resultRel, which Start then positions for reading; an end
// status from Start means an empty result, not an error.
std::int32_t SqlParser::ExecSelect()
{
    ClearExec();
    if (OpenTables() != 0)
        return -1;
    stmtTime = 0;
    if (streamed) {
        started = false;
        executed = true;
        materialised = false;
        return 0;
    }
    StmtRel& sink = *resultRel;
    if (sink.Create() != 0) {
        PrintError(ERR_MEMORY, "Temporary file creation failed", sink.status);
        ClearExec();
        return -1;
    }
    // UNION associates to the left: the rows up to the last UNION without
    // ALL lose their duplicates together (at the read when no UNION ALL
    // follows it); after it, a branch of its own DISTINCT loses its own.
    std::int32_t status = 0;
    // b is the first UNION branch still to run. For example, with dedupeThrough = 1, the first
    // SELECT and branches 0 and 1 share one distinct stage, and the loop goes on at branch 2.
    std::size_t b = 0;
    if (!unionBranches.empty() && !dedupe && (dedupeThrough >= 0 || distinct)) {
        status = RunDistinctStage(sink, -1, dedupeThrough);
        b = static_cast<std::size_t>(dedupeThrough + 1);
    } else {
        status = RunCore(sink);
    }
    for (; status == 0 && b < unionBranches.size(); ++b) {
        SqlParser& branch = *unionBranches[b];
        branch.ClearExec();
        // A DISTINCT branch counts its rows in RunDistinctStage; any other branch adds its own
        // rowCount here.
        if (branch.distinct && !dedupe) {
            status =
                RunDistinctStage(sink, static_cast<std::int32_t>(b), static_cast<std::int32_t>(b));
            continue;
        }
        status = branch.RunCore(sink);
        rowCount += branch.rowCount;
    }
    if (status != 0)
        return -1;
    if (sink.Start() != 0 && !isEnd(sink.status)) {
        PrintError(ERR_MEMORY, "Problems on temporary file", sink.status);
        return -1;
    }
    executed = true;
    materialised = true;
    return 0;
}

// The rows of the SELECTs `from` through `through` (-1 is the first SELECT,
// 0 and up the UNION branches), without duplicates, appended to `sink`: they
// are sorted on every column in a stage of their own and written once per
// run of equal rows.
std::int32_t SqlParser::RunDistinctStage(StmtRel& sink, std::int32_t from, std::int32_t through)
{
    // The stage is a local relation with a copy of every result field, ordered on all of them, so
    // equal rows come back next to each other.
    StmtRel stage(nullptr, dataBase);
    stage.SetRel();
    std::vector<OrderColumn> criteria;
    std::vector<StmtAttr*> fields;
    for (StmtAttr* f : resultFields) {
        StmtAttr* field = stage.AddNewField(f);
        if (field == nullptr)
            return -1;
        GiveOwnId(*field);
        fields.push_back(field);
        criteria.push_back(OrderColumn {field->column, false});
    }
    stage.DefineOrderGroup(criteria, &stage.orderCriteria);
    if (stage.Create() != 0) {
        PrintError(ERR_MEMORY, "Temporary file creation failed", stage.status);
        return -1;
    }
    // Rows written into the stage raise rowCount, so it is reset to its earlier value and then
    // counted once per distinct row written; for example, 5 staged rows with 3 distinct raise it
    // by 3.
    const std::int32_t before = rowCount;
    std::int32_t status = 0;
    for (std::int32_t b = from; status == 0 && b <= through; ++b) {
        if (b < 0) {
            status = RunCore(stage);
            continue;
        }
        SqlParser& branch = *unionBranches[static_cast<std::size_t>(b)];
        branch.ClearExec();
        status = branch.RunCore(stage);
    }
    if (status != 0)
        return -1;
    std::vector<std::unique_ptr<StmtAttr>> last;
    for (StmtAttr* f : fields)
        last.push_back(std::make_unique<StmtAttr>(dataBase, *f->column, f->kind));
    // any stays false until the first row is written, so the first row never matches and is always
    // written.
    bool any = false;
    rowCount = before;
    status = stage.Start();
    while (status == 0 && (status = stage.ReadNext()) == 0) {
        bool same = any;
        for (std::size_t i = 0; same && i < fields.size(); ++i)
            same = last[i]->IndexCompare(*fields[i]) == 0;
        if (same)
            continue;
        any = true;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            remember(*last[i], *fields[i]);
            if (CopyValue(*resultFields[i], *fields[i]) != 0)
                return -1;
        }
        if (sink.Write() != 0) {
            PrintError(ERR_GENERAL, "Cannot write sort table", sink.status);
            return -1;
        }
        ++rowCount;
    }
    if (!isEnd(status)) {
        PrintError(ERR_MEMORY, "Problems on temporary file", status);
        return -1;
    }
    return 0;
}

std::int32_t SqlParser::RunCore(StmtRel& sink)
{
    // OpenTables is a no-op for tables already open. WholeScan turns whole scans on for the first
    // table and turns them off again on every return path.
    if (OpenTables() != 0)
        return -1;
    // Every record of the first table goes into the sink before the first
    // row is read from it: nothing is gained by reading it in small batches.
    struct WholeScan {
        StmtRel* rel;
        explicit WholeScan(StmtRel* r) : rel(r)
        {
            if (rel != nullptr)
                rel->ReadWholeScans(true);
        }
        ~WholeScan()
        {
            if (rel != nullptr)
                rel->ReadWholeScans(false);
        }
    } whole(tables.empty() ? nullptr : tables.front().rel.get());
    sinkFields.clear();
    // Only a foreign sink needs its fields collected; Output copies the visible items into them by
    // position.
    if (&sink != &ownResult)
        for (StmtAttr* f = sink.GetFirstField(); f != nullptr; f = sink.GetNextField())
            sinkFields.push_back(f);
    if (grouped)
        return RunGrouped(sink);
    const std::int32_t status = ProcessAll([this, &sink]() -> std::int32_t {
        for (OutItem& item : items)
            if (CopyValue(*item.resultField, *item.expr->getValueUpdated()) != 0)
                return -1;
        return Output(sink);
    });
    // ProcessAll's 100 is taken as a finished scan and becomes 0.
    return status == 100 ? 0 : status;
}

std::int32_t SqlParser::Output(StmtRel& sink)
{
    // A row failing HAVING returns 0 and is neither written nor counted.
    if (!having->conditions.IsEmpty()) {
        std::int32_t pass = 0;
        if (having->Eval(nullptr, pass) != 0)
            return -1;
        if (pass == 0)
            return 0;
    }
    if (&sink != &ownResult) {
        // i advances only on visible items, so the n-th visible item fills the n-th sink field;
        // hidden items take no position.
        std::size_t i = 0;
        for (OutItem& item : items)
            if (item.visible && i < sinkFields.size())
                if (CopyValue(*sinkFields[i++], *item.resultField) != 0)
                    return -1;
    }
    if (sink.Write() != 0) {
        PrintError(ERR_GENERAL, "Cannot write sort table", sink.status);
        return -1;
    }
    ++rowCount;
    return 0;
}

void SqlParser::ResetAggregates()
{
    for (OutItem& item : items)
        item.aggregated = 0;
}

std::int32_t SqlParser::EmitGroup(StmtRel& sink)
{
    // Without groupRel, plain items take the current expression value. With groupRel, they were
    // already copied when their group started.
    for (OutItem& item : items) {
        if (item.expr->aggregate == K_NULL) {
            if (groupRel == nullptr &&
                CopyValue(*item.resultField, *item.expr->getValueUpdated()) != 0)
                return -1;
            continue;
        }
        // An aggregate over no rows yields 0 for COUNT and NULL for every other kind.
        if (item.aggregated > 0) {
            if (CopyValue(*item.resultField, *item.accumulator) != 0)
                return -1;
        } else if (item.expr->aggregate == K_COUNT) {
            item.resultField->FromDouble(0);
        } else {
            item.resultField->setNullBuffer();
        }
    }
    return Output(sink);
}

std::int32_t SqlParser::RunGrouped(StmtRel& sink)
{
    ResetAggregates();
    // The single-group path aggregates each row as it comes and then emits one row, even after
    // zero rows.
    if (groupRel == nullptr) {
        // One group of every row: aggregate as the rows come.
        const std::int32_t status = ProcessAll([this]() -> std::int32_t {
            for (OutItem& item : items)
                if (item.accumulator != nullptr)
                    item.accumulator->Aggregate(static_cast<std::uint32_t>(++item.aggregated),
                        *item.expr->getValueUpdated());
            return 0;
        });
        if (status != 100)
            return status == 0 ? 0 : -1;
        return EmitGroup(sink);
    }

    // Few enough groups, no DISTINCT aggregate: aggregate in memory as the rows
    // come. Past the budget the rows aggregated so far are dropped and the
    // statement's rows are read again into the sorted stage.
    bool anyDistinct = false;
    for (const OutItem& item : items)
        anyDistinct = anyDistinct || item.distinctArg;
    // The hash path is taken only when there are group keys, no DISTINCT aggregate, and a positive
    // hashGroups. If it runs over budget, the aggregates are reset and the sorted path below reads
    // the rows again.
    if (!anyDistinct && !groupKeys.empty() && dataBase != nullptr && dataBase->hashGroups > 0) {
        bool overBudget = false;
        const std::int32_t status = RunHashGrouped(sink, overBudget);
        if (!overBudget)
            return status;
        ResetAggregates();
    }

    StmtRel& stage = *groupRel;
    if (stage.Create() != 0) {
        PrintError(ERR_MEMORY, "Temporary file creation failed", stage.status);
        return -1;
    }
    // Each row writes its group keys and every item's value into the stage, so groups can be
    // formed again when the stage is read back.
    std::int32_t status = ProcessAll([this, &stage]() -> std::int32_t {
        for (std::size_t k = 0; k < groupKeys.size(); ++k)
            if (CopyValue(*groupKeyFields[k], *groupKeys[k]->getValueUpdated()) != 0)
                return -1;
        for (OutItem& item : items)
            if (CopyValue(*item.groupField, *item.expr->getValueUpdated()) != 0)
                return -1;
        if (stage.Write() != 0) {
            PrintError(ERR_MEMORY, "Problems on temporary file", stage.status);
            return -1;
        }
        return 0;
    });
    if (status != 100)
        return -1;

    std::vector<std::unique_ptr<StmtAttr>> keys;
    for (StmtAttr* field : groupKeyFields)
        keys.push_back(std::make_unique<StmtAttr>(dataBase, *field->column, field->kind));
    StmtAttr* distinctField = nullptr;
    for (OutItem& item : items)
        if (item.distinctArg && distinctField == nullptr)
            distinctField = item.groupField;
    std::unique_ptr<StmtAttr> lastDistinct;
    if (distinctField != nullptr)
        lastDistinct =
            std::make_unique<StmtAttr>(dataBase, *distinctField->column, distinctField->kind);

    // The sort brings the values of the first DISTINCT column together; every other
    // DISTINCT aggregate remembers the values it has counted in the current group.
    std::vector<std::set<std::string>> seen(items.size());
    std::string key;

    bool inGroup = false;
    status = stage.Start();
    while (status == 0 && (status = stage.ReadNext()) == 0) {
        // A new group starts on the first row or when any key differs from the keys remembered for
        // the current group.
        bool newGroup = !inGroup;
        for (std::size_t k = 0; k < keys.size() && !newGroup; ++k)
            newGroup = keys[k]->IndexCompare(*groupKeyFields[k]) != 0;
        if (newGroup) {
            // The finished group is emitted before its aggregates, DISTINCT sets and keys are
            // replaced with the new group's.
            if (inGroup && EmitGroup(sink) != 0)
                return -1;
            ResetAggregates();
            for (auto& values : seen)
                values.clear();
            for (std::size_t k = 0; k < keys.size(); ++k)
                remember(*keys[k], *groupKeyFields[k]);
            for (OutItem& item : items)
                if (item.expr->aggregate == K_NULL &&
                    CopyValue(*item.resultField, *item.groupField) != 0)
                    return -1;
            inGroup = true;
        }
        bool distinctNew = false;
        if (distinctField != nullptr) {
            distinctNew = newGroup || lastDistinct->IndexCompare(*distinctField) != 0;
            remember(*lastDistinct, *distinctField);
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            OutItem& item = items[i];
            if (item.accumulator == nullptr)
                continue;
            // Plain aggregates add every row. The first DISTINCT column adds only when its value
            // differs from the previous row or a new group began. Every other DISTINCT aggregate
            // adds only values not yet in its set; NULL never adds.
            bool add = !item.distinctArg;
            if (item.distinctArg && item.groupField->column == distinctField->column)
                add = distinctNew;
            else if (item.distinctArg)
                add = distinctKey(*item.groupField, key) && seen[i].insert(key).second;
            if (add)
                item.accumulator->Aggregate(
                    static_cast<std::uint32_t>(++item.aggregated), *item.groupField);
        }
    }
    if (!isEnd(status)) {
        PrintError(ERR_MEMORY, "Problems on temporary file", status);
        return -1;
    }
    stage.Close();
    // The last group is emitted here. With no rows and no group keys, one row is still produced
    // (COUNT 0, others NULL); with group keys and no rows, nothing is.
    if (inGroup)
        return EmitGroup(sink);
    if (groupKeys.empty()) {
        ResetAggregates();
        return EmitGroup(sink);
    }
    return 0;
}

std::int32_t SqlParser::Branch::Exists(std::int32_t& found)
{
    // Runs the statement only as far as fetching one row: streamed statements open their tables
    // and read the next row, the others are written out in full and then stepped. A status of 0
    // means a row was found, a negative status is an error, and any other status means no row.
    SqlParser& s = *statement;
    found = 0;
    std::int32_t status = 0;
    if (s.streamed) {
        if (s.OpenTables() != 0)
            return -1;
        s.started = false;
        s.executed = true;
        status = s.NextRow(false);
    } else {
        if (s.ExecSelect() != 0)
            return -1;
        status = s.Step(false);
    }
    if (status < 0)
        return -1;
    found = status == 0 ? 1 : 0;
    return 0;
}
