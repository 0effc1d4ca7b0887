// StmtRel: the storage operations — open, create, close and erase; starts and
// reads in both directions with the key-range test; writes, rewrites, deletes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "base/perror.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "exec/sort.h"
#include "exec/stmt_rel.h"
#include "exec/stmt_rel_ahead.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "values/stmt_attr.h"

namespace {

// StatusCodes set through SetStatus. Of the two start modes, StartFile treats kStartNotLess as a
// forward start and any other mode as backward, and it passes the mode to rfm_start unchanged.
constexpr std::int32_t kEndOfData = 110;
constexpr std::int32_t kNoRecord = 111;
constexpr std::int32_t kNotOpen = 101;
constexpr std::int32_t kNotAvailable = 127;
constexpr std::int32_t kOpeningSort = 117;
constexpr int kStartNotLess = 7;
constexpr int kStartNotGreater = 8;

// The status of a file-server call that did not succeed (never 0).
std::int32_t FileStatus(const tRfmFile* file)
{
    const int number = rfm_errno(file);
    return number != 0 ? number : kNotOpen;
}

} // namespace

// Opens the relation's file for this statement. A call on a relation that is already open succeeds
// without touching the file. Indexed and binary files are opened through the relation's
// FileOpenExists, which fills access. A sort is never opened here, only built by Create.
std::int32_t StmtRel::Open()
{
    if (isOpen != 0)
        return SetStatus(0);
    if (relation == nullptr)
        return SetStatus(kNotAvailable);
    // The record buffer is allocated first, whether or not the open then succeeds.
    BufferStmtRelAlloc();
    switch (relation->organisation) {
    case ORG_INDEXED:
    case ORG_BINARY:
        // errno is cleared so a binary file's failure reports only an error set during this open,
        // and ENOENT when nothing was set. Without a database the open fails at once.
        errno = 0;
        if (database != nullptr && relation->FileOpenExists(&access)) {
            isOpen = 1;
            return SetStatus(0);
        }
        // An indexed file's failure takes the connection's error number, or kNotOpen when that is
        // 0 or there is no database.
        if (relation->organisation == ORG_INDEXED) {
            const int number = database != nullptr ? rfm_conn_errno(database->connection) : 0;
            return SetStatus(number != 0 ? number : kNotOpen);
        }
        return SetStatus(errno != 0 ? errno : ENOENT);
    case ORG_SORT: PError::InternalError("Opening sort file"); return SetStatus(kOpeningSort);
    default: {
        const std::string text = std::string("Invalid file type in opening ") +
            relation->fileName.gets() + ", " + std::to_string(relation->organisation);
        PError::InternalError(text.c_str());
        return SetStatus(kNotAvailable);
    }
    }
}

// Builds a new sort over the record buffer, and only a sort relation may be created. An open
// relation is closed first. The group criteria are used before the order criteria. With neither,
// an empty list is made and kept in groupCriteria, so a later Create reuses it. The Sort's own
// status becomes the result, while the relation counts as open even when that status is nonzero.
std::int32_t StmtRel::Create()
{
    if (relation == nullptr || !IsSort()) {
        PError::InternalError("Invalid file type in Create");
        return SetStatus(kNotAvailable);
    }
    BufferStmtRelAlloc();
    if (buffer == nullptr)
        return SetStatus(kNotAvailable);
    if (isOpen != 0)
        Close();
    OrdCriteriaCopyList* criteria = groupCriteria != nullptr ? groupCriteria : orderCriteria;
    if (criteria == nullptr)
        criteria = groupCriteria = new OrdCriteriaCopyList;
    ResolveCriteria(criteria);
    auto* sort = new Sort(BufferLength(), criteria);
    access.sort = sort;
    isOpen = 1;
    return SetStatus(sort->status);
}

