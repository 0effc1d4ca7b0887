// SQLite storage of one indexed file: schema, record writes and key searches.
#include "fileserver/storage_file.h"

#include <sqlite3.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {

namespace {

// Stored in brindle_file by create() and compared by loadLayout(); a file with any other value is
// refused as corrupt.
constexpr int kFormat = 1;
// One cached seek statement per Seek case and key: the slot of key k and seek s is k * 8 + s.
constexpr int kSeekKinds = 8;

// Column names: col('k', 2) gives "k2" and col('s', 2) gives "s2".
std::string col(char c, std::size_t n)
{
    return std::string(1, c) + std::to_string(n);
}

// SQLITE_STATIC means the bytes must stay alive until the statement is reset; every caller resets
// and clears bindings through Reset.
void bindBytes(sqlite3_stmt* st, int i, std::string_view v)
{
    // A zero-length blob must not be bound as NULL, which compares differently.
    if (v.empty())
        sqlite3_bind_zeroblob(st, i, 0);
    else
        sqlite3_bind_blob(st, i, v.data(), int(v.size()), SQLITE_STATIC);
}

// SQLite gives a null pointer for a NULL or zero-length blob; both come back as an empty string.
std::string columnBytes(sqlite3_stmt* st, int i)
{
    const void* p = sqlite3_column_blob(st, i);
    int n = sqlite3_column_bytes(st, i);
    return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
}

// Resets a cached statement and clears its bindings on every way out of a scope, so the statement
// can be stepped again and never keeps pointers to freed bytes.
struct Reset {
    sqlite3_stmt* st;
    ~Reset()
    {
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
};

} // namespace

// Every prepared statement is finalized before the connection is closed, and a transaction still
// open is rolled back.
StorageFile::~StorageFile()
{
    for (auto* st : seekCache_)
        sqlite3_finalize(st);
    for (auto& [sql, st] : cache_)
        sqlite3_finalize(st);
    if (db_) {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
}

// lastCode_ keeps the extended code for the secondary status; the low byte is the primary code.
// Example: 2067 & 0xff is 19, SQLITE_CONSTRAINT, which answers kDuplicateKey.
Status StorageFile::fail(int code)
{
    lastCode_ = code;
    int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return kRecordLocked;
    if (primary == SQLITE_CONSTRAINT)
        return kDuplicateKey;
    return kStorageError;
}

Status StorageFile::exec(const char* sql)
{
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? kOk : fail(sqlite3_extended_errcode(db_));
}

// Statements are cached by their SQL text and reused, so callers must reset them. A prepare
// failure answers null with lastCode_ set.
sqlite3_stmt* StorageFile::statement(const std::string& sql)
{
    for (auto& [text, st] : cache_)
        if (text == sql)
            return st;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        lastCode_ = sqlite3_extended_errcode(db_);
        return nullptr;
    }
    cache_.emplace_back(sql, st);
    return st;
}

// Checks the layout, claims the name, then writes the whole schema and layout in one transaction.
// code receives errno for a failed claim, or SQLite's code for a failed database step.
Status StorageFile::create(
    const std::string& path, const FileLayout& layout, const StorageOptions& options, int& code)
{
    code = 0;
    if (!layout.check().empty())
        return kBadArgument;
    // The file is claimed with O_EXCL first, so that of two creators racing
    // for one name exactly one wins and the other never touches its file.
    // SQLite takes an empty file for an empty database.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        code = errno;
        // EEXIST answers kFileExists and ENOENT, a missing directory, answers kFileNotFound; every
        // other errno answers kPermissionDenied.
        return errno == EEXIST ? kFileExists : errno == ENOENT ? kFileNotFound : kPermissionDenied;
    }
    ::close(fd);
    // Side files under a name that had no file are left over from a crash;
    // SQLite would take an old log for the new file's.
    removeSideFiles(path);
    // No create flag: the file was just made, and SQLite takes it as an empty database.
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        ::unlink(path.c_str());
        return kStorageError;
    }
    // The journal mode is written into the database file itself, so open() does not set it again.
    std::string sql = "PRAGMA journal_mode=WAL;";
    sql += options.fullSync ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;";
    // brindle_file holds a single row with the format and size limits; brindle_key holds one row
    // per key segment.
    sql += "BEGIN IMMEDIATE;"
           "CREATE TABLE brindle_file(format INTEGER NOT NULL, min_size INTEGER NOT NULL,"
           " max_size INTEGER NOT NULL);"
           "CREATE TABLE brindle_key(key_no INTEGER NOT NULL, seg_no INTEGER NOT NULL,"
           " duplicates INTEGER NOT NULL, size INTEGER NOT NULL, offset INTEGER NOT NULL,"
           " PRIMARY KEY(key_no, seg_no));";
    sql += "INSERT INTO brindle_file VALUES(" + std::to_string(kFormat) + "," +
        std::to_string(layout.minSize) + "," + std::to_string(layout.maxSize) + ");";
    // Each key k gets a value column kN and a sequence column sN. Example: two keys give columns
    // id, data, k0, s0, k1, s1.
    std::string table = "CREATE TABLE record(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
    for (std::size_t k = 0; k < layout.keys.size(); ++k) {
        table += ", " + col('k', k) + " BLOB NOT NULL, " + col('s', k) + " INTEGER NOT NULL";
        const auto& key = layout.keys[k];
        for (std::size_t s = 0; s < key.segments.size(); ++s)
            sql += "INSERT INTO brindle_key VALUES(" + std::to_string(k) + "," + std::to_string(s) +
                "," + (key.duplicates ? "1" : "0") + "," + std::to_string(key.segments[s].size) +
                "," + std::to_string(key.segments[s].offset) + ");";
    }
    sql += table + ");";
    // The unique index is on the value and sequence together; nextSeq() gives 0 to keys without
    // duplicates, so it is the index that rejects a repeated value.
    for (std::size_t k = 0; k < layout.keys.size(); ++k)
        sql += "CREATE UNIQUE INDEX record_key" + std::to_string(k) + " ON record(" + col('k', k) +
            ", " + col('s', k) + ");";
    sql += "COMMIT;";
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The code is read before close, since it comes from the connection.
    code = rc == SQLITE_OK ? 0 : sqlite3_extended_errcode(db);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        // The empty suffix deletes the database file itself along with its side files, so a failed
        // create leaves no file under the name.
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            ::unlink((path + side).c_str());
        return kStorageError;
    }
    return kOk;
}

