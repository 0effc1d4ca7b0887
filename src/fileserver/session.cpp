// A connection's login, open files and transaction.
#include "fileserver/session.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brindle {

namespace {

// User names come from the wire: keep log lines printable.
std::string printable(std::string_view s)
{
    std::string out;
    // The name is cut to 64 bytes, and control and non-ASCII bytes become '?'. For example,
    // "bob\n" is logged as "bob?".
    for (unsigned char c : s.substr(0, 64))
        out += (c < ' ' || c >= 0x7f) ? '?' : char(c);
    return out;
}

// The (device, inode) pair comes from stat, which follows links. It identifies the file whatever
// name reaches it, and serves as the key for sharing a Storage and for the lock table.
bool fileId(const std::string& path, FileId& id)
{
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0)
        return false;
    id = {sb.st_dev, sb.st_ino};
    return true;
}

} // namespace

// The decoy digests are derived from random bytes at startup. login() checks an unknown user name
// against them.
ServerContext::ServerContext(const std::string& dir) : root(dir)
{
    Challenge noise {};
    randomChallenge(noise);
    decoy = digestsFor(std::string_view(reinterpret_cast<const char*>(noise.data()), noise.size()));
}

Session::Session(ServerContext& context, std::uint64_t id) : ctx_(context), id_(id) { }

// The cleanup matches exit(): an open transaction is rolled back, every handle is dropped, and
// every lock this session still holds in the shared table is released.
Session::~Session()
{
    if (inTransaction_) {
        Reply r;
        endTransaction(false, r);
    }
    handles_.clear();
    ctx_.locks.unlockSession(id_);
}

void Session::log(const std::string& line) const
{
    if (ctx_.log)
        ctx_.log("connection " + std::to_string(id_) + ": " + line);
}

Reply Session::fail(Status s, int secondary) const
{
    return Reply {0, s, secondary};
}

bool Session::allowed(std::string_view op) const
{
    // Before a login, only these four operations are allowed.
    return loggedIn() || op == "D_init" || op == "W_login" || op == "E_exit" || op == "V_version";
}

std::vector<std::uint8_t> Session::init()
{
    // A new challenge is drawn on every call. When none is available, challenged_ is cleared so
    // that a following login is refused.
    if (!randomChallenge(challenge_)) {
        challenged_ = false;
        log("no random challenge available");
        return {};
    }
    challenged_ = true;
    return challengeReply(ctx_.proof, challenge_);
}

Reply Session::login(std::string_view user, std::span<const std::uint8_t> proof)
{
    if (loggedIn())
        return fail(kBadArgument);
    if (!challenged_) {
        log("login without a challenge refused");
        return fail(kLoginRefused);
    }
    // The flag is cleared before any other check, so even a refused attempt needs a fresh D_init
    // before the next one.
    challenged_ = false; // a challenge answers one login attempt only
    // An address with recent failures waits before each attempt.
    if (auto wait = ctx_.throttle.delay(peer_); wait.count() > 0)
        std::this_thread::sleep_for(wait);
    // The users file is read again on every login. A load error is logged and leaves the map
    // empty, so the login is refused.
    std::map<std::string, UserDigests> users;
    std::string error;
    if (!loadUsers(ctx_.usersFile, users, error))
        log(error);
    // An unknown user is checked against the decoy digests: the same work and
    // the same answer as a wrong password.
    auto it = users.find(std::string(user));
    const bool known = it != users.end();
    // An unknown user is checked against the decoy digests, so it takes the same work and gets the
    // same answer as a wrong password.
    const UserDigests& digests = known ? it->second : ctx_.decoy;
    std::vector<std::uint8_t> expected = expectedProof(ctx_.proof, challenge_, digests);
    const bool match = proofMatches(expected, proof.data(), proof.size());
    // The digests are password-equivalent: none stays behind in freed memory.
    OPENSSL_cleanse(expected.data(), expected.size());
    for (auto& [name, d] : users)
        OPENSSL_cleanse(&d, sizeof d);
    if (!(known && match)) {
        log("login refused for user \"" + printable(user) + "\"");
        ctx_.throttle.failed(peer_);
        // The count is kept per connection. Setting finished_ makes the server's loop end the
        // connection after it sends this reply.
        if (++failedLogins_ >= kMaxLoginFailures) {
            log("too many failed logins: the connection is closed");
            finished_ = true;
        }
        return fail(kLoginRefused);
    }
    ctx_.throttle.succeeded(peer_);
    user_ = std::string(user);
    log("user \"" + printable(user) + "\" logged in");
    return Reply {1, kOk, 0};
}

std::int32_t Session::exit()
{
    if (inTransaction_) {
        Reply r;
        endTransaction(false, r);
    }
    handles_.clear();
    ctx_.locks.unlockSession(id_);
    finished_ = true;
    return 1;
}

const char* Session::version() const
{
    return ctx_.batch ? "Brindle File Server 1.0 +X_fetch" : "Brindle File Server 1.0";
}

