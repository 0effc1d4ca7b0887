// The TCP side of "brindle serve": listens, gives every accepted connection a
// thread of its own with a Session, and reads GIOP messages (bounded by the
// configured maximum body size, and by kMaxBodyBeforeLogin until the login)
// until the client leaves, fails to log in in time, or stays idle too long.
// At most maxConnections are served at once. Thread-safe: stop()
// may be called from any thread or from a signal handler.
//
// Call order: listen() → run() (returns after stop()) → destruction. When run()
// returns, every connection has been closed and its thread joined; each
// session rolled back its open transaction and released its locks.
#pragma once

#include "fileserver/session.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brindle {

struct ServeOptions {
    std::string bind = "127.0.0.1";
    int port = 10997; // 0: any free port
    std::uint32_t maxBody = 16u << 20;
    // Connections served at once; one more is closed as soon as it is accepted.
    int maxConnections = 128;
    // A connection must log in within this time of being accepted.
    int loginTimeoutMs = 10'000;
    // A logged-in connection that sends nothing for this long is closed (0: never).
    int idleTimeoutMs = 3'600'000;
};

// Largest message body accepted before a successful login (a login needs a few
// dozen bytes); a larger one is answered with MessageError and closes the connection.
inline constexpr std::uint32_t kMaxBodyBeforeLogin = 4096;

class Server {
public:
    Server(ServerContext& context, ServeOptions options);
    ~Server();

    // Binds and listens; false with a message on failure.
    bool listen(std::string& error);
    int port() const { return port_; }
    void run();
    // Async-signal-safe: only writes one byte to a pipe.
    void stop();

private:
    // fd belongs to the connection's thread while it runs; only the reaper closes it.
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done {false};
    };
    void serve(Connection& c, std::uint64_t id, std::string peer);
    void reap(bool all);

    ServerContext& ctx_;
    ServeOptions options_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::uint64_t nextId_ = 1;
    std::atomic<int> active_ {0}; // connections whose thread runs
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace brindle
