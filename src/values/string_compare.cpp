// Text comparison: the padded three-way core and its operator form.
#include "values/string_compare.h"

#include "values/like.h"
#include "values/token_codes.h"

// Maps a three-way result to a yes/no answer for each operator code. IN counts as equality, and
// the always-true code ignores c. LIKE, NOT LIKE and unknown codes reach the default and fail, so
// the operator form must handle LIKE before calling here.
bool OperatorHolds(std::int32_t op, int c)
{
    switch (op) {
    case tokens::kLess: return c < 0;
    case tokens::kEqual:
    case tokens::kIn: return c == 0;
    case tokens::kGreater: return c > 0;
    case tokens::kGreaterEqual: return c >= 0;
    case tokens::kLessEqual: return c <= 0;
    case tokens::kNotEqual: return c != 0;
    case tokens::kAlwaysTrue: return true;
    default: return false;
    }
}

int StringCompare(const char* left, std::int32_t leftLength, const char* right,
    std::int32_t rightLength, const unsigned char* collating, char pad)
{
    const auto* l = reinterpret_cast<const unsigned char*>(left);
    const auto* r = reinterpret_cast<const unsigned char*>(right);
    // Negative lengths count as empty. Example: an empty string against "ab" with pad ' ' compares
    // the pad against 'a'.
    if (leftLength < 0)
        leftLength = 0;
    if (rightLength < 0)
        rightLength = 0;
    const std::int32_t common = leftLength < rightLength ? leftLength : rightLength;
    auto weight = [collating](unsigned char c) {
        return collating != nullptr ? static_cast<int>(collating[c]) : static_cast<int>(c);
    };
    for (std::int32_t i = 0; i < common; ++i)
        if (l[i] != r[i]) {
            const int d = weight(l[i]) - weight(r[i]);
            if (d != 0)
                return d;
        }
    const unsigned char p = static_cast<unsigned char>(pad);
    // Example: "AB" against "AB  " with pad ' ' returns 0. "AB" against "ABC" returns weight(' ')
    // - weight('C'), which is negative without a table.
    if (leftLength < rightLength) {
        for (std::int32_t i = common; i < rightLength; ++i)
            if (r[i] != p)
                return weight(p) - weight(r[i]);
    } else {
        for (std::int32_t i = common; i < leftLength; ++i)
            if (l[i] != p)
                return weight(l[i]) - weight(p);
    }
    return 0;
}

std::int32_t StringCompare(const char* left, std::int32_t leftLength, std::int32_t op,
    const char* right, std::int32_t rightLength, const unsigned char* collating, char pad)
{
    // LIKE and NOT LIKE ignore both the collating table and the pad.
    if (op == tokens::kLike)
        return Like(left, right, leftLength, rightLength) ? 1 : 0;
    if (op == tokens::kNotLike)
        return Like(left, right, leftLength, rightLength) ? 0 : 1;
    return OperatorHolds(op, StringCompare(left, leftLength, right, rightLength, collating, pad))
        ? 1
        : 0;
}
