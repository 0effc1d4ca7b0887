// ExprItem: one slot of an expression's value stack during evaluation (and of
// the type stack of verify): a number, a string or nothing.
//
// A string is either a view of bytes owned elsewhere (a value's buffer, valid
// during one evaluation) or characters held in the slot's own store, which
// keeps its capacity from one evaluation to the next, so evaluating the same
// expression again does not allocate.
#pragma once

#include <cstdint>
#include <string>

#include "values/exact_decimal.h"

// A number may be held exactly (`exact`, then `decimal` is the number and
// `number` is not used) when it comes from a decimal column or a short decimal
// literal through +, - and *.
//
// The numeric NULL of the engine: the smallest positive normal double.
inline constexpr double kNumericNull = 2.2250738585072014e-308;

struct ExprItem {
    enum Type : std::int32_t { Number = 0, String = 1, Empty = 2 };

    std::int32_t type = Empty;
    double number = kNumericNull;
    const char* text = nullptr;
    std::int32_t len = -1;
    bool exact = false;
    values::ExactDecimal decimal;
    std::string store;

    void clear()
    {
        type = Empty;
        exact = false;
        number = kNumericNull;
        text = nullptr;
        len = -1;
    }
    void setNumber(double x)
    {
        type = Number;
        number = x;
        exact = false;
    }
    void setExact(const values::ExactDecimal& x)
    {
        type = Number;
        exact = true;
        decimal = x;
    }
    bool isNull() const { return type == Number && !exact && number == kNumericNull; }
    // A string viewing `n` bytes at `chars` (not copied).
    void setView(const char* chars, std::int32_t n)
    {
        type = String;
        text = chars;
        len = n;
    }
    // Room for a string of n characters in the own store (a terminator follows
    // them); the slot then holds that string. Returns the characters to fill.
    char* makeText(std::int32_t n)
    {
        store.resize(static_cast<std::size_t>(n));
        type = String;
        text = store.data();
        len = n;
        return store.data();
    }
};
