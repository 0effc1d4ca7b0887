// Invoke: GIOP calls to a remote object, whole or sent and received apart.
#include "rpc/invoke.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/iiopobj.h"
#include "rpc/message.h"
#include "rpc/runtime_log.h"

namespace {

// Calls carrying credentials are logged without their values.
bool carriesCredentials(const char* operation)
{
    // The length check keeps `operation + length - 6` inside the string, so names shorter than six
    // characters give false. For "user_login" (length 10) the compare starts at index 4 and
    // matches "_login". A null name never reaches this call, because `operationRow` rejects it
    // first.
    const std::size_t length = std::strlen(operation);
    return length >= 6 && std::strcmp(operation + length - 6, "_login") == 0;
}

// Writes the GIOP 1.0 Request fields in wire order: a service-context count of 0, the request id,
// response expected, the object key, the operation name and an empty principal. Then, in list
// order, it encodes each in and inout parameter. Returns 0 on the first write or encoding that
// fails, and otherwise the result of `GiopSetSize`.
int buildRequest(
    Invoke* inv, Exception* e, Message* m, const OperationEntry* row, void** values, bool logValues)
{
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    // Post-increment: the id written here is the one `Invoke_send` has already stored in
    // `*requestId`. An encoding that fails later still uses up the id.
    Message_putLong(m, inv->nextRequestId++);
    Message_putBoolean(m, 1);
    // A null target takes the null branch of `Message_putPrincipal` and sends a zero-length key.
    Message_putPrincipal(m, inv->target != nullptr ? inv->target->key : nullptr);
    Message_putString(m, row->name);
    if (!Message_putLong(m, 0))
        return 0;
    RPC_LOG("operation = %s, param in {", row->name);
    const int count = ParamDesc_count(row->params);
    for (int i = 0; i < count; ++i) {
        const ParamDesc& p = row->params[i];
        // Out parameters are skipped but keep their index, so `values[i]` always lines up with
        // `params[i]`.
        if (p.direction != PARAM_IN && p.direction != PARAM_INOUT)
            continue;
        // With no vector, each in value is encoded from null, which the header describes as
        // sending empty values.
        const void* value = values != nullptr ? values[i] : nullptr;
        if (!Message_encode(m, e, p.type, value))
            return 0;
        if (logValues)
            CORBA_Object_debug(value, p.type);
    }
    RPC_LOG("}");
    return GiopSetSize(m);
}

// Reads one reply message into m; 0 with the exception set on failure.
// *used: the bytes of m that may have been written.
int receiveReply(Invoke* inv, Exception* e, Message* m, std::int32_t* used)
{
    *used = static_cast<std::int32_t>(kGiopHeaderSize);
    // The fixed-size header is read first; it gives the body size and byte order needed to size
    // the buffer. `*used` already covers these bytes, so the next `emptyReply` clears them even
    // when a later step fails.
    if (!Connection_recv(inv->connection, e, m->start, kGiopHeaderSize))
        return 0;
    GiopHeaderInfo info {};
    if (!GiopCheckHeader(&info, m)) {
        EXCEPTION_SET(e, 4, "Error in reception");
        return 0;
    }
    if (info.type == GIOP_MessageError) {
        EXCEPTION_SET(e, 8, "Error in reception");
        return 0;
    }
    // The announced size is checked against `kMaxReplyBody` (64 MiB) before any growth, which also
    // keeps the `int32_t` sum in range. `Message_getBuffer` grows the capacity to header plus body
    // and sets the read byte order.
    if (info.bodySize > kMaxReplyBody ||
        Message_getBuffer(m, static_cast<std::int32_t>(kGiopHeaderSize + info.bodySize),
            info.byteOrder) == nullptr) {
        EXCEPTION_SET(e, 5, "Cannot hold a message body of %u bytes", info.bodySize);
        return 0;
    }
    *used = static_cast<std::int32_t>(kGiopHeaderSize + info.bodySize);
    RPC_LOG("receivedv = %u", info.bodySize);
    // A reply with an empty body needs no second read.
    if (info.bodySize > 0 &&
        !Connection_recv(inv->connection, e, m->start + kGiopHeaderSize,
            static_cast<std::int32_t>(info.bodySize)))
        return 0;
    return 1;
}

} // namespace

