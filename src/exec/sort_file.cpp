// SortFile: a temporary run file, written through a buffer and read back by
// entry number through a window that moves in the direction of reading.
#include "exec/sort_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int32_t kNoSpace = 28;
constexpr std::int32_t kNotOpen = 101;
constexpr std::int32_t kNoMemory = 116;

} // namespace

SortFile::SortFile(std::int32_t entrySize, std::int64_t bufferBytes)
    : size(entrySize > 0 ? entrySize : 1)
{
    // The buffer holds a whole number of entries, at least one; for example 65536 bytes with
    // 100-byte entries gives 655 entries (65500 bytes), and an entry larger than bufferBytes still
    // gets a one-entry buffer.
    bufferEntries = bufferBytes / size;
    if (bufferEntries < 1)
        bufferEntries = 1;
}

bool SortFile::EnsureBuffer()
{
    // The buffer is allocated lazily, on the first Write or Get. Since Finish releases it, the
    // first Get after writing allocates it again. Allocation uses nothrow new, so a failure
    // becomes status 116 instead of an exception.
    if (!buffer) {
        buffer.reset(
            new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bufferEntries * size)]);
        if (!buffer) {
            Fail(kNoMemory);
            return false;
        }
    }
    return true;
}

SortFile::~SortFile()
{
    if (fd >= 0)
        ::close(fd);
}

const char* SortFile::Directory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// Status is sticky: once set, Create, Write, Finish and Get all return at once.
std::int32_t SortFile::Fail(std::int32_t number)
{
    status = number != 0 ? number : kNoSpace;
    return status;
}

std::int32_t SortFile::Create()
{
    if (status != 0)
        return status;
    // mkostemp rewrites the six X characters in place, so the path must be a writable buffer that
    // lives until the unlink below.
    std::string path = std::string(Directory()) + "/srtXXXXXX";
    // mkostemp creates the file exclusively with mode 0600.
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);
    ::unlink(path.c_str());
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    return 0;
}

std::int32_t SortFile::Flush()
{
    const auto* p = buffer.get();
    std::size_t left = static_cast<std::size_t>(buffered * size);
    // Partial writes continue from where they stopped, and EINTR retries. A write that returns 0
    // bytes counts as a failure with no errno, which Fail turns into 28.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(n < 0 ? errno : 0);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The buffer is emptied only after every byte is written, so a failed flush leaves `buffered`
    // as it was.
    buffered = 0;
    return 0;
}

std::int32_t SortFile::Write(const std::uint8_t* entry)
{
    if (status != 0)
        return status;
    if (fd < 0 || !writing)
        return Fail(kNotOpen);
    if (!EnsureBuffer())
        return status;
    // The buffer is flushed only when a new entry finds it full, so the last partial buffer stays
    // unwritten until Finish.
    if (buffered == bufferEntries && Flush() != 0)
        return status;
    std::memcpy(buffer.get() + buffered * size, entry, static_cast<std::size_t>(size));
    ++buffered;
    ++count;
    return 0;
}

std::int32_t SortFile::Finish()
{
    if (status != 0 || !writing)
        return status;
    if (fd < 0)
        return Fail(kNotOpen);
    if (Flush() != 0)
        return status;
    writing = false;
    // Setting windowCount to 0 means no window, so the first Get always reads from the file.
    windowCount = 0;
    buffer.reset(); // an idle run holds no memory; reading allocates again
    return 0;
}

const std::uint8_t* SortFile::Get(std::int64_t index)
{
    if (status != 0)
        return nullptr;
    if (writing || fd < 0) {
        Fail(kNotOpen);
        return nullptr;
    }
    if (index < 0 || index >= count || !EnsureBuffer())
        return nullptr;
    if (index < windowFirst || index >= windowFirst + windowCount) {
        // Forwards the window starts at the entry asked for, backwards it ends there.
        std::int64_t first = index;
        // A backward read can only be recognised against an existing window. For example, with 100
        // buffer entries and a window of 200..299, Get(199) loads 100..199, so the next 99
        // backward reads need no read from the file.
        if (windowCount > 0 && index < windowFirst) {
            first = index - bufferEntries + 1;
            if (first < 0)
                first = 0;
        }
        // The window is cut short at the end of the run; with count 250 and first 200, only 50
        // entries are read.
        std::int64_t n = count - first;
        if (n > bufferEntries)
            n = bufferEntries;
        const std::size_t bytes = static_cast<std::size_t>(n * size);
        std::size_t got = 0;
        while (got < bytes) {
            // pread reads at an absolute offset, so the file position left by writing does not
            // matter.
            const ssize_t r = ::pread(fd, buffer.get() + got, bytes - got,
                static_cast<off_t>(first * size + static_cast<std::int64_t>(got)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                windowCount = 0;
                Fail(r < 0 ? errno : 5); // a run that shrank: EIO
                return nullptr;
            }
            got += static_cast<std::size_t>(r);
        }
        windowFirst = first;
        windowCount = n;
    }
    // The pointer stays good only until a later Get moves the window.
    return buffer.get() + (index - windowFirst) * size;
}