void StorageFile::removeSideFiles(const std::string& path)
{
    for (const char* side : {"-wal", "-shm", "-journal"})
        ::unlink((path + side).c_str());
}

// Does nothing unless a non-empty WAL or journal file exists. If one is still there after the
// checkpoint and close, the answer is kStorageError with SQLITE_BUSY as the code.
Status StorageFile::settle(const std::string& path, const StorageOptions& options, int& code)
{
    code = 0;
    auto pending = [&] {
        struct stat sb;
        for (const char* side : {"-wal", "-journal"})
            if (::stat((path + side).c_str(), &sb) == 0 && sb.st_size > 0)
                return true;
        return false;
    };
    if (!pending())
        return kOk;
    // Opening recovers the log (or rolls back a half-written journal); a full
    // checkpoint copies it into the file; closing the last connection deletes it.
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        // Reading sqlite_master makes the connection read the database, which runs the recovery
        // before the checkpoint.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA wal_checkpoint(TRUNCATE)",
            nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        code = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close(db);
    if (rc == SQLITE_OK && pending())
        code = SQLITE_BUSY;
    return code == 0 ? kOk : kStorageError;
}

// The path must exist and be a regular file; the database is opened read-write without create. On
// any failure the returned pointer is null and the unique_ptr closes the connection.
std::unique_ptr<StorageFile> StorageFile::open(
    const std::string& path, const StorageOptions& options, Status& status, int& code)
{
    code = 0;
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) {
        status = kFileNotFound;
        return nullptr;
    }
    if (!S_ISREG(sb.st_mode)) {
        status = kPermissionDenied;
        return nullptr;
    }
    std::unique_ptr<StorageFile> file(new StorageFile);
    int rc = sqlite3_open_v2(
        path.c_str(), &file->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        code = file->db_ ? sqlite3_extended_errcode(file->db_) : rc;
        status = kStorageError;
        return nullptr;
    }
    // A locked database is waited on up to the timeout before SQLITE_BUSY, which fail() answers as
    // kRecordLocked.
    sqlite3_busy_timeout(file->db_, options.busyTimeoutMs);
    status = file->exec(options.fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (status == kOk && options.mmapBytes > 0)
        status = file->exec(("PRAGMA mmap_size=" + std::to_string(options.mmapBytes)).c_str());
    if (status == kOk)
        status = file->loadLayout();
    if (status != kOk) {
        code = file->lastCode_;
        return nullptr;
    }
    return file;
}

