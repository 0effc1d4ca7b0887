// A connection's record operations: reading in key order, positioning,
// writing, rewriting and deleting, and file information.
#include "fileserver/session.h"

namespace brindle {

// A record lock taken for the span of one operation: released again at the
// end unless kept, and unless the connection held it before.
class RecordClaim {
public:
    // Takes no lock yet; the handle is passed on to the lock table with each lock that take() asks
    // for.
    RecordClaim(LockTable& table, FileId file, std::uint64_t session, std::int32_t handle)
        : table_(table), file_(file), session_(session), handle_(handle)
    {
    }
    // Runs on every early return of an operation, so a lock that a read or write took and then
    // refused or failed on is let go again.
    ~RecordClaim() { release(); }
    RecordClaim(const RecordClaim&) = delete;
    RecordClaim& operator=(const RecordClaim&) = delete;

    // Locks primary (letting go of a record claimed before); false when
    // another connection holds it.
    bool take(const std::string& primary)
    {
        // At most one record is claimed at a time: when a retried read finds a different record,
        // the earlier claim is dropped first, but only if this claim took it.
        release();
        bool taken = false;
        // taken is left false when the connection already held the record, so new_ stays false and
        // release() never unlocks a lock that came from an earlier operation.
        if (table_.lock(file_, primary, session_, handle_, &taken) != kOk)
            return false;
        primary_ = primary;
        held_ = true;
        new_ = taken;
        return true;
    }
    // Lets a retried read stop once the record it finds again is the one it already claimed.
    bool holds(const std::string& primary) const { return held_ && primary_ == primary; }
    // The lock outlives the operation (a locked read).
    void keep() { held_ = false; }

private:
    void release()
    {
        // held_ is cleared in every case, so the destructor after keep() or after a second release
        // does nothing.
        if (held_ && new_)
            table_.unlockRecord(file_, primary_, session_);
        held_ = false;
    }
    LockTable& table_;
    FileId file_;
    std::uint64_t session_;
    std::int32_t handle_;
    std::string primary_;
    bool held_ = false;
    // Whether take() acquired the lock itself, as opposed to the connection holding it already.
    bool new_ = false;
};

// Shared body of next and previous. A text file reads only forward, without locks or mode checks.
// An indexed file peeks at the neighbouring record without moving, checks its size, locks it if
// asked, and only then moves onto it with accept().
Reply Session::readRecord(std::int32_t handle, Direction dir, std::int32_t size, std::int16_t lock,
    std::vector<std::uint8_t>& out)
{
    out.clear();
    Reply r;
    Handle* h = find(handle, r);
    if (!h)
        return r;
    if (size < 1)
        return fail(kBadRecordSize);
    if (h->text) {
        if (dir == Direction::Previous)
            return fail(kNotAvailable);
        Status s = h->text->next(std::size_t(size), out);
        return s == kOk ? Reply {std::int32_t(out.size()), kOk, 0} : fail(s);
    }
    if (h->mode == 2)
        return fail(kPermissionDenied);
    // A read forgets the last X_fetch marks, so a following X_fetch with used >= 0 is refused with
    // kBadArgument.
    h->fetched.clear();
    StorageFile& file = *h->storage->file;
    RecordClaim claim(ctx_.locks, h->storage->id, id_, handle);
    // Example: version() is 5, peek finds A, and A is locked; another connection committed
    // meanwhile, so version() is 6 and the loop peeks again. If it now finds B, take() drops the
    // lock on A and locks B.
    for (;;) {
        const std::uint64_t before = file.version();
        const FoundRecord* rec = nullptr;
        Status s = h->cursor.peek(file, dir, rec);
        // The end is recorded on the cursor before the failure is answered.
        if (s == kEndOfFile)
            h->cursor.hitEnd(dir);
        if (s != kOk)
            return fail(s, file.lastCode());
        // A refused read leaves the position where it was, so the caller may retry.
        if (rec->data.size() > std::size_t(size))
            return fail(kBadRecordSize);
        if (!lock || claim.holds(rec->primary))
            break;
        if (!claim.take(rec->primary))
            return fail(kRecordLocked);
        if (file.version() == before)
            break;
        // The file changed between finding the record and locking it: it is
        // found again, now that nobody else can change it.
    }
    // Marks the lock so it outlives this operation; with lock 0 nothing was claimed and this has
    // no effect.
    claim.keep();
    const std::span<const std::uint8_t> data = h->cursor.accept();
    out.assign(data.begin(), data.end());
    return Reply {std::int32_t(out.size()), kOk, 0};
}

Reply Session::next(
    std::int32_t handle, std::int32_t size, std::int16_t lock, std::vector<std::uint8_t>& out)
{
    return readRecord(handle, Direction::Next, size, lock, out);
}

Reply Session::previous(
    std::int32_t handle, std::int32_t size, std::int16_t lock, std::vector<std::uint8_t>& out)
{
    return readRecord(handle, Direction::Previous, size, lock, out);
}

// Keyed read. Arguments are checked before the fetch marks are dropped, so a bad key number leaves
// them. The cursor moves only after the lock loop settles, so a refused or failed read leaves the
// position where it was.
Reply Session::read(std::int32_t handle, std::span<const std::uint8_t> key, std::int32_t size,
    std::int32_t keyNo, std::int16_t lock, std::vector<std::uint8_t>& out)
{
    out.clear();
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    if (h->mode == 2)
        return fail(kPermissionDenied);
    StorageFile& file = *h->storage->file;
    if (keyNo < 0 || std::size_t(keyNo) >= file.layout().keys.size())
        return fail(kBadArgument);
    h->fetched.clear();
    const KeyDesc& desc = file.layout().keys[std::size_t(keyNo)];
    // The key buffer must cover every segment of the chosen key, and extract() takes the value
    // from it.
    if (key.size() < desc.extent() || size < 1)
        return fail(kBadRecordSize);
    RecordClaim claim(ctx_.locks, h->storage->id, id_, handle);
    FoundRecord rec;
    for (;;) {
        const std::uint64_t before = file.version();
        if (Status s = h->cursor.find(file, std::size_t(keyNo), desc.extract(key), rec); s != kOk)
            return fail(s, file.lastCode());
        if (rec.data.size() > std::size_t(size))
            return fail(kBadRecordSize);
        if (!lock || claim.holds(rec.primary))
            break;
        if (!claim.take(rec.primary))
            return fail(kRecordLocked);
        if (file.version() == before)
            break;
    }
    claim.keep();
    h->cursor.moveTo(std::size_t(keyNo), rec);
    // The found record's bytes are moved into out, not copied.
    out = std::move(rec.data);
    return Reply {std::int32_t(out.size()), kOk, 0};
}

// Only start modes 7 and 8 are taken; mode 8 passes true to Cursor::start. No record is read or
// locked, and success answers 1.
Reply Session::start(std::int32_t handle, std::span<const std::uint8_t> key, std::int32_t keyNo,
    std::int32_t keyLength, std::int16_t mode)
{
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    StorageFile& file = *h->storage->file;
    if ((mode != 7 && mode != 8) || keyNo < 0 || std::size_t(keyNo) >= file.layout().keys.size() ||
        keyLength < 0)
        return fail(kBadArgument);
    const KeyDesc& desc = file.layout().keys[std::size_t(keyNo)];
    if (key.size() < desc.extent())
        return fail(kBadRecordSize);
    h->fetched.clear();
    std::string value = desc.extract(key);
    // keyLength 0 uses the whole key value. Example: with a 10-byte value and keyLength 4 only the
    // first 4 bytes are searched; a keyLength of 12 leaves all 10.
    if (keyLength > 0 && std::size_t(keyLength) < value.size())
        value.resize(std::size_t(keyLength));
    FoundRecord rec;
    Status s = h->cursor.start(file, std::size_t(keyNo), value, mode == 8, rec);
    return s == kOk ? Reply {1, kOk, 0} : fail(s, file.lastCode());
}

// Mode 1 handles may not write. Only the first length bytes of the buffer are inserted, and no
// record lock is taken.
Reply Session::write(std::int32_t handle, std::span<const std::uint8_t> record, std::int32_t length)
{
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    if (h->mode == 1)
        return fail(kPermissionDenied);
    if (length < 1 || std::size_t(length) > record.size())
        return fail(kBadRecordSize);
    StorageFile& file = *h->storage->file;
    // Joining the open transaction comes before the insert, so the insert is part of it.
    Status s = enlist(*h->storage);
    if (s == kOk)
        s = file.insert(record.first(std::size_t(length)));
    return s == kOk ? Reply {1, kOk, 0} : fail(s, file.lastCode());
}

// keep() stops the claim's destructor from unlocking, and then the lock is always either held for
// the transaction or released, even a lock the connection had before the write, such as one from a
// locked read.
void Session::releaseAfterWrite(Storage& s, const std::string& primary, RecordClaim& claim)
{
    claim.keep();
    // Inside a transaction the change is not committed yet: the record stays
    // locked until the transaction ends, so that nobody reads the old record
    // with a lock and writes over the change once it is committed.
    if (inTransaction_)
        ctx_.locks.holdForTransaction(s.id, primary, id_);
    else
        ctx_.locks.unlockRecord(s.id, primary, id_);
}

Reply Session::rewrite(
    std::int32_t handle, std::span<const std::uint8_t> record, std::int32_t length)
{
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    // Only mode 3 handles may rewrite or delete.
    if (h->mode != 3)
        return fail(kPermissionDenied);
    if (length < 1 || std::size_t(length) > record.size())
        return fail(kBadRecordSize);
    auto rec = record.first(std::size_t(length));
    StorageFile& file = *h->storage->file;
    // Size is checked before any lock is taken, so a bad record never touches the lock table.
    if (Status s = file.checkRecord(rec); s != kOk)
        return fail(s);
    // The record stays locked from the check to the end of the write.
    RecordClaim claim(ctx_.locks, h->storage->id, id_, handle);
    // The first key is the primary key: locks and the stored record are both found by its value.
    const std::string primary = file.layout().keys[0].extract(rec);
    if (!claim.take(primary))
        return fail(kRecordLocked);
    Status s = enlist(*h->storage);
    if (s == kOk)
        s = file.rewrite(rec);
    // On failure the claim's destructor unlocks the record if this operation locked it.
    if (s != kOk)
        return fail(s, file.lastCode());
    releaseAfterWrite(*h->storage, primary, claim);
    return Reply {1, kOk, 0};
}

Reply Session::erase(std::int32_t handle, std::span<const std::uint8_t> record)
{
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    if (h->mode != 3)
        return fail(kPermissionDenied);
    StorageFile& file = *h->storage->file;
    const KeyDesc& primaryKey = file.layout().keys[0];
    // A delete needs only the primary key bytes; the rest of the record is not looked at.
    if (record.size() < primaryKey.extent())
        return fail(kBadRecordSize);
    RecordClaim claim(ctx_.locks, h->storage->id, id_, handle);
    const std::string primary = primaryKey.extract(record);
    if (!claim.take(primary))
        return fail(kRecordLocked);
    Status s = enlist(*h->storage);
    if (s == kOk)
        s = file.erase(primary);
    if (s != kOk)
        return fail(s, file.lastCode());
    releaseAfterWrite(*h->storage, primary, claim);
    return Reply {1, kOk, 0};
}

// Code -4 answers the record count as decimal text, code 0 up to the last key number answers that
// key's description, a higher code answers result 0 as the end of the list, and any other negative
// code is refused.
Reply Session::info(
    std::int32_t handle, std::int32_t code, std::int32_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    StorageFile& file = *h->storage->file;
    std::string text;
    if (code == -4) {
        std::int64_t n = 0;
        if (Status s = file.count(n); s != kOk)
            return fail(s, file.lastCode());
        text = std::to_string(n);
    } else if (code >= 0 && std::size_t(code) < file.layout().keys.size()) {
        text = keyText(file.layout().keys[std::size_t(code)]);
    } else if (code >= 0) {
        return Reply {0, kOk, 0}; // past the last key: the end of the key list
    } else {
        return fail(kBadArgument);
    }
    // The text goes out NUL-terminated, so size must leave room for the terminator. Example: a
    // count of 1234 needs size 5 or more. The count query has run before this check.
    if (size < 0 || text.size() + 1 > std::size_t(size))
        return fail(kBadRecordSize);
    out.assign(text.begin(), text.end());
    out.push_back(0);
    return Reply {1, kOk, 0};
}

} // namespace brindle
