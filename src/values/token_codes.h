// The token codes (the SQL engine's shared token numbering) that the value layer
// reads: comparison operators, aggregate kinds and the NULL keyword. Kept here, below
// the SQL layers, as plain constants with the numbers the lexer gives them.
#pragma once

#include <cstdint>

namespace tokens {

inline constexpr std::int32_t kAlwaysTrue = 3; // a comparison that always holds
inline constexpr std::int32_t kLess = 60;      // <
inline constexpr std::int32_t kEqual = 61;     // =
inline constexpr std::int32_t kGreater = 62;   // >
inline constexpr std::int32_t kGreaterEqual = 257;
inline constexpr std::int32_t kLessEqual = 258;
inline constexpr std::int32_t kNotEqual = 259;
inline constexpr std::int32_t kIn = 308; // compared as =
inline constexpr std::int32_t kLike = 321;
inline constexpr std::int32_t kNotLike = 375;

// Aggregate kinds (the `kind` of an accumulating value).
inline constexpr std::int32_t kAvg = 273;
inline constexpr std::int32_t kCount = 286;
inline constexpr std::int32_t kMax = 327;
inline constexpr std::int32_t kMin = 328;
inline constexpr std::int32_t kSum = 351;

// The keyword NULL: also the kind of a value that is no aggregate.
inline constexpr std::int32_t kNull = 330;

} // namespace tokens
