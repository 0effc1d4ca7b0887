// Like: an iterative matcher that backtracks only to the latest "%", so that no
// pattern (however many "%" it holds) costs more than value length x pattern length.
#include "values/like.h"

namespace {

std::int32_t TrimBlanks(const char* text, std::int32_t n)
{
    if (n <= 0)
        return 0;
    while (n > 1 && text[n - 1] == ' ')
        --n;
    return n;
}

} // namespace

bool Like(
    const char* value, const char* pattern, std::int32_t valueLength, std::int32_t patternLength)
{
    const std::int32_t vn = TrimBlanks(value, valueLength);
    const std::int32_t pn = TrimBlanks(pattern, patternLength);
    std::int32_t v = 0, p = 0;
    // Where to resume after the latest "%": the pattern after it, and the value
    // position that "%" has swallowed up to.
    std::int32_t starP = -1, starV = 0;
    while (v < vn) {
        if (p < pn && pattern[p] == '%') {
            while (p < pn && pattern[p] == '%')
                ++p;
            if (p == pn)
                return true;
            starP = p;
            starV = v;
            continue;
        }
        if (p < pn) {
            // One pattern element: "_", "\" + literal, a trailing "\", or a literal.
            std::int32_t width = 1;
            bool matches;
            if (pattern[p] == '_') {
                matches = true;
            } else if (pattern[p] == '\\') {
                if (p + 1 < pn) {
                    matches = pattern[p + 1] == value[v];
                    width = 2;
                } else {
                    matches = true;
                }
            } else {
                matches = pattern[p] == value[v];
            }
            if (matches) {
                ++v;
                p += width;
                continue;
            }
        }
        if (starP < 0)
            return false;
        // Let the latest "%" swallow one more character and retry from there.
        v = ++starV;
        p = starP;
    }
    while (p < pn && pattern[p] == '%')
        ++p;
    return p == pn;
}
