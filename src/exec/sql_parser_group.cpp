// SqlParser::RunHashGrouped: GROUP BY aggregated as the rows come. Each joined
// row finds its group in a GroupTable by the key image the grouping stage's
// sort would order it by, and adds its values to that group's accumulators
// (their results are stored once, when the group is emitted); at the end the
// groups are emitted in key order, as the sort path emits them
// (same rows, same order, same values), without writing, sorting and reading
// back every row.
#include <cstring>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/group_table.h"
#include "exec/sql_parser.h"
#include "expr/expression.h"
#include "values/stmt_attr.h"

namespace {

// The row action's answer when a new group would exceed the budget: it ends
// the loop without an error.
constexpr std::int32_t kOverBudget = 1;

} // namespace

std::int32_t SqlParser::RunHashGrouped(StmtRel& sink, bool& overBudget)
{
    overBudget = false;
    StmtRel& stage = *groupRel;
    // The stage is created only for its buffer and resolved criteria: the
    // fields are filled there as the sort path fills them, and nothing is written.
    if (stage.Create() != 0) {
        PrintError(ERR_MEMORY, "Temporary file creation failed", stage.status);
        return -1;
    }
    const std::int32_t recordLength = stage.relation->recordLength;
    GroupTable table(
        stage.groupCriteria, stage.BufferLength(), static_cast<std::size_t>(dataBase->hashGroups));
    // The null indicator bytes of the key fields, which the images read.
    std::vector<std::pair<std::int32_t, StmtAttr*>> keyNulls;
    for (PListItem* node = stage.groupCriteria->FirstItem(); node != nullptr; node = node->next) {
        const auto* c = static_cast<const OrdCriteria*>(node->object);
        if (c->nullOffset >= 0 && c->fieldIndex >= 0 &&
            static_cast<std::size_t>(c->fieldIndex) < groupKeyFields.size())
            keyNulls.emplace_back(c->nullOffset, groupKeyFields[c->fieldIndex]);
    }

    std::int32_t status = ProcessAll([&]() -> std::int32_t {
        for (std::size_t k = 0; k < groupKeys.size(); ++k)
            if (CopyValue(*groupKeyFields[k], *groupKeys[k]->getValueUpdated()) != 0)
                return -1;
        for (const auto& [offset, field] : keyNulls)
            stage.buffer[offset] = field->nullFlag != 0 ? 1 : 0;
        bool created = false;
        GroupTable::Group* group = table.Find(stage.buffer, created);
        if (group == nullptr)
            return kOverBudget;
        if (created) {
            group->accumulators.resize(items.size());
            group->aggregated.assign(items.size(), 0);
            group->firstNulls.assign(items.size(), 1);
            for (std::size_t i = 0; i < items.size(); ++i) {
                OutItem& item = items[i];
                if (item.accumulator != nullptr) {
                    group->accumulators[i] = std::make_unique<StmtAttr>(
                        dataBase, *item.accumulator->column, item.accumulator->kind);
                } else if (item.expr->aggregate == K_NULL) {
                    if (CopyValue(*item.groupField, *item.expr->getValueUpdated()) != 0)
                        return -1;
                    group->firstNulls[i] = item.groupField->nullFlag;
                }
            }
            group->firstRecord.assign(stage.buffer, stage.buffer + recordLength);
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            OutItem& item = items[i];
            if (item.accumulator == nullptr)
                continue;
            // Through the stage field, as the sort path reads the value back.
            if (CopyValue(*item.groupField, *item.expr->getValueUpdated()) != 0)
                return -1;
            group->accumulators[i]->Accumulate(
                static_cast<std::uint32_t>(++group->aggregated[i]), *item.groupField);
        }
        return 0;
    });
    if (status == kOverBudget) {
        overBudget = true;
        stage.Close();
        return 0;
    }
    if (status != 100) {
        stage.Close();
        return -1;
    }

    for (auto& [key, group] : table.All()) {
        std::memcpy(stage.buffer, group.firstRecord.data(), group.firstRecord.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            OutItem& item = items[i];
            if (item.accumulator != nullptr) {
                item.aggregated = group.aggregated[i];
                group.accumulators[i]->StoreAggregate();
                if (CopyValue(*item.accumulator, *group.accumulators[i]) != 0)
                    return -1;
            } else if (item.expr->aggregate == K_NULL) {
                item.groupField->nullFlag = group.firstNulls[i];
                if (CopyValue(*item.resultField, *item.groupField) != 0)
                    return -1;
            }
        }
        if (EmitGroup(sink) != 0)
            return -1;
    }
    stage.Close();
    return 0;
}
