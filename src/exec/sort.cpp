// Sort: in-memory sorting of slots, spilling runs, k-way merging, and reading.
#include "exec/sort.h"

#include <algorithm>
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

std::int64_t defaultBudget = 16 * 1024 * 1024;

std::uint64_t Prefix(const std::uint8_t* image, std::int32_t length)
{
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
    capacity = budget / (entrySize + static_cast<std::int64_t>(sizeof(Slot)));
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
    const std::size_t rest = keyLength > 8 ? static_cast<std::size_t>(keyLength - 8) : 0;
    std::sort(slots.begin(), slots.end(), [this, rest](const Slot& x, const Slot& y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        if (rest > 0) {
            const int c = std::memcmp(EntryAt(x.index) + 8, EntryAt(y.index) + 8, rest);
            if (c != 0)
                return c < 0;
        }
        return x.index < y.index;
    });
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
