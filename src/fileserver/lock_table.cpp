// Open-file counts and record locks shared by every connection.
#include "fileserver/lock_table.h"

#include <iterator>

namespace brindle {

// One count per open of the file, so several connections opening the same file add up.
void LockTable::fileOpened(FileId id)
{
    std::lock_guard g(mutex_);
    ++open_[id];
}

// The entry is dropped when its count reaches zero, so isOpen is false exactly when no open is
// outstanding. Closing an id that is not open does nothing.
void LockTable::fileClosed(FileId id)
{
    std::lock_guard g(mutex_);
    auto it = open_.find(id);
    if (it != open_.end() && --it->second <= 0)
        open_.erase(it);
}

bool LockTable::isOpen(FileId id) const
{
    std::lock_guard g(mutex_);
    return open_.count(id) != 0;
}

// try_emplace inserts only when the record has no lock. A second lock by the same session succeeds
// but keeps the first handle, and reports taken as false.
Status LockTable::lock(
    FileId id, const std::string& primary, std::uint64_t session, std::int32_t handle, bool* taken)
{
    std::lock_guard g(mutex_);
    auto [it, inserted] = locks_.try_emplace({id, primary}, Owner {session, handle});
    if (taken)
        *taken = inserted;
    if (inserted || it->second.session == session)
        return kOk;
    return kRecordLocked;
}

// Only the owning session can release the lock; a call from any other session is ignored.
void LockTable::unlockRecord(FileId id, const std::string& primary, std::uint64_t session)
{
    std::lock_guard g(mutex_);
    auto it = locks_.find({id, primary});
    if (it != locks_.end() && it->second.session == session)
        locks_.erase(it);
}

// A lock owned by another session is left untouched. Otherwise the handle becomes
// kTransactionHandle, so unlockHandle calls for other handles no longer match it.
void LockTable::holdForTransaction(FileId id, const std::string& primary, std::uint64_t session)
{
    std::lock_guard g(mutex_);
    auto [it, inserted] = locks_.try_emplace({id, primary}, Owner {session, kTransactionHandle});
    if (it->second.session == session)
        it->second.handle = kTransactionHandle;
}

// Scans every lock in the table, whatever its file.
void LockTable::unlockHandle(std::uint64_t session, std::int32_t handle)
{
    std::lock_guard g(mutex_);
    std::erase_if(locks_,
        [&](const auto& e) { return e.second.session == session && e.second.handle == handle; });
}

void LockTable::unlockSession(std::uint64_t session)
{
    std::lock_guard g(mutex_);
    std::erase_if(locks_, [&](const auto& e) { return e.second.session == session; });
}

std::size_t LockTable::lockCount() const
{
    std::lock_guard g(mutex_);
    return locks_.size();
}

} // namespace brindle

namespace brindle {

// A counter is created at 0 the first time a file is asked for and is never removed. Callers share
// ownership through the shared_ptr.
std::shared_ptr<std::atomic<std::uint64_t>> LockTable::version(FileId id)
{
    std::lock_guard g(mutex_);
    auto& v = versions_[id];
    if (!v)
        v = std::make_shared<std::atomic<std::uint64_t>>(0);
    return v;
}

} // namespace brindle
