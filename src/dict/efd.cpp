// Efd: the reader base shared by the dictionary formats; field membership
// in record types; the enumeration of named record-type conditions.
#include "dict/efd.h"

#include <cstring>
#include <string>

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

namespace {

// The value of a comparison as an SQL literal for the field it compares:
// numeric fields lose enclosing quotes, alphanumeric ones get single quotes
// when they have none; values of unknown fields stay as written.
std::string LiteralFor(const efdFieldList& fields, const PString& fieldName, const PString& value)
{
    std::string text = value.gets();
    const Attribute* column = nullptr;
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next) {
        const Attribute* a = static_cast<const efdField*>(node->object)->getAttr();
        if (a != nullptr && a->name == fieldName) {
            column = a;
            break;
        }
    }
    if (column == nullptr)
        return text;
    const bool quoted = text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front();
    if (column->type == T_ALPHA || column->type == T_CHAR)
        return quoted ? text : "'" + text + "'";
    return quoted ? text.substr(1, text.size() - 2) : text;
}

} // namespace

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
            tree->InsertCompare(cond->number, cond->fieldName.gets(),
                LiteralFor(fields, cond->fieldName, cond->value).c_str(), cond->kind);
    }
    tableCondition = std::move(tree);
}

void Efd::BuildWhereTexts()
{
    if (!tableCondition)
        return;
    for (PListItem* node = conditions.FirstItem(); node != nullptr; node = node->next) {
        auto* cond = static_cast<xfdCond*>(node->object);
        if (cond->tableName.length() == 0)
            continue;
        tableCondition->unsetScanned();
        std::string text;
        tableCondition->buildWhere(cond->number, text, cond->tableName.gets());
        if (cond->extraWhere.length() > 0)
            text += std::string(" ") + cond->extraWhere.gets();
        cond->whereText.puts(("(" + text + ")").c_str());
    }
}

void Efd::Fail(const char* text, std::int32_t native)
{
    error = -1;
    errorText = name;
    errorText += text;
    errorNative = native;
    ReportDictError(dataBase, DICT_ERR_CONNECTION, errorText.gets(), native);
}
