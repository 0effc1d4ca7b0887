// EnvirIni: reads data-source settings, one section at a time, from the
// user's "orla.ini" or, when that file has no such section, the system one.
// The file that holds the section is used as a whole: keys missing from the
// user's section are not looked up in the system file.
//
// Call order: Read (any number of times, any sections; switching sections
// closes the previous one), then Close or destruction.
#pragma once

#include <cstdint>
#include <string>

#include "dict/registry.h"

class EnvirIni {
public:
    EnvirIni() = default;
    ~EnvirIni();
    EnvirIni(const EnvirIni&) = delete;
    EnvirIni& operator=(const EnvirIni&) = delete;

    // Opens `section` unless it is the one open. `base` "ODBC.INI" or any
    // other text selects the key path; both read the same section. Tries the
    // user's file, then the system file; on failure nothing stays open and
    // the next Open tries again.
    void Open(const char* section, const char* base);

    // Reads `key` of `section` into buffer (at most bufferSize - 1
    // characters and a terminator). Returns the number of characters stored,
    // 0 when the section or key is missing (the buffer is then untouched).
    std::int32_t Read(const char* section, const char* key, char* buffer, std::int32_t bufferSize,
        const char* base);

    // The same into a string; empty when missing.
    std::string Read(
        const char* section, const char* key, std::int32_t bufferSize, const char* base);

    // 0 after a successful registry operation, 2 after a failed one.
    std::int32_t GetLastRetCode() const { return lastRetCode; }

    void Close();

private:
    HKEY key = nullptr;
    std::string openSection;
    std::int32_t lastRetCode = kRegSuccess;
};
