// GroupTable: the groups of a GROUP BY aggregated as the rows come, in memory.
// A row finds its group by the key image of the grouping stage's criteria
// (OrdCriteria over the stage record: the bytes the stage's sort orders by),
// so the groups come out in exactly the order a sort of the rows would give.
// Each group keeps its own aggregate state: one accumulator and row count per
// aggregate item, and the stage record of its first row (the values of the
// items that are not aggregates, with their NULL flags).
//
// The table holds at most `budget` groups: a row of a new group beyond that is
// refused (Find returns null) and the caller falls back to sorting the rows.
//
// Call order: construct with resolved criteria (StmtRel::Create has set their
// offsets and null indicators); Find once per row; then walk Groups() in key
// order. The criteria list is read at construction and not kept. The groups
// are held in key order and also found by a hash of their key images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/pobject.h"
#include "base/typed_list.h"
#include "exec/ord_criteria.h"

class StmtAttr;

class GroupTable : public PObject {
    P_CLASS_IDENTITY(GroupTable, PObject)

public:
    struct Group {
        std::vector<std::unique_ptr<StmtAttr>> accumulators; // per item; null for others
        std::vector<std::int64_t> aggregated;                // rows aggregated per item
        std::vector<std::uint8_t> firstRecord;               // stage record of the first row
        std::vector<std::int32_t> firstNulls;                // its fields' nullFlag, per item
    };
    using Groups = std::map<std::string, Group, std::less<>>;

    // Records of `recordLength` bytes (the stage buffer: record and null
    // indicators) grouped by `criteria`; at most `budget` groups (at least 1).
    GroupTable(const OrdCriteriaCopyList* criteria, std::int32_t recordLength, std::size_t budget);
    GroupTable(const GroupTable&) = delete;
    GroupTable& operator=(const GroupTable&) = delete;
    ~GroupTable() override;

    // The group of `record`; a new, empty one (`created` true) when its key has
    // not been seen; null when that would exceed the budget. Not owned: valid
    // as long as the table.
    Group* Find(const std::uint8_t* record, bool& created);

    // Every group, in the order of the criteria.
    Groups& All() { return groups; }
    std::size_t Count() const { return groups.size(); }

private:
    std::vector<OrdCriteria> criteria;
    std::vector<std::int32_t> imageLengths;
    std::int32_t recordLength = 0;
    std::size_t budget = 1;
    std::string image; // the key image of the current row
    Groups groups;
    // Every group by its key image (views of the keys `groups` holds): a row
    // finds its group by one hash instead of a walk down the ordered tree.
    std::unordered_map<std::string_view, Group*> index;
};
