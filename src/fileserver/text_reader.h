// A plain text file read line by line (the description "255,0,0,4"). Lines end
// at a line feed; a carriage return before it is dropped; a last line without
// a line feed still counts. A line longer than the caller's buffer comes in
// pieces of the buffer's size. Not thread-safe; one reader per open handle.
#pragma once

#include "fileserver/status.h"

#include <cstdio>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

class TextReader {
public:
    // kFileNotFound, kPermissionDenied (not a regular file) or kOk.
    static std::unique_ptr<TextReader> open(const std::string& path, Status& status, int& code);
    ~TextReader();

    // The longest piece one read returns, whatever the caller's buffer: a
    // longer line comes in pieces (and a file without line ends is never held whole).
    static constexpr std::size_t kMaxPiece = 1u << 20;

    // The next line (or piece) of at most max (and kMaxPiece) bytes; kEndOfFile after the last.
    Status next(std::size_t max, std::vector<std::uint8_t>& out);

private:
    TextReader() = default;
    std::FILE* file_ = nullptr;
    // True (and the line end consumed) when c ends a line: "\n" or "\r\n".
    bool lineEnd(int c);
};

} // namespace brindle
