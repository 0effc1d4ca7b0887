// State shared by all connections: which files are open (so that an open file
// is never removed or renamed under a reader) and which records are locked by
// whom. A record is named by its file's device and inode and its primary key;
// a lock belongs to a connection (session id) and the handle it was taken
// through. Each file also has a change counter that lets readers know when
// records they read ahead may be stale. Every member takes the table's mutex; safe from any thread.
#pragma once

#include "fileserver/status.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace brindle {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const FileId&) const = default;
};

class LockTable {
public:
    void fileOpened(FileId id);
    void fileClosed(FileId id);
    bool isOpen(FileId id) const;

    // kOk when the record is free or already this session's; kRecordLocked otherwise.
    // taken (if given) tells whether the lock is new, i.e. was not this session's before.
    Status lock(FileId id, const std::string& primary, std::uint64_t session, std::int32_t handle,
        bool* taken = nullptr);
    void unlockRecord(FileId id, const std::string& primary, std::uint64_t session);
    // The session's lock on the record (taken if need be) now belongs to its
    // open transaction: no handle's unlock releases it, only unlockHandle(session,
    // kTransactionHandle) at the end of the transaction (or unlockSession).
    void holdForTransaction(FileId id, const std::string& primary, std::uint64_t session);
    static constexpr std::int32_t kTransactionHandle = 0;
    void unlockHandle(std::uint64_t session, std::int32_t handle);
    void unlockSession(std::uint64_t session);
    std::size_t lockCount() const;

    // The change counter of a file, shared by every connection that opens it.
    std::shared_ptr<std::atomic<std::uint64_t>> version(FileId id);

private:
    struct Owner {
        std::uint64_t session;
        std::int32_t handle;
    };
    mutable std::mutex mutex_;
    std::map<FileId, int> open_;
    std::map<std::pair<FileId, std::string>, Owner> locks_;
    std::map<FileId, std::shared_ptr<std::atomic<std::uint64_t>>> versions_;
};

} // namespace brindle
