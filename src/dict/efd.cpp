// Efd: the reader base shared by the dictionary formats; field membership
// in record types; the enumeration of named record-type conditions.
#include "dict/efd.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dict/dict_error.h"

namespace {

// A linear walk from the head of the list. A negative index, or one past the end, gives nullptr,
// so each cursor lookup costs a walk of up to the cursor's position.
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
    // Condition 0 means the field belongs to all record types.
    if (condition == 0)
        return true;
    // Without a reader there are no conditions to consult.
    if (reader == nullptr)
        return false;
    const char* fieldName = attribute->name.gets();
    for (PListItem* node = reader->conditions.FirstItem(); node != nullptr; node = node->next) {
        const auto* cond = static_cast<const xfdCond*>(node->object);
        // AND and OR entries compare no field of their own, so only the other kinds can name this
        // field.
        if (cond->kind != COND_AND && cond->kind != COND_OR &&
            std::strcmp(cond->fieldName.gets(), fieldName) == 0)
            return true;
    }
    return false;
}

bool efdField::isDepending(std::int16_t n) const
{
    // A field of all record types belongs to every condition.
    if (condition == 0)
        return true;
    // Without a condition tree, only the field's own condition number counts.
    if (reader == nullptr || !reader->tableCondition)
        return condition == n;
    const TabCond& tree = *reader->tableCondition;
    // With the tree, any one of three checks suffices: the tree relates field name and n, or one
    // of its two checks relates the field's condition to n.
    return tree.fieldDepend(n, attribute->name.gets()) || tree.isDependingLow(condition, n) ||
        tree.isDependingHi(condition, n);
}

Efd::~Efd()
{
    // Both lists own their objects. Each object is deleted here, then the nodes are removed so
    // that no node points at freed memory.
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
        // The cursor is left on the named condition; only getTableCond moves past it. For unnamed
        // 1, named 2 "A", named 3 "B", this returns 2, getTableCond(2) gives "A", and the next
        // call returns 3.
        if (cond->tableName.length() > 0)
            return cond->number;
        ++conditionCursor;
    }
}

PString Efd::getTableCond(std::int16_t n)
{
    // Only a number equal to that of the condition at the cursor consumes it. A mismatch returns
    // an empty name and leaves the cursor where it is.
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
        // The first field with this name decides the type.
        if (a != nullptr && a->name == fieldName) {
            column = a;
            break;
        }
    }
    if (column == nullptr)
        return text;
    // A value counts as quoted only when it has at least two characters that start and end with
    // the same quote, so a lone "'" is not quoted.
    const bool quoted = text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front();
    if (column->type == T_ALPHA || column->type == T_CHAR) {
        // A double-quoted value is kept; otherwise the value becomes a
        // single-quoted literal with every quote inside doubled (a pair
        // already doubled in a single-quoted value stays one quote).
        if (quoted && text.front() == '"')
            return text;
        // For example, quoted 'O''B' has the inner text O''B and becomes 'O''B' again, because the
        // doubled pair stays one doubled quote. Unquoted O'B becomes 'O''B'.
        const std::string inner = quoted ? text.substr(1, text.size() - 2) : text;
        std::string literal = "'";
        for (std::size_t i = 0; i < inner.size(); ++i) {
            literal += inner[i];
            if (inner[i] != '\'')
                continue;
            literal += '\'';
            if (quoted && i + 1 < inner.size() && inner[i + 1] == '\'')
                ++i;
        }
        return literal + "'";
    }
    // Numeric fields just lose the quotes: '12' becomes 12, and 12 stays 12.
    return quoted ? text.substr(1, text.size() - 2) : text;
}

} // namespace

void Efd::AddTabCond()
{
    // The tree is sized by conditionCount, so CheckConditions should have accepted the numbers
    // first.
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
    // Any earlier tree is replaced.
    tableCondition = std::move(tree);
}

void Efd::BuildWhereTexts()
{
    // Without AddTabCond there is no tree, and no texts are built.
    if (!tableCondition)
        return;
    for (PListItem* node = conditions.FirstItem(); node != nullptr; node = node->next) {
        auto* cond = static_cast<xfdCond*>(node->object);
        if (cond->tableName.length() == 0)
            continue;
        // Scan marks left by the previous condition are cleared, so each text is built from the
        // whole tree.
        tableCondition->unsetScanned();
        std::string text;
        tableCondition->buildWhere(cond->number, text, cond->tableName.gets());
        // On overflow the failure is reported and the loop stops. Conditions not yet reached keep
        // their earlier whereText.
        if (tableCondition->overflow) {
            Fail((": condition " + std::to_string(cond->number) + " is too large").c_str());
            return;
        }
        if (cond->extraWhere.length() > 0) {
            // An OR is parenthesised before the extra text is added, so the extra text applies to
            // the whole condition. A OR B with extra AND C becomes ((A OR B) AND C) after the
            // outer wrap.
            if (text.find(" OR ") != std::string::npos)
                text = "(" + text + ")";
            text += std::string(" ") + cond->extraWhere.gets();
        }
        cond->whereText.puts(("(" + text + ")").c_str());
    }
}

