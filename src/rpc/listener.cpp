// Listener: the request loop of the server.
#include "rpc/listener.h"

#include <cstdlib>

#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/runtime_log.h"

// This one flag is shared by every Listener. `serve` checks it after each request, and
// `Listener_goOver` clears it when a loop starts.
int CORBA_shutdown = 0;

namespace {

// These are the GIOP reply statuses; this file sends only `NO_EXCEPTION` and `SYSTEM_EXCEPTION`.
enum ReplyStatus : std::uint32_t { NO_EXCEPTION = 0, USER_EXCEPTION = 1, SYSTEM_EXCEPTION = 2 };
// The completion status written after minor code 0 in a system-exception reply.
constexpr std::uint32_t kCompletedNo = 1;
// Repository ids sent for an unknown operation and for arguments that cannot be decoded.
constexpr const char* kBadOperation = "IDL:omg.org/CORBA/BAD_OPERATION:1.0";
constexpr const char* kMarshal = "IDL:omg.org/CORBA/MARSHAL:1.0";

// Owns the three allocated fields filled by `readRequestHeader`. The destructor frees them when
// the request's scope in `serve` closes.
struct Request {
    Principal* key = nullptr;
    char* operation = nullptr;
    Principal* principal = nullptr;

    ~Request()
    {
        Principal_delete(key);
        std::free(operation);
        Principal_delete(principal);
    }
};

// Reads the GIOP 1.0 Request header. Fields past the received bytes read as zero;
// the service contexts are skipped up to the first one that cannot be read.
void readRequestHeader(Listener* l, Message* m, Request& r)
{
    std::uint32_t contexts = 0;
    Message_getLong(m, &contexts);
    for (std::uint32_t i = 0; i < contexts; ++i) {
        if (!Message_getLong(m, nullptr) || !Message_getPrincipal(m, nullptr, 1))
            break;
    }
    // Both fields are reset first, so a request cut short before them leaves 0. A request without
    // a response-expected byte then gets no reply.
    l->requestId = 0;
    l->responseExpected = 0;
    Message_getLong(m, &l->requestId);
    Message_getBoolean(m, &l->responseExpected);
    // Allocate mode 1 copies the key and principal out of the message, so they outlive it.
    Message_getPrincipal(m, &r.key, 1);
    Message_getString(m, &r.operation);
    Message_getPrincipal(m, &r.principal, 1);
    RPC_LOG("requsetId = %u", l->requestId);
    RPC_LOG("respExpec = %d", l->responseExpected);
    // The key is printed with an explicit length because its bytes carry no terminating NUL.
    RPC_LOG("key       = %u,[%.*s]", r.key != nullptr ? r.key->length : 0,
        r.key != nullptr ? static_cast<int>(r.key->length) : 0,
        r.key != nullptr ? reinterpret_cast<const char*>(r.key->data) : "");
    RPC_LOG("operation = [%s]", r.operation != nullptr ? r.operation : "");
}

// Builds and sends a Reply: out values for status 0, a system exception body otherwise.
int sendReply(Listener* l, Exception* e, std::uint32_t status, const ParamDesc* params, void** args,
    const char* exceptionId)
{
    Message* m = Message_new();
    if (m == nullptr) {
        EXCEPTION_SET(e, 5, "Cannot allocate the reply");
        return 0;
    }
    GiopHeader(m, GIOP_Reply);
    // A service-context count of 0, followed by the id of the request being answered.
    Message_putLong(m, 0);
    Message_putLong(m, l->requestId);
    Message_putLong(m, status);
    // With no exception, every non-in parameter (out and inout) is encoded in list order. Encoding
    // stops at the first one that fails.
    if (status == NO_EXCEPTION) {
        const int count = ParamDesc_count(params);
        for (int i = 0; i < count; ++i) {
            if (params[i].direction == PARAM_IN)
                continue;
            if (!Message_encode(m, e, params[i].type, args[i]))
                break;
        }
    } else {
        // A system-exception body: the repository id, minor code 0, then completion status NO.
        Message_putString(m, exceptionId);
        Message_putLong(m, 0);
        Message_putLong(m, kCompletedNo);
    }
    GiopSetSize(m);
    RPC_LOG("offsLenMess = %d", Message_offset(m) - kGiopHeaderSize);
    const int sent = Connection_send(l->connection, e, m->start, Message_offset(m));
    if (!sent)
        Exception_log(e);
    Message_delete(m);
    return sent;
}

// Handles one decoded request; returns 0 when the reply could not be sent.
int dispatch(Listener* l, Exception* e, Message* m, const OperationEntry* row)
{
    // The allocation has at least one slot, so `calloc` is never asked for zero elements. All
    // slots start null, which is how out slots reach the service method.
    const ParamDesc* params = row->params;
    const int count = ParamDesc_count(params);
    void** args = static_cast<void**>(
        std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(void*)));
    if (args == nullptr) {
        EXCEPTION_SET(e, 5, "Cannot allocate the arguments");
        return 0;
    }
    bool decoded = true;
    // Decoding stops at the first in or inout argument that cannot be read. Allocate mode 1 gives
    // each slot its own value.
    for (int i = 0; i < count && decoded; ++i) {
        if (params[i].direction == PARAM_IN || params[i].direction == PARAM_INOUT)
            decoded = Message_decode(m, e, params[i].type, &args[i], 1) != 0;
    }
    int sent = 1;
    if (decoded) {
        RPC_LOG("# args    = %d", count);
        // A row without a method still gets a reply, with its out slots left null.
        if (row->method != nullptr)
            row->method(args);
        if (l->responseExpected)
            sent = sendReply(l, e, NO_EXCEPTION, params, args, nullptr);
    } else {
        // Arguments that cannot be read are not handed to the service method.
        RPC_LOG("arguments of [%s] cannot be decoded", row->name);
        if (l->responseExpected)
            sent = sendReply(l, e, SYSTEM_EXCEPTION, nullptr, nullptr, kMarshal);
    }
    // Every slot is released by its parameter's type. That covers decoded inputs, partly decoded
    // ones and the out values the method stored.
    for (int i = 0; i < count; ++i)
        CORBA_Object_delete(args[i], params[i].type);
    std::free(args);
    return sent;
}