// Closing a relation that is not open, or has no relation, succeeds with nothing done.
std::int32_t StmtRel::Close()
{
    if (isOpen == 0 || relation == nullptr)
        return SetStatus(0);
    // Records read ahead belong to the file position being given up, so they are dropped first.
    if (ahead != nullptr)
        ahead->Reset();
    // With a database, the access is handed to the database's Close. Without one, every handle is
    // released here.
    if (database != nullptr) {
        database->Close(*relation, access);
    } else {
        // No connection to keep the file for: close it here.
        if (access.file != nullptr)
            rfm_close(access.file);
        if (access.descriptor >= 0)
            ::close(access.descriptor);
        delete access.sort;
        // Resetting access clears the handles just released, so none of them is used or released
        // again.
        access = accessType();
    }
    isOpen = 0;
    return SetStatus(0);
}

// Closes first so the file is no longer held, then removes it. A binary file is unlinked at
// directory + "/" + fileName, for example "data" and "orders" give "data/orders", and a failure
// returns errno. Only binary and sort relations are accepted.
std::int32_t StmtRel::Erase()
{
    Close();
    if (relation == nullptr)
        return SetStatus(kNotAvailable);
    switch (relation->organisation) {
    case ORG_BINARY: {
        const std::string path =
            std::string(relation->directory.gets()) + "/" + relation->fileName.gets();
        if (::unlink(path.c_str()) != 0)
            return SetStatus(errno);
        return SetStatus(0);
    }
    case ORG_SORT: return SetStatus(0); // the sort removed its own files
    default: PError::InternalError("Invalid file type in Erase"); return SetStatus(kNotAvailable);
    }
}

// Positions a forward scan at the first key range. When the range has no first range, the result
// is kEndOfData without touching the file. The record area is zeroed, so a start that takes its
// key from the buffer begins from the lowest bytes.
std::int32_t StmtRel::Start()
{
    if (keyRange != nullptr && !keyRange->First())
        return SetStatus(kEndOfData);
    if (buffer != nullptr && relation != nullptr)
        std::memset(buffer, 0, static_cast<std::size_t>(relation->recordLength));
    return StartNext();
}

// The mirror of Start for a backward scan: it uses the last range, and the buffer is filled with
// 0xFF so a key taken from it begins from the highest bytes.
std::int32_t StmtRel::PrevStart()
{
    if (keyRange != nullptr && !keyRange->Last())
        return SetStatus(kEndOfData);
    if (buffer != nullptr && relation != nullptr)
        std::memset(buffer, 0xFF, static_cast<std::size_t>(relation->recordLength));
    return StartPrev();
}

// Positions the file for a scan in one direction. It also clears the per-scan state: the match
// count, the single-record flags, the armed keyed read and the read-ahead. Start, PrevStart,
// NextSingle and readInRange all come through here at each start or restart of a range.
std::int32_t StmtRel::StartFile(int mode)
{
    const bool forwards = mode == kStartNotLess;
    status = 0;
    matched = 0;
    singleDone = false;
    skipSingle = false;
    keyedRead = false;
    if (ahead != nullptr)
        ahead->Reset();
    if (relation == nullptr || buffer == nullptr)
        return SetStatus(kNotAvailable);
    std::int32_t keyNumber = 0;
    if (keyRange != nullptr) {
        if (forwards)
            keyRange->SetStartKey();
        else
            keyRange->SetEndKey();
        // KeyNumber counts from 1 and the file server counts from 0, so key 2 is passed as 1.
        keyNumber = keyRange->KeyNumber() - 1;
    }
    switch (relation->organisation) {
    case ORG_INDEXED:
        // A range of one record of a whole unique key: the next load reads
        // that record by its key, one call instead of a start and a read.
        if (keyRange != nullptr && keyRange->SingleRecord()) {
            keyedRead = true;
            return SetStatus(0);
        }
        // rfm_start returns 1 on success. Anything else takes the file's error number, or kNotOpen
        // when that number is 0.
        if (rfm_start(access.file, buffer, relation->recordLength, keyNumber, 0, mode) == 1)
            return SetStatus(0);
        return SetStatus(FileStatus(access.file));
    case ORG_SORT: {
        Sort* sort = GetSort();
        if (sort == nullptr)
            return SetStatus(kNotOpen);
        // A sort is positioned at its start or end, and the seek's result is the status.
        return SetStatus(forwards ? sort->SeekStart() : sort->SeekEnd());
    }
    case ORG_BINARY:
        // A binary file starts only forwards, by seeking to offset 0. A backward start falls
        // through to the invalid-type error.
        if (forwards) {
            if (access.descriptor < 0)
                return SetStatus(kNotOpen);
            ::lseek(access.descriptor, 0, SEEK_SET);
            return SetStatus(0);
        }
        [[fallthrough]];
    default:
        PError::InternalError(
            forwards ? "Invalid file type in Start" : "Invalid file type in StartPrev");
        return SetStatus(kNotAvailable);
    }
}

