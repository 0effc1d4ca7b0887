// A directory search by name pattern, as the dictionary listing needs it.
// Patterns: "?" any one character, "*" any run (also none), "\" makes the
// next character literal, every other character must be equal (case
// counts); trailing blanks of the pattern and of the name are ignored.
//
// Call order: _dos_findfirst, then _dos_findnext until it returns nonzero.
// The record closes its directory when destroyed, so a search may stop early.
#pragma once

#include <dirent.h>

#include <string>

struct find_t {
    DIR* dir = nullptr;
    std::string pattern;
    // The entry last found; valid until the next call on the record.
    const char* name = nullptr;

    find_t() = default;
    ~find_t();
    find_t(const find_t&) = delete;
    find_t& operator=(const find_t&) = delete;
};

// Splits `path` at its last "/" into a directory ("." without one) and a
// name pattern, and finds the first matching entry. Returns 0 when one was
// found (its name in rec->name), nonzero otherwise (also for a directory
// that cannot be opened).
int _dos_findfirst(const char* path, unsigned attributes, find_t* rec);

// Finds the next matching entry: 0 and its name, or 1 at the end (the
// directory is then closed and the name cleared).
int _dos_findnext(find_t* rec);

// True when `name` matches `pattern` by the rules above.
bool MatchFileName(const char* pattern, const char* name);
