// Accepting connections and running each one's request loop on its own thread.
#include "fileserver/server.h"

#include "fileserver/dispatcher.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace brindle {

namespace {

// Bytes received from a client and not yet handled. One recv usually brings a
// whole request (often more), so most requests cost a single system call. The
// buffer grows only as bytes arrive, so an announced size alone never costs memory.
//
// Waiting for a request: with a sliding deadline (the idle time allowed after
// the last message) the first recv blocks under the socket's receive timeout
// (SO_RCVTIMEO, set only when the allowed time changes), so a request that
// comes in time costs no poll; the rest of a message split over several
// segments, and waits for a fixed deadline (the login), poll up to it.
class Inbox {
public:
    using Clock = std::chrono::steady_clock;
    enum class Fill { Ok, Closed, TimedOut };
    // No sliding wait: poll up to the deadline before every recv.
    static constexpr int kPollOnly = -1;

    explicit Inbox(int fd) : fd_(fd) { }

    // Makes at least n unread bytes available, waiting for the client until the
    // deadline at most. slideMs >= 0 says the deadline lies that many
    // milliseconds from now (0: no deadline at all); kPollOnly that it is fixed.
    Fill fill(std::size_t n, Clock::time_point deadline, int slideMs)
    {
        if (end_ - begin_ >= n)
            return Fill::Ok;
        if (begin_ > 0) {
            std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        bool blockingFirst = slideMs >= 0 && receiveTimeout(slideMs);
        while (end_ < n) {
            if (buf_.size() == end_)
                buf_.resize(std::max<std::size_t>(std::min(n, end_ + (1u << 20)), kChunk));
            if (blockingFirst) {
                blockingFirst = false;
                const ssize_t got = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
                if (got > 0) {
                    end_ += std::size_t(got);
                    continue;
                }
                if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                    return Fill::Closed;
                // Interrupted, or the receive timeout ran out: the deadline decides.
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return Fill::TimedOut;
            pollfd pfd {fd_, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, int(std::min<long long>(left, 60'000)));
            if (ready < 0 && errno != EINTR)
                return Fill::Closed;
            if (ready <= 0)
                continue;
            ssize_t got = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (got <= 0)
                return Fill::Closed;
            end_ += std::size_t(got);
        }
        return Fill::Ok;
    }
    std::span<std::uint8_t> peek(std::size_t n) { return {buf_.data() + begin_, n}; }
    void consume(std::size_t n)
    {
        begin_ += n;
        // Gives back the memory of a large message once it is handled.
        if (begin_ == end_ && buf_.size() > 4 * kChunk) {
            buf_.resize(kChunk);
            buf_.shrink_to_fit();
            begin_ = end_ = 0;
        }
    }

private:
    // Sets the socket's receive timeout to ms (0: none); false when that
    // fails, and the wait then polls.
    bool receiveTimeout(int ms)
    {
        if (ms == timeoutMs_)
            return true;
        timeval tv {ms / 1000, (ms % 1000) * 1000};
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return false;
        timeoutMs_ = ms;
        return true;
    }

    static constexpr std::size_t kChunk = 64 * 1024;
    int fd_;
    int timeoutMs_ = 0; // the socket's receive timeout; a new socket has none
    std::vector<std::uint8_t> buf_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

bool sendAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        n -= std::size_t(sent);
    }
    return true;
}

} // namespace

Server::Server(ServerContext& context, ServeOptions options)
    : ctx_(context), options_(std::move(options))
{
}

Server::~Server()
{
    reap(true);
    for (int fd : {listenFd_, wakeRead_, wakeWrite_})
        if (fd >= 0)
            ::close(fd);
}

bool Server::listen(std::string& error)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(options_.port));
    if (::inet_pton(AF_INET, options_.bind.c_str(), &addr.sin_addr) != 1) {
        error = "bad bind address " + options_.bind;
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) + ": " +
            std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
}

void Server::stop()
{
    if (wakeWrite_ >= 0) {
        char c = 1;
        [[maybe_unused]] auto n = ::write(wakeWrite_, &c, 1);
    }
}

void Server::run()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int n = ::poll(fds, 2, 1000);
        if (n < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        reap(false);
        if (n <= 0 || !(fds[0].revents & POLLIN))
            continue;
        sockaddr_in peer {};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: give the running connections time to close some.
            if (errno == EMFILE || errno == ENFILE) {
                if (ctx_.log)
                    ctx_.log("cannot accept a connection: too many open files");
                ::poll(nullptr, 0, 100);
            }
            continue;
        }
        char text[INET_ADDRSTRLEN] = "?";
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        std::string name = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
        if (active_ >= options_.maxConnections) {
            if (ctx_.log)
                ctx_.log("connection from " + name + " refused: " +
                    std::to_string(options_.maxConnections) + " connections are served already");
            ::close(fd);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        Connection& c = *conn;
        const std::uint64_t id = nextId_++;
        {
            std::lock_guard g(mutex_);
            connections_.push_back(std::move(conn));
        }
        ++active_;
        try {
            c.thread = std::thread([this, &c, id, name] { serve(c, id, name); });
        } catch (const std::exception&) {
            if (ctx_.log)
                ctx_.log("cannot start a thread for the connection from " + name);
            --active_;
            c.done = true; // the reaper closes the socket
        }
    }
    reap(true);
}

void Server::reap(bool all)
{
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard g(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                // Wakes a thread blocked reading from its client. The socket
                // stays open until the thread is joined below, so this never
                // reaches a descriptor the system has handed out again.
                if (all && !(*it)->done)
                    ::shutdown((*it)->fd, SHUT_RDWR);
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
    }
}

void Server::serve(Connection& c, std::uint64_t id, std::string peer)
{
    if (ctx_.log)
        ctx_.log("connection " + std::to_string(id) + " from " + peer);
    try {
        Session session(ctx_, id);
        session.setPeer(peer.substr(0, peer.rfind(':')));
        Inbox inbox(c.fd);
        std::vector<std::uint8_t> reply;
        const auto loginDeadline =
            Inbox::Clock::now() + std::chrono::milliseconds(options_.loginTimeoutMs);
        // How long the client may keep us waiting for the rest of a message, too.
        auto deadline = [&] {
            if (!session.loggedIn())
                return loginDeadline;
            if (options_.idleTimeoutMs <= 0)
                return Inbox::Clock::time_point::max();
            return Inbox::Clock::now() + std::chrono::milliseconds(options_.idleTimeoutMs);
        };
        // The idle time slides with each message; the login deadline is fixed.
        auto slide = [&] {
            if (!session.loggedIn())
                return Inbox::kPollOnly;
            return std::max(options_.idleTimeoutMs, 0);
        };
        auto fill = [&](std::size_t n) {
            Inbox::Fill f = inbox.fill(n, deadline(), slide());
            if (f == Inbox::Fill::TimedOut)
                session.log(session.loggedIn() ? "idle for too long" : "no login in time");
            return f == Inbox::Fill::Ok;
        };
        for (;;) {
            if (!fill(12))
                break;
            std::uint32_t body = 0;
            const std::uint32_t limit = session.loggedIn()
                ? options_.maxBody
                : std::min(options_.maxBody, kMaxBodyBeforeLogin);
            if (!giopBodySize(inbox.peek(12), body) || body > limit) {
                session.log(body > limit ? "message body of " + std::to_string(body) +
                            " bytes refused" + (session.loggedIn() ? "" : " before login")
                                         : "not a GIOP 1.0 message");
                reply = messageError();
                sendAll(c.fd, reply.data(), reply.size());
                break;
            }
            const std::size_t total = 12 + std::size_t(body);
            if (!fill(total))
                break;
            const auto message = inbox.peek(total);
            After after = handleMessage(session, message, reply);
            inbox.consume(total);
            if (!reply.empty() && !sendAll(c.fd, reply.data(), reply.size()))
                break;
            if (after == After::Close || session.finished())
                break;
        }
    } catch (const std::exception& e) {
        // Out of memory and the like end this connection only.
        if (ctx_.log)
            ctx_.log("connection " + std::to_string(id) + " ended by an error: " + e.what());
    }
    // The client sees the end at once; the descriptor itself is closed by the
    // reaper once this thread is joined.
    ::shutdown(c.fd, SHUT_RDWR);
    if (ctx_.log)
        ctx_.log("connection " + std::to_string(id) + " closed");
    --active_;
    c.done = true;
}

} // namespace brindle
