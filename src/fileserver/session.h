// One client connection's view of brindle: its login, its open files (handles
// numbered from 1, private to the connection), its cursors, its transaction and
// its record locks. The wire layer calls one member per operation; each answers
// what goes back to the client (result, status, secondary status, and any
// output bytes). Nothing here touches the network.
//
// Call order: D_init (init) then W_login (login) before anything but E_exit and
// V_version; after exit() the connection is to be closed. The destructor rolls
// back an open transaction, releases every lock and closes every file.
// A Session is used by one thread at a time; the ServerContext it refers to
// must outlive it.
#pragma once

#include "fileserver/cursor.h"
#include "fileserver/lock_table.h"
#include "fileserver/login_throttle.h"
#include "fileserver/paths.h"
#include "fileserver/storage_file.h"
#include "fileserver/text_reader.h"
#include "fileserver/users.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// What every connection shares.
struct ServerContext {
    explicit ServerContext(const std::string& root);
    Root root;
    std::string usersFile;
    Proof proof = Proof::Sha1;
    StorageOptions storage;
    std::size_t maxOpenFiles = 256;
    LockTable locks;
    LoginThrottle throttle;
    // Digests of a random password, checked for an unknown user so that its
    // login does the same work as a known user's with a wrong password.
    UserDigests decoy;
    // Held while a file is made, opened (until it counts as open), removed or
    // renamed, so that these never interleave: an open either registers the
    // file before a remove or rename looks, or finds the name already gone.
    std::mutex names;
    std::function<void(const std::string&)> log; // one line, no secrets; may be empty
    // X_fetch is served and announced in the version text (serve --no-batch: off).
    bool batch = true;
    // Every operation received is logged by name (serve --log-operations).
    bool logOperations = false;
};

class RecordClaim; // a record lock held for one operation (session_records.cpp)

struct Reply {
    std::int32_t result = 0;
    std::int16_t status = 0;
    std::int32_t secondary = 0;
};

class Session {
public:
    Session(ServerContext& context, std::uint64_t id);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::uint64_t id() const { return id_; }
    bool loggedIn() const { return !user_.empty(); }
    bool finished() const { return finished_; }
    const std::string& user() const { return user_; }

    // Failed logins a connection may make; the connection ends after the last.
    static constexpr int kMaxLoginFailures = 3;

    // The client's address (without the port), for limiting failed logins.
    void setPeer(std::string address) { peer_ = std::move(address); }

    // One line to the server's log, prefixed with the connection number.
    void log(const std::string& line) const;

    // Whether an operation of this name may run in the current login state.
    bool allowed(std::string_view operation) const;

    std::vector<std::uint8_t> init();
    Reply login(std::string_view user, std::span<const std::uint8_t> proof);
    std::int32_t exit();
    // "Brindle File Server 1.0", followed by " +X_fetch" while batched reads are served.
    const char* version() const;
    bool batchEnabled() const { return ctx_.batch; }
    bool logOperations() const { return ctx_.logOperations; }

    Reply make(std::string_view name, std::string_view sizes, std::string_view keys);
    Reply open(
        std::string_view name, std::int16_t mode, std::int16_t lock, std::string_view description);
    Reply close(std::int32_t handle);
    Reply write(std::int32_t handle, std::span<const std::uint8_t> record, std::int32_t length);
    Reply rewrite(std::int32_t handle, std::span<const std::uint8_t> record, std::int32_t length);
    Reply erase(std::int32_t handle, std::span<const std::uint8_t> record);
    Reply next(
        std::int32_t handle, std::int32_t size, std::int16_t lock, std::vector<std::uint8_t>& out);
    Reply previous(
        std::int32_t handle, std::int32_t size, std::int16_t lock, std::vector<std::uint8_t>& out);
    Reply read(std::int32_t handle, std::span<const std::uint8_t> key, std::int32_t size,
        std::int32_t keyNo, std::int16_t lock, std::vector<std::uint8_t>& out);
    Reply start(std::int32_t handle, std::span<const std::uint8_t> key, std::int32_t keyNo,
        std::int32_t keyLength, std::int16_t mode);
    Reply unlock(std::int32_t handle);
    Reply sync();
    Reply remove(std::string_view name);
    Reply rename(std::string_view from, std::string_view to);
    Reply info(
        std::int32_t handle, std::int32_t code, std::int32_t size, std::vector<std::uint8_t>& out);
    Reply begin();
    Reply commit();
    Reply rollback();
    Reply recover(std::int32_t handle);

    // X_fetch: up to `count` records in the direction (0 next, 1 previous),
    // each exactly what one I_next / J_previous without lock would return,
    // stopping at the first read that would fail (its status is the answer's)
    // or before the records would pass `budget` bytes (the first record always
    // goes). `used` >= 0 first puts the position back to right after that many
    // records of the handle's previous X_fetch answer (0: where it started);
    // -1 reads on. `out` holds the records, each as a 4-byte big-endian length
    // and the bytes; the result is their number.
    Reply fetch(std::int32_t handle, std::int32_t used, std::int16_t direction, std::int32_t count,
        std::int32_t budget, std::int32_t size, std::vector<std::uint8_t>& out);
    static constexpr std::int32_t kFetchMaxRecords = 4096;
    static constexpr std::int32_t kFetchMaxBytes = 1 << 20;

private:
    // An indexed file shared by every handle of this connection that opened it
    // (one SQLite connection, so that a transaction sees its own writes).
    struct Storage {
        Storage(LockTable& t, FileId i, std::unique_ptr<StorageFile> f)
            : table(t), id(i), file(std::move(f))
        {
            table.fileOpened(id);
        }
        // SQLite lets go of the file (and of its side files) before the file
        // stops counting as open, so that a remove or rename never meets it.
        ~Storage()
        {
            file.reset();
            table.fileClosed(id);
        }
        LockTable& table;
        FileId id;
        std::unique_ptr<StorageFile> file;
    };
    struct Handle {
        std::int16_t mode = 0;
        std::shared_ptr<Storage> storage; // indexed file
        Cursor cursor;
        std::unique_ptr<TextReader> text; // text file
        // The positions of the last X_fetch answer: where it started, then
        // after each record. Any other positioning or read forgets them.
        std::vector<Cursor::Mark> fetched;
    };

    Handle* find(std::int32_t handle, Reply& r);
    // find() for an indexed file: a text file leaves kNotAvailable in r and null.
    Handle* findIndexed(std::int32_t handle, Reply& r);
    Reply readRecord(std::int32_t handle, Direction dir, std::int32_t size, std::int16_t lock,
        std::vector<std::uint8_t>& out);
    // After a rewrite or delete of the record: its lock is released, or kept
    // to the end of the open transaction.
    void releaseAfterWrite(Storage& s, const std::string& primary, RecordClaim& claim);
    // Makes a write on this file part of the open transaction, if any.
    Status enlist(Storage& s);
    void endTransaction(bool commit, Reply& r);
    Reply fail(Status s, int secondary = 0) const;

    ServerContext& ctx_;
    std::uint64_t id_;
    std::string user_;
    std::string peer_;
    int failedLogins_ = 0;
    bool challenged_ = false;
    Challenge challenge_ {};
    bool finished_ = false;
    std::int32_t nextHandle_ = 1;
    std::map<std::int32_t, Handle> handles_;
    std::map<FileId, std::weak_ptr<Storage>> shared_;
    bool inTransaction_ = false;
    std::vector<std::shared_ptr<Storage>> enlisted_;
};

} // namespace brindle