// Zeroed memory leaves `reply` null until `emptyReply` creates it, and makes request ids start at
// 0.
Invoke* Invoke_new()
{
    return static_cast<Invoke*>(std::calloc(1, sizeof(Invoke)));
}

int Invoke_init(Invoke* inv, Exception* e, IiopObj* target, const OperationEntry* table)
{
    // A missing table returns before any connection is made. Neither the Invoke nor the exception
    // is touched.
    if (table == nullptr)
        return 0;
    Connection* connection = Connection_new(target);
    if (connection == nullptr)
        return 0;
    // When the connect fails, the table and target are still stored, but the connection is deleted
    // and not kept.
    if (!Connection_connect(connection, e)) {
        Connection_delete(connection);
        inv->table = table;
        inv->target = target;
        return 0;
    }
    return Invoke_initConnection(inv, target, table, connection);
}

// Any connection held before is deleted before the new one is stored. Table and connection are
// stored even when null; only the return value reports them missing.
int Invoke_initConnection(
    Invoke* inv, IiopObj* target, const OperationEntry* table, Connection* connection)
{
    inv->table = table;
    inv->target = target;
    Connection_delete(inv->connection);
    inv->connection = connection;
    return table != nullptr && connection != nullptr ? 1 : 0;
}

namespace {

// The table row of an operation on a connected Invoke, or null with the
// exception set (codes 1 to 3; 5 without a connection).
const OperationEntry* operationRow(Invoke* inv, Exception* e, const char* operation)
{
    // The order of the checks decides the code. A fresh Invoke called with an empty name reports
    // 1, not 3, and an unknown name reports 2 before a missing connection would report 5.
    if (inv == nullptr || inv->table == nullptr) {
        EXCEPTION_SET(e, 1, "Invoke object not initialized");
        return nullptr;
    }
    if (operation == nullptr || operation[0] == '\0') {
        EXCEPTION_SET(e, 3, "Invalid name in Invoke");
        return nullptr;
    }
    const OperationEntry* row = OperationEntry_find(inv->table, operation);
    if (row == nullptr) {
        // For code 2 the exception message is the operation name itself.
        Exception_setFull(e, 2, operation, __FILE_NAME__, __LINE__);
        return nullptr;
    }
    if (inv->connection == nullptr) {
        EXCEPTION_SET(e, 5, "invalid connection status");
        return nullptr;
    }
    return row;
}

// The reply buffer, emptied of the last reply (bytes past a reply must read
// as zero); null when it cannot be allocated.
Message* emptyReply(Invoke* inv)
{
    // The buffer is created on first use. If creation fails, the next call tries again.
    if (inv->reply == nullptr) {
        inv->reply = Message_new();
        inv->replyUsed = 0;
        if (inv->reply == nullptr)
            return nullptr;
    }
    Message* m = inv->reply;
    // A buffer grown far past the usual replies is not kept.
    constexpr std::int32_t kKeptCapacity = 4 << 20;
    // The big buffer is only replaced when a new one can be had. If `Message_new` fails, the grown
    // buffer is kept and cleared as usual.
    if (m->capacity > kKeptCapacity) {
        Message* fresh = Message_new();
        if (fresh != nullptr) {
            Message_delete(m);
            inv->reply = m = fresh;
            inv->replyUsed = 0;
        }
    }
    // Only the bytes the last reply may have written are cleared, capped at the capacity. For
    // example, a 12-byte header plus a 188-byte body clears 200 bytes, not the whole allocation.
    if (inv->replyUsed > 0)
        std::memset(m->start, 0, static_cast<std::size_t>(std::min(inv->replyUsed, m->capacity)));
    inv->replyUsed = 0;
    // Reading starts from the front of the buffer.
    Message_seek(m, 0);
    return m;
}

} // namespace

