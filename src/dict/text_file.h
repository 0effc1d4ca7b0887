// TextFile: a whole file read into memory, handed out line by line.
//
// Call order: Open, then Fgets until it returns 0, then Close (or
// destruction). The file descriptor is closed right after loading.
#pragma once

#include <cstdint>
#include <memory>

#include "base/pobject.h"

class TextFile : public PObject {
    P_CLASS_IDENTITY(TextFile, PObject)

public:
    // Largest file read; a bigger one fails to open (its size is absurd for
    // a dictionary).
    static constexpr std::int64_t kMaxSize = 64 * 1024 * 1024;

    // Reads the whole file. Returns the number of bytes read, 0 on failure
    // (errno tells why) and for an empty file (IsLoaded tells them apart).
    // `flag` is kept and has no other effect.
    std::int32_t Open(const char* path, std::int32_t flag = 0);
    // Uses `size` bytes of `data` as the file's contents (for text from
    // elsewhere, such as the file server).
    void Assign(const char* data, std::int32_t size);

    // Stores the next line (at most size - 1 characters and a terminator) and
    // returns its length; 0 at the end of the data. A line ends at the first
    // byte 0..13; all such bytes after it are skipped, so empty lines never
    // appear. In compact mode blanks are removed outside quoted runs ('...'
    // or "...", quotes kept), copying stops at any other control byte, and
    // lines left empty are skipped. `truncated` is set when the line did not
    // fit (the rest of it is skipped).
    std::int32_t Fgets(char* buffer, std::int32_t size, bool compact, bool* truncated = nullptr);

    void Close();

    // True between a successful Open (also of an empty file) and Close.
    bool IsLoaded() const { return data != nullptr; }

    std::int32_t Flag() const { return flag; }

private:
    std::unique_ptr<char[]> data;
    std::int64_t position = 0;
    std::int64_t end = 0;
    std::int32_t flag = 0;
};

// Turns every "-" into "_" and cuts the text at the first control byte.
char* LevaMeno(char* text);
