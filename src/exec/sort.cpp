// Sort: in-memory sorting of slots, spilling runs, k-way merging, and reading.
#include "exec/sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/perror.h"

namespace {

constexpr std::int32_t kEndOfData = 110;
constexpr std::int32_t kNoMemory = 116;
constexpr std::size_t kFanIn = 16;
constexpr std::int64_t kFirstGrowth = 256;
constexpr std::int64_t kMinIoBuffer = 64 * 1024;
constexpr std::int64_t kMaxIoBuffer = 1024 * 1024;
// Fewer slots than this are sorted by comparison, more by radix.
constexpr std::size_t kRadixMin = 256;
// How many records ahead reading from memory asks for.
constexpr std::int64_t kPrefetchDistance = 8;

std::int64_t defaultBudget = 16 * 1024 * 1024;

std::uint64_t Prefix(const std::uint8_t* image, std::int32_t length)
{
    if (length >= 8) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, image, sizeof raw);
        if constexpr (std::endian::native == std::endian::little)
            raw = __builtin_bswap64(raw);
        return raw;
    }
    std::uint64_t value = 0;
    for (std::int32_t i = 0; i < 8; ++i)
        value = (value << 8) | (i < length ? image[i] : 0);
    return value;
}

} // namespace

std::int64_t Sort::DefaultMemoryBudget()
{
    return defaultBudget;
}

void Sort::SetDefaultMemoryBudget(std::int64_t bytes)
{
    defaultBudget = bytes > 0 ? bytes : 1;
}

Sort::Sort(std::int32_t recordLength_, const OrdCriteriaCopyList* list, std::int64_t memoryBudget)
    : recordLength(recordLength_ > 0 ? recordLength_ : 1),
      budget(memoryBudget > 0 ? memoryBudget : defaultBudget)
{
    if (list != nullptr)
        for (PListItem* node = list->FirstItem(); node != nullptr; node = node->next) {
            const auto* c = static_cast<const OrdCriteria*>(node->object);
            const std::int32_t length = c->ImageLength(recordLength);
            if (length == 0) {
                PError::InternalError(IsValidDataType(c->type) && c->type != T_UNKNOWN
                        ? "Sort column outside the record"
                        : "Invalid type in Compare");
                continue;
            }
            criteria.push_back(*c);
            imageLengths.push_back(length);
            keyLength += length;
        }
    entrySize = keyLength + recordLength;
    // Each record in memory takes its entry and two slots (the sort's two arrays).
    capacity = budget / (entrySize + 2 * static_cast<std::int64_t>(sizeof(Slot)));
    capacity = std::clamp<std::int64_t>(capacity, 1, UINT32_MAX);
    ioBuffer = std::clamp<std::int64_t>(budget / 64, kMinIoBuffer, kMaxIoBuffer);
    scratchA.resize(static_cast<std::size_t>(keyLength) + 1);
    scratchB.resize(static_cast<std::size_t>(keyLength) + 1);
}

Sort::~Sort()
{
    std::free(area);
}

void Sort::EncodeKey(const std::uint8_t* record, std::uint8_t* image) const
{
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        criteria[i].Image(record, recordLength, image);
        image += imageLengths[i];
    }
}

int Sort::Compare(const void* a, const void* b)
{
    if (keyLength == 0)
        return 0;
    EncodeKey(static_cast<const std::uint8_t*>(a), scratchA.data());
    EncodeKey(static_cast<const std::uint8_t*>(b), scratchB.data());
    return std::memcmp(scratchA.data(), scratchB.data(), static_cast<std::size_t>(keyLength));
}