int Invoke_send(
    Invoke* inv, Exception* e, const char* operation, void** values, std::uint32_t* requestId)
{
    const OperationEntry* row = operationRow(inv, e, operation);
    if (row == nullptr)
        return 0;
    // Operations whose names end in "_login" are sent normally, but their values are left out of
    // the log.
    const bool logValues = !carriesCredentials(operation);
    Message* m = Message_new();
    if (m == nullptr) {
        EXCEPTION_SET(e, 5, "Cannot allocate a message");
        return 0;
    }
    // The id is read before `buildRequest` post-increments it, so it is exactly the id carried by
    // the request sent.
    if (requestId != nullptr)
        *requestId = inv->nextRequestId;
    if (!buildRequest(inv, e, m, row, values, logValues)) {
        EXCEPTION_SET(e, 5, "Cannot encode the request of %s", operation);
        Message_delete(m);
        return 0;
    }
    // The offset after building equals the total message length, header included.
    const int sent = Connection_send(inv->connection, e, m->start, Message_offset(m));
    Message_delete(m);
    return sent;
}

int Invoke_receive(
    Invoke* inv, Exception* e, const char* operation, std::uint32_t requestId, void** values)
{
    const OperationEntry* row = operationRow(inv, e, operation);
    if (row == nullptr)
        return 0;
    const bool logValues = !carriesCredentials(operation);
    Message* reply = emptyReply(inv);
    if (reply == nullptr) {
        EXCEPTION_SET(e, 5, "Cannot allocate a message");
        return 0;
    }
    // `replyUsed` is updated by `receiveReply` even on failure, so the next reply clears whatever
    // this attempt wrote.
    if (!receiveReply(inv, e, reply, &inv->replyUsed))
        return 0;
    std::uint32_t contexts = 0, replyId = 0, status = 0;
    Message_getLong(reply, &contexts);
    // Each service context is an id long followed by an octet sequence, and they are skipped
    // without allocating. Skipping stops at the first one that cannot be read.
    for (std::uint32_t i = 0; i < contexts; ++i) {
        if (!Message_getLong(reply, nullptr) || !Message_getPrincipal(reply, nullptr, 1))
            break;
    }
    Message_getLong(reply, &replyId);
    Message_getLong(reply, &status);
    // A reply to another request fails the call with code 4, and that reply is consumed. With
    // pipelined sends, replies must therefore be received in the order the requests were sent.
    if (replyId != requestId) {
        EXCEPTION_SET(e, 4, "Reply %u to request %u", replyId, requestId);
        return 0;
    }
    int ok = 1;
    // Status 0 decodes results; any other status reads the peer's exception id instead.
    if (status == 0) {
        if (row->params != nullptr) {
            RPC_LOG("param out {");
            const int count = ParamDesc_count(row->params);
            // Decoding stops at the first value that does not fit, so out slots after it are left
            // untouched.
            for (int i = 0; i < count && ok; ++i) {
                const ParamDesc& p = row->params[i];
                if (p.direction != PARAM_OUT && p.direction != PARAM_INOUT)
                    continue;
                // `Message_decode` is called with allocate 0 and fills the caller's storage
                // through `slot`. For a string, `slot` is the caller's `StringBuf`, whose `data`
                // is what gets logged.
                void* slot = values != nullptr ? values[i] : nullptr;
                if (!Message_decode(reply, e, p.type, &slot, 0)) {
                    EXCEPTION_SET(e, 4, "Reply value %d of %s does not fit", i, operation);
                    ok = 0;
                } else if (logValues) {
                    const bool text = p.type->kind == tk_string && slot != nullptr;
                    CORBA_Object_debug(text ? static_cast<StringBuf*>(slot)->data : slot, p.type);
                }
            }
            RPC_LOG("}");
        }
    } else {
        // `Message_getString` leaves `id` null for a zero-length id, so the exception message
        // becomes "". Its heap copy is freed once `Exception_setFull` has been given it.
        char* id = nullptr;
        Message_getString(reply, &id);
        Exception_setFull(e, 6, id != nullptr ? id : "", __FILE_NAME__, __LINE__);
        std::free(id);
        ok = 0;
    }
    return ok;
}

// The reply is only awaited when the send succeeded. Both halves use the same vector: in slots on
// the way out, out slots on the way back.
int Invoke_invoke(Invoke* inv, Exception* e, const char* operation, void** values)
{
    std::uint32_t requestId = 0;
    return Invoke_send(inv, e, operation, values, &requestId) &&
        Invoke_receive(inv, e, operation, requestId, values);
}

// Deletes the owned connection and reply buffer. The target and table are not freed.
void Invoke_delete(Invoke* inv)
{
    if (inv == nullptr)
        return;
    Connection_delete(inv->connection);
    Message_delete(inv->reply);
    std::free(inv);
}
