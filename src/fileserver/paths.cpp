// Client file names to absolute paths inside the data root.
#include "fileserver/paths.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace brindle {

namespace {

// Returns the canonical absolute path with every symbolic link resolved, or an empty string when
// realpath fails, for example because the path does not exist.
std::string realPath(const std::string& p)
{
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// The size check comes first, so substr never gets an offset past the end. For example,
// "orders-wal" ends with "-wal".
bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

constexpr std::string_view kSideFiles[] = {"-wal", "-shm", "-journal"};

} // namespace

// When the whole path resolves, that result is returned. Otherwise only the directory part is
// canonicalized and the last component is appended unchanged. For example, "/srv/data/../users"
// with users missing gives dir "/srv", so the result is "/srv/users". When the directory cannot be
// resolved either, the input comes back as given.
std::string canonicalPath(const std::string& path)
{
    std::string whole = realPath(path);
    if (!whole.empty())
        return whole;
    auto slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string cdir = realPath(dir);
    if (cdir.empty())
        return path;
    // For a file directly under "/", this avoids a doubled slash: "/x" rather than "//x".
    return cdir == "/" ? "/" + base : cdir + "/" + base;
}

// The root is stored canonical because inside() compares strings against it, and resolve()
// produces canonical paths.
Root::Root(const std::string& dir)
{
    root_ = realPath(dir);
    struct stat sb;
    if (root_.empty() || stat(root_.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
        throw std::runtime_error("data root " + dir + " is not a directory");
}

void Root::protect(const std::string& file)
{
    // Entries are stored in the same canonical form that resolve() returns, so the exact string
    // comparison in isProtected can match.
    protected_.push_back(canonicalPath(file));
}

bool Root::inside(const std::string& canonical) const
{
    if (root_ == "/")
        return !canonical.empty() && canonical.front() == '/';
    // The '/' after the prefix is required, so "/srv/data2" does not count as inside "/srv/data".
    return canonical == root_ ||
        (canonical.size() > root_.size() && canonical.compare(0, root_.size(), root_) == 0 &&
            canonical[root_.size()] == '/');
}

bool Root::isProtected(const std::string& path) const
{
    struct stat target;
    // The stat runs once before the loop. When the path does not exist, the inode comparison is
    // skipped for every entry.
    const bool exists = stat(path.c_str(), &target) == 0;
    for (const auto& p : protected_) {
        if (path == p)
            return true;
        for (auto side : kSideFiles)
            if (path + std::string(side) == p)
                return true;
        // Another name (a hard link) for the same file.
        struct stat sb;
        if (exists && stat(p.c_str(), &sb) == 0 && sb.st_dev == target.st_dev &&
            sb.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Worked example: "/docs//./a.dat" splits into the parts "docs" and "a.dat". The directory part
// root+"/docs" is canonicalized, and the result is that directory plus "/a.dat".
Status Root::resolve(std::string_view name, std::string& out) const
{
    // A NUL byte would cut the C string handed to the system calls, so the name that is checked
    // would differ from the name that is used.
    if (name.find('\0') != std::string_view::npos)
        return kBadPath;
    std::vector<std::string_view> parts;
    while (!name.empty()) {
        auto slash = name.find('/');
        auto part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        // Empty parts come from leading, doubled or trailing slashes. Those and "." are dropped,
        // which is why a leading "/" means the root.
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.size() > NAME_MAX)
            return kBadPath;
        parts.push_back(part);
    }
    // A name made only of slashes and dots would name the root itself.
    if (parts.empty())
        return kBadPath;
    std::string dir = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        dir += "/" + std::string(parts[i]);
    // Symbolic links in the directory components are resolved here. The inside() check then
    // catches any that lead out of the root.
    std::string cdir = realPath(dir);
    if (cdir.empty())
        return kFileNotFound;
    if (!inside(cdir))
        return kBadPath;
    std::string full = (cdir == "/" ? "" : cdir) + "/" + std::string(parts.back());
    struct stat sb;
    // realPath(dir) never looks at the last component, so a link there needs its own check. A
    // dangling link gives an empty target and is refused.
    if (lstat(full.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
        // A link is followed only when it ends inside the root at something that exists.
        std::string target = realPath(full);
        if (target.empty() || !inside(target))
            return kBadPath;
        full = target;
    }
    // This check runs after the link is followed, so a link that points at a side file is refused
    // too.
    for (auto side : kSideFiles)
        if (endsWith(full, side))
            return kBadPath;
    if (full == root_)
        return kBadPath;
    if (isProtected(full))
        return kPermissionDenied;
    out = std::move(full);
    return kOk;
}

} // namespace brindle
