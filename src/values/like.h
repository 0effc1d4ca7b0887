// Like: the LIKE pattern match of search conditions and catalog name patterns.
#pragma once

#include <cstdint>

// True when `value` (valueLength bytes) matches `pattern` (patternLength bytes).
// Trailing blanks of both are ignored, but a text of blanks keeps one. Matching is
// byte by byte and case-sensitive: "%" matches any run of characters (a run of "%"
// is one), "_" any one character, "\" makes the next pattern character literal (a
// "\" that ends the pattern matches any one character), every other character
// itself. There is no ESCAPE clause and no collating sequence.
// Runs in O(valueLength * patternLength) time at worst and allocates nothing.
// Negative lengths count as 0; a null pointer needs a length of 0.
bool Like(
    const char* value, const char* pattern, std::int32_t valueLength, std::int32_t patternLength);
