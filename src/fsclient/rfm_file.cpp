// The rfm_* operations on files and on the connection: each fills the value
// vector of its operation (result, status, secondary status, then its own
// parameters), calls it, and records the status the server returned.
#include "fsclient/rfm_file.h"

#include "fsclient/rfm_call.h"
#include "rpc/type_codes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The three outputs that lead every file-server reply but "D_init", "E_exit"
// and "V_version".
struct Outcome {
    // Filled through the first three slots of each value vector; finish reads them only after
    // rfm_call reports that the server answered.
    std::int32_t result = 0;
    std::int16_t status = 0;
    std::int32_t io = 0;
};

// A file call needs an open file: otherwise status 101 and no call.
bool file_is_open(const tRfmFile* file)
{
    // A file with a null connection gets no status, since rfm_set_status ignores a null
    // connection. A null file gets none either, and rfm_errno then reports 101 by itself.
    if (file != nullptr && file->handle > 0 && file->conn != nullptr)
        return true;
    if (file != nullptr)
        rfm_set_status(file->conn, RFM_NOT_OPEN, 0, "File not open");
    return false;
}

// Calls the operation and records the server's status; the server's result, or
// 0 when the call could not be carried out.
std::int32_t finish(tRfmConn* conn, const char* operation, void** values, const Outcome& out)
{
    // On failure rfm_call has already recorded 147, so that status is not overwritten. Otherwise
    // the server's status is recorded whatever its value, with a null message that clears any
    // earlier failure text, and its result is returned unchecked.
    if (!rfm_call(conn, operation, values))
        return 0;
    rfm_set_status(conn, out.status, out.io, nullptr);
    return out.result;
}

bool valid_buffer(tRfmConn* conn, const void* buffer, std::int32_t size)
{
    // A negative size is always rejected; size 0 may come with a null buffer.
    if (size >= 0 && (size == 0 || buffer != nullptr))
        return true;
    rfm_set_status(conn, RFM_COMM_FAILURE, 0, "invalid buffer");
    return false;
}

Principal octets(const void* bytes, std::int32_t size)
{
    // The same Principal is the input of a write and the output storage of a read; after a read,
    // its length is what was received.
    return Principal {
        static_cast<unsigned char*>(const_cast<void*>(bytes)), static_cast<std::uint32_t>(size)};
}

// A record length the server claims beyond what it actually sent is cut to what arrived.
std::int32_t received_length(std::int32_t result, const Principal& record)
{
    // Example: a result of 500 with a record.length of 120 returns 120. A failed call already
    // returns 0 here.
    if (result > static_cast<std::int32_t>(record.length))
        return static_cast<std::int32_t>(record.length);
    return result;
}

// "I_next" and "J_previous" share their parameters.
std::int32_t fetch(tRfmFile* file, const char* operation, void* buffer, std::int32_t size, int lock)
{
    if (!file_is_open(file) || !valid_buffer(file->conn, buffer, size))
        return 0;
    Outcome out;
    std::int32_t handle = file->handle;
    Principal record = octets(buffer, size);
    std::int16_t lock16 = static_cast<std::int16_t>(lock);
    // The slot order must match the operation's parameters: the three outputs, the handle, the
    // record, the buffer size, then the lock narrowed to 16 bits.
    void* values[] = {&out.result, &out.status, &out.io, &handle, &record, &size, &lock16};
    std::int32_t result = finish(file->conn, operation, values, out);
    return received_length(result, record);
}

// "F_write" and "G_rewrite" share their parameters.
int store(tRfmFile* file, const char* operation, const void* record, std::int32_t length, int flag)
{
    if (!file_is_open(file) || !valid_buffer(file->conn, record, length))
        return 0;
    // Counted before the call, so even a failed write marks records read ahead as possibly stale.
    ++file->conn->writes;
    Outcome out;
    std::int32_t handle = file->handle;
    Principal bytes = octets(record, length);
    // Any nonzero flag is sent as 1.
    int flag_value = flag != 0 ? 1 : 0;
    void* values[] = {&out.result, &out.status, &out.io, &handle, &bytes, &length, &flag_value};
    return finish(file->conn, operation, values, out);
}

