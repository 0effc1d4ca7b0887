// InnerCache: reading an inner table of a join whole, and answering its scans
// from memory in the order and with the key ranges of the table cursor.
#include "exec/inner_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "exec/key_range.h"
#include "exec/stmt_rel.h"
#include "exec/stmt_rel_ahead.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "values/stmt_attr.h"

namespace {

constexpr std::int32_t kEndOfData = 110;
constexpr std::int32_t kNoRecord = 111;
constexpr int kStartNotLess = 7;

// The decimal numbers of a file-server text such as "2,0,4,0,6,10"; empty
// when the text is not such a list.
std::vector<std::int64_t> Numbers(const char* text)
{
    std::vector<std::int64_t> numbers;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long long n = std::strtoll(p, &end, 10);
        if (end == p || (*end != ',' && *end != '\0'))
            return {};
        numbers.push_back(n);
        p = *end == ',' ? end + 1 : end;
    }
    return numbers;
}

} // namespace

bool InnerCache::Fresh(const StmtRel& rel) const
{
    if (!loaded || rel.isOpen == 0 || rel.access.file != file || file == nullptr)
        return false;
    return connection != nullptr && connection->writes == writes;
}

void InnerCache::Drop()
{
    std::vector<std::uint8_t>().swap(records);
    std::vector<std::uint8_t>().swap(keys);
    std::vector<std::uint32_t>().swap(slots);
    slotMask = 0;
    count = 0;
    loaded = false;
    serving = false;
    file = nullptr;
    connection = nullptr;
}

bool InnerCache::Use(StmtRel& rel, std::int32_t threshold, bool backwards, std::int32_t& status)
{
    ++starts;
    serving = false;
    if (loaded && !Fresh(rel)) {
        // The connection wrote: it may write again, so the file stays.
        Drop();
        refused = true;
    }
    if (!loaded) {
        if (refused || threshold <= 0 || starts < static_cast<std::uint32_t>(threshold))
            return false;
        DataBase* db = rel.database;
        if (db == nullptr || rel.relation == nullptr || rel.buffer == nullptr ||
            rel.relation->organisation != ORG_INDEXED || rel.isOpen == 0 ||
            rel.access.file == nullptr || db->batchReads <= 0 ||
            rfm_batch_available(db->connection) != 1) {
            refused = true;
            return false;
        }
        if (recordCount < 0) {
            char text[32] = {};
            const std::vector<std::int64_t> n =
                rfm_info(rel.access.file, -4, text, sizeof text - 1) == 1
                ? Numbers(text)
                : std::vector<std::int64_t>();
            const auto perRecord = static_cast<std::int64_t>(rel.relation->recordLength);
            if (n.size() != 1 || n[0] < 0 ||
                n[0] > static_cast<std::int64_t>(kBudget) / std::max<std::int64_t>(perRecord, 1)) {
                refused = true;
                return false;
            }
            recordCount = n[0];
        }
        if (recordCount > static_cast<std::int64_t>(starts) * kRecordsPerStart)
            return false;
        if (!Load(rel)) {
            refused = true;
            return false;
        }
    }
    serving = true;
    status = Start(rel, backwards);
    return true;
}

bool InnerCache::KeyLayout(
    tRfmFile* handle, std::int32_t number, Segments& layout, std::size_t& length) const
{
    // "segments,duplicates,size,offset[,size,offset...]"
    char text[512] = {};
    if (rfm_info(handle, number - 1, text, sizeof text - 1) != 1)
        return false;
    const std::vector<std::int64_t> n = Numbers(text);
    if (n.size() < 4 || n[0] < 1 || n.size() != 2 + 2 * static_cast<std::size_t>(n[0]))
        return false;
    layout.clear();
    length = 0;
    for (std::size_t i = 2; i < n.size(); i += 2) {
        const std::int64_t size = n[i];
        const std::int64_t offset = n[i + 1];
        if (size < 1 || offset < 0 || offset + size > recordLength)
            return false;
        layout.emplace_back(static_cast<std::int32_t>(offset), static_cast<std::int32_t>(size));
        length += static_cast<std::size_t>(size);
    }
    return true;
}

void InnerCache::KeyOf(const std::uint8_t* record, std::uint8_t* key, const Segments& layout)
{
    for (const auto& [offset, size] : layout) {
        std::memcpy(key, record + offset, static_cast<std::size_t>(size));
        key += size;
    }
}

std::size_t InnerCache::HashOf(const std::uint8_t* key) const
{
    // Eight bytes at a time, each word mixed in by a multiply.
    std::uint64_t h = keyLength;
    for (std::size_t i = 0; i < keyLength; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key + i, std::min<std::size_t>(8, keyLength - i));
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
}

void InnerCache::IndexKeys()
{
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    slots.assign(size, 0);
    slotMask = size - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* key = keys.data() + i * keyLength;
        if (i > 0 && std::memcmp(key - keyLength, key, keyLength) == 0)
            continue; // a later record of the same key: the first one stands for it
        std::size_t at = HashOf(key) & slotMask;
        while (slots[at] != 0)
            at = (at + 1) & slotMask;
        slots[at] = static_cast<std::uint32_t>(i + 1);
    }
}

