// Resolution of client file names inside the data root. A name is a path
// relative to the root ("/" at its start also means the root); ".." and
// symbolic links that lead outside the root are refused, and so is any name
// that reaches a protected file (the users file) or one of the storage
// engine's side files (names ending in "-wal", "-shm" or "-journal").
// Thread-safe after construction (const).
#pragma once

#include "fileserver/status.h"

#include <string>
#include <string_view>
#include <vector>

namespace brindle {

class Root {
public:
    // dir must exist; the root is kept in canonical form. Throws std::runtime_error otherwise.
    explicit Root(const std::string& dir);

    const std::string& path() const { return root_; }

    // Adds a file that no name may reach, whether it exists yet or not.
    void protect(const std::string& file);

    // kOk with the absolute path in out; kBadPath for a name that leaves the
    // root or names a reserved file; kPermissionDenied for a protected file;
    // kFileNotFound when the directory part does not exist.
    Status resolve(std::string_view name, std::string& out) const;

private:
    bool inside(const std::string& canonical) const;
    bool isProtected(const std::string& path) const;

    std::string root_;
    std::vector<std::string> protected_;
};

// Canonical form of a path whose last component may not exist yet.
std::string canonicalPath(const std::string& path);

} // namespace brindle
