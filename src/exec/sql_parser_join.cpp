// SqlParser: the nested loop over the tables of a SELECT (also the scan of
// UPDATE and DELETE): reading each table in join order, the ON conditions of
// inner and outer joins, the null records of outer joins, and `where`.
//
// A scan goes StartTable(level) then NextRecord(level) until it finds no
// record; ProcessAll runs the whole loop, NextRow one row of a streamed result.
// An inner table started often enough is answered from memory (inner_cache.h).
#include "diag/errors.h"
#include "dict/data_base.h"
#include "exec/sql_parser.h"
#include "expr/where.h"

namespace {

constexpr std::int32_t kEndOfData = 110;
constexpr std::int32_t kNoRecord = 111;

bool isEnd(std::int32_t status)
{
    return status == kEndOfData || status == kNoRecord;
}

} // namespace

// Places every join condition at the tables it is decided at. The tables of
// one join are consecutive in `tables` (a RIGHT join moved them as a block).
std::int32_t SqlParser::PlanJoins()
{
    auto position = [this](const StmtRel* rel) {
        std::size_t i = 0;
        while (i < tables.size() && tables[i].rel.get() != rel)
            ++i;
        return i;
    };
    for (JoinTable& table : tables) {
        table.conds.clear();
        table.startsOuter = -1;
        table.whereHere = true;
        table.forcedBy = -1;
        table.pendingNull = false;
        table.whereEqual.reset();
        table.whereWaits = false;
    }
    for (std::size_t j = 0; j < joins.size(); ++j) {
        JoinCond& join = *joins[j];
        join.first = position(join.firstRel);
        join.last = position(join.lastRel);
        if (join.first > join.last || join.last >= tables.size())
            return syntax("Malformed join");
        if (!join.outer) {
            tables[join.last].conds.push_back(j);
            continue;
        }
        if (tables[join.first].startsOuter >= 0)
            return syntax("Malformed join");
        tables[join.first].startsOuter = static_cast<std::int32_t>(j);
        for (std::size_t k = join.first; k <= join.last; ++k) {
            tables[k].conds.push_back(j);
            if (k < join.last)
                tables[k].whereHere = false;
        }
    }
    // A WHERE of join equalities alone is decided by bytes where it can be;
    // one that waits for later tables is not evaluated at all.
    for (std::size_t level = 0; level < tables.size() && where != nullptr; ++level) {
        JoinTable& table = tables[level];
        table.whereWaits = table.whereHere && where->WaitsAt(table.rel.get());
        auto equal = std::make_unique<EqualColumns>();
        if (table.whereHere && where->parser != nullptr &&
            equal->Build(*where, table.rel.get(), *where->parser))
            table.whereEqual = std::move(equal);
    }
    return 0;
}

// An inner table of the nested loop, read without locks, may be answered from
// memory once it has been started often enough (inner_cache.h). True when the
// cache started the scan (its status in `status`).
bool SqlParser::CachedStart(std::size_t level, bool backwards, std::int32_t& status)
{
    JoinTable& table = tables[level];
    if (level == 0 || forUpdate || dataBase == nullptr || dataBase->joinCache <= 0)
        return false;
    if (table.cache == nullptr)
        table.cache = std::make_unique<InnerCache>();
    return table.cache->Use(*table.rel, dataBase->joinCache, backwards, status);
}

std::int32_t SqlParser::StartTable(std::size_t level, bool backwards)
{
    JoinTable& table = tables[level];
    table.nullRow = false;
    table.ended = false;
    if (table.forcedBy >= 0) {
        // An enclosing outer join found no match: this table only stands on
        // its null record, once.
        table.pendingNull = true;
        return 0;
    }
    if (table.startsOuter >= 0) {
        JoinCond& join = *joins[static_cast<std::size_t>(table.startsOuter)];
        join.matched = false;
        for (std::size_t k = level + 1; k <= join.last; ++k)
            tables[k].forcedBy = -1;
    }
    std::int32_t status = 0;
    if (!CachedStart(level, backwards, status))
        status = backwards ? table.rel->PrevStart() : table.rel->Start();
    if (isEnd(status)) {
        table.ended = true;
        return 0;
    }
    if (table.whereEqual != nullptr)
        table.whereEqual->Arm();
    return status == 0 ? 0 : TableError(*table.rel);
}

