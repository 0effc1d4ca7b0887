// NamePattern: catalog name arguments and their pattern match.
#include "catalog/name_pattern.h"

#include <cctype>
#include <cstring>

#include "values/like.h"

NamePattern::NamePattern(const char* text_, std::int32_t length)
{
    if (text_ == nullptr)
        return;
    // Any non-null pointer counts as given, even with zero bytes; Matches then rejects every name.
    isGiven = true;
    const std::size_t n =
        length < 0 ? std::strlen(text_) : strnlen(text_, static_cast<std::size_t>(length));
    text.assign(text_, n);
    // Only the pattern is upper-cased; Matches passes the name to Like as it is.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool NamePattern::Matches(const char* name, std::int32_t length) const
{
    if (!isGiven)
        return true;
    if (text.empty())
        return false;
    return Like(name, text.data(), length, static_cast<std::int32_t>(text.size()));
}
