// Efd: the reader base shared by the dictionary formats; field membership
// in record types; the enumeration of named record-type conditions.
#include "dict/efd.h"

#include <cstring>

#include "dict/dict_error.h"

namespace {

xfdCond* ConditionAt(xfdCondList& list, std::int32_t index)
{
    std::int32_t i = 0;
    for (PListItem* node = list.FirstItem(); node != nullptr; node = node->next, ++i)
        if (i == index)
            return static_cast<xfdCond*>(node->object);
    return nullptr;
}

} // namespace

bool efdField::isSimpleCond() const
{
    if (condition == 0)
        return true;
    if (reader == nullptr)
        return false;
    const char* fieldName = attribute->name.gets();
    for (PListItem* node = reader->conditions.FirstItem(); node != nullptr; node = node->next) {
        const auto* cond = static_cast<const xfdCond*>(node->object);
        if (cond->kind != COND_AND && cond->kind != COND_OR &&
            std::strcmp(cond->fieldName.gets(), fieldName) == 0)
            return true;
    }
    return false;
}

bool efdField::isDepending(std::int16_t n) const
{
    if (condition == 0)
        return true;
    if (reader == nullptr || !reader->tableCondition)
        return condition == n;
    const TabCond& tree = *reader->tableCondition;
    return tree.fieldDepend(n, attribute->name.gets()) || tree.isDependingLow(condition, n) ||
           tree.isDependingHi(condition, n);
}

Efd::~Efd()
{
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    fields.RemoveAll();
    for (PListItem* node = conditions.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    conditions.RemoveAll();
}

std::int16_t Efd::getNextTableCond()
{
    if (!namedConditions)
        return 0;
    for (;;) {
        const xfdCond* cond = ConditionAt(conditions, conditionCursor);
        if (cond == nullptr)
            return 0;
        if (cond->tableName.length() > 0)
            return cond->number;
        ++conditionCursor;
    }
}

PString Efd::getTableCond(std::int16_t n)
{
    const xfdCond* cond = ConditionAt(conditions, conditionCursor);
    if (cond == nullptr || cond->number != n)
        return PString();
    ++conditionCursor;
    return cond->tableName;
}

void Efd::AddTabCond()
{
    auto tree = std::make_unique<TabCond>(conditionCount);
    for (PListItem* node = conditions.FirstItem(); node != nullptr; node = node->next) {
        const auto* cond = static_cast<const xfdCond*>(node->object);
        if (cond->kind == COND_AND || cond->kind == COND_OR)
            tree->InsertCompound(cond->number, cond->operandA, cond->operandB, cond->kind);
        else if (cond->kind == COND_OTHER)
            tree->InsertOther(cond->number, cond->fieldName.gets());
        else
            tree->InsertCompare(cond->number, cond->fieldName.gets(), cond->value.gets(),
                                cond->kind);
    }
    tableCondition = std::move(tree);
}

void Efd::Fail(const char* text, std::int32_t native)
{
    error = -1;
    errorText = name;
    errorText += text;
    errorNative = native;
    ReportDictError(dataBase, DICT_ERR_CONNECTION, errorText.gets(), native);
}
