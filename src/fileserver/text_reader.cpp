// Line-by-line reading of plain text files.
#include "fileserver/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {

std::unique_ptr<TextReader> TextReader::open(const std::string& path, Status& status, int& code)
{
    code = 0;
    // O_NONBLOCK keeps the open of a FIFO or device from waiting before fstat turns it away, and
    // O_NOFOLLOW makes a symbolic link fail; any errno other than ENOENT, such as the ELOOP from a
    // link, maps to kPermissionDenied.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        code = errno;
        status = errno == ENOENT ? kFileNotFound : kPermissionDenied;
        return nullptr;
    }
    struct stat sb;
    // Only a regular file is read; on a directory, FIFO or device, code stays 0 and the descriptor
    // is closed here.
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        status = kPermissionDenied;
        return nullptr;
    }
    std::unique_ptr<TextReader> r(new TextReader);
    // From here the FILE owns fd, and the destructor's fclose closes it.
    r->file_ = fdopen(fd, "rb");
    if (!r->file_) {
        code = errno;
        ::close(fd);
        status = kStorageError;
        return nullptr;
    }
    status = kOk;
    return r;
}

TextReader::~TextReader()
{
    if (file_)
        std::fclose(file_);
}

// A lone '\r' is not a line end: the byte after it goes back to the stream and the caller keeps
// the '\r' as data.
bool TextReader::lineEnd(int c)
{
    if (c == '\n')
        return true;
    if (c != '\r')
        return false;
    int d = std::getc(file_);
    if (d == '\n')
        return true;
    if (d != EOF)
        std::ungetc(d, file_);
    return false;
}

Status TextReader::next(std::size_t max, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (max == 0)
        return kBadRecordSize;
    max = std::min(max, kMaxPiece);
    int c = EOF;
    while (out.size() < max) {
        if ((c = std::getc(file_)) == EOF)
            return out.empty() ? kEndOfFile : kOk;
        if (lineEnd(c))
            return kOk;
        out.push_back(std::uint8_t(c));
    }
    // A full buffer: swallow the line end right behind it, so that a line of
    // exactly max bytes is not followed by a spurious empty one.
    if ((c = std::getc(file_)) != EOF && !lineEnd(c))
        std::ungetc(c, file_);
    return kOk;
}

} // namespace brindle
