// Text comparison with padding and an optional collating table, and the mapping of
// three-way results to comparison operators.
#pragma once

#include <cstdint>

// Whether a three-way result `c` satisfies the operator `op` (token codes): "<" c < 0,
// "=" and IN c = 0, ">" c > 0, ">=" c >= 0, "<=" c <= 0, "<>" c != 0, the always-true
// code holds, every other operator fails.
bool OperatorHolds(std::int32_t op, int c);

// Three-way comparison of two byte strings (bytes unsigned). Up to the shorter length
// the first differing pair decides: collating[l] - collating[r] with a 256-byte
// collating table, l - r without one. When one string is a prefix of the other, the
// rest of the longer one is compared against `pad`: equal when it holds only pad
// characters, otherwise its first other character x decides (pad against x when the
// left string is the shorter one, x against pad when the right one is).
int StringCompare(const char* left, std::int32_t leftLength, const char* right,
    std::int32_t rightLength, const unsigned char* collating, char pad);

// The operator form: LIKE matches the left text against the right pattern (Like),
// NOT LIKE is its negation; every other operator maps the three-way result with
// OperatorHolds. Returns 1 or 0.
std::int32_t StringCompare(const char* left, std::int32_t leftLength, std::int32_t op,
    const char* right, std::int32_t rightLength, const unsigned char* collating, char pad);