// Rebuilds the layout from brindle_file and brindle_key, then checks it with the same check() that
// create() uses.
Status StorageFile::loadLayout()
{
    sqlite3_stmt* st = statement("SELECT format, min_size, max_size FROM brindle_file");
    if (!st)
        return kStorageError;
    {
        Reset r {st};
        if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != kFormat)
            return fail(SQLITE_CORRUPT);
        layout_.minSize = std::uint32_t(sqlite3_column_int64(st, 1));
        layout_.maxSize = std::uint32_t(sqlite3_column_int64(st, 2));
    }
    st = statement(
        "SELECT key_no, seg_no, duplicates, size, offset FROM brindle_key ORDER BY key_no, seg_no");
    if (!st)
        return kStorageError;
    Reset r {st};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto keyNo = sqlite3_column_int64(st, 0);
        // With rows ordered by key and segment, a key number may only repeat the last one or be
        // the next one. Example: rows (0,0), (0,1), (1,0) give key 0 two segments and key 1 one.
        if (keyNo < 0 || std::size_t(keyNo) > layout_.keys.size() ||
            layout_.keys.size() >= kMaxKeys + 1)
            return fail(SQLITE_CORRUPT);
        if (std::size_t(keyNo) == layout_.keys.size())
            layout_.keys.emplace_back();
        auto& key = layout_.keys.back();
        // Written once per segment row, so the last segment's value wins; create() stores the same
        // value on every segment of a key.
        key.duplicates = sqlite3_column_int(st, 2) != 0;
        key.segments.push_back({std::uint32_t(sqlite3_column_int64(st, 3)),
            std::uint32_t(sqlite3_column_int64(st, 4))});
    }
    if (rc != SQLITE_DONE)
        return fail(sqlite3_extended_errcode(db_));
    if (!layout_.check().empty())
        return fail(SQLITE_CORRUPT);
    // All slots start null and are prepared on first use by seekStatement().
    seekCache_.assign(layout_.keys.size() * kSeekKinds, nullptr);
    return kOk;
}

// A record must lie within the file's size limits and reach past every key segment, so that
// extract() can read each key from it.
Status StorageFile::checkRecord(std::span<const std::uint8_t> record) const
{
    if (record.size() < layout_.minSize || record.size() > layout_.maxSize ||
        record.size() < layout_.keyExtent())
        return kBadRecordSize;
    return kOk;
}

// After and Before compare value and sequence together, so stepping through a duplicate chain
// moves one record at a time. The other seeks compare the value only, which includes the prefix
// value given to start.
sqlite3_stmt* StorageFile::seekStatement(std::size_t keyNo, Seek seek)
{
    auto& slot = seekCache_[keyNo * kSeekKinds + std::size_t(seek)];
    if (slot)
        return slot;
    const std::string k = col('k', keyNo), s = col('s', keyNo);
    const std::string up = " ORDER BY " + k + ", " + s + " LIMIT ?3";
    const std::string down = " ORDER BY " + k + " DESC, " + s + " DESC LIMIT ?3";
    // Along the primary key, the key searched on is the primary key: it is read once.
    std::string sql = "SELECT data, " + k + ", " + s + (keyNo == 0 ? "" : ", k0") + " FROM record";
    switch (seek) {
    case Seek::First: sql += up; break;
    case Seek::Last: sql += down; break;
    case Seek::After: sql += " WHERE (" + k + ", " + s + ") > (?1, ?2)" + up; break;
    case Seek::Before: sql += " WHERE (" + k + ", " + s + ") < (?1, ?2)" + down; break;
    case Seek::AtLeast: sql += " WHERE " + k + " >= ?1" + up; break;
    case Seek::AtMost: sql += " WHERE " + k + " <= ?1" + down; break;
    case Seek::Below: sql += " WHERE " + k + " < ?1" + down; break;
    case Seek::Equal: sql += " WHERE " + k + " = ?1" + up; break;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        lastCode_ = sqlite3_extended_errcode(db_);
        return nullptr;
    }
    slot = st;
    return st;
}

