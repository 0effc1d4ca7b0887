// SqlWord: the keyword table, sorted in byte order, and its lookup.
#pragma once

#include <cstdint>

#include "sql/toknum.h"

struct SqlWordRow {
    const char* word;
    toknum code;
};

inline constexpr std::int32_t SqlWordCount = 103;
extern const SqlWordRow SqlWord[SqlWordCount];

// The keyword code of an upper-case word, or IDENTIFIER when it is no keyword.
// A null word is no keyword.
toknum FindResKey(const char* word);