bool Sort::Grow()
{
    std::int64_t wanted = areaEntries == 0 ? kFirstGrowth : areaEntries * 2;
    wanted = std::min(wanted, capacity);
    auto* bigger = static_cast<std::uint8_t*>(
        std::realloc(area, static_cast<std::size_t>(wanted) * static_cast<std::size_t>(entrySize)));
    if (bigger == nullptr) {
        PError::InternalError("Cannot allocate buffer for sort");
        return false;
    }
    area = bigger;
    areaEntries = wanted;
    try {
        slots.reserve(static_cast<std::size_t>(wanted));
        spare.reserve(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        PError::InternalError("Cannot allocate array for sort");
        return false;
    }
    return true;
}

std::int32_t Sort::Write(const void* record)
{
    if (sorted) {
        // New records after reading began: the next seek sorts again.
        sorted = false;
        reader = nullptr;
        position = -1;
    }
    if (inMemory == capacity && Spill() != 0)
        return status;
    if (inMemory == areaEntries && !Grow())
        return SetStatus(kNoMemory);
    const auto index = static_cast<std::uint32_t>(inMemory);
    std::uint8_t* entry = EntryAt(index);
    EncodeKey(static_cast<const std::uint8_t*>(record), entry);
    std::memcpy(entry + keyLength, record, static_cast<std::size_t>(recordLength));
    slots.push_back(Slot {Prefix(entry, keyLength), index});
    ++inMemory;
    return SetStatus(0);
}

void Sort::SortMemory()
{
    if (keyLength == 0 || inMemory < 2)
        return;
    if (!inArrivalOrder) {
        // Records written after an earlier sort: start again from arrival order,
        // which the stable passes below keep among equal keys.
        for (std::size_t i = 0; i < slots.size(); ++i)
            slots[i] = Slot {Prefix(EntryAt(static_cast<std::uint32_t>(i)), keyLength),
                static_cast<std::uint32_t>(i)};
    }
    spare.resize(slots.size());
    // Most significant chunk first: a range of slots sorted by one 8-byte chunk
    // of the key images falls into groups equal in that chunk, and each group
    // is then sorted by the next chunk. Every step keeps arrival order among
    // equal chunks, so equal keys come out in the order they were written.
    struct Range {
        std::size_t first, last;
        std::int32_t depth;
    };
    std::vector<Range> pending {Range {0, slots.size(), 0}};
    while (!pending.empty()) {
        const Range r = pending.back();
        pending.pop_back();
        if (r.depth > 0)
            for (std::size_t i = r.first; i < r.last; ++i)
                slots[i].prefix = Prefix(EntryAt(slots[i].index) + r.depth, keyLength - r.depth);
        SortChunk(r.first, r.last);
        if (r.depth + 8 >= keyLength)
            continue;
        for (std::size_t i = r.first; i < r.last;) {
            std::size_t j = i + 1;
            while (j < r.last && slots[j].prefix == slots[i].prefix)
                ++j;
            if (j - i > 1)
                pending.push_back(Range {i, j, r.depth + 8});
            i = j;
        }
    }
    inArrivalOrder = false;
}

void Sort::SortChunk(std::size_t first, std::size_t last)
{
    const std::size_t n = last - first;
    Slot* data = slots.data() + first;
    if (n < kRadixMin) {
        // Few slots: a comparison sort, arrival order deciding among equals.
        std::sort(data, data + n, [](const Slot& x, const Slot& y) {
            return x.prefix != y.prefix ? x.prefix < y.prefix : x.index < y.index;
        });
        return;
    }
    // A stable radix sort on the chunk's bytes, least significant first,
    // skipping every byte that all the slots share.
    std::array<std::array<std::uint32_t, 256>, 8> counts {};
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t v = data[i].prefix;
        for (int b = 0; b < 8; ++b, v >>= 8)
            ++counts[static_cast<std::size_t>(b)][v & 0xFF];
    }
    Slot* from = data;
    Slot* to = spare.data();
    for (int b = 0; b < 8; ++b) {
        auto& count = counts[static_cast<std::size_t>(b)];
        const int shift = 8 * b;
        if (count[(from[0].prefix >> shift) & 0xFF] == n)
            continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[(from[i].prefix >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != data)
        std::copy(from, from + n, data);
}

std::int32_t Sort::Spill()
{
    SortMemory();
    auto run = std::make_unique<SortFile>(entrySize, ioBuffer);
    if (run->Create() != 0)
        return SetStatus(run->Status());
    for (const Slot& slot : slots)
        if (run->Write(EntryAt(slot.index)) != 0)
            return SetStatus(run->Status());
    if (run->Finish() != 0)
        return SetStatus(run->Status());
    runs.push_back(std::move(run));
    inMemory = 0;
    slots.clear();
    inArrivalOrder = true;
    // Runs of one level sit together at the end of the list (levels never rise
    // towards the end); a full group of them becomes one run of the next level.
    for (;;) {
        const std::int32_t level = runs.back()->level;
        std::size_t first = runs.size();
        while (first > 0 && runs[first - 1]->level == level)
            --first;
        if (runs.size() - first < kFanIn)
            break;
        if (Merge(first, false) != 0)
            return status;
    }
    return SetStatus(0);
}

std::int32_t Sort::Merge(std::size_t first, bool withMemory)
{
    struct Source {
        SortFile* file;    // null for the memory
        std::int64_t next; // entry number of the next entry
        const std::uint8_t* current;
        std::size_t order; // arrival order of the source
    };
    std::vector<Source> sources;
    std::int32_t level = 0;
    for (std::size_t i = first; i < runs.size(); ++i) {
        sources.push_back(Source {runs[i].get(), 0, nullptr, sources.size()});
        level = std::max(level, runs[i]->level + 1);
    }
    if (withMemory && inMemory > 0)
        sources.push_back(Source {nullptr, 0, nullptr, sources.size()});

    auto output = std::make_unique<SortFile>(entrySize, ioBuffer);
    output->level = level;
    if (output->Create() != 0)
        return SetStatus(output->Status());

    auto advance = [this](Source& s) -> std::int32_t {
        if (s.file == nullptr) {
            s.current = s.next < inMemory ? EntryAt(slots[static_cast<std::size_t>(s.next)].index)
                                          : nullptr;
        } else {
            s.current = s.file->Get(s.next);
            if (s.current == nullptr && s.file->Status() != 0)
                return s.file->Status();
        }
        ++s.next;
        return 0;
    };
    const auto key = static_cast<std::size_t>(keyLength);
    // std heap functions keep the greatest on top: "greater" puts the smallest there.
    auto after = [key](const Source* x, const Source* y) {
        const int c = key > 0 ? std::memcmp(x->current, y->current, key) : 0;
        return c != 0 ? c > 0 : x->order > y->order;
    };
    std::vector<Source*> heap;
    for (Source& s : sources) {
        if (advance(s) != 0)
            return SetStatus(s.file->Status());
        if (s.current != nullptr)
            heap.push_back(&s);
    }
    std::make_heap(heap.begin(), heap.end(), after);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), after);
        Source* s = heap.back();
        if (output->Write(s->current) != 0)
            return SetStatus(output->Status());
        if (advance(*s) != 0)
            return SetStatus(s->file->Status());
        if (s->current != nullptr)
            std::push_heap(heap.begin(), heap.end(), after);
        else
            heap.pop_back();
    }
    if (output->Finish() != 0)
        return SetStatus(output->Status());

    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(first), runs.end());
    runs.push_back(std::move(output));
    if (withMemory) {
        inMemory = 0;
        slots.clear();
        inArrivalOrder = true;
    }
    return SetStatus(0);
}

