// The scripted GIOP file server used by the client tests.
#include "fsclient/fake_server.h"

#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/rfm_params.h"
#include "support/socket_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace fake {

namespace {

// Reads one whole GIOP message into a new Message, positioned after the header.
Message* receive(int fd)
{
    Message* m = Message_new();
    if (m == nullptr)
        return nullptr;
    GiopHeaderInfo info {};
    // Only the header is read and checked first. The declared body size is capped at 1 << 24 bytes
    // so that the int32 cast below stays positive and no oversized buffer is requested.
    if (!testsupport::ReadAll(fd, m->start, kGiopHeaderSize) || !GiopCheckHeader(&info, m) ||
        info.bodySize > (1u << 24)) {
        Message_delete(m);
        return nullptr;
    }
    std::int32_t size = static_cast<std::int32_t>(info.bodySize);
    // Message_getBuffer sizes the buffer to header plus body and takes the header's byte order, so
    // later get calls decode in the sender's order; the body lands right after the header bytes
    // already in place.
    if (Message_getBuffer(m, kGiopHeaderSize + size, info.byteOrder) == nullptr ||
        !testsupport::ReadAll(fd, m->start + kGiopHeaderSize, static_cast<std::size_t>(size))) {
        Message_delete(m);
        return nullptr;
    }
    // Leaves the cursor at the first body byte, where serve begins with the service context count.
    Message_seek(m, kGiopHeaderSize);
    return m;
}

const OperationEntry* find_operation(const std::string& name)
{
    // Scans rfm_methods linearly up to the entry whose name is null; an unknown name yields null,
    // which serve answers with BAD_OPERATION.
    for (const OperationEntry* row = rfm_methods; row->name != nullptr; ++row)
        if (name == row->name)
            return row;
    return nullptr;
}

} // namespace

std::int32_t Call::longArg(int index) const
{
    // args.at throws std::out_of_range past the parameter list; the slot must hold a decoded in or
    // inout value of this type, since out slots stay null.
    return *static_cast<const std::int32_t*>(args.at(index));
}

std::int16_t Call::shortArg(int index) const
{
    return *static_cast<const std::int16_t*>(args.at(index));
}

std::string Call::stringArg(int index) const
{
    const char* text = static_cast<const char*>(args.at(index));
    // A null slot reads as the empty string.
    return text == nullptr ? std::string() : std::string(text);
}

std::vector<std::uint8_t> Call::octetsArg(int index) const
{
    const Principal* p = static_cast<const Principal*>(args.at(index));
    if (p == nullptr || p->data == nullptr)
        return {};
    // Copies exactly length bytes, so zero bytes inside survive; a null sequence or null data
    // gives an empty vector.
    return std::vector<std::uint8_t>(p->data, p->data + p->length);
}

Reply values(std::function<void(Message*)> body)
{
    Reply r;
    r.kind = Reply::Values;
    r.body = std::move(body);
    return r;
}

void putOutcome(Message* m, std::int32_t result, std::int16_t status, std::int32_t io)
{
    // Written in the order result, status, secondary status, the three leading outputs that
    // outcome sends.
    Message_putLong(m, static_cast<std::uint32_t>(result));
    Message_putShort(m, static_cast<std::uint16_t>(status));
    Message_putLong(m, static_cast<std::uint32_t>(io));
}

void putOctets(Message* m, const std::vector<std::uint8_t>& bytes)
{
    Principal p {
        const_cast<unsigned char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size())};
    Message_putPrincipal(m, &p);
}

void putOctets(Message* m, const std::string& bytes)
{
    // Goes through the bytes rather than c_str, so a string holding NUL bytes is sent whole.
    putOctets(m, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Reply outcome(std::int32_t result, std::int16_t status, std::int32_t io)
{
    // The lambda captures by value, so the reply stays usable after the Call and its args are
    // freed.
    return values([=](Message* m) { putOutcome(m, result, status, io); });
}

Reply systemException(const std::string& id)
{
    Reply r;
    r.kind = Reply::SystemException;
    r.exceptionId = id;
    return r;
}

Reply drop()
{
    Reply r;
    r.kind = Reply::Drop;
    return r;
}

Reply challenge(const std::vector<std::uint8_t>& bytes)
{
    return values([bytes](Message* m) { putOctets(m, bytes); });
}

Reply acceptLogin(const Call& call)
{
    // D_init gets 16 bytes each equal to 7, W_login gets outcome 1, and E_exit gets a single long
    // 1; any other operation gets result 0 with status 127.
    if (call.operation == "D_init")
        return challenge(std::vector<std::uint8_t>(16, 7));
    if (call.operation == "W_login")
        return outcome(1);
    if (call.operation == "E_exit")
        return values([](Message* m) { Message_putLong(m, 1); });
    return outcome(0, 127);
}

Server::Server(Handler handler, int port) : handler_(std::move(handler))
{
    CORBA_init();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // Any failure closes the socket if it was opened and throws, so a constructed Server is always
    // listening.
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 128) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listenFd_ >= 0)
            ::close(listenFd_);
        throw std::runtime_error("fake server: cannot listen on loopback");
    }
    // With port 0 the kernel picks a free port, and getsockname above reads it back for port().
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, after listenFd_ and port_ are set.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