// The join conditions of `level` later in `joins` than `after` (the joins
// nested in an outer join that supplies nulls here are skipped), innermost
// first; an outer join decided here that passes has found its match.
std::int32_t SqlParser::JoinConditions(std::size_t level, std::int32_t after, std::int32_t& pass)
{
    pass = 1;
    StmtRel* rel = tables[level].rel.get();
    for (const std::size_t j : tables[level].conds) {
        if (static_cast<std::int32_t>(j) <= after)
            continue;
        JoinCond& join = *joins[j];
        if (join.on->Eval(rel, pass) != 0)
            return -1;
        if (pass == 0)
            return 0;
        if (join.outer && join.last == level)
            join.matched = true;
    }
    return 0;
}

// The null record of `level` for outer join `outer`: the join conditions of
// the joins around it and `where` decide whether it makes a row.
std::int32_t SqlParser::NullRecord(std::size_t level, std::int32_t outer, bool& found)
{
    JoinTable& table = tables[level];
    table.nullRow = true;
    table.rel->Clear();
    std::int32_t pass = 0;
    if (JoinConditions(level, outer, pass) != 0)
        return -1;
    if (pass != 0 && table.whereHere && where->Eval(table.rel.get(), pass) != 0)
        return -1;
    found = pass != 0;
    if (!found) {
        table.nullRow = false;
        table.ended = true;
    }
    return 0;
}

std::int32_t SqlParser::NextRecord(std::size_t level, bool backwards, bool& found)
{
    JoinTable& table = tables[level];
    StmtRel& rel = *table.rel;
    found = false;
    if (table.nullRow) {
        table.nullRow = false;
        table.ended = true;
        return 0;
    }
    if (table.pendingNull) {
        table.pendingNull = false;
        return NullRecord(level, table.forcedBy, found);
    }
    std::int32_t pass = 0;
    while (!table.ended) {
        const int lock = forUpdate ? 1 : 0;
        const std::int32_t status = table.cache != nullptr && table.cache->Serving()
            ? table.cache->Read(rel, backwards)
            : (backwards ? rel.ReadPrev(lock) : rel.ReadNext(lock));
        if (isEnd(status)) {
            table.ended = true;
            break;
        }
        if (status != 0)
            return TableError(rel);
        if (table.recordType != nullptr) {
            if (table.recordType->Eval(&rel, pass) != 0)
                return -1;
            if (pass == 0)
                continue;
        }
        if (JoinConditions(level, -1, pass) != 0)
            return -1;
        if (pass == 0)
            continue;
        // The join equalities in bytes first; what they cannot tell, Eval does.
        if (table.whereHere && !table.whereWaits &&
            (table.whereEqual == nullptr || !table.whereEqual->Holds()) &&
            where->Eval(&rel, pass) != 0)
            return -1;
        if (pass != 0) {
            found = true;
            return 0;
        }
    }
    if (table.startsOuter >= 0) {
        JoinCond& join = *joins[static_cast<std::size_t>(table.startsOuter)];
        if (!join.matched) {
            // No row of the null-supplying tables matched: their null
            // records stand in, once.
            join.matched = true;
            for (std::size_t k = level + 1; k <= join.last; ++k)
                tables[k].forcedBy = table.startsOuter;
            return NullRecord(level, table.startsOuter, found);
        }
    }
    return 0;
}

std::int32_t SqlParser::ProcessAll(const std::function<std::int32_t()>& row)
{
    if (tables.empty())
        return 100;
    if (OpenTables() != 0)
        return -1;
    if (StartTable(0, reverseScan) != 0)
        return -1;
    std::size_t level = 0;
    const std::size_t last = tables.size() - 1;
    for (;;) {
        bool found = false;
        if (NextRecord(level, level == 0 && reverseScan, found) != 0)
            return -1;
        if (!found) {
            if (level == 0)
                return 100;
            --level;
            continue;
        }
        if (level == last) {
            const std::int32_t answer = row();
            if (answer != 0)
                return answer;
            continue;
        }
        ++level;
        if (StartTable(level, false) != 0)
            return -1;
    }
}

std::int32_t SqlParser::NextRow(bool backwards)
{
    // The first table runs the other way when its key serves ORDER BY ... DESC.
    auto direction = [&](std::size_t level) {
        return level == 0 ? backwards != reverseScan : backwards;
    };
    const std::size_t last = tables.size() - 1;
    std::size_t level = last;
    if (!started) {
        started = true;
        level = 0;
        if (StartTable(0, direction(0)) != 0)
            return -1;
    }
    for (;;) {
        bool found = false;
        if (NextRecord(level, direction(level), found) != 0)
            return -1;
        if (!found) {
            if (level == 0)
                return 100;
            --level;
            continue;
        }
        if (level == last)
            return 0;
        ++level;
        if (StartTable(level, direction(level)) != 0)
            return -1;
    }
}
