// TextFile: whole-file reads and line splitting with optional compaction.
#include "dict/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every byte 0..13 ends a line, so besides CR and LF a tab (9) or a NUL inside the data also
// splits a line.
bool EndsLine(char c)
{
    return static_cast<unsigned char>(c) <= 13;
}

} // namespace

std::int32_t TextFile::Open(const char* path, std::int32_t flag_)
{
    // Earlier contents are released first, so a failed Open leaves the object unloaded and
    // IsLoaded false.
    Close();
    flag = flag_;
    if (path == nullptr) {
        errno = ENOENT;
        return 0;
    }
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSize) {
        // A directory reports EISDIR; otherwise the current errno is kept, or EFBIG when it is 0
        // (as for a file over kMaxSize). It is saved before close, which could change errno.
        const int saved = S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EFBIG);
        ::close(fd);
        errno = saved;
        return 0;
    }
    const auto size = static_cast<std::int64_t>(st.st_size);
    // One byte more than the size holds the terminator, so the loaded text is also a C string.
    data = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
    std::int64_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data.get() + got, static_cast<std::size_t>(size - got));
        // An interrupted read is retried, a short read goes on from where it stopped, and an error
        // or end of file keeps what was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    data[static_cast<std::size_t>(got)] = '\0';
    end = got;
    position = 0;
    return static_cast<std::int32_t>(got);
}

void TextFile::Assign(const char* bytes, std::int32_t size)
{
    Close();
    if (size < 0)
        size = 0;
    data = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
    if (size > 0)
        std::memcpy(data.get(), bytes, static_cast<std::size_t>(size));
    data[static_cast<std::size_t>(size)] = '\0';
    end = size;
    position = 0;
}

std::int32_t TextFile::Fgets(char* buffer, std::int32_t size, bool compact, bool* truncated)
{
    if (truncated != nullptr)
        *truncated = false;
    if (buffer == nullptr || size < 1)
        return 0;
    buffer[0] = '\0';
    while (data && position < end) {
        std::int32_t n = 0;
        char quote = '\0';
        bool stopped = false;
        // Once stopped (buffer full or, in compact mode, a control byte 14..31), the rest of the
        // line is still consumed but not copied.
        while (position < end && !EndsLine(data[static_cast<std::size_t>(position)])) {
            const char c = data[static_cast<std::size_t>(position++)];
            if (stopped)
                continue;
            if (compact) {
                if (static_cast<unsigned char>(c) < 32) {
                    stopped = true;
                    continue;
                }
                // Inside a quoted run blanks are kept and only the same quote character closes it,
                // so 'A B' stays as it is while A B outside quotes becomes AB.
                if (quote != '\0') {
                    if (c == quote)
                        quote = '\0';
                } else if (c == '\'' || c == '"') {
                    quote = c;
                } else if (c == ' ') {
                    continue;
                }
            }
            if (n < size - 1) {
                buffer[n++] = c;
            } else {
                stopped = true;
                if (truncated != nullptr)
                    *truncated = true;
            }
        }
        while (position < end && EndsLine(data[static_cast<std::size_t>(position)]))
            ++position;
        buffer[n] = '\0';
        // A line that produced nothing, such as one of blanks in compact mode, is skipped and the
        // next one is tried.
        if (n > 0)
            return n;
    }
    return 0;
}

void TextFile::Close()
{
    data.reset();
    position = 0;
    end = 0;
}

char* LevaMeno(char* text)
{
    if (text == nullptr)
        return text;
    for (char* p = text; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) < 32) {
            *p = '\0';
            break;
        }
        if (*p == '-')
            *p = '_';
    }
    return text;
}