// A missing handle gives kNotOpen. On success, the file's code is cleared so that a later
// lastCode() reflects only this call.
Session::Handle* Session::find(std::int32_t handle, Reply& r)
{
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        r = fail(kNotOpen);
        return nullptr;
    }
    // The secondary status of a reply belongs to this operation alone.
    if (it->second.storage)
        it->second.storage->file->clearCode();
    return &it->second;
}

Session::Handle* Session::findIndexed(std::int32_t handle, Reply& r)
{
    Handle* h = find(handle, r);
    // Text handles have no storage, so the operations that need an indexed file refuse them with
    // kNotAvailable.
    if (h != nullptr && !h->storage) {
        r = fail(kNotAvailable);
        return nullptr;
    }
    return h;
}

Reply Session::make(std::string_view name, std::string_view sizes, std::string_view keys)
{
    FileLayout layout;
    // sizes has the form "max,min", for example "4096,128". keys is a list of key texts separated
    // by ';', with at most kMaxKeys entries.
    auto comma = sizes.find(',');
    if (comma == std::string_view::npos)
        return fail(kBadArgument);
    auto num = [](std::string_view t, std::uint32_t& v) {
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole text must be consumed, so "12x" and "" fail. from_chars also fails on a value
        // beyond the uint32 range.
        return ec == std::errc() && p == t.data() + t.size();
    };
    if (!num(sizes.substr(0, comma), layout.maxSize) ||
        !num(sizes.substr(comma + 1), layout.minSize))
        return fail(kBadArgument);
    while (!keys.empty()) {
        auto semi = keys.find(';');
        auto key = parseKeyText(keys.substr(0, semi));
        if (!key || layout.keys.size() >= kMaxKeys)
            return fail(kBadArgument);
        layout.keys.push_back(*key);
        keys = semi == std::string_view::npos ? std::string_view() : keys.substr(semi + 1);
    }
    if (!layout.check().empty())
        return fail(kBadArgument);
    std::string path;
    if (Status s = ctx_.root.resolve(name, path); s != kOk)
        return fail(s);
    int code = 0;
    // ctx_.names serializes creating, opening, removing and renaming, so the checks and the file
    // system change happen as one step.
    std::lock_guard names(ctx_.names);
    Status s = StorageFile::create(path, layout, ctx_.storage, code);
    return s == kOk ? Reply {1, kOk, 0} : fail(s, code);
}

Reply Session::open(
    std::string_view name, std::int16_t mode, std::int16_t, std::string_view description)
{
    // Handle numbers are never reused. Stopping at INT32_MAX keeps nextHandle_ from overflowing.
    if (handles_.size() >= ctx_.maxOpenFiles || nextHandle_ == INT32_MAX)
        return fail(kTooManyFiles);
    std::string path;
    if (Status s = ctx_.root.resolve(name, path); s != kOk)
        return fail(s);
    // Only the first comma-separated field of the description is tested. For example, "255,..."
    // opens a read-only text file, and any other value opens a storage file.
    const bool text = description.substr(0, description.find(',')) == "255";
    Handle h;
    h.mode = mode;
    int code = 0;
    Status s = kOk;
    if (text) {
        if (mode != 1)
            return fail(kNotAvailable);
        h.text = TextReader::open(path, s, code);
        if (!h.text)
            return fail(s, code);
    } else {
        if (mode < 1 || mode > 3)
            return fail(kBadArgument);
        std::lock_guard names(ctx_.names);
        FileId id;
        if (!fileId(path, id))
            return fail(kFileNotFound);
        // shared_ belongs to this session. Handles that reach the same file share one Storage. An
        // expired weak pointer gives null, and the file is then opened again.
        if (auto it = shared_.find(id); it != shared_.end())
            h.storage = it->second.lock();
        if (!h.storage) {
            auto file = StorageFile::open(path, ctx_.storage, s, code);
            if (!file)
                return fail(s, code);
            file->shareVersion(ctx_.locks.version(id));
            h.storage = std::make_shared<Storage>(ctx_.locks, id, std::move(file));
            shared_[id] = h.storage;
        }
    }
    const std::int32_t number = nextHandle_++;
    handles_.emplace(number, std::move(h));
    return Reply {number, kOk, 0};
}

Reply Session::close(std::int32_t handle)
{
    Reply r;
    if (!find(handle, r))
        return r;
    // The handle's locks are released before it is erased. The shared_ entry is pruned only once
    // nothing holds the Storage; while the transaction has it enlisted, endTransaction prunes it
    // instead.
    ctx_.locks.unlockHandle(id_, handle);
    handles_.erase(handle);
    std::erase_if(shared_, [](const auto& e) { return e.second.expired(); });
    return Reply {1, kOk, 0};
}

Reply Session::unlock(std::int32_t handle)
{
    Reply r;
    if (!find(handle, r))
        return r;
    ctx_.locks.unlockHandle(id_, handle);
    return Reply {1, kOk, 0};
}

