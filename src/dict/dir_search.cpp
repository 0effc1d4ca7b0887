// Directory search with wildcard patterns over opendir/readdir.
#include "dict/dir_search.h"

#include <cstring>

namespace {

std::size_t TrimmedLength(const char* s)
{
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return n;
}

void EndSearch(find_t* rec)
{
    if (rec->dir != nullptr)
        closedir(rec->dir);
    rec->dir = nullptr;
    rec->pattern.clear();
    rec->name = nullptr;
}

} // namespace

find_t::~find_t()
{
    if (dir != nullptr)
        closedir(dir);
}

bool MatchFileName(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    const std::size_t pn = TrimmedLength(pattern);
    const std::size_t nn = TrimmedLength(name);
    std::size_t p = 0;
    std::size_t n = 0;
    // Where to resume after the last "*": the pattern after it, and the name
    // position it has swallowed up to. Backtracking only there keeps the
    // match linear in practice and never exponential.
    std::size_t starP = pn + 1;
    std::size_t starN = 0;
    while (n < nn) {
        if (p < pn && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pn) {
            char want = pattern[p];
            std::size_t step = 1;
            bool any = want == '?';
            if (want == '\\' && p + 1 < pn) {
                want = pattern[p + 1];
                step = 2;
                any = false;
            }
            if (any || want == name[n]) {
                p += step;
                ++n;
                continue;
            }
        }
        if (starP <= pn) {
            p = starP;
            n = ++starN;
            continue;
        }
        return false;
    }
    while (p < pn && pattern[p] == '*')
        ++p;
    return p == pn;
}

int _dos_findfirst(const char* path, unsigned /*attributes*/, find_t* rec)
{
    EndSearch(rec);
    if (path == nullptr)
        return 1;
    // The pattern is built apart and moved in: the path may not overlap the
    // record's own storage, and a fresh string cannot.
    const std::string whole(path);
    const std::size_t slash = whole.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
        : slash == 0                                         ? std::string("/")
                                                             : whole.substr(0, slash);
    rec->pattern = slash == std::string::npos ? whole : whole.substr(slash + 1);
    rec->dir = opendir(directory.c_str());
    if (rec->dir == nullptr) {
        rec->pattern.clear();
        return 1;
    }
    return _dos_findnext(rec);
}

int _dos_findnext(find_t* rec)
{
    if (rec->dir != nullptr) {
        while (const dirent* entry = readdir(rec->dir)) {
            if (MatchFileName(rec->pattern.c_str(), entry->d_name)) {
                rec->name = entry->d_name;
                return 0;
            }
        }
    }
    EndSearch(rec);
    return 1;
}