std::int32_t StmtRel::StartNext()
{
    return StartFile(kStartNotLess);
}

std::int32_t StmtRel::StartPrev()
{
    return StartFile(kStartNotGreater);
}

// A sort record carries one indicator byte per field, in field order, after its recordLength
// bytes. After a sort load, each field's nullFlag is set from its byte, and a nonzero byte means
// null. Other organisations keep the cleared flags Load left.
void StmtRel::AfterLoad()
{
    if (!IsSort())
        return;
    const std::uint8_t* indicator = buffer + relation->recordLength;
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next, ++indicator)
        static_cast<StmtAttr*>(node->object)->nullFlag = *indicator != 0 ? 1 : 0;
}

// The inverse of AfterLoad, used before a sort write: the flag of the field at position i becomes
// byte recordLength + i, as 1 or 0.
void StmtRel::PutNullIndicators()
{
    std::uint8_t* indicator = buffer + relation->recordLength;
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next, ++indicator)
        *indicator = static_cast<StmtAttr*>(node->object)->nullFlag != 0 ? 1 : 0;
}

// Reads the next or previous record into the buffer according to the organisation. Every field's
// null flag is cleared first, so only a sort load, through AfterLoad, sets any.
std::int32_t StmtRel::Load(bool forwards, int lock)
{
    status = 0;
    errno = 0;
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next)
        static_cast<StmtAttr*>(node->object)->nullFlag = 0;
    if (buffer == nullptr || relation == nullptr)
        return SetStatus(kNotAvailable);
    const std::int32_t length = relation->recordLength;
    switch (relation->organisation) {
    case ORG_INDEXED:
        if (lock != 0)
            access.locked = true;
        // A keyed read that StartFile armed for a single-record range takes the record by its key.
        // Otherwise the read goes on from the file position.
        return keyedRead ? LoadByKey(lock) : LoadIndexed(forwards, lock);
    case ORG_SORT: {
        Sort* sort = GetSort();
        if (sort == nullptr)
            return SetStatus(kNotOpen);
        // Sort reads return 0 on success, and only then are the null indicators read back. The
        // sort's status is the result either way.
        if ((forwards ? sort->Read(buffer) : sort->ReadPrev(buffer)) == 0)
            AfterLoad();
        return SetStatus(sort->status);
    }
    case ORG_BINARY: {
        // A plain record file is read forwards only.
        if (!forwards)
            break;
        if (access.descriptor < 0)
            return SetStatus(kNotOpen);
        std::int32_t got = 0;
        // read may return fewer bytes than asked, so the record is filled in pieces. An
        // interrupted read is retried, and 0 (end of file) or an error stops the loop.
        while (got < length) {
            const ssize_t n =
                ::read(access.descriptor, buffer + got, static_cast<std::size_t>(length - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::int32_t>(n);
        }
        // No bytes at all means end of file, or the read error when errno was set.
        if (got == 0)
            return SetStatus(errno != 0 ? errno : kEndOfData);
        if (got < length) // a short last record: the rest reads as zero bytes
            std::memset(buffer + got, 0, static_cast<std::size_t>(length - got));
        return SetStatus(0);
    }
    default: break;
    }
    // Reached by a backward read of a binary file and by any other organisation.
    PError::InternalError(forwards ? "Invalid type in ReadNext" : "Invalid type in ReadPrev");
    return SetStatus(kNotAvailable);
}

// Decides whether indexed reads go through the read-ahead batch. They do not for a locking read,
// once this statement has written, without a database, with batchReads of 0 or less, or for a
// single-record range. Otherwise they do only when the connection reports batching available with
// 1.
bool StmtRel::ReadsAhead(int lock)
{
    // Reads that lock, and the one record of a single-record range, go one by one.
    if (lock != 0 || writer || database == nullptr || database->batchReads <= 0 ||
        (keyRange != nullptr && keyRange->SingleRecord()))
        return false;
    return rfm_batch_available(database->connection) == 1;
}

// Reads one indexed record either from the read-ahead batch or with one file-server call. In both
// cases n receives the record's byte count.
std::int32_t StmtRel::LoadIndexed(bool forwards, int lock)
{
    const std::int32_t length = relation->recordLength;
    std::int32_t n = 0;
    if (ReadsAhead(lock)) {
        if (ahead == nullptr)
            ahead = std::make_unique<StmtRelAhead>();
        // With readsWhole set, the batch size is the larger of batchReads and kBatchReadsMax. For
        // example, batchReads 10 with a larger kBatchReadsMax gives kBatchReadsMax.
        const std::int32_t most = readsWhole
            ? std::max(database->batchReads, DataBase::kBatchReadsMax)
            : database->batchReads;
        // A nonzero result from the batch is already a status and is returned as it is.
        const std::int32_t read = ahead->Load(access.file, forwards, buffer, length, most, n);
        if (read != 0)
            return SetStatus(read);
    } else {
        // Whenever a read-ahead object exists, Settle runs before a direct read. If it fails, the
        // file's error is the status.
        if (ahead != nullptr && !ahead->Settle(access.file))
            return SetStatus(FileStatus(access.file));
        n = forwards ? rfm_next(access.file, buffer, length, lock)
                     : rfm_previous(access.file, buffer, length, lock);
        // An error number, or no bytes read, ends the read with that error or else kEndOfData.
        const int number = rfm_errno(access.file);
        if (number != 0 || n <= 0)
            return SetStatus(number != 0 ? number : kEndOfData);
    }
    // A shorter record is padded with zeros: 80 bytes of a 100-byte record leave bytes 80 to 99
    // zero.
    if (n < length)
        std::memset(buffer + n, 0, static_cast<std::size_t>(length - n));
    return SetStatus(0);
}

// Performs the keyed read StartFile armed, once only. The flag is cleared first so the next load
// reads on from the file position. keyRange is non-null here, because keyedRead is set only with a
// key range. A miss gives kNoRecord, which readInRange takes as an empty range.
std::int32_t StmtRel::LoadByKey(int lock)
{
    keyedRead = false;
    const std::int32_t length = relation->recordLength;
    // The buffer carries the key set by the start and receives the record.
    const std::int32_t n = rfm_read(access.file, buffer, length, keyRange->KeyNumber() - 1, lock);
    const int number = rfm_errno(access.file);
    if (number != 0 || n <= 0)
        return SetStatus(number != 0 ? number : kNoRecord);
    if (n < length)
        std::memset(buffer + n, 0, static_cast<std::size_t>(length - n));
    return SetStatus(0);
}

// Called when a record is handed back inside its range. For a single-record range it marks that
// range done, so the next read moves to the following range instead of reading again.
std::int32_t StmtRel::Returned()
{
    singleDone = keyRange != nullptr && keyRange->SingleRecord();
    return SetStatus(0);
}

// Moves past a finished single-record range to the next range in the scan direction and starts it.
// When a record was returned, a copy is kept in singleRecord and skipSingle is set, so readInRange
// skips it once if the new start lands on it again. Returns true once a start succeeds. Otherwise
// it returns false, with kEndOfData when the ranges run out or with the failing start's status.
bool StmtRel::NextSingle(bool forwards, bool returned)
{
    singleDone = false;
    const std::int32_t length = relation != nullptr ? relation->recordLength : 0;
    if (returned)
        singleRecord.assign(buffer, buffer + length);
    while (forwards ? keyRange->Next() : keyRange->Prev()) {
        // A range of that same key alone has nothing more to give: its record
        // was returned, or there is none.
        if (keyRange->SingleRecord() && keyRange->WithinStart() && keyRange->WithinEnd())
            continue;
        // A start that fails with kEndOfData, or with the other code tested next, moves on to the
        // next range. Any other failure stops the scan.
        const std::int32_t started = forwards ? StartNext() : StartPrev();
        if (started == 0) {
            skipSingle = returned;
            return true;
        }
        if (started != kEndOfData && started != 111)
            return false;
    }
    SetStatus(kEndOfData);
    return false;
}

std::int32_t StmtRel::ReadNext(int lock)
{
    return readInRange(true, lock);
}

std::int32_t StmtRel::ReadPrev(int lock)
{
    return readInRange(false, lock);
}

// Reads until a record lies in the current key range or the ranges run out. After each load, a
// keyed miss moves to the next range. A record equal to the one just returned from a single-record
// range is skipped once. A record beyond the range's far bound sends the scan through the later
// ranges.
std::int32_t StmtRel::readInRange(bool forwards, int lock)
{
    if (singleDone && keyRange != nullptr && !NextSingle(forwards))
        return status;
    // The bound of the current range the scan moves towards, and the one it
    // comes from.
    auto withinAhead = [&] { return forwards ? keyRange->WithinEnd() : keyRange->WithinStart(); };
    auto withinBehind = [&] { return forwards ? keyRange->WithinStart() : keyRange->WithinEnd(); };
    for (;;) {
        // keyedRead is captured before Load because LoadByKey clears it. The copy tells whether
        // this load's kNoRecord came from a keyed read.
        const bool keyed = keyedRead;
        if (Load(forwards, lock) == 0)
            ++loads;
        if (keyed && status == kNoRecord) {
            // No record has the key of the current range: the buffer holds
            // that key, and the scan goes on at the next range.
            if (!NextSingle(forwards, false))
                return status;
            continue;
        }
        if (status == 0 && skipSingle &&
            singleRecord.size() == static_cast<std::size_t>(relation->recordLength) &&
            std::memcmp(buffer, singleRecord.data(), singleRecord.size()) == 0) {
            skipSingle = false;
            continue;
        }
        skipSingle = false;
        // Without a key range every record counts, and any nonzero status ends the read.
        if (status != 0 || keyRange == nullptr)
            return status;
        if (withinAhead())
            return Returned();
        // Past the current range: the record may lie in a later one, else the
        // scan restarts at the first later range it has not passed.
        bool restarted = false;
        // Example with forward ranges [1,5] and [10,20]: a record with key 12 read past the first
        // range is within both bounds of the second range, so it is returned. A record with key 7
        // is within its end but before its start, so StartNext restarts the scan at 10.
        while (!restarted && (forwards ? keyRange->Next() : keyRange->Prev())) {
            if (!withinAhead())
                continue;
            if (withinBehind())
                return Returned();
            restarted = (forwards ? StartNext() : StartPrev()) == 0;
        }
        if (!restarted)
            return SetStatus(kEndOfData);
    }
}

// A fieldsEnd of 0 means the whole record: recordLength 200 with fieldsEnd 150 writes 150 bytes.
std::int32_t StmtRel::WriteLength() const
{
    // A file of variable-length records gets the bytes up to its last field.
    return static_cast<std::int32_t>(relation->fieldsEnd != 0
            ? relation->fieldsEnd
            : static_cast<std::uint32_t>(relation->recordLength));
}

// Adds the buffer as a new record. An indexed write marks the statement as a writer, which turns
// read-ahead off in ReadsAhead. A sort write first stores the null indicators. A binary write
// appends recordLength bytes at the end of the file.
std::int32_t StmtRel::Write()
{
    if (buffer == nullptr || relation == nullptr)
        return SetStatus(kNotAvailable);
    switch (relation->organisation) {
    case ORG_INDEXED: {
        if (isOpen == 0)
            return SetStatus(kNotOpen);
        writer = true;
        if (rfm_write(access.file, buffer, WriteLength(), 0) == 1)
            return SetStatus(0);
        return SetStatus(FileStatus(access.file));
    }
    case ORG_SORT: {
        Sort* sort = GetSort();
        if (sort == nullptr)
            return SetStatus(kNotOpen);
        PutNullIndicators();
        return SetStatus(sort->Write(buffer));
    }
    case ORG_BINARY: {
        if (access.descriptor < 0)
            return SetStatus(kNotOpen);
        errno = 0;
        ::lseek(access.descriptor, 0, SEEK_END);
        const ssize_t n =
            ::write(access.descriptor, buffer, static_cast<std::size_t>(relation->recordLength));
        if (n <= 0)
            return SetStatus(errno != 0 ? errno : 28);
        return SetStatus(0);
    }
    default: return SetStatus(kNotAvailable);
    }
}

// With keep set, rewrites and deletes made by this statement do not mark it as a writer, and
// ChangedOwn keeps the records read ahead across them.
void StmtRel::KeepReadAheadOverOwnChanges(bool keep)
{
    keepAhead = keep;
}

// Called before a rewrite or delete. Unless read-ahead is kept, it marks the statement as a
// writer. It returns the connection's write counter, or 0 without a connection, which ChangedOwn
// compares with the counter after the change.
std::uint32_t StmtRel::BeginChange()
{
    if (!keepAhead)
        writer = true;
    const tRfmConn* conn = rfm_conn(access.file);
    return conn != nullptr ? conn->writes : 0;
}

void StmtRel::ChangedOwn(std::uint32_t before)
{
    // The change left every other record where and as it was: the file
    // server rewrites and deletes by primary key without moving the file's
    // position (kept as key values, so a deleted record's place still
    // counts), and a key value that stays keeps its place among duplicates.
    // The records read ahead are still those a read one by one would give. A
    // failed change changed nothing, so the same holds.
    const tRfmConn* conn = rfm_conn(access.file);
    // Only with keepAhead does the batch learn of the writes between the two counts. Otherwise
    // writer, set in BeginChange, stops further read-ahead.
    if (keepAhead && ahead != nullptr && conn != nullptr)
        ahead->KeepOver(before, conn->writes);
}

// Rewrites the current indexed record from the buffer. The call sits between BeginChange and
// ChangedOwn, which also run when the rewrite fails.
std::int32_t StmtRel::UpdCurrent()
{
    if (buffer == nullptr || relation == nullptr || relation->organisation != ORG_INDEXED)
        return SetStatus(kNotAvailable);
    if (isOpen == 0)
        return SetStatus(kNotOpen);
    const std::uint32_t before = BeginChange();
    const bool done = rfm_rewrite(access.file, buffer, WriteLength(), 0) == 1;
    ChangedOwn(before);
    return SetStatus(done ? 0 : FileStatus(access.file));
}

// Deletes the record identified by the buffer, passing the full recordLength rather than
// WriteLength.
std::int32_t StmtRel::DelCurrent()
{
    if (buffer == nullptr || relation == nullptr || relation->organisation != ORG_INDEXED)
        return SetStatus(kNotAvailable);
    if (isOpen == 0)
        return SetStatus(kNotOpen);
    const std::uint32_t before = BeginChange();
    const bool done = rfm_delete(access.file, buffer, relation->recordLength) == 1;
    ChangedOwn(before);
    return SetStatus(done ? 0 : FileStatus(access.file));
}
