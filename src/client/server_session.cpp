// ServerSession: the byte stream to orla-server and the generic call over it.
#include "client/server_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/iiopobj.h"
#include "rpc/message.h"

namespace {

// The server accepts any object key; ours names the server's own reference.
unsigned char kObjectKey[] = "quilRPC";
// sizeof counts the terminating NUL, so the key bytes sent include it, the same as in the target
// built by connectTcp.
const Principal kObjectKeyBytes {kObjectKey, sizeof kObjectKey};

// A reused message is replaced once a large reply has grown it past this size.
constexpr std::int32_t kKeptMessageCapacity = 1 << 20;

std::string stripLineEnd(const char* text)
{
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// A kind at or beyond the Feature table's size counts as held by value.
bool heldByReference(const CORBA_TCKindDesc* type)
{
    return type->kind < static_cast<std::uint32_t>(kFeatureKinds) && Feature[type->kind].byRef != 0;
}

} // namespace

ServerSession::ServerSession()
{
    CORBA_init();
    exception_ = Exception_new();
}

// close() runs first, dropping the connection and reaping any child, before the messages and
// objects are freed.
ServerSession::~ServerSession()
{
    close();
    Message_delete(message_);
    Message_delete(parkedMessage_);
    IiopObj_delete(target_);
    Exception_delete(exception_);
}

// Only records the failure; the session stays open for further calls.
bool ServerSession::fail(int code, std::string message)
{
    failure_.code = code;
    failure_.message = std::move(message);
    return false;
}

// Used when the byte stream may be left in the middle of a message. Closing ends the session, so
// every later call is refused rather than reading out of step.
bool ServerSession::failStream(int code, std::string message)
{
    fail(code, std::move(message));
    close();
    return false;
}

// Code 5 and a generic text stand in when the failed call set no exception.
bool ServerSession::failFromException(bool endSession)
{
    const int code = exception_->isSet ? exception_->code : 5;
    std::string text = stripLineEnd(exception_->isSet ? exception_->message : "connection failure");
    return endSession ? failStream(code, std::move(text)) : fail(code, std::move(text));
}

// Takes ownership of connection, deleting it when no message can be allocated. The failure record
// and dirty_ start fresh.
bool ServerSession::open(Connection* connection)
{
    if (connection == nullptr)
        return fail(5, "Cannot create connection");
    if (message_ == nullptr)
        message_ = Message_new();
    if (message_ == nullptr || exception_ == nullptr) {
        Connection_delete(connection);
        return fail(5, "Cannot allocate a message");
    }
    connection_ = connection;
    dirty_ = 0;
    state_ = State::Open;
    failure_ = CallFailure {};
    return true;
}

// The server gets "-l<logFile>" only when a log file is named, then the port. If the connection
// object cannot be made, the parent's socket end is closed and the child reaped.
bool ServerSession::start(const SpawnOptions& options)
{
    if (state_ != State::Closed)
        return fail(5, "the session was already opened");
    grace_ = options.grace;
    std::vector<std::string> arguments;
    if (!options.logFile.empty())
        arguments.push_back("-l" + options.logFile);
    arguments.push_back(std::to_string(options.port));
    std::string error;
    const int fd = process_.spawn(options.program, arguments, &error);
    if (fd < 0)
        return fail(5, error);
    // A connected stream socket is driven as a TCP connection: its sends use
    // MSG_NOSIGNAL, so a server that has gone gives an error, never SIGPIPE.
    Connection* connection = Connection_new(nullptr);
    if (connection == nullptr) {
        ::close(fd);
        process_.reap(grace_);
        return fail(5, "Cannot create connection");
    }
    connection->status = CONN_TCP;
    connection->sock = fd;
    return open(connection);
}

// target_ stays owned by the session for the connection's life and is freed in the destructor.
bool ServerSession::connectTcp(const std::string& host, std::uint16_t port)
{
    if (state_ != State::Closed)
        return fail(5, "the session was already opened");
    IiopObj_delete(target_);
    target_ = IiopObj_new(port, kObjectKey, sizeof kObjectKey);
    if (target_ == nullptr || !IiopObj_setHost(target_, host.c_str()))
        return fail(5, "Cannot create connection");
    Connection* connection = Connection_new(target_);
    if (connection == nullptr)
        return fail(5, "Cannot create connection");
    Exception_clear(exception_);
    if (!Connection_connect(connection, exception_)) {
        Connection_delete(connection);
        return failFromException(false);
    }
    return open(connection);
}

// Takes ownership even when it refuses, deleting the connection.
bool ServerSession::attach(Connection* connection)
{
    if (state_ != State::Closed) {
        Connection_delete(connection);
        return fail(5, "the session was already opened");
    }
    return open(connection);
}

// A message grown past 1 MiB (for example by a 3 MB reply) is replaced. If no new one can be
// allocated, the old one is kept. Only the used prefix is zeroed, bounded by the capacity.
void ServerSession::resetMessage()
{
    if (message_->capacity > kKeptMessageCapacity) {
        Message* fresh = Message_new();
        if (fresh != nullptr) {
            Message_delete(message_);
            message_ = fresh;
            dirty_ = 0;
        }
    }
    // Unwritten bytes must read as zero: clear what the last message used.
    if (dirty_ > 0)
        std::memset(
            message_->start, 0, static_cast<std::size_t>(std::min(dirty_, message_->capacity)));
    Message_seek(message_, 0);
    dirty_ = 0;
}

// A posted call's reply is read first, so the next reply on the stream belongs to this request.
bool ServerSession::call(ClientOp op, void** values)
{
    if (op >= ClientOp::Count)
        return fail(2, "unknown operation");
    if (state_ != State::Open)
        return fail(5, "the session is not open");
    Exception_clear(exception_);
    if (!parkPosted())
        return false;
    return exchange(clientOperation(op), values);
}

// At most one call may await its reply. The request is sent now, and the reply is read by
// collect(), or set aside by the next call().
bool ServerSession::post(ClientOp op, void** values)
{
    if (op >= ClientOp::Count)
        return fail(2, "unknown operation");
    if (state_ != State::Open)
        return fail(5, "the session is not open");
    if (posted_)
        return fail(9, "another call is still waiting for its reply");
    Exception_clear(exception_);
    const OperationEntry& row = clientOperation(op);
    std::uint32_t requestId = 0;
    if (!sendRequest(row, values, &requestId))
        return false;
    posted_ = true;
    parked_ = false;
    postedRow_ = &row;
    postedId_ = requestId;
    return true;
}

bool ServerSession::collect(void** values)
{
    if (!posted_)
        return fail(9, "no call is waiting for its reply");
    if (state_ != State::Open) {
        posted_ = parked_ = false;
        return fail(5, "the session is not open");
    }
    Exception_clear(exception_);
    // posted_ is cleared before decoding, so a failed decode still frees the slot for another
    // post.
    const OperationEntry& row = *postedRow_;
    posted_ = false;
    if (parked_) {
        parked_ = false;
        // Read from the kept reply: swap it in, so that the next call resets it.
        std::swap(message_, parkedMessage_);
        std::swap(dirty_, parkedDirty_);
        return decodeReply(row, values, parkedStatus_);
    }
    std::uint32_t status = 0;
    return receiveReply(postedId_, &status) && decodeReply(row, values, status);
}

// Reads and drops an unread reply so the stream stays in step. A parked reply or a closed session
// needs no read.
void ServerSession::discard()
{
    if (!posted_)
        return;
    if (!parked_ && state_ == State::Open) {
        Exception_clear(exception_);
        std::uint32_t status = 0;
        receiveReply(postedId_, &status);
    }
    posted_ = parked_ = false;
}

// Reads the reply of the posted call, when it has not been read, into the
// kept message, so that the stream is at the reply of the next request.
bool ServerSession::parkPosted()
{
    if (!posted_ || parked_)
        return true;
    if (parkedMessage_ == nullptr) {
        parkedMessage_ = Message_new();
        parkedDirty_ = 0;
        if (parkedMessage_ == nullptr)
            return failStream(5, "Cannot allocate a message");
    }
    if (!receiveReply(postedId_, &parkedStatus_))
        return false;
    // The reply moves to parkedMessage_, and the former parked buffer becomes message_ for the
    // next request. collect() swaps them back.
    std::swap(message_, parkedMessage_);
    std::swap(dirty_, parkedDirty_);
    parked_ = true;
    return true;
}

bool ServerSession::exchange(const OperationEntry& row, void** values)
{
    std::uint32_t requestId = 0, status = 0;
    return sendRequest(row, values, &requestId) && receiveReply(requestId, &status) &&
        decodeReply(row, values, status);
}

// Writes the request header, then the fields in order: no service contexts, the request id, the
// response-expected flag, the object key, the operation name and an empty principal. The in and
// inout values follow. dirty_ is recorded before the size test, so a failed encode is still zeroed
// by the next reset.
bool ServerSession::sendRequest(const OperationEntry& row, void** values, std::uint32_t* requestId)
{
    resetMessage();
    Message* m = message_;
    *requestId = nextRequestId_++;
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0); // no service contexts
    Message_putLong(m, *requestId);
    Message_putBoolean(m, 1);
    Message_putPrincipal(m, &kObjectKeyBytes);
    Message_putString(m, row.name);
    bool encoded = Message_putLong(m, 0) != 0; // empty requesting principal
    const int count = ParamDesc_count(row.params);
    for (int i = 0; i < count && encoded; ++i) {
        const ParamDesc& p = row.params[i];
        if (p.direction == PARAM_IN || p.direction == PARAM_INOUT)
            encoded = Message_encode(m, exception_, p.type, values[i]) != 0;
    }
    dirty_ = Message_offset(m);
    if (!encoded || !GiopSetSize(m))
        return fail(5, std::string("Cannot encode the request of ") + row.name);
    // A failed send ends the session.
    if (!Connection_send(connection_, exception_, m->start, Message_offset(m)))
        return failFromException(true);
    return true;
}

