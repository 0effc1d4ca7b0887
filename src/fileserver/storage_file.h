// One indexed file: a SQLite database holding the records, one index per key
// and the file's own layout. Schema (format 1):
//   brindle_file(format, min_size, max_size)          one row
//   brindle_key(key_no, seg_no, duplicates, size, offset)
//   record(id INTEGER PRIMARY KEY, data BLOB, k0, s0, k1, s1, ...)
// k<n> holds key n's bytes, s<n> orders duplicates of key n in insertion order
// (0 for keys without duplicates); UNIQUE INDEX record_key<n> ON record(k<n>, s<n>).
//
// A StorageFile is one SQLite connection, used by one thread at a time.
// Call order: create()/open() → any record calls → destruction. begin() starts a
// transaction that lasts until commit() or rollback(); outside one, each write
// commits on its own. Every call returns a Status; storage failures return
// kStorageError (or kRecordLocked when SQLite is busy) with lastCode() set.
#pragma once

#include "fileserver/file_layout.h"
#include "fileserver/status.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brindle {

struct StorageOptions {
    bool fullSync = true;     // synchronous=FULL (else NORMAL)
    int busyTimeoutMs = 2000; // how long a writer waits for another connection's write lock
    // Bytes of the file SQLite reads through a memory map instead of read
    // calls (0: none). Writes still go through write calls and the log, so
    // readers and writers of other connections see the same data either way.
    // Off by default: the pages read then count in the process's resident
    // memory, which would grow with the files read.
    std::int64_t mmapBytes = 0;
};

// Where a search lands, relative to a key value (and duplicate sequence).
enum class Seek { First, Last, After, Before, AtLeast, AtMost, Below, Equal };

// One record found through a key.
struct FoundRecord {
    std::vector<std::uint8_t> data;
    std::string key;      // value of the key searched on
    std::int64_t seq = 0; // duplicate sequence under that key
    std::string primary;  // primary key value
};

class StorageFile {
public:
    ~StorageFile();
    StorageFile(const StorageFile&) = delete;
    StorageFile& operator=(const StorageFile&) = delete;

    // Creates a new file at path; kFileExists when something is there already.
    static Status create(const std::string& path, const FileLayout& layout,
        const StorageOptions& options, int& code);
    // Opens an existing file; kFileNotFound, or kStorageError for a file that is not ours.
    static std::unique_ptr<StorageFile> open(
        const std::string& path, const StorageOptions& options, Status& status, int& code);

    // Before a file that nobody has open is renamed or removed: moves every
    // committed change still in its write-ahead log (left there by a crash)
    // into the file itself and lets SQLite delete the log, so that the file's
    // data never depends on a side file with another name. kOk also for a
    // file without side files (any kind of file); kStorageError when a log is
    // left.
    static Status settle(const std::string& path, const StorageOptions& options, int& code);
    // Deletes the side files SQLite keeps next to a database ("-wal", "-shm",
    // "-journal"). Only for a file that nobody has open, or that is gone.
    static void removeSideFiles(const std::string& path);

    const FileLayout& layout() const { return layout_; }
    int lastCode() const { return lastCode_; }
    // Forgets the code of an earlier failure: called as each operation begins.
    void clearCode() { lastCode_ = 0; }

    Status find(
        std::size_t keyNo, Seek seek, std::string_view key, std::int64_t seq, FoundRecord& out);
    // As find, but up to max records in the seek's direction into
    // out[0 .. found) (fewer when they pass maxBytes together; always at least
    // one); kNoRecord when none. out only grows: its elements, also those past
    // found, keep their buffers for the next call (none much larger than the
    // record it holds, or than 256 bytes past found).
    Status findMany(std::size_t keyNo, Seek seek, std::string_view key, std::int64_t seq,
        std::vector<FoundRecord>& out, std::size_t& found, std::size_t max, std::size_t maxBytes);

    // Changes whenever records may have changed: a write through this file, the
    // end of its transaction, or (through the shared counter) a write by another
    // connection of this process to the same file.
    std::uint64_t version() const;
    void shareVersion(std::shared_ptr<std::atomic<std::uint64_t>> counter)
    {
        shared_ = std::move(counter);
    }
    Status insert(std::span<const std::uint8_t> record);
    // Replaces the record with the same primary key.
    Status rewrite(std::span<const std::uint8_t> record);
    Status erase(std::string_view primary);
    Status count(std::int64_t& n);
    Status integrityCheck();

    Status begin();
    Status commit();
    Status rollback();
    bool inTransaction() const { return inTransaction_; }

    // Checks a record against the file's sizes; kOk or kBadRecordSize.
    Status checkRecord(std::span<const std::uint8_t> record) const;

private:
    StorageFile() = default;
    Status fail(int code);
    Status exec(const char* sql);
    sqlite3_stmt* statement(const std::string& sql);
    sqlite3_stmt* seekStatement(std::size_t keyNo, Seek seek);
    // The seek's statement with its values bound, ready to step; null on failure.
    sqlite3_stmt* boundSeek(
        std::size_t keyNo, Seek seek, std::string_view key, std::int64_t seq, std::size_t max);
    Status loadLayout();
    // Runs fn inside BEGIN IMMEDIATE .. COMMIT unless a transaction is open already.
    template <class Fn>
    Status atomically(Fn fn);
    Status nextSeq(std::size_t keyNo, const std::string& key, std::int64_t& seq);

    sqlite3* db_ = nullptr;
    FileLayout layout_;
    void changed();

    bool inTransaction_ = false;
    int lastCode_ = 0;
    std::uint64_t localVersion_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> shared_;
    std::vector<sqlite3_stmt*> seekCache_; // [key * kinds + seek]
    std::vector<std::pair<std::string, sqlite3_stmt*>> cache_;
};

} // namespace brindle
