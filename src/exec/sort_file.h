// SortFile: one temporary run of a Sort — fixed-size entries written in order
// and read back by entry number, forwards or backwards, through one buffer.
//
// The file is created exclusively (a fresh unique name, mode 0600) in the
// directory named by TMPDIR, else /tmp, and its name is removed at once: only
// the open descriptor keeps it, so it disappears when the run is deleted or the
// process ends, however it ends, and no other user can open it.
//
// Call order: construct with the entry size, Create, Write any number of
// times, Finish; then Get any number of times; the destructor closes the
// file. Results are 0, a system error number (28 for a short write without
// one), 101 for a call out of order, or 116 when the buffer cannot be had. The
// buffer exists only while the run is written or read (Finish releases it).
#pragma once

#include <cstdint>
#include <memory>

#include "base/pobject.h"

class SortFile : public PObject {
    P_CLASS_IDENTITY(SortFile, PObject)

public:
    // `entrySize` > 0 bytes per entry; `bufferBytes` sizes the buffer (at least one entry).
    SortFile(std::int32_t entrySize, std::int64_t bufferBytes);
    SortFile(const SortFile&) = delete;
    SortFile& operator=(const SortFile&) = delete;
    ~SortFile() override;

    std::int32_t Create();
    std::int32_t Write(const std::uint8_t* entry);
    // Writes what is buffered; afterwards the run is read-only.
    std::int32_t Finish();

    // The entry with number `index` (0 .. Count()-1): a pointer into the buffer,
    // valid until the next call; null with `status` set on failure or past the end.
    const std::uint8_t* Get(std::int64_t index);

    std::int64_t Count() const { return count; }
    std::int32_t Status() const { return status; }
    // The directory run files go to: TMPDIR when set and not empty, else /tmp.
    static const char* Directory();

    // The open descriptor (tests look at its mode), -1 when none.
    int Descriptor() const { return fd; }
    // Merge level: 0 for a run of memory, n + 1 for a merge of level-n runs.
    std::int32_t level = 0;

private:
    bool EnsureBuffer();
    std::int32_t Flush();
    std::int32_t Fail(std::int32_t number);

    std::int32_t size;
    int fd = -1;
    std::int64_t count = 0;
    std::int32_t status = 0;
    bool writing = true;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::int64_t bufferEntries;
    std::int64_t buffered = 0;    // writing: entries in the buffer
    std::int64_t windowFirst = 0; // reading: entry number of the buffer's first entry
    std::int64_t windowCount = 0; // reading: entries in the buffer
};
