// A loopback TCP listener on a free port that plays the socket-activation
// service: it accepts one connection and starts orla-server on it, the way
// inetd or systemd (Accept=yes) would.
#pragma once

#include <cstdint>

#include <sys/types.h>

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 0 when no port could be bound.
    std::uint16_t port() const { return port_; }
    // Accepts one connection and starts orla-server with it as standard input
    // and output; returns the server's pid, or -1.
    pid_t serveOne();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};