Server::~Server()
{
    // Setting stop_ and then shutting the listening socket down makes the blocked accept fail, so
    // acceptLoop returns and the join can finish.
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listenFd_);
    // The acceptor is joined before workers_ is touched, so no worker can be added after the swap.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Shutting each connection down makes the worker's pending read fail, so serve leaves its
        // loop.
        for (int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Workers are joined outside the lock because serve takes mutex_ to record each request, so a
    // join under the lock could wait forever.
    for (auto& worker : workers)
        worker.join();
    // Sockets are closed only after every worker has stopped; serve only shuts them down, so no
    // descriptor number can be reused while it is still listed in fds_.
    for (int fd : fds_)
        ::close(fd);
}

std::vector<Seen> Server::seen() const
{
    std::lock_guard lock(mutex_);
    return seen_;
}

void Server::acceptLoop()
{
    // Connections are numbered from 0 in accept order; the number is copied into the worker for
    // Call::connection and Seen.
    int number = 0;
    while (!stop_) {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            return;
        // fds_ and workers_ are changed under mutex_ because the destructor reads them.
        std::lock_guard lock(mutex_);
        fds_.push_back(fd);
        workers_.emplace_back([this, fd, number] { serve(fd, number); });
        ++number;
    }
}

void Server::serve(int fd, int number)
{
    for (;;) {
        Message* request = receive(fd);
        if (request == nullptr) {
            // closed_ counts only streams that ended or broke while a request was awaited; a Drop
            // reply leaves by the other break and is not counted.
            ++closed_;
            break;
        }
        Call call;
        call.connection = number;
        // The request follows the GIOP 1.0 layout: service contexts, request id, response flag,
        // object key, operation and principal. Only the id and the operation are kept.
        std::uint32_t contexts = 0;
        Message_getLong(request, &contexts);
        // Each context is an id long and an octet sequence, both discarded; at most 16 are
        // skipped.
        for (std::uint32_t i = 0; i < contexts && i < 16; ++i) {
            Principal* data = nullptr;
            Message_getLong(request, nullptr);
            Message_getPrincipal(request, &data, 1);
            Principal_delete(data);
        }
        int expected = 0;
        Principal* key = nullptr;
        char* operation = nullptr;
        Principal* principal = nullptr;
        Message_getLong(request, &call.requestId);
        Message_getBoolean(request, &expected);
        Message_getPrincipal(request, &key, 1);
        Message_getString(request, &operation);
        Message_getPrincipal(request, &principal, 1);
        call.operation = operation == nullptr ? "" : operation;
        std::free(operation);
        Principal_delete(key);
        Principal_delete(principal);

        const OperationEntry* row = find_operation(call.operation);
        call.params = row == nullptr ? nullptr : row->params;
        int count = ParamDesc_count(call.params);
        // Every slot starts null and only in and inout parameters are decoded, so out slots stay
        // null for the handler.
        call.args.assign(static_cast<std::size_t>(count), nullptr);
        // Decode errors collect in this Exception and are discarded.
        Exception* exception = Exception_new();
        for (int i = 0; i < count; ++i) {
            const ParamDesc& p = call.params[i];
            if (p.direction == PARAM_IN || p.direction == PARAM_INOUT)
                Message_decode(
                    request, exception, p.type, &call.args[static_cast<std::size_t>(i)], 1);
        }
        Exception_delete(exception);
        Message_delete(request);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so even a dropped request appears in seen().
            seen_.push_back(Seen {call.operation, call.requestId, number});
        }

        Reply reply = row == nullptr ? systemException("IDL:omg.org/CORBA/BAD_OPERATION:1.0")
                                     : handler_(call);
        // The decoded arguments are freed right after the handler returns, so a reply body must
        // hold copies of what it writes.
        for (int i = 0; i < count; ++i)
            CORBA_Object_delete(call.args[static_cast<std::size_t>(i)], call.params[i].type);
        if (reply.kind == Reply::Drop)
            break;

        Message* m = Message_new();
        // GiopHeader leaves the size open, and GiopSetSize fills it in once the body is written.
        GiopHeader(m, GIOP_Reply);
        Message_putLong(m, 0);
        Message_putLong(m, call.requestId);
        if (reply.kind == Reply::Values) {
            // Reply status 0 is GIOP's no-exception case, after which the handler's body writes
            // the out values.
            Message_putLong(m, 0);
            if (reply.body)
                reply.body(m);
        } else {
            // Status 2 marks a system exception: its repository id, minor code 0, then completion
            // status 1, which CORBA defines as COMPLETED_NO.
            Message_putLong(m, 2);
            Message_putString(m, reply.exceptionId.c_str());
            Message_putLong(m, 0);
            Message_putLong(m, 1);
        }
        GiopSetSize(m);
        bool sent = testsupport::SendAll(fd, m->start, static_cast<std::size_t>(Message_offset(m)));
        Message_delete(m);
        // A failed send ends the connection just as a drop does.
        if (!sent)
            break;
    }
    // Dropping mid-way closes the socket so the client sees the end of the stream.
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace fake