// Reads the reply to `requestId` into the message, up to its status.
bool ServerSession::receiveReply(std::uint32_t requestId, std::uint32_t* status)
{
    // A large request may have replaced the message: take it again.
    resetMessage();
    Message* m = message_;
    dirty_ = kGiopHeaderSize;
    // The fixed-size header is read first; its body size decides how much more to read.
    if (!Connection_recv(connection_, exception_, m->start, kGiopHeaderSize))
        return failFromException(true);
    GiopHeaderInfo info {};
    if (!GiopCheckHeader(&info, m))
        return failStream(4, "Error in reception");
    if (info.type == GIOP_MessageError)
        return failStream(8, "Error in reception");
    if (info.type != GIOP_Reply)
        return failStream(4, "Unexpected message type " + std::to_string(info.type));
    // The body size is bounded by kMaxSessionReplyBody before the buffer is grown for it.
    if (info.bodySize > kMaxSessionReplyBody ||
        Message_getBuffer(m, static_cast<std::int32_t>(kGiopHeaderSize + info.bodySize),
            info.byteOrder) == nullptr)
        return failStream(
            5, "Cannot hold a reply body of " + std::to_string(info.bodySize) + " bytes");
    // dirty_ covers the whole body before it is received, so a partly filled body is still zeroed
    // by the next reset.
    dirty_ = kGiopHeaderSize + static_cast<std::int32_t>(info.bodySize);
    if (info.bodySize > 0 &&
        !Connection_recv(connection_, exception_, m->start + kGiopHeaderSize,
            static_cast<std::int32_t>(info.bodySize)))
        return failFromException(true);

    std::uint32_t contexts = 0, replyId = 0;
    bool read = Message_getLong(m, &contexts) != 0;
    // Each service context's id and data are read and discarded; the data is freed each time.
    for (std::uint32_t i = 0; i < contexts && read; ++i) {
        Principal* data = nullptr;
        read = Message_getLong(m, nullptr) && Message_getPrincipal(m, &data, 1);
        Principal_delete(data);
    }
    read = read && Message_getLong(m, &replyId) && Message_getLong(m, status);
    if (!read)
        return failStream(4, "Error in reception");
    // A reply to another request means the stream is out of step.
    if (replyId != requestId)
        return failStream(
            4, "Reply " + std::to_string(replyId) + " to request " + std::to_string(requestId));
    return true;
}