// Operations whose only parameter is the file handle.
int by_handle(tRfmFile* file, const char* operation)
{
    if (!file_is_open(file))
        return 0;
    Outcome out;
    std::int32_t handle = file->handle;
    void* values[] = {&out.result, &out.status, &out.io, &handle};
    return finish(file->conn, operation, values, out);
}

// A call on the connection itself: the outputs result, status and secondary
// status, then `inputs` (pointers to the values, or strings as they are).
// 0 without a call for an absent connection.
template <typename... Inputs>
int on_connection(tRfmConn* connection, const char* operation, Inputs... inputs)
{
    // A null connection has nowhere to record a status, so the call is skipped without one.
    if (connection == nullptr)
        return 0;
    Outcome out;
    // Strings go in as their own pointers, other inputs as pointers to the caller's values; the
    // cast only drops const for the void* slots.
    void* values[] = {
        &out.result, &out.status, &out.io, const_cast<void*>(static_cast<const void*>(inputs))...};
    return finish(connection, operation, values, out);
}

} // namespace

tRfmFile* rfm_open(
    tRfmConn* connection, const char* name, int mode, int lock, const char* description)
{
    if (connection == nullptr)
        return nullptr;
    Outcome out;
    std::int16_t mode16 = static_cast<std::int16_t>(mode);
    std::int16_t lock16 = static_cast<std::int16_t>(lock);
    // `name` and `description` are passed as strings; `mode` and `lock` are narrowed to 16 bits.
    void* values[] = {&out.result, &out.status, &out.io, const_cast<char*>(name), &mode16, &lock16,
        const_cast<char*>(description)};
    // The result of B_open is the new file handle.
    std::int32_t handle = finish(connection, "B_open", values, out);
    if (handle <= 0) {
        // No file without a usable handle: a reply that says success without one
        // must not leave callers reading status 0 beside a failed open.
        if (rfm_conn_errno(connection) == RFM_OK)
            rfm_set_status(connection, RFM_COMM_FAILURE, 0, "invalid file handle");
        return nullptr;
    }
    // When allocation fails, the status says out of memory and null is returned, as for a failed
    // open.
    tRfmFile* file = new (std::nothrow) tRfmFile {connection, handle};
    if (file == nullptr)
        rfm_set_status(connection, RFM_COMM_FAILURE, 0, "out of memory");
    return file;
}

int rfm_close(tRfmFile* file)
{
    // The record is deleted whatever the close returned, also when the file was not open. A null
    // file is accepted, and the caller's pointer must not be used afterwards.
    int result = by_handle(file, "C_close");
    delete file;
    return result;
}

std::int32_t rfm_next(tRfmFile* file, void* buffer, std::int32_t size, int lock)
{
    return fetch(file, "I_next", buffer, size, lock);
}

std::int32_t rfm_previous(tRfmFile* file, void* buffer, std::int32_t size, int lock)
{
    return fetch(file, "J_previous", buffer, size, lock);
}

std::int32_t rfm_read(tRfmFile* file, void* buffer, std::int32_t size, std::int32_t key, int lock)
{
    if (!file_is_open(file) || !valid_buffer(file->conn, buffer, size))
        return 0;
    Outcome out;
    std::int32_t handle = file->handle;
    Principal record = octets(buffer, size);
    std::int16_t lock16 = static_cast<std::int16_t>(lock);
    // Same slots as fetch, with `key` in place of the buffer size.
    void* values[] = {&out.result, &out.status, &out.io, &handle, &record, &key, &lock16};
    std::int32_t result = finish(file->conn, "K_read", values, out);
    return received_length(result, record);
}

int rfm_start(tRfmFile* file, const void* key, std::int32_t size, std::int32_t keyNumber,
    std::int32_t keyLength, int mode)
{
    if (!file_is_open(file) || !valid_buffer(file->conn, key, size))
        return 0;
    Outcome out;
    std::int32_t handle = file->handle;
    Principal bytes = octets(key, size);
    std::int16_t mode16 = static_cast<std::int16_t>(mode);
    // The key bytes are followed by `keyNumber`, `keyLength` and `mode` narrowed to 16 bits.
    void* values[] = {
        &out.result, &out.status, &out.io, &handle, &bytes, &keyNumber, &keyLength, &mode16};
    return finish(file->conn, "L_start", values, out);
}