std::int32_t Sort::MakeSort()
{
    SortMemory();
    reader = nullptr;
    if (!runs.empty()) {
        if (runs.size() > 1 || inMemory > 0) {
            if (Merge(0, true) != 0) {
                sorted = false;
                return status;
            }
            // Everything is on disk now: give the record area back.
            std::free(area);
            area = nullptr;
            areaEntries = 0;
            slots = std::vector<Slot>();
            spare = std::vector<Slot>();
        }
        reader = runs.front().get();
    }
    sorted = true;
    return SetStatus(0);
}

std::int32_t Sort::SeekStart()
{
    if (!sorted && MakeSort() != 0)
        return status;
    position = -1;
    return SetStatus(0);
}

std::int32_t Sort::SeekEnd()
{
    if (!sorted && MakeSort() != 0)
        return status;
    position = ReadableCount();
    return SetStatus(0);
}

std::int64_t Sort::ReadableCount() const
{
    return reader != nullptr ? reader->Count() : inMemory;
}

const std::uint8_t* Sort::ReadableEntry(std::int64_t index)
{
    if (reader != nullptr)
        return reader->Get(index);
    // Sorted entries lie scattered over the area: ask for those a few reads
    // ahead (either way) now, so that reading them does not wait on memory.
    for (const std::int64_t near : {index + kPrefetchDistance, index - kPrefetchDistance})
        if (near >= 0 && near < inMemory) {
            const std::uint8_t* entry = EntryAt(slots[static_cast<std::size_t>(near)].index);
            __builtin_prefetch(entry + keyLength);
            __builtin_prefetch(entry + entrySize - 1);
        }
    return EntryAt(slots[static_cast<std::size_t>(index)].index);
}

std::int32_t Sort::Read(void* out)
{
    if (!sorted && SeekStart() != 0)
        return status;
    const std::int64_t count = ReadableCount();
    if (position + 1 >= count) {
        position = count;
        return SetStatus(kEndOfData);
    }
    const std::uint8_t* entry = ReadableEntry(position + 1);
    if (entry == nullptr)
        return SetStatus(reader->Status());
    ++position;
    std::memcpy(out, entry + keyLength, static_cast<std::size_t>(recordLength));
    return SetStatus(0);
}

std::int32_t Sort::ReadPrev(void* out)
{
    if (!sorted && SeekEnd() != 0)
        return status;
    if (position < 1) {
        position = -1;
        return SetStatus(kEndOfData);
    }
    const std::uint8_t* entry = ReadableEntry(position - 1);
    if (entry == nullptr)
        return SetStatus(reader->Status());
    --position;
    std::memcpy(out, entry + keyLength, static_cast<std::size_t>(recordLength));
    return SetStatus(0);
}