// Decodes the out-values of a reply read up to its status.
bool ServerSession::decodeReply(const OperationEntry& row, void** values, std::uint32_t status)
{
    Message* m = message_;
    // A non-zero status carries an id string, which becomes the failure text. This fails with 6
    // but keeps the session open.
    if (status != 0) {
        char* id = nullptr;
        Message_getString(m, &id);
        std::string text = id != nullptr ? id : "";
        std::free(id);
        return fail(6, text.empty() ? "reply status " + std::to_string(status) : text);
    }
    const int count = ParamDesc_count(row.params);
    for (int i = 0; i < count; ++i) {
        const ParamDesc& p = row.params[i];
        if (p.direction != PARAM_OUT && p.direction != PARAM_INOUT)
            continue;
        int decoded;
        // By-reference kinds pass values[i] itself as the void** with a final 1. Others pass the
        // address of a local copy of values[i] with 0, so a change Message_decode makes to that
        // pointer never reaches values[i].
        if (heldByReference(p.type)) {
            decoded = Message_decode(m, exception_, p.type, static_cast<void**>(values[i]), 1);
        } else {
            void* slot = values[i];
            decoded = Message_decode(m, exception_, p.type, &slot, 0);
        }
        if (!decoded)
            return fail(
                4, "Reply value " + std::to_string(i) + " of " + row.name + " cannot be read");
    }
    return true;
}

void ServerSession::endAfterShutdown()
{
    close();
}

// A posted call is forgotten without reading its reply. reap() may block up to grace_; with no
// child, as after connectTcp, it returns at once. Only an open session becomes Ended, and start
// and connect accept only Closed, so a closed session cannot be reopened.
void ServerSession::close()
{
    posted_ = parked_ = false;
    if (connection_ != nullptr) {
        Connection_delete(connection_);
        connection_ = nullptr;
    }
    process_.reap(grace_);
    if (state_ == State::Open)
        state_ = State::Ended;
}