sqlite3_stmt* StorageFile::boundSeek(
    std::size_t keyNo, Seek seek, std::string_view key, std::int64_t seq, std::size_t max)
{
    sqlite3_stmt* st = seekStatement(keyNo, seek);
    if (!st)
        return nullptr;
    if (seek != Seek::First && seek != Seek::Last)
        bindBytes(st, 1, key);
    if (seek == Seek::After || seek == Seek::Before)
        sqlite3_bind_int64(st, 2, seq);
    // The LIMIT is at least 1, so a max of 0 still asks for one row.
    sqlite3_bind_int64(st, 3, std::int64_t(std::max<std::size_t>(max, 1)));
    return st;
}

namespace {

void assignBytes(std::string& to, sqlite3_stmt* st, int i)
{
    const void* p = sqlite3_column_blob(st, i);
    if (p)
        to.assign(static_cast<const char*>(p), std::size_t(sqlite3_column_bytes(st, i)));
    else
        to.clear();
}

// A record buffer kept for reuse may exceed what it holds by this much
// (and twice its size); a larger one is let go, so that the buffers kept
// behind a run of large records stay bounded by what one fetch holds.
constexpr std::size_t kKeptSlack = 256;

// Example: for a 100-byte record, a buffer whose capacity is above 456 bytes is freed instead of
// reused.
void release(std::vector<std::uint8_t>& data, std::size_t holding)
{
    if (data.capacity() > 2 * holding + kKeptSlack)
        std::vector<std::uint8_t>().swap(data);
}

// The current row of a seek statement into f, reusing f's buffers. Its
// fourth column, the primary key, is left out when it is the key searched on.
void readRow(sqlite3_stmt* st, FoundRecord& f)
{
    // A zero-length blob gives a null pointer and n 0, and assigning an empty range from it leaves
    // data empty.
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 0));
    const std::size_t n = p ? std::size_t(sqlite3_column_bytes(st, 0)) : 0;
    release(f.data, n);
    f.data.assign(p, p + n);
    assignBytes(f.key, st, 1);
    f.seq = sqlite3_column_int64(st, 2);
    // Only statements for keys other than 0 have a fourth column.
    if (sqlite3_column_count(st) > 3)
        assignBytes(f.primary, st, 3);
    else
        f.primary.assign(f.key);
}

} // namespace

Status StorageFile::find(
    std::size_t keyNo, Seek seek, std::string_view key, std::int64_t seq, FoundRecord& out)
{
    if (keyNo >= layout_.keys.size())
        return kBadArgument;
    sqlite3_stmt* st = boundSeek(keyNo, seek, key, seq, 1);
    if (!st)
        return kStorageError;
    Reset r {st};
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        readRow(st, out);
        return kOk;
    }
    return rc == SQLITE_DONE ? kNoRecord : fail(sqlite3_extended_errcode(db_));
}

// Entries of out are reused from index 0, and found counts those filled. The byte limit is checked
// after a record is added, so the record that reaches it is kept and at least one always goes.
// Unused entries have their buffers freed, and an error sets found to 0.
Status StorageFile::findMany(std::size_t keyNo, Seek seek, std::string_view key, std::int64_t seq,
    std::vector<FoundRecord>& out, std::size_t& found, std::size_t max, std::size_t maxBytes)
{
    found = 0;
    if (keyNo >= layout_.keys.size())
        return kBadArgument;
    sqlite3_stmt* st = boundSeek(keyNo, seek, key, seq, max);
    if (!st)
        return kStorageError;
    Reset r {st};
    std::size_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (found == out.size())
            out.emplace_back();
        FoundRecord& f = out[found++];
        readRow(st, f);
        bytes += f.data.size();
        if (bytes >= maxBytes)
            break;
    }
    for (std::size_t i = found; i < out.size(); ++i)
        release(out[i].data, 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        found = 0;
        return fail(sqlite3_extended_errcode(db_));
    }
    return found == 0 ? kNoRecord : kOk;
}

// Adds this connection's own change count to the counter in shared_ when it is set. Session
// compares two readings to see whether a write committed between finding a record and locking it.
std::uint64_t StorageFile::version() const
{
    return localVersion_ + (shared_ ? shared_->load(std::memory_order_acquire) : 0);
}

void StorageFile::changed()
{
    ++localVersion_;
    if (shared_)
        shared_->fetch_add(1, std::memory_order_acq_rel);
}

