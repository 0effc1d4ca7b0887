// The SQL trace file: safe opening in the shared temporary directory and
// unbuffered appends.
#include "diag/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

Log Trace;

namespace {

// Opens an existing trace file or creates a new one, never following a
// symbolic link and never blocking on a planted FIFO. -1 on failure.
int openTraceFile(const char* path)
{
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path, flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(path, flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Someone created it between the two opens: look at what is there now.
    }
    return -1;
}

// True for a regular file of this user with no other name.
bool isOwnPlainFile(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

} // namespace

Log::~Log()
{
    Close();
}

std::string Log::FileName()
{
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/calvoraORLA%d.log", static_cast<int>(::getpid()));
    return name;
}

void Log::Open(std::int32_t log)
{
    if (log == 0)
        return;
    on = 1;
    if (IsOpen())
        return;
    OpenPath(FileName().c_str());
}

void Log::OpenPath(const char* path)
{
    on = 1;
    if (IsOpen())
        return;
    int descriptor = openTraceFile(path);
    int error = descriptor < 0 ? errno : 0;
    if (descriptor >= 0 && !isOwnPlainFile(descriptor)) {
        ::close(descriptor);
        descriptor = -1;
        error = EPERM;
    }
    if (descriptor >= 0) {
        // Only needed while opening; appends to a regular file do not block.
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0)
            ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd = descriptor;
    ::syslog(LOG_DEBUG, "%d,%d", fd, error);
}

void Log::writeAll(const char* text, std::size_t n)
{
    while (n > 0) {
        const ssize_t written = ::write(fd, text, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // write errors are ignored
        text += written;
        n -= static_cast<std::size_t>(written);
    }
}

void Log::Write(const char* format, ...)
{
    if (!IsOpen() || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed > 0) {
        std::vector<char> text(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        writeAll(text.data(), static_cast<std::size_t>(needed));
    }
    va_end(again);
}

void Log::WriteNoFmt(const char* text)
{
    if (IsOpen() && text != nullptr)
        writeAll(text, std::strlen(text));
}

void Log::Close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
