// TabCond: the record-type conditions of a file as a tree held in an array,
// slot i holding condition number i + 1; nodes (ElemCond) refer to each
// other by number. This is the tree by names that the dictionary readers
// build; the bound form that a loaded table evaluates adds the columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/pobject.h"
#include "base/pstring.h"

class Attribute;

// Condition kinds, as in both dictionary formats.
enum : std::int16_t {
    COND_EQUAL = 1,
    COND_AND = 2,
    COND_OTHER = 3,
    COND_GREATER = 4,
    COND_GREATER_EQUAL = 5,
    COND_LESS = 6,
    COND_LESS_EQUAL = 7,
    COND_NOT_EQUAL = 8,
    COND_OR = 9,
};

class ElemCond : public PObject {
    P_CLASS_IDENTITY(ElemCond, PObject)

public:
    std::int16_t kind = 0;
    std::int16_t operandA = -1; // AND / OR: condition numbers
    std::int16_t operandB = -1;
    bool scanned = false;
    PString fieldName;           // comparisons and kind 3
    PString value;               // comparisons: the value as an SQL literal
    Attribute* column = nullptr; // bound trees: the compared column (not owned)
};

class TabCond : public PObject {
    P_CLASS_IDENTITY(TabCond, PObject)

public:
    explicit TabCond(std::int32_t count_);
    TabCond(const TabCond& other);
    TabCond& operator=(const TabCond&) = delete;

    // Each Insert places a new node in slot number - 1; numbers outside
    // 1..count are ignored.
    void InsertCompound(std::int16_t number, std::int16_t a, std::int16_t b, std::int16_t kind);
    void InsertOther(std::int16_t number, const char* fieldName);
    void InsertCompare(
        std::int16_t number, const char* fieldName, const char* value, std::int16_t kind);

    // The node of condition `number`, or null.
    ElemCond* Node(std::int32_t number) const;

    // m is n or a part of n (reached from n through operands).
    bool isDependingLow(std::int32_t n, std::int32_t m) const;
    // n is m or a part of m.
    bool isDependingHi(std::int32_t n, std::int32_t m) const { return isDependingLow(m, n); }
    // Condition n, or one reached through its operands, compares the field.
    bool fieldDepend(std::int32_t n, const char* fieldName) const;

    void unsetScanned();

    // Appends the SQL text of condition n, its columns qualified by
    // tableName: comparisons as "T.FIELD = value", an other-kind condition
    // as the negation of every other comparison on its field joined by
    // " AND ", AND as "a AND b", OR as "(a) OR (b)". Parts already written
    // (scanned) are not written again; call unsetScanned first. An AND
    // operand that is an OR is parenthesised. A tree whose text would take
    // more than kMaxBuildSteps nodes stops early and sets `overflow`.
    void buildWhere(std::int32_t n, std::string& text, const char* tableName);

    // The nodes one text may visit; ORs over shared operands repeat them.
    static constexpr std::int64_t kMaxBuildSteps = 100000;

    std::int32_t count = 0;
    bool overflow = false; // set by buildWhere, cleared by unsetScanned

private:
    std::vector<std::unique_ptr<ElemCond>> slots;
    std::int64_t steps = 0;
};
