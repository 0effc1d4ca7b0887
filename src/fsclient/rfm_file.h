// The file-server operations: one rfm_<operation> function per remote call,
// each packing its arguments into a value vector, calling the operation by its
// wire name through the connection's Invoke, and recording the returned status.
//
// Status rules (read them with rfm_conn_errno / rfm_errno and friends):
// - a call the server answered: (status, secondary status) as the server sent
//   them, message cleared, whether or not the server reports success;
// - a call that could not be carried out (no session, send or receive failure,
//   peer exception, a reply value larger than the caller's buffer): status 147,
//   the secondary status the runtime exception code, the message its text; the
//   result is 0;
// - a file call on an absent file or one whose handle is not > 0: status 101
//   "File not open", result 0, nothing sent.
// Connection calls on an absent connection return 0 and send nothing.
// Buffers handed in are never written beyond the size given with them.
#pragma once

#include <cstdint>

#include "fsclient/rfm_conn.h"

// Opens `name` on the server. Returns a new file record (freed by rfm_close)
// when the server returned a handle other than 0, else null.
tRfmFile* rfm_open(
    tRfmConn* connection, const char* name, int mode, int lock, const char* description);
// Closes the file on the server; the record is freed whatever the outcome. 1 on success.
int rfm_close(tRfmFile* file);

// Reads the next (previous) record in the order of the key last started into
// `buffer` of `size` bytes, locking it when `lock` is 1. Returns the record
// length (0 at the end of the file, status 110).
std::int32_t rfm_next(tRfmFile* file, void* buffer, std::int32_t size, int lock);
std::int32_t rfm_previous(tRfmFile* file, void* buffer, std::int32_t size, int lock);
// Reads the record whose key number `key` matches the key in `buffer`; the record
// replaces the buffer's content. Returns the record length.
std::int32_t rfm_read(tRfmFile* file, void* buffer, std::int32_t size, std::int32_t key, int lock);
// Positions on key number `keyNumber` with the key bytes of `key` (`size` bytes):
// mode 7 before the first record whose key is not less, 8 at the last record
// whose key is not greater. 1 on success.
int rfm_start(tRfmFile* file, const void* key, std::int32_t size, std::int32_t keyNumber,
    std::int32_t keyLength, int mode);
// Writes (rewrites) a record of `length` bytes. 1 on success.
int rfm_write(tRfmFile* file, const void* record, std::int32_t length, int flag);
int rfm_rewrite(tRfmFile* file, const void* record, std::int32_t length, int flag);
// Deletes the record whose primary key is in `record` (`size` bytes). 1 on success.
int rfm_delete(tRfmFile* file, const void* record, std::int32_t size);
// Releases the records this connection holds locked in the file. 1 on success.
int rfm_unlock(tRfmFile* file);
// Information item `code` of the file as text into `buffer` of `size` bytes
// (code -4: the record count; code n >= 0: key n). Returns the server's result
// (1 with the text, 0 after the last item or on failure).
int rfm_info(tRfmFile* file, std::int32_t code, char* buffer, std::int32_t size);
int rfm_recover(tRfmFile* file);

// Transactions of this connection. 1 on success.
int rfm_begin(tRfmConn* connection);
int rfm_commit(tRfmConn* connection, std::int32_t flags);
int rfm_rollback(tRfmConn* connection);
int rfm_sync(tRfmConn* connection, std::int32_t value);
// Removes, renames and creates files on the server. 1 on success. `block`, when
// given, is 256 bytes sent with the creation.
int rfm_remove(tRfmConn* connection, const char* name);
int rfm_rename(tRfmConn* connection, const char* from, const char* to);
int rfm_make(tRfmConn* connection, const char* name, const char* d1, const char* d2, const char* d3,
    const char* d4, const void* block);
// The server's version text into `buffer` of `size` bytes (always NUL-terminated).
// 1 when the call succeeded (status cleared), else 0.
int rfm_version(tRfmConn* connection, char* buffer, std::int32_t size);

// Batched reads ("X_fetch", brindle's own operation; see docs/brindle.md).
//
// Whether the connection's server announces "X_fetch" in its version text.
// Asks once per login ("V_version") and keeps the answer; 0 also when the
// question cannot be asked (the status then says why).
int rfm_batch_available(tRfmConn* connection);
// Reads up to `count` records (and about `budget` bytes of them) in the order
// of the key last started, forwards (`direction` 0) or backwards (1), each one
// what rfm_next / rfm_previous of `size` bytes without lock would return; the
// reading stops at the first read that would fail, whose status becomes the
// call's. `used` >= 0 first puts the position back to right after that many
// records of the previous rfm_fetch answer of the file (0: where that answer
// started); -1 reads on. The records land in `buffer` (`capacity` bytes, at
// least max(budget, size + 4)), each as a 4-byte big-endian length and its
// bytes; *length receives the bytes used. Returns the number of records; 0
// with status 147 when the answer is malformed or larger than `capacity`.
// Never use it for reads that lock.
std::int32_t rfm_fetch(tRfmFile* file, std::int32_t used, int direction, std::int32_t count,
    std::int32_t budget, std::int32_t size, void* buffer, std::int32_t capacity,
    std::int32_t* length);
// Walks an answer of rfm_fetch (`length` bytes): the record at *offset, its
// bytes and length; moves *offset past it. 0 when no whole record is left.
int rfm_fetch_record(const void* buffer, std::int32_t length, std::int32_t* offset,
    const unsigned char** record, std::int32_t* recordLength);

enum { RFM_MAKE_BLOCK_SIZE = 256 };
