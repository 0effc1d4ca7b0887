// In-memory sessions: building replies and decoding sent requests.
#include "wire_fixture.h"

#include <cstring>

#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"

namespace {

// Consumes m. The header's size field is set first, then the bytes from the buffer start up to the
// current write offset are copied out before the message is deleted.
Bytes finish(Message* m)
{
    GiopSetSize(m);
    Bytes out(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return out;
}

// Every reply begins with a zero context count, the request id and the reply status: 0 from
// okReply, 2 from exceptionReply.
Message* replyHeader(std::uint32_t requestId, std::uint32_t status)
{
    CORBA_init();
    Message* m = Message_new();
    GiopHeader(m, GIOP_Reply);
    Message_putLong(m, 0);
    Message_putLong(m, requestId);
    Message_putLong(m, status);
    return m;
}

} // namespace

// Only the non-IN parameters of op are encoded, and they take the entries of outs in list order.
// Once outs runs out, a null value is passed, which the header says encodes as zero or empty. For
// example, zeroReply passes only &rc, so rc fills the first output and every later output gets
// null.
Bytes okReply(ClientOp op, std::uint32_t requestId, const std::vector<const void*>& outs)
{
    Message* m = replyHeader(requestId, 0);
    const ParamDesc* params = clientOperation(op).params;
    std::size_t next = 0;
    for (int i = 0; i < ParamDesc_count(params); ++i) {
        if (params[i].direction == PARAM_IN)
            continue;
        const void* value = next < outs.size() ? outs[next] : nullptr;
        ++next;
        Message_encode(m, nullptr, params[i].type, value);
    }
    return finish(m);
}

// rc is local but lives until okReply returns, and okReply has encoded it by then.
Bytes zeroReply(ClientOp op, std::uint32_t requestId, std::int32_t rc)
{
    return okReply(op, requestId, {&rc});
}

// Status 2 is followed by the exception id, minor code 0 and completion value 1.
Bytes exceptionReply(std::uint32_t requestId, const char* exceptionId)
{
    Message* m = replyHeader(requestId, 2);
    Message_putString(m, exceptionId);
    Message_putLong(m, 0);
    Message_putLong(m, 1);
    return finish(m);
}

// The body size is the whole length minus the fixed header, written at kGiopSizeOffset in host
// byte order with no swapping.
void patchSize(Bytes& message)
{
    const auto size = static_cast<std::uint32_t>(message.size() - kGiopHeaderSize);
    std::memcpy(message.data() + kGiopSizeOffset, &size, 4);
}

// Each slot is freed with the type of the parameter at the same index. Slots are filled only when
// an operation row was found, so params is set whenever slots is not empty.
DecodedRequest::~DecodedRequest()
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        CORBA_Object_delete(slots[i], params[i].type);
}

// Walks back-to-back messages and stops at the first bad header or truncated body, so trailing
// partial bytes are dropped without error. Each request header is read in wire order: context
// count, request id, response flag, object key, operation name, then the requesting principal,
// which is discarded.
std::vector<std::unique_ptr<DecodedRequest>> decodeRequests(
    const unsigned char* bytes, std::size_t size)
{
    CORBA_init();
    std::vector<std::unique_ptr<DecodedRequest>> out;
    std::size_t at = 0;
    while (at + kGiopHeaderSize <= size) {
        Message* m = Message_new();
        // Only the header is copied first, so that GiopCheckHeader can read the byte order and
        // body size before the buffer is sized for the whole message.
        std::memcpy(Message_getBuffer(m, kGiopHeaderSize, 1), bytes + at, kGiopHeaderSize);
        GiopHeaderInfo info {};
        if (!GiopCheckHeader(&info, m) || at + kGiopHeaderSize + info.bodySize > size) {
            Message_delete(m);
            break;
        }
        // The buffer is resized for header plus body in the message's own byte order, and the body
        // is copied in right after the header bytes.
        unsigned char* start = Message_getBuffer(
            m, static_cast<std::int32_t>(kGiopHeaderSize + info.bodySize), info.byteOrder);
        std::memcpy(start + kGiopHeaderSize, bytes + at + kGiopHeaderSize, info.bodySize);
        auto request = std::make_unique<DecodedRequest>();
        std::uint32_t contexts = 0;
        int expected = 0;
        Principal* key = nullptr;
        char* name = nullptr;
        Message_getLong(m, &contexts);
        Message_getLong(m, &request->requestId);
        Message_getBoolean(m, &expected);
        // The object key is not needed, so it is freed at once. The nullptr target on the next
        // principal read skips that field.
        Message_getPrincipal(m, &key, 1);
        Message_getString(m, &name);
        Message_getPrincipal(m, nullptr, 1);
        Principal_delete(key);
        request->responseExpected = expected != 0;
        // A missing name becomes an empty operation, which finds no row and leaves params null and
        // slots empty.
        request->operation = name != nullptr ? name : "";
        std::free(name);
        const OperationEntry* row =
            OperationEntry_find(clientOperations, request->operation.c_str());
        if (row != nullptr) {
            request->params = row->params;
            // One slot per parameter. Only IN and INOUT values are decoded, so OUT slots stay
            // null.
            request->slots.assign(static_cast<std::size_t>(ParamDesc_count(row->params)), nullptr);
            for (std::size_t i = 0; i < request->slots.size(); ++i) {
                const int direction = row->params[i].direction;
                if (direction == PARAM_IN || direction == PARAM_INOUT)
                    Message_decode(m, nullptr, row->params[i].type, &request->slots[i], 1);
            }
        }
        Message_delete(m);
        out.push_back(std::move(request));
        // Moves past this message's header and body to the next message.
        at += kGiopHeaderSize + info.bodySize;
    }
    return out;
}

// The pipe reads straight out of input_'s storage, so input_ must not change size while the
// session is alive.
MemorySession::MemorySession(Bytes replies) : input_(std::move(replies))
{
    pipe_.input = input_.data();
    pipe_.inputSize = input_.size();
    session.attach(Connection_newMemory(nullptr, &pipe_));
    client.setRowsets(0);
}

// The session is closed before the pipe it reads from is freed.
MemorySession::~MemorySession()
{
    session.close();
    MemoryPipe_free(&pipe_);
}

// Decodes everything the session has written so far, anew on each call.
std::vector<std::unique_ptr<DecodedRequest>> MemorySession::sent() const
{
    return decodeRequests(pipe_.output, pipe_.outputSize);
}

// Concatenates the replies in list order.
Bytes join(std::initializer_list<Bytes> replies)
{
    Bytes out;
    for (const Bytes& r : replies)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}