bool Efd::CheckConditions()
{
    // A negative count is treated as 0. byNumber is indexed by condition number, and slot 0 stays
    // unused.
    const auto count = static_cast<std::size_t>(conditionCount < 0 ? 0 : conditionCount);
    std::vector<const xfdCond*> byNumber(count + 1, nullptr);
    std::size_t listed = 0;
    for (PListItem* node = conditions.FirstItem(); node != nullptr; node = node->next, ++listed) {
        const auto* cond = static_cast<const xfdCond*>(node->object);
        const std::string number = std::to_string(cond->number);
        // The range is checked before the number indexes byNumber.
        if (cond->number < 1 || static_cast<std::size_t>(cond->number) > count) {
            Fail((": condition number " + number + " is outside 1.." + std::to_string(count))
                     .c_str());
            return false;
        }
        if (byNumber[static_cast<std::size_t>(cond->number)] != nullptr) {
            Fail((": condition number " + number + " is given twice").c_str());
            return false;
        }
        byNumber[static_cast<std::size_t>(cond->number)] = cond;
        // The kind is checked as a numeric range from COND_EQUAL to COND_OR.
        if (cond->kind < COND_EQUAL || cond->kind > COND_OR) {
            Fail((": condition " + number + " has an unknown kind").c_str());
            return false;
        }
    }
    // Every number is in range and none appears twice. So listed equal to count means every number
    // 1..count is present, and byNumber holds no null entry in the loops below.
    if (listed != count) {
        Fail(": the condition count does not match the conditions");
        return false;
    }
    for (std::size_t n = 1; n <= count; ++n) {
        const xfdCond* cond = byNumber[n];
        if (cond->kind != COND_AND && cond->kind != COND_OR)
            continue;
        // Operands are range-checked here because the cycle walk below indexes state and byNumber
        // with them.
        for (const std::int16_t operand : {cond->operandA, cond->operandB})
            if (operand < 1 || static_cast<std::size_t>(operand) > count) {
                Fail((": condition " + std::to_string(n) + " names condition " +
                    std::to_string(operand) + ", which does not exist")
                         .c_str());
                return false;
            }
    }
    // Cycles among AND and OR operands: a depth-first walk that meets a
    // condition still on its path has found one.
    enum : char { kNew, kOnPath, kDone };
    std::vector<char> state(count + 1, kNew);
    for (std::size_t start = 1; start <= count; ++start) {
        if (state[start] != kNew)
            continue;
        // The walk is iterative: each path entry holds a condition and which operand comes next (0
        // for A, 1 for B, 2 when both are done). This avoids recursion on deep chains.
        std::vector<std::pair<std::size_t, int>> path {{start, 0}};
        state[start] = kOnPath;
        while (!path.empty()) {
            // n and next refer into path and are not used after emplace_back, which may move the
            // vector's storage.
            auto& [n, next] = path.back();
            const xfdCond* cond = byNumber[n];
            const bool compound = cond->kind == COND_AND || cond->kind == COND_OR;
            if (!compound || next == 2) {
                state[n] = kDone;
                path.pop_back();
                continue;
            }
            const auto operand =
                static_cast<std::size_t>(next++ == 0 ? cond->operandA : cond->operandB);
            // For example, 3 = AND(1,4) and 4 = OR(2,3): the walk from 3 reaches 4, then meets 3
            // still on its path, and fails.
            if (state[operand] == kOnPath) {
                Fail((": condition " + std::to_string(operand) +
                    " is an operand of itself through its AND or OR conditions")
                         .c_str());
                return false;
            }
            // Finished conditions are not walked again, so a shared operand is allowed, as in 5 =
            // AND(1,1).
            if (state[operand] == kNew) {
                state[operand] = kOnPath;
                path.emplace_back(operand, 0);
            }
        }
    }
    return true;
}

void Efd::Fail(const char* text, std::int32_t native)
{
    // The text follows the table name: for name CUST and ": condition 3 is too large", errorText
    // is "CUST: condition 3 is too large". It is queued as error 6 whatever the cause.
    error = -1;
    errorText = name;
    errorText += text;
    errorNative = native;
    ReportDictError(dataBase, DICT_ERR_CONNECTION, errorText.gets(), native);
}