// Handles one request per pass, with a fresh message each time. The loop ends on a receive or
// header failure, a MessageError, an oversize body, a shutdown request or a reply that could not
// be sent.
void serve(Listener* l, Exception* e)
{
    for (;;) {
        Message* m = Message_new();
        if (m == nullptr) {
            EXCEPTION_SET(e, 5, "Cannot allocate a message");
            Exception_log(e);
            return;
        }
        // The table is checked on each pass, before anything is read from the connection.
        if (l->table == nullptr) {
            EXCEPTION_SET(e, 1, "Invoke object not initialized");
            Message_delete(m);
            return;
        }
        if (!Connection_recv(l->connection, e, m->start, kGiopHeaderSize)) {
            Exception_log(e);
            Message_delete(m);
            return;
        }
        GiopHeaderInfo info {};
        if (!GiopCheckHeader(&info, m)) {
            EXCEPTION_SET(e, 4, "Error in reception");
            Exception_log(e);
            Message_delete(m);
            return;
        }
        // A MessageError ends the loop without setting the exception.
        if (info.type == GIOP_MessageError) {
            RPC_LOG("type==MessageError");
            Message_delete(m);
            return;
        }
        // The size is bounded by `kMaxRequestBody` before growing, so the `int32_t` sum cannot
        // overflow.
        if (info.bodySize > kMaxRequestBody ||
            Message_getBuffer(m, static_cast<std::int32_t>(kGiopHeaderSize + info.bodySize),
                info.byteOrder) == nullptr) {
            EXCEPTION_SET(e, 5, "Cannot hold a message body of %u bytes", info.bodySize);
            Exception_log(e);
            Message_delete(m);
            return;
        }
        RPC_LOG("maj vers=%d", info.major);
        RPC_LOG("min vers=%d", info.minor);
        RPC_LOG("byteOrds=%d", info.byteOrder);
        RPC_LOG("type    =%d", info.type);
        RPC_LOG("size    =%u", info.bodySize);
        if (info.bodySize > 0 &&
            !Connection_recv(l->connection, e, m->start + kGiopHeaderSize,
                static_cast<std::int32_t>(info.bodySize))) {
            Exception_log(e);
            Message_delete(m);
            return;
        }
        int sent = 1;
        {
            // The inner scope frees the request's key, name and principal before the message goes
            // back to `Message_delete`.
            Request request;
            readRequestHeader(l, m, request);
            const OperationEntry* row = OperationEntry_find(l->table, request.operation);
            if (row != nullptr)
                sent = dispatch(l, e, m, row);
            else if (l->responseExpected)
                sent = sendReply(l, e, SYSTEM_EXCEPTION, nullptr, nullptr, kBadOperation);
        }
        Message_delete(m);
        // The shutdown flag is checked after the reply has been sent. The connection is deleted
        // and its field cleared, so `Listener_delete` does not delete it a second time.
        if (CORBA_shutdown) {
            Connection_delete(l->connection);
            l->connection = nullptr;
            return;
        }
        if (!sent)
            return;
    }
}

} // namespace

// Zeroed memory: no table, no reference and no connection.
Listener* Listener_new()
{
    return static_cast<Listener*>(std::calloc(1, sizeof(Listener)));
}

void Listener_goOver(
    Listener* l, Exception* e, const OperationEntry* table, IiopObj* objref, Connection* connection)
{
    // A null table keeps the one already set, so the loop can be restarted over a new connection.
    if (table != nullptr)
        l->table = table;
    l->objref = objref;
    // The old connection is deleted before the new one is checked. A null connection therefore
    // leaves the listener with none and returns code 5 without serving.
    Connection_delete(l->connection);
    l->connection = connection;
    // The flag is cleared so that a shutdown from an earlier loop does not end this one at once.
    CORBA_shutdown = 0;
    if (l->connection == nullptr) {
        EXCEPTION_SET(e, 5, "Cannot create connection");
        return;
    }
    serve(l, e);
}

void Listener_go(Listener* l, Exception* e, const OperationEntry* table, IiopObj* objref)
{
    // The connection made from `objref` is handed over to, and owned by, the listener.
    Listener_goOver(l, e, table, objref, Connection_new(objref));
}

void Listener_delete(Listener* l)
{
    if (l == nullptr)
        return;
    Connection_delete(l->connection);
    std::free(l);
}
