// Work stacks.
// PStack<T>: a growable stack of element pointers (capacity 10 at creation,
// doubled when full). It never deletes its elements.
// PFixedStack<T>: a stack of values with a capacity fixed at construction; a
// push onto a full stack and a pop from an empty one fail instead of growing
// or reading outside the array.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/pobject.h"

template <class T>
class PStack : public PObject {
public:
    PStack() { items.reserve(10); }

    void Push(T* item) { items.push_back(item); }
    // Removes and returns the top element, or null when the stack is empty.
    T* Pop()
    {
        if (items.empty())
            return nullptr;
        T* top = items.back();
        items.pop_back();
        return top;
    }
    // The top element without removing it, or null.
    T* Top() const { return items.empty() ? nullptr : items.back(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(items.size()); }
    bool IsEmpty() const { return items.empty(); }

private:
    std::vector<T*> items;
};

template <class T>
class PFixedStack : public PObject {
public:
    explicit PFixedStack(std::int32_t capacity_)
        : capacity(capacity_ > 0 ? capacity_ : 0),
          items(std::make_unique<T[]>(static_cast<std::size_t>(capacity)))
    {
    }

    // Copies `value` onto the stack; false when the stack is full.
    bool Push(const T& value)
    {
        T* slot = PushSlot();
        if (slot == nullptr)
            return false;
        *slot = value;
        return true;
    }
    // Takes the next slot, keeping the value it held; null when full.
    T* PushSlot()
    {
        if (count >= capacity)
            return nullptr;
        return &items[static_cast<std::size_t>(count++)];
    }
    // Removes the top slot and returns it (valid until the next push), or null
    // when the stack is empty.
    T* Pop()
    {
        if (count == 0)
            return nullptr;
        return &items[static_cast<std::size_t>(--count)];
    }
    T* Top() { return count == 0 ? nullptr : &items[static_cast<std::size_t>(count - 1)]; }
    // The slot at 0-based position i (0 is the bottom), or null outside the capacity.
    T* At(std::int32_t i)
    {
        return i >= 0 && i < capacity ? &items[static_cast<std::size_t>(i)] : nullptr;
    }
    void Clear() { count = 0; }

    std::int32_t Count() const { return count; }
    std::int32_t Capacity() const { return capacity; }
    bool IsEmpty() const { return count == 0; }

private:
    std::int32_t capacity;
    std::int32_t count = 0;
    std::unique_ptr<T[]> items;
};

class Condition;
class PString;
class StackItem;
class Token;

using PStackPString = PStack<PString>;
using PStackToken = PStack<Token>;
using PStackCondition = PStack<Condition>;
using PStackStackItem = PStack<StackItem>;
// Truth values of condition evaluation.
using PBoolSStack = PFixedStack<std::int32_t>;
