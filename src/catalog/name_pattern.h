// NamePattern: a name argument of a catalog function (SQLTables, SQLColumns,
// ...), copied and upper-cased, and the search-pattern match of table and
// column names against it.
#pragma once

#include <cstdint>
#include <string>

class NamePattern {
public:
    // No argument: every name matches.
    NamePattern() = default;
    // A copy of `text` upper-cased; a null `text` is no argument. A negative
    // `length` means NUL-terminated; otherwise at most `length` bytes, up to
    // a NUL byte. Callers check lengths against SQL_NTS before.
    NamePattern(const char* text, std::int32_t length);

    bool given() const { return isGiven; }
    bool empty() const { return text.empty(); }
    const std::string& str() const { return text; }

    // True when no argument was given, or when the name (`length` bytes, as
    // stored) matches the pattern: "%" any run of characters, "_" any one
    // character, "\" makes the next character literal. A given empty pattern
    // matches nothing.
    bool Matches(const char* name, std::int32_t length) const;
    bool Matches(const std::string& name) const
    {
        return Matches(name.data(), static_cast<std::int32_t>(name.size()));
    }

private:
    std::string text;
    bool isGiven = false;
};
