// The TCP side of "brindle serve": listens, gives every accepted connection a
// thread of its own with a Session, and reads GIOP messages (bounded by the
// configured maximum body size) until the client leaves. Thread-safe: stop()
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
};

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
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace brindle