Reply Session::sync()
{
    // Every committed change is already on disk (synchronous commits).
    return Reply {1, kOk, 0};
}

Reply Session::recover(std::int32_t handle)
{
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    Status s = h->storage->file->integrityCheck();
    return s == kOk ? Reply {1, kOk, 0} : fail(s, h->storage->file->lastCode());
}

Reply Session::remove(std::string_view name)
{
    std::string path;
    if (Status s = ctx_.root.resolve(name, path); s != kOk)
        return fail(s);
    std::lock_guard names(ctx_.names);
    FileId id;
    struct stat sb;
    // resolve() has already followed a final link, so lstat sees the target. Directories and other
    // non-regular files are refused.
    if (lstat(path.c_str(), &sb) != 0 || !fileId(path, id))
        return fail(kFileNotFound);
    if (!S_ISREG(sb.st_mode))
        return fail(kPermissionDenied);
    // isOpen refuses a file that is open in any session.
    if (ctx_.locks.isOpen(id))
        return fail(kFileInUse);
    if (::unlink(path.c_str()) != 0)
        return fail(kPermissionDenied, errno);
    StorageFile::removeSideFiles(path);
    return Reply {1, kOk, 0};
}

Reply Session::rename(std::string_view from, std::string_view to)
{
    std::string a, b;
    if (Status s = ctx_.root.resolve(from, a); s != kOk)
        return fail(s);
    if (Status s = ctx_.root.resolve(to, b); s != kOk)
        return fail(s);
    std::lock_guard names(ctx_.names);
    struct stat sb;
    FileId id;
    if (lstat(a.c_str(), &sb) != 0 || !fileId(a, id))
        return fail(kFileNotFound);
    if (!S_ISREG(sb.st_mode))
        return fail(kPermissionDenied);
    // An existing target is refused before anything changes on disk.
    if (lstat(b.c_str(), &sb) == 0)
        return fail(kFileExists);
    if (ctx_.locks.isOpen(id))
        return fail(kFileInUse);
    // Only the file itself changes its name: committed changes still in a log
    // go into it first. A crash at any point then leaves the whole file under
    // one name or the other.
    int code = 0;
    if (Status s = StorageFile::settle(a, ctx_.storage, code); s != kOk)
        return fail(s, code);
    StorageFile::removeSideFiles(b); // left over from a crash: no file has that name
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL)
            return fail(errno == EEXIST ? kFileExists : kPermissionDenied, errno);
        // A file system without an atomic no-replace rename: link + unlink
        // never replaces a target that appeared meanwhile either.
        if (::link(a.c_str(), b.c_str()) != 0)
            return fail(errno == EEXIST ? kFileExists : kPermissionDenied, errno);
        ::unlink(a.c_str());
    }
    StorageFile::removeSideFiles(a);
    return Reply {1, kOk, 0};
}

// Outside a transaction, and for a file already in one, nothing happens. Otherwise the file begins
// a transaction at first use. enlisted_ keeps a shared pointer to the Storage, taken from a
// handle, so the Storage outlives a handle closed before the commit.
Status Session::enlist(Storage& s)
{
    if (!inTransaction_ || s.file->inTransaction())
        return kOk;
    Status st = s.file->begin();
    if (st != kOk)
        return st;
    for (auto& e : enlisted_)
        if (e.get() == &s)
            return kOk;
    for (auto& [n, h] : handles_)
        if (h.storage.get() == &s) {
            enlisted_.push_back(h.storage);
            break;
        }
    return kOk;
}

// Files commit in order until the first failure. Every file after that is rolled back, and the
// reply carries the first failure with that file's code.
void Session::endTransaction(bool commit, Reply& r)
{
    r = Reply {1, kOk, 0};
    for (auto& s : enlisted_) {
        s->file->clearCode();
        Status st = commit && r.status == kOk ? s->file->commit() : s->file->rollback();
        if (st != kOk && r.status == kOk)
            r = fail(st, s->file->lastCode());
        // A file still in a transaction after the commit or rollback is rolled back, so none stays
        // open.
        if (s->file->inTransaction())
            s->file->rollback();
    }
    enlisted_.clear();
    inTransaction_ = false;
    // Locks taken under the transaction handle are released only now, after every file has
    // committed or rolled back.
    ctx_.locks.unlockHandle(id_, LockTable::kTransactionHandle);
    std::erase_if(shared_, [](const auto& e) { return e.second.expired(); });
}

Reply Session::begin()
{
    if (inTransaction_)
        return fail(kTransactionState);
    // begin() only sets the flag. Files join the transaction lazily through enlist().
    inTransaction_ = true;
    return Reply {1, kOk, 0};
}

Reply Session::commit()
{
    if (!inTransaction_)
        return fail(kTransactionState);
    Reply r;
    endTransaction(true, r);
    return r;
}

Reply Session::rollback()
{
    if (!inTransaction_)
        return fail(kTransactionState);
    Reply r;
    endTransaction(false, r);
    return r;
}

} // namespace brindle