int rfm_write(tRfmFile* file, const void* record, std::int32_t length, int flag)
{
    return store(file, "F_write", record, length, flag);
}

int rfm_rewrite(tRfmFile* file, const void* record, std::int32_t length, int flag)
{
    return store(file, "G_rewrite", record, length, flag);
}

int rfm_delete(tRfmFile* file, const void* record, std::int32_t size)
{
    if (!file_is_open(file) || !valid_buffer(file->conn, record, size))
        return 0;
    // Counted as a write before the call, as in store.
    ++file->conn->writes;
    Outcome out;
    std::int32_t handle = file->handle;
    Principal bytes = octets(record, size);
    void* values[] = {&out.result, &out.status, &out.io, &handle, &bytes};
    return finish(file->conn, "H_delete", values, out);
}

int rfm_unlock(tRfmFile* file)
{
    return by_handle(file, "M_unlock");
}

int rfm_info(tRfmFile* file, std::int32_t code, char* buffer, std::int32_t size)
{
    if (!file_is_open(file) || !valid_buffer(file->conn, buffer, size))
        return 0;
    Outcome out;
    std::int32_t handle = file->handle;
    Principal text = octets(buffer, size);
    // `size` travels both as the Principal's capacity and in its own slot.
    void* values[] = {&out.result, &out.status, &out.io, &handle, &code, &text, &size};
    std::int32_t result = finish(file->conn, "Q_info", values, out);
    // The answer is read as a C string: keep it terminated inside the buffer.
    if (size > 0) {
        // Example: size 64 with 10 bytes received puts the NUL at index 10. A full 64-byte answer
        // loses its last byte to the NUL at index 63.
        std::uint32_t end = text.length < static_cast<std::uint32_t>(size) ? text.length : size - 1;
        buffer[end] = '\0';
    }
    return result;
}

int rfm_recover(tRfmFile* file)
{
    return by_handle(file, "U_recover");
}

int rfm_begin(tRfmConn* connection)
{
    return on_connection(connection, "R_begin");
}

int rfm_commit(tRfmConn* connection, std::int32_t flags)
{
    return on_connection(connection, "S_commit", &flags);
}

int rfm_rollback(tRfmConn* connection)
{
    // Counted before the call, like the writes in store.
    if (connection != nullptr)
        ++connection->writes;
    return on_connection(connection, "T_rollback");
}

int rfm_sync(tRfmConn* connection, std::int32_t value)
{
    return on_connection(connection, "N_sync", &value);
}

int rfm_remove(tRfmConn* connection, const char* name)
{
    return on_connection(connection, "O_remove", name);
}

int rfm_rename(tRfmConn* connection, const char* from, const char* to)
{
    return on_connection(connection, "P_rename", from, to);
}

int rfm_make(tRfmConn* connection, const char* name, const char* d1, const char* d2, const char* d3,
    const char* d4, const void* block)
{
    // The block is sent as exactly RFM_MAKE_BLOCK_SIZE bytes, or as an empty sequence when it is
    // null.
    Principal bytes = octets(block, block == nullptr ? 0 : RFM_MAKE_BLOCK_SIZE);
    return on_connection(connection, "A_make", name, d1, d2, d3, d4, &bytes);
}

int rfm_version(tRfmConn* connection, char* buffer, std::int32_t size)
{
    if (connection == nullptr || buffer == nullptr || size <= 0)
        return 0;
    // Cleared first so the buffer starts as an empty string.
    buffer[0] = '\0';
    StringBuf text {buffer, static_cast<std::uint32_t>(size)};
    // V_version has a single slot and no result or status outputs, so success is recorded as
    // status 0 here.
    void* values[] = {&text};
    if (!rfm_call(connection, "V_version", values))
        return 0;
    rfm_set_status(connection, RFM_OK, 0, nullptr);
    return 1;
}

