// TabCond: the condition tree by number, and its dependency queries.
#include "dict/tab_cond.h"

#include <cstring>

TabCond::TabCond(std::int32_t count_) : count(count_ < 0 ? 0 : count_)
{
    slots.resize(static_cast<std::size_t>(count));
}

TabCond::TabCond(const TabCond& other) : PObject(other), count(other.count)
{
    slots.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (other.slots[i])
            slots[i] = std::make_unique<ElemCond>(*other.slots[i]);
}

ElemCond* TabCond::Node(std::int32_t number) const
{
    if (number < 1 || number > count)
        return nullptr;
    return slots[static_cast<std::size_t>(number - 1)].get();
}

void TabCond::InsertCompound(std::int16_t number, std::int16_t a, std::int16_t b,
                             std::int16_t kind)
{
    if (number < 1 || number > count)
        return;
    auto node = std::make_unique<ElemCond>();
    node->kind = kind;
    node->operandA = a;
    node->operandB = b;
    slots[static_cast<std::size_t>(number - 1)] = std::move(node);
}

void TabCond::InsertOther(std::int16_t number, const char* fieldName)
{
    InsertCompare(number, fieldName, nullptr, COND_OTHER);
}

void TabCond::InsertCompare(std::int16_t number, const char* fieldName, const char* value,
                            std::int16_t kind)
{
    if (number < 1 || number > count)
        return;
    auto node = std::make_unique<ElemCond>();
    node->kind = kind;
    node->fieldName.puts(fieldName);
    node->value.puts(value);
    slots[static_cast<std::size_t>(number - 1)] = std::move(node);
}

bool TabCond::isDependingLow(std::int32_t n, std::int32_t m) const
{
    // Walks the operands from n; the visited set stops cycles that a bad
    // dictionary may contain.
    std::vector<bool> seen(static_cast<std::size_t>(count) + 1, false);
    std::vector<std::int32_t> work{n};
    while (!work.empty()) {
        const std::int32_t c = work.back();
        work.pop_back();
        if (c == m)
            return true;
        const ElemCond* node = Node(c);
        if (node == nullptr || seen[static_cast<std::size_t>(c)])
            continue;
        seen[static_cast<std::size_t>(c)] = true;
        if (node->kind == COND_AND || node->kind == COND_OR) {
            work.push_back(node->operandA);
            work.push_back(node->operandB);
        }
    }
    return false;
}

bool TabCond::fieldDepend(std::int32_t n, const char* fieldName) const
{
    if (fieldName == nullptr)
        return false;
    for (std::int32_t c = 1; c <= count; ++c) {
        const ElemCond* node = Node(c);
        if (node != nullptr && node->kind != COND_AND && node->kind != COND_OR &&
            std::strcmp(node->fieldName.gets(), fieldName) == 0 && isDependingLow(n, c))
            return true;
    }
    return false;
}

void TabCond::unsetScanned()
{
    for (auto& slot : slots)
        if (slot)
            slot->scanned = false;
}
