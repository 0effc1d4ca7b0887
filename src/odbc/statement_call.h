// What every ODBC function on a statement handle shares: the class check of
// the handle, clearing the outermost statement's diagnostics, and copying a
// text result into the application's buffer.
#pragma once

#include <cstdint>

class PObject;
class SqlParser;

namespace odbc {

inline std::uintptr_t address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// The statement named by the handle, or null for an absent handle or one of
// another class (the caller answers -2 then).
SqlParser* statementOf(PObject* handle);

// statementOf, and when it names a statement, its outermost statement's
// diagnostics are deleted.
SqlParser* beginStatementCall(PObject* handle);

// Copies `text` (`length` bytes) into `buffer` of `bufferMax` bytes. A text
// that fits is copied whole with a NUL. A longer one is cut to bufferMax - 1
// bytes and a NUL, with warning 2 "Data truncated column" queued on the
// statement and 1 returned. An absent buffer or a bufferMax of 0 or less
// receives nothing (and is no truncation). *fullLength (when given) receives
// the whole text's length in every case. Returns 0 or 1.
std::int32_t copyOutText(SqlParser* statement, const char* text, std::int32_t length, char* buffer,
    std::int32_t bufferMax, std::int32_t* fullLength);

} // namespace odbc