// Inside a begun transaction the write just runs; otherwise it is wrapped in BEGIN IMMEDIATE and
// COMMIT. changed() runs after a commit is attempted and after every write inside a transaction,
// including failed ones.
template <class Fn>
Status StorageFile::atomically(Fn fn)
{
    if (inTransaction_) {
        Status s = fn();
        changed();
        return s;
    }
    Status s = exec("BEGIN IMMEDIATE");
    if (s != kOk)
        return s;
    s = fn();
    if (s == kOk) {
        s = exec("COMMIT");
        // Readers of other connections look at the version after the commit.
        changed();
        if (s == kOk)
            return kOk;
    }
    // The code of the failing step is kept, so the rollback cannot replace the cause the caller
    // reports.
    int keep = lastCode_;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    lastCode_ = keep;
    return s;
}

// Keys without duplicates always get 0. Otherwise the next sequence is one past the highest for
// this value. Example: sequences 1 and 2 give 3, and no rows give 0 + 1 = 1.
Status StorageFile::nextSeq(std::size_t keyNo, const std::string& key, std::int64_t& seq)
{
    if (!layout_.keys[keyNo].duplicates) {
        seq = 0;
        return kOk;
    }
    sqlite3_stmt* st = statement("SELECT coalesce(max(" + col('s', keyNo) +
        "), 0) + 1 FROM record WHERE " + col('k', keyNo) + " = ?1");
    if (!st)
        return kStorageError;
    Reset r {st};
    bindBytes(st, 1, key);
    if (sqlite3_step(st) != SQLITE_ROW)
        return fail(sqlite3_extended_errcode(db_));
    seq = sqlite3_column_int64(st, 0);
    return kOk;
}

Status StorageFile::insert(std::span<const std::uint8_t> record)
{
    if (Status s = checkRecord(record); s != kOk)
        return s;
    const std::size_t n = layout_.keys.size();
    // Key values are taken before the transaction begins, so only database work runs under its
    // write lock.
    std::vector<std::string> keys(n);
    for (std::size_t k = 0; k < n; ++k)
        keys[k] = layout_.keys[k].extract(record);
    return atomically([&]() -> Status {
        // Placeholders: data is ?1, key k's value is ?(2k+2) and its sequence is ?(2k+3). Example:
        // with two keys this gives VALUES(?1, ?2, ?3, ?4, ?5). The text is the same for every
        // insert, so the cached statement is reused.
        std::string sql = "INSERT INTO record(data";
        std::string values = ") VALUES(?1";
        for (std::size_t k = 0; k < n; ++k) {
            sql += ", " + col('k', k) + ", " + col('s', k);
            values += ", ?" + std::to_string(2 + 2 * k) + ", ?" + std::to_string(3 + 2 * k);
        }
        // Sequences are read inside the transaction, so no other connection can add to a chain
        // between the read and the insert.
        std::vector<std::int64_t> seqs(n);
        for (std::size_t k = 0; k < n; ++k)
            if (Status s = nextSeq(k, keys[k], seqs[k]); s != kOk)
                return s;
        sqlite3_stmt* st = statement(sql + values + ")");
        if (!st)
            return kStorageError;
        Reset r {st};
        bindBytes(st, 1, {reinterpret_cast<const char*>(record.data()), record.size()});
        for (std::size_t k = 0; k < n; ++k) {
            bindBytes(st, int(2 + 2 * k), keys[k]);
            sqlite3_bind_int64(st, int(3 + 2 * k), seqs[k]);
        }
        int rc = sqlite3_step(st);
        return rc == SQLITE_DONE ? kOk : fail(sqlite3_extended_errcode(db_));
    });
}