std::int64_t InnerCache::Lookup(const std::uint8_t* key) const
{
    if (slots.empty())
        return -1;
    for (std::size_t at = HashOf(key) & slotMask; slots[at] != 0; at = (at + 1) & slotMask) {
        const std::size_t i = slots[at] - 1;
        // Compared in the record itself, which the scan reads next anyway.
        const std::uint8_t* record = records.data() + i * static_cast<std::size_t>(recordLength);
        const std::uint8_t* part = key;
        bool same = true;
        for (const auto& [offset, size] : segments) {
            if (std::memcmp(record + offset, part, static_cast<std::size_t>(size)) != 0) {
                same = false;
                break;
            }
            part += size;
        }
        if (same)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

bool InnerCache::Load(StmtRel& rel)
{
    Drop();
    tRfmFile* handle = rel.access.file;
    keyNumber = rel.keyRange != nullptr ? rel.keyRange->KeyNumber() : 1;
    recordLength = rel.relation->recordLength;
    // The primary key tells records of one key of the scans apart (Resume).
    if (recordLength < 1 || !KeyLayout(handle, keyNumber, segments, keyLength) ||
        !KeyLayout(handle, 1, primarySegments, primaryLength))
        return false;
    const auto length = static_cast<std::size_t>(recordLength);
    std::vector<std::uint8_t> record(length, 0);
    // From the lowest key (all zero bytes) in the order of the scans' key.
    if (rfm_start(handle, record.data(), recordLength, keyNumber - 1, 0, kStartNotLess) != 1) {
        const int status = rfm_errno(handle);
        if (status != kEndOfData && status != kNoRecord)
            return false;
    } else {
        StmtRelAhead ahead;
        std::vector<std::uint8_t> key(keyLength);
        for (;;) {
            std::int32_t got = 0;
            const std::int32_t status = ahead.Load(
                handle, true, record.data(), recordLength, DataBase::kBatchReadsMax, got);
            if (status == kEndOfData || status == kNoRecord)
                break;
            // Each record takes its bytes, its key and at most four hash slots.
            if (status != 0 ||
                (count + 1) * (length + keyLength + 4 * sizeof(std::uint32_t)) > kBudget) {
                Drop();
                return false;
            }
            if (got < recordLength)
                std::memset(record.data() + got, 0, length - static_cast<std::size_t>(got));
            KeyOf(record.data(), key.data(), segments);
            // Answers come by binary search over the keys: they must be in
            // the byte order the starts are found by.
            if (count > 0 &&
                std::memcmp(keys.data() + (count - 1) * keyLength, key.data(), keyLength) > 0) {
                Drop();
                return false;
            }
            records.insert(records.end(), record.begin(), record.end());
            keys.insert(keys.end(), key.begin(), key.end());
            ++count;
        }
    }
    rel.loads += static_cast<std::uint32_t>(count);
    IndexKeys();
    file = handle;
    connection = rfm_conn(handle);
    writes = connection != nullptr ? connection->writes : 0;
    loaded = true;
    ++loadsDone;
    return true;
}

std::int32_t InnerCache::Start(StmtRel& rel, bool backwards)
{
    standing = false;
    singleDone = false;
    startedBackwards = backwards;
    rel.matched = 0;
    KeyRange* range = rel.keyRange;
    if (range != nullptr && !(backwards ? range->Last() : range->First()))
        return rel.status = kEndOfData;
    std::memset(rel.buffer, backwards ? 0xFF : 0, static_cast<std::size_t>(recordLength));
    return Position(rel, !backwards);
}

std::int32_t InnerCache::Position(StmtRel& rel, bool forwards)
{
    rel.status = 0;
    rel.matched = 0;
    if (rel.keyRange != nullptr) {
        if (forwards)
            rel.keyRange->SetStartKey();
        else
            rel.keyRange->SetEndKey();
    }
    probe.resize(keyLength);
    KeyOf(rel.buffer, probe.data(), segments);
    // Forwards: the first record whose key is not less; backwards: the last
    // whose key is not greater.
    std::size_t low = 0;
    std::size_t high = count;
    if (forwards) {
        const std::int64_t hit = Lookup(probe.data());
        if (hit >= 0)
            low = high = static_cast<std::size_t>(hit);
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = std::memcmp(keys.data() + middle * keyLength, probe.data(), keyLength);
        if (forwards ? order < 0 : order <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    const std::int64_t found =
        forwards ? static_cast<std::int64_t>(low) : static_cast<std::int64_t>(low) - 1;
    lost = found < 0 || found >= static_cast<std::int64_t>(count);
    pending = !lost;
    cursor = found;
    return rel.status = lost ? kNoRecord : 0;
}

std::int32_t InnerCache::Next(StmtRel& rel, bool forwards)
{
    for (PListItem* node = rel.fields.FirstItem(); node != nullptr; node = node->next)
        static_cast<StmtAttr*>(node->object)->nullFlag = 0;
    if (lost)
        return kNoRecord;
    const auto last = static_cast<std::int64_t>(count);
    if (pending) {
        pending = false;
    } else if (forwards ? cursor + 1 < last : cursor - 1 >= 0) {
        cursor += forwards ? 1 : -1;
    } else {
        cursor = forwards ? last : -1;
        return kEndOfData;
    }
    std::memcpy(rel.buffer, records.data() + static_cast<std::size_t>(cursor) * recordLength,
        static_cast<std::size_t>(recordLength));
    return 0;
}

std::int32_t InnerCache::Read(StmtRel& rel, bool backwards)
{
    if (!Fresh(rel))
        return Resume(rel, backwards);
    const bool forwards = !backwards;
    KeyRange* range = rel.keyRange;
    auto handOut = [&] {
        standing = true;
        singleDone = range != nullptr && range->SingleRecord();
        return rel.status = 0;
    };
    // The same walk as the table cursor's: the bound the scan moves towards,
    // and the one it comes from.
    auto withinAhead = [&] { return forwards ? range->WithinEnd() : range->WithinStart(); };
    auto withinBehind = [&] { return forwards ? range->WithinStart() : range->WithinEnd(); };
    if (singleDone) {
        // A range of one record of a whole unique key has nothing after the
        // record it handed out: the scan goes on at the next range without
        // reading past it, and passes over that record should a later range
        // start at it again.
        singleDone = false;
        const std::int64_t returned = cursor;
        bool restarted = false;
        while (!restarted && (forwards ? range->Next() : range->Prev())) {
            if (range->SingleRecord() && range->WithinStart() && range->WithinEnd())
                continue; // that same key alone: its record went out
            restarted = Position(rel, forwards) == 0;
        }
        if (!restarted) {
            standing = false;
            return rel.status = kEndOfData;
        }
        if (cursor == returned)
            pending = false;
    }
    for (;;) {
        const std::int32_t status = Next(rel, forwards);
        if (status != 0) {
            standing = false;
            return rel.status = status;
        }
        if (range == nullptr || withinAhead())
            return handOut();
        // Past the current range: the record may lie in a later one, else the
        // scan restarts at the first later range it has not passed.
        bool restarted = false;
        while (!restarted && (forwards ? range->Next() : range->Prev())) {
            if (!withinAhead())
                continue;
            if (withinBehind())
                return handOut();
            restarted = Position(rel, forwards) == 0;
        }
        if (!restarted) {
            standing = false;
            return rel.status = kEndOfData;
        }
    }
}

std::int32_t InnerCache::Resume(StmtRel& rel, bool backwards)
{
    const bool forwards = !backwards;
    if (!standing) {
        // Nothing handed out since the start: the scan starts again on file.
        const bool from = startedBackwards;
        Drop();
        refused = true;
        const std::int32_t status = from ? rel.PrevStart() : rel.Start();
        if (status != 0)
            return status;
        return backwards ? rel.ReadPrev(0) : rel.ReadNext(0);
    }
    // The scan stands on the record it handed out last: the file scan goes on
    // from its key, in the current range, past the records of that key behind
    // it in the reading direction (known by their primary keys, since the
    // write may have added or removed any record).
    const auto at = static_cast<std::size_t>(cursor);
    const auto length = static_cast<std::size_t>(recordLength);
    const std::vector<std::uint8_t> key(keys.begin() + static_cast<std::ptrdiff_t>(at * keyLength),
        keys.begin() + static_cast<std::ptrdiff_t>((at + 1) * keyLength));
    std::vector<std::uint8_t> behind; // primary key images, one after another
    for (std::size_t i = at;;) {
        const std::size_t from = behind.size();
        behind.resize(from + primaryLength);
        KeyOf(records.data() + i * length, behind.data() + from, primarySegments);
        const std::size_t next = forwards ? i - 1 : i + 1;
        if ((forwards ? i == 0 : next >= count) ||
            std::memcmp(keys.data() + next * keyLength, key.data(), keyLength) != 0)
            break;
        i = next;
    }
    std::memcpy(rel.buffer, records.data() + at * length, length);
    Drop();
    refused = true;
    std::int32_t status = forwards ? rel.StartNext() : rel.StartPrev();
    std::vector<std::uint8_t> image(keyLength);
    std::vector<std::uint8_t> primary(primaryLength);
    while (status == 0) {
        status = forwards ? rel.ReadNext(0) : rel.ReadPrev(0);
        if (status != 0)
            break;
        KeyOf(rel.buffer, image.data(), segments);
        const int order = std::memcmp(image.data(), key.data(), keyLength);
        if (forwards ? order > 0 : order < 0)
            return status;
        if (order != 0)
            continue; // before the position the scan had reached
        KeyOf(rel.buffer, primary.data(), primarySegments);
        bool passed = false;
        for (std::size_t p = 0; p < behind.size() && !passed; p += primaryLength)
            passed = std::memcmp(behind.data() + p, primary.data(), primaryLength) == 0;
        if (!passed)
            return status;
    }
    return status;
}
