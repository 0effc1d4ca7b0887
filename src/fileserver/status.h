// Status numbers that brindle answers in the status field of every file operation.
// 0, 101, 104, 110, 111, 127 and 130 are the numbers the client side acts upon;
// the others are brindle's own and are listed in docs/brindle.md.
#pragma once

#include <cstdint>

namespace brindle {

enum Status : std::int16_t {
    kOk = 0,
    kNotOpen = 101,          // handle closed, never opened, or not this connection's
    kBadRecordSize = 102,    // record or buffer size outside what the file allows
    kBadArgument = 103,      // unknown open mode, start mode, key number, description or code
    kTooManyFiles = 104,     // the connection has too many open files
    kDuplicateKey = 105,     // a key without duplicates already holds this value
    kFileExists = 106,       // create or rename target exists
    kRecordLocked = 107,     // another connection holds the record (or the file's write lock)
    kPermissionDenied = 108, // file opened for input only, or a protected file
    kNotLoggedIn = 109,      // operation before a successful login
    kEndOfFile = 110,        // no further record in this direction
    kNoRecord = 111,         // no record with this key / cursor not positioned
    kBadPath = 112,          // name leaves the root or names a reserved file
    kStorageError = 113,     // the storage engine failed (secondary status: its code)
    kTransactionState = 114, // begin inside a transaction, commit/rollback outside one
    kFileInUse = 115,        // remove or rename of a file that is open
    kLoginRefused = 116,     // unknown user or wrong password (one answer for both)
    kNotAvailable = 127,     // operation not available for this kind of file
    kFileNotFound = 130,     // no such file
};

} // namespace brindle