// Finds the record by its primary value with s0 = 0 and never changes key 0. Placeholders: data is
// ?1, key k's value is ?(2k) and its sequence is ?(2k+1), and id is ?(2n). Example: with one key
// this is SET data = ?1 WHERE id = ?2.
Status StorageFile::rewrite(std::span<const std::uint8_t> record)
{
    if (Status s = checkRecord(record); s != kOk)
        return s;
    const std::size_t n = layout_.keys.size();
    std::vector<std::string> keys(n);
    for (std::size_t k = 0; k < n; ++k)
        keys[k] = layout_.keys[k].extract(record);
    return atomically([&]() -> Status {
        // Current alternate key values: a key whose value changes goes to the
        // end of its new duplicate chain, as if the record were written anew.
        std::string sel = "SELECT id";
        for (std::size_t k = 1; k < n; ++k)
            sel += ", " + col('k', k) + ", " + col('s', k);
        sqlite3_stmt* st = statement(sel + " FROM record WHERE k0 = ?1 AND s0 = 0");
        if (!st)
            return kStorageError;
        std::int64_t id = 0;
        std::vector<std::int64_t> seqs(n, 0);
        std::vector<bool> changed(n, false);
        {
            Reset r {st};
            bindBytes(st, 1, keys[0]);
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                return kNoRecord;
            if (rc != SQLITE_ROW)
                return fail(sqlite3_extended_errcode(db_));
            id = sqlite3_column_int64(st, 0);
            for (std::size_t k = 1; k < n; ++k) {
                // Key k's value is column 2k-1 and its sequence is column 2k; for k = 1 these are
                // columns 1 and 2.
                changed[k] = columnBytes(st, int(2 * k - 1)) != keys[k];
                seqs[k] = sqlite3_column_int64(st, int(2 * k));
            }
        }
        // A key whose value did not change keeps its sequence, so the record keeps its place in
        // that key's duplicate chain.
        for (std::size_t k = 1; k < n; ++k)
            if (changed[k])
                if (Status s = nextSeq(k, keys[k], seqs[k]); s != kOk)
                    return s;
        std::string sql = "UPDATE record SET data = ?1";
        for (std::size_t k = 1; k < n; ++k)
            sql += ", " + col('k', k) + " = ?" + std::to_string(2 * k) + ", " + col('s', k) +
                " = ?" + std::to_string(2 * k + 1);
        st = statement(sql + " WHERE id = ?" + std::to_string(2 * n));
        if (!st)
            return kStorageError;
        Reset r {st};
        bindBytes(st, 1, {reinterpret_cast<const char*>(record.data()), record.size()});
        for (std::size_t k = 1; k < n; ++k) {
            bindBytes(st, int(2 * k), keys[k]);
            sqlite3_bind_int64(st, int(2 * k + 1), seqs[k]);
        }
        sqlite3_bind_int64(st, int(2 * n), id);
        int rc = sqlite3_step(st);
        return rc == SQLITE_DONE ? kOk : fail(sqlite3_extended_errcode(db_));
    });
}

Status StorageFile::erase(std::string_view primary)
{
    return atomically([&]() -> Status {
        sqlite3_stmt* st = statement("DELETE FROM record WHERE k0 = ?1 AND s0 = 0");
        if (!st)
            return kStorageError;
        Reset r {st};
        bindBytes(st, 1, primary);
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE)
            return fail(sqlite3_extended_errcode(db_));
        // When no row matched the primary value, the answer is kNoRecord.
        return sqlite3_changes(db_) == 1 ? kOk : kNoRecord;
    });
}

Status StorageFile::count(std::int64_t& n)
{
    sqlite3_stmt* st = statement("SELECT count(*) FROM record");
    if (!st)
        return kStorageError;
    Reset r {st};
    if (sqlite3_step(st) != SQLITE_ROW)
        return fail(sqlite3_extended_errcode(db_));
    n = sqlite3_column_int64(st, 0);
    return kOk;
}

// quick_check answers a single row reading "ok" when it finds nothing wrong; any other text is
// answered as corrupt.
Status StorageFile::integrityCheck()
{
    sqlite3_stmt* st = statement("PRAGMA quick_check");
    if (!st)
        return kStorageError;
    Reset r {st};
    if (sqlite3_step(st) != SQLITE_ROW)
        return fail(sqlite3_extended_errcode(db_));
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    return text && std::string_view(text) == "ok" ? kOk : fail(SQLITE_CORRUPT);
}

Status StorageFile::begin()
{
    if (inTransaction_)
        return kTransactionState;
    // IMMEDIATE takes the write lock at the start of the transaction, so a file another connection
    // is writing answers kRecordLocked once the busy timeout has run out.
    Status s = exec("BEGIN IMMEDIATE");
    if (s == kOk)
        inTransaction_ = true;
    return s;
}

Status StorageFile::commit()
{
    if (!inTransaction_)
        return kTransactionState;
    // If COMMIT fails the transaction counts as still open, so the caller may retry or roll back.
    Status s = exec("COMMIT");
    if (s == kOk)
        inTransaction_ = false;
    changed();
    return s;
}

Status StorageFile::rollback()
{
    if (!inTransaction_)
        return kTransactionState;
    // The flag is cleared before ROLLBACK runs, so even a failed rollback ends the transaction
    // state.
    inTransaction_ = false;
    Status s = exec("ROLLBACK");
    changed();
    return s;
}

} // namespace brindle
