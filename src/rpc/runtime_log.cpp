// The runtime log descriptor and its writers.
#include "rpc/runtime_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

// Stays -1 after a failed open or a close, so each writer below returns at once without formatting
// anything.
int logFile = -1;

namespace {

// Loops because write may take fewer bytes than asked; an error or a zero-length write silently
// drops the rest of the line.
void writeAll(const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = write(logFile, bytes, length);
        if (n <= 0)
            return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

} // namespace

int rpcSetLogFile(const char* path)
{
    rpcCloseLog();
    // A null path only closes the log and reports 0.
    if (path == nullptr)
        return 0;
    logFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return logFile >= 0 ? 1 : 0;
}

void rpcCloseLog()
{
    if (logFile >= 0)
        close(logFile);
    logFile = -1;
}

void rpcLogLoc(const char* unit, int line)
{
    if (logFile < 0)
        return;
    char prefix[256];
    // snprintf returns the length it would have written; if unit is long (say n = 300) only the
    // 255 bytes held in prefix are written.
    const int n = std::snprintf(prefix, sizeof prefix, "%s:%d,", unit, line);
    if (n > 0)
        writeAll(prefix, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof prefix - 1));
}

void rpcLog(const char* format, ...)
{
    if (logFile < 0)
        return;
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes args, so the copy is kept for the second formatting pass when
    // the text does not fit.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // The text fits with its NUL; the NUL slot at index n is overwritten by the newline, and n + 1
    // bytes are written.
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(copy);
        small[n] = '\n';
        writeAll(small, static_cast<std::size_t>(n) + 1);
        return;
    }
    // vsnprintf fills n characters plus a NUL into n + 1 bytes, then the newline replaces that
    // NUL; a failed malloc drops the line.
    char* big = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 2));
    if (big != nullptr) {
        std::vsnprintf(big, static_cast<std::size_t>(n) + 1, format, copy);
        big[n] = '\n';
        writeAll(big, static_cast<std::size_t>(n) + 1);
        std::free(big);
    }
    va_end(copy);
}