namespace {

// The leading blank makes the token start a word. Text that begins with +X_fetch, or has it joined
// to a previous word, does not match.
constexpr char kBatchToken[] = " +X_fetch";

std::int32_t get_length(const unsigned char* p)
{
    // Big-endian 4-byte length; e.g. bytes 00 00 01 00 give 256. Values above 0x7fffffff give -1,
    // which callers reject.
    const std::uint32_t n = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
        std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    return n > 0x7fffffffu ? -1 : static_cast<std::int32_t>(n);
}

} // namespace

int rfm_batch_available(tRfmConn* connection)
{
    if (connection == nullptr)
        return 0;
    // The answer is cached per connection. A failed version call leaves it unknown, so the next
    // call asks again.
    if (connection->batch == RFM_BATCH_UNKNOWN) {
        char text[256];
        if (!rfm_version(connection, text, sizeof text))
            return 0;
        // The token is a word of its own: at the end or followed by a blank.
        const char* at = std::strstr(text, kBatchToken);
        // Example: fs +X_fetch and fs +X_fetch more match, while fs +X_fetchall does not.
        const char after = at != nullptr ? at[sizeof kBatchToken - 1] : '\0';
        connection->batch =
            at != nullptr && (after == '\0' || after == ' ') ? RFM_BATCH_YES : RFM_BATCH_NO;
    }
    return connection->batch == RFM_BATCH_YES ? 1 : 0;
}

int rfm_fetch_record(const void* buffer, std::int32_t length, std::int32_t* offset,
    const unsigned char** record, std::int32_t* recordLength)
{
    // At least four header bytes must remain after `offset`.
    if (buffer == nullptr || offset == nullptr || *offset < 0 || length - *offset < 4)
        return 0;
    const auto* p = static_cast<const unsigned char*>(buffer) + *offset;
    const std::int32_t n = get_length(p);
    // The record must fit in what is left after its header. Example: length 10, offset 0 and a
    // header of 6 put the record at bytes 4-9 and move offset to 10; a further call returns 0. On
    // failure offset is unchanged, and `record` points into `buffer` without copying.
    if (n < 0 || n > length - *offset - 4)
        return 0;
    if (record != nullptr)
        *record = p + 4;
    if (recordLength != nullptr)
        *recordLength = n;
    *offset += 4 + n;
    return 1;
}

std::int32_t rfm_fetch(tRfmFile* file, std::int32_t used, int direction, std::int32_t count,
    std::int32_t budget, std::int32_t size, void* buffer, std::int32_t capacity,
    std::int32_t* length)
{
    // Cleared first so every early return leaves `length` at 0.
    if (length != nullptr)
        *length = 0;
    if (!file_is_open(file) || !valid_buffer(file->conn, buffer, capacity))
        return 0;
    Outcome out;
    std::int32_t handle = file->handle;
    std::int16_t direction16 = static_cast<std::int16_t>(direction);
    Principal records = octets(buffer, capacity);
    // The slot order must match X_fetch: the outputs, handle, used, direction, count, budget and
    // size, then the record buffer.
    void* values[] = {&out.result, &out.status, &out.io, &handle, &used, &direction16, &count,
        &budget, &size, &records};
    if (!rfm_call(file->conn, "X_fetch", values))
        return 0;
    // The server's status is recorded before the reply is checked; a malformed reply then replaces
    // it with 147.
    rfm_set_status(file->conn, out.status, out.io, nullptr);
    const std::int32_t result = out.result;
    // The answer must hold exactly `result` whole records, none beyond `size`
    // and no more than asked for.
    const std::int32_t received = static_cast<std::int32_t>(records.length);
    std::int32_t offset = 0, n = 0, recordLength = 0;
    // Counting may go one past `result`, so a surplus record shows up as n != result. A record
    // longer than `size` stops the count early.
    while (n <= result && rfm_fetch_record(buffer, received, &offset, nullptr, &recordLength) &&
        recordLength <= size)
        ++n;
    // Example: result 2 with records of 10 and 20 bytes gives received 38, offset 38 and n 2,
    // which is accepted. A third record or trailing bytes are rejected.
    if (result < 0 || result > count || n != result || offset != received) {
        rfm_set_status(file->conn, RFM_COMM_FAILURE, 0, "malformed X_fetch reply");
        return 0;
    }
    if (length != nullptr)
        *length = received;
    return result;
}
