// Connection: byte transport over descriptors, TCP sockets or memory.
#include "rpc/connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "rpc/except.h"
#include "rpc/iiopobj.h"

namespace {

Connection* makeConnection(IiopObj* target)
{
    // calloc leaves every field zero: no read-ahead buffer, an empty ahead range, both time-outs 0
    // (no limit) and no pipe; only the socket and the status-2 descriptors need setting.
    auto* c = static_cast<Connection*>(std::calloc(1, sizeof(Connection)));
    if (c == nullptr)
        return nullptr;
    c->target = target;
    c->sock = -1;
    c->status = CONN_STDIO;
    c->inFd = 0;
    c->outFd = 1;
    return c;
}

// Grows the output by doubling from 4096: with size 4000 and capacity 4096, appending 200 bytes
// raises the capacity to 8192. Returns 0 when realloc fails, leaving the earlier output intact.
int appendSent(MemoryPipe* p, const void* bytes, std::size_t length)
{
    if (p->outputSize + length > p->outputCapacity) {
        std::size_t capacity = p->outputCapacity == 0 ? 4096 : p->outputCapacity;
        while (capacity < p->outputSize + length)
            capacity *= 2;
        auto* grown = static_cast<unsigned char*>(std::realloc(p->output, capacity));
        if (grown == nullptr)
            return 0;
        p->output = grown;
        p->outputCapacity = capacity;
    }
    // Skipping memcpy for zero bytes means a null bytes pointer with length 0 never reaches
    // memcpy.
    if (length > 0)
        std::memcpy(p->output + p->outputSize, bytes, length);
    p->outputSize += length;
    return 1;
}

// Reads shorter than this go through the read-ahead buffer, which is this large.
constexpr std::size_t kAheadBytes = 4096;

// Forgets the bytes read ahead (the stream they came from has ended).
void dropAhead(Connection* c)
{
    c->aheadBegin = c->aheadEnd = 0;
}

// Waits until the socket is readable; 1 ready, 0 expired, -1 failed.
int waitReadable(Connection* c)
{
    // The set is rebuilt on every call because select overwrites it with the ready descriptors.
    FD_ZERO(&c->readSet);
    FD_SET(c->sock, &c->readSet);
    timeval limit {
        static_cast<time_t>(c->timeoutSeconds), static_cast<suseconds_t>(c->timeoutMicroseconds)};
    int ready;
    do {
        // A signal interrupting select restarts the wait rather than counting as failure.
        ready = select(c->sock + 1, &c->readSet, nullptr, nullptr, &limit);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? 1 : (ready == 0 ? 0 : -1);
}

} // namespace

Connection* Connection_new(IiopObj* target)
{
    return makeConnection(target);
}

Connection* Connection_newFds(IiopObj* target, int inFd, int outFd)
{
    Connection* c = makeConnection(target);
    if (c != nullptr) {
        c->inFd = inFd;
        c->outFd = outFd;
    }
    return c;
}

Connection* Connection_newMemory(IiopObj* target, MemoryPipe* pipe)
{
    Connection* c = makeConnection(target);
    if (c != nullptr) {
        c->status = CONN_MEMORY;
        c->pipe = pipe;
    }
    return c;
}

void MemoryPipe_free(MemoryPipe* pipe)
{
    std::free(pipe->output);
    pipe->output = nullptr;
    pipe->outputSize = pipe->outputCapacity = 0;
}

int Connection_connect(Connection* c, Exception* e)
{
    if (c->target == nullptr || c->target->host == nullptr) {
        EXCEPTION_SET(e, 5, "Error on connection %d,%d\n", 0, 0);
        return 0;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(c->target->host, nullptr, &hints, &found);
    if (resolved != 0 || found == nullptr) {
        EXCEPTION_SET(e, 5, "Error on connection %d,%d\n", errno, resolved);
        return 0;
    }
    // Only the first resolved address is used; the port is filled in afterwards from the target,
    // in network byte order, because the lookup named no service.
    std::memcpy(&c->address, found->ai_addr, sizeof c->address);
    freeaddrinfo(found);
    c->address.sin_family = AF_INET;
    c->address.sin_port = htons(c->target->port);
    c->sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c->sock < 0) {
        EXCEPTION_SET(e, 5, "Error on connection %d,%d\n", errno, 0);
        return 0;
    }
    // Status becomes TCP before connect so that Connection_close, which acts only on TCP, closes
    // the socket when connecting fails; bytes read ahead from an earlier stream are dropped.
    c->status = CONN_TCP;
    dropAhead(c);
    int done;
    do {
        done = connect(c->sock, reinterpret_cast<sockaddr*>(&c->address), sizeof c->address);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
        EXCEPTION_SET(e, 5, "Error on connection %d,%d\n", errno, 0);
        Connection_close(c);
        return 0;
    }
    return 1;
}

int Connection_send(Connection* c, Exception* e, const void* bytes, std::int32_t length)
{
    if (c->status == CONN_MEMORY) {
        if (length < 0 || !appendSent(c->pipe, bytes, static_cast<std::size_t>(length))) {
            EXCEPTION_SET(e, 5, "Error writing on connection %d\n", ENOMEM);
            return 0;
        }
        return 1;
    }
    if (c->status != CONN_STDIO && c->status != CONN_TCP) {
        EXCEPTION_SET(e, 5, "invalid connection status");
        return 0;
    }
    const auto* at = static_cast<const unsigned char*>(bytes);
    // A negative length sends nothing and succeeds.
    std::size_t left = length < 0 ? 0 : static_cast<std::size_t>(length);
    // Loops until every byte is out, since write and send may take only part. EINTR retries, a
    // return of 0 fails with detail 0, and MSG_NOSIGNAL makes a closed peer an error return
    // instead of SIGPIPE.
    while (left > 0) {
        ssize_t n;
        if (c->status == CONN_STDIO)
            n = write(c->outFd, at, left);
        else
            n = send(c->sock, at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            EXCEPTION_SET(e, 5, "Error writing on connection %d\n", n < 0 ? errno : 0);
            return 0;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return 1;
}

int Connection_recv(Connection* c, Exception* e, void* buffer, std::int32_t n)
{
    auto* at = static_cast<unsigned char*>(buffer);
    const std::size_t wanted = n < 0 ? 0 : static_cast<std::size_t>(n);
    std::size_t got = 0;
    int error = 0;
    bool expired = false;
    if (c->status == CONN_MEMORY) {
        MemoryPipe* p = c->pipe;
        // Memory input is never waited for: what remains is copied, and the missing bytes produce
        // the 'expected' exception below.
        got = std::min(wanted, p->inputSize - p->inputPos);
        if (got > 0)
            std::memcpy(at, p->input + p->inputPos, got);
        p->inputPos += got;
    } else if (c->status == CONN_STDIO || c->status == CONN_TCP) {
        // Bytes kept from an earlier read are handed out first.
        got = std::min<std::size_t>(wanted, c->aheadEnd - c->aheadBegin);
        if (got > 0) {
            std::memcpy(at, c->ahead + c->aheadBegin, got);
            c->aheadBegin += static_cast<std::uint32_t>(got);
        }
        // Only TCP with a non-zero time-out waits in select; descriptors and untimed sockets block
        // in read or recv.
        const bool timed =
            c->status == CONN_TCP && (c->timeoutSeconds != 0 || c->timeoutMicroseconds != 0);
        while (got < wanted) {
            if (timed) {
                const int ready = waitReadable(c);
                if (ready <= 0) {
                    expired = ready == 0;
                    error = ready < 0 ? errno : 0;
                    break;
                }
            }
            // The buffer is empty here: a short read fills it instead.
            const std::size_t left = wanted - got;
            // A remainder under 4096 bytes reads a full 4096 into the read-ahead buffer; if that
            // allocation fails, reading goes straight into the caller's buffer.
            if (left < kAheadBytes && c->ahead == nullptr)
                c->ahead = static_cast<unsigned char*>(std::malloc(kAheadBytes));
            const bool viaAhead = left < kAheadBytes && c->ahead != nullptr;
            unsigned char* into = viaAhead ? c->ahead : at + got;
            const std::size_t room = viaAhead ? kAheadBytes : left;
            ssize_t r;
            if (c->status == CONN_STDIO)
                r = read(c->inFd, into, room);
            else
                r = recv(c->sock, into, room, 0);
            if (r < 0 && errno == EINTR)
                continue;
            // End of stream (r of 0) leaves error 0, so the 'expected' message reports how many
            // bytes arrived.
            if (r <= 0) {
                error = r < 0 ? errno : 0;
                break;
            }
            std::size_t taken = static_cast<std::size_t>(r);
            // Only what was asked for is copied out and the rest stays ahead: wanting 12 bytes
            // when recv returns 100 copies 12 and leaves aheadBegin 12, aheadEnd 100 for the next
            // call.
            if (viaAhead) {
                taken = std::min(taken, left);
                std::memcpy(at + got, c->ahead, taken);
                c->aheadBegin = static_cast<std::uint32_t>(taken);
                c->aheadEnd = static_cast<std::uint32_t>(r);
            }
            got += taken;
        }
    } else {
        EXCEPTION_SET(e, 5, "invalid connection status");
        return 0;
    }
    if (got == wanted)
        return 1;
    if (expired)
        EXCEPTION_SET(e, 7, "Timeout reading connection %d\n", c->sock);
    else if (error != 0)
        EXCEPTION_SET(e, 5, "Error reading connection %d\n", error);
    else
        EXCEPTION_SET(e, 5, "expected %d, red %d\n", n, static_cast<int>(got));
    return 0;
}

void Connection_close(Connection* c)
{
    // Status 2 descriptors are never closed here; after closing, status stays TCP with sock -1.
    if (c == nullptr || c->status != CONN_TCP || c->sock < 0)
        return;
    // Linger on with a time of 0 makes close reset the connection rather than shut it down in
    // order, discarding unsent data.
    linger reset {1, 0};
    setsockopt(c->sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(c->sock);
    c->sock = -1;
    dropAhead(c);
}

void Connection_delete(Connection* c)
{
    if (c == nullptr)
        return;
    Connection_close(c);
    // ahead is freed for every status, since status 2 uses it too.
    std::free(c->ahead);
    std::free(c);
}

int Connection_init()
{
    return 1;
}

int Connection_listen()
{
    return 1;
}

int Connection_exit()
{
    return 1;
}
