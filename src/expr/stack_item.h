// StackItem: one element of an expression's postfix list (and of the operator
// stack while parsing): an operand (a value) or an operator or function.
#pragma once

#include <cstdint>

#include "base/pobject.h"

class StmtAttr;

class StackItem : public PObject {
    P_CLASS_IDENTITY(StackItem, PObject)

public:
    // An operand; an owned value is deleted with the item.
    StackItem(StmtAttr* value_, bool owned_) : owned(owned_ ? 1 : 0), value(value_) { }
    // An operator or function (a token code, possibly with the swap bit 128).
    explicit StackItem(std::int32_t op_) : op(op_) { }
    StackItem(const StackItem&) = delete;
    StackItem& operator=(const StackItem&) = delete;
    ~StackItem() override;

    bool IsOperand() const { return value != nullptr; }

    std::uint8_t owned = 0;
    std::uint8_t marker = 0; // a parameter marker: its type is its binding's
    std::int32_t op = 0;
    StmtAttr* value = nullptr;
};

// The swap bit of an arithmetic operator: the top of the value stack is the
// left operand.
inline constexpr std::int32_t kSwapBit = 128;
