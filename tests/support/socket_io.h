// Whole-buffer socket transfers for tests that speak a wire protocol by hand:
// send everything, or read exactly so many bytes. Header-only, so that any test
// program can use it without linking a further library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace testsupport {

// Sends all `n` bytes (a closed peer raises no SIGPIPE). False when the socket
// fails or the peer has gone before everything was sent.
inline bool SendAll(int fd, const void* bytes, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Reads exactly `n` bytes into `out`. With a timeout (milliseconds, >= 0) each
// wait for more bytes gives up after that long; -1 waits as long as it takes.
// False on a closed peer, a failed socket or a time-out; `out` may then hold
// part of the bytes.
inline bool ReadAll(int fd, void* out, std::size_t n, int timeoutMs = -1)
{
    auto* p = static_cast<std::uint8_t*>(out);
    while (n > 0) {
        if (timeoutMs >= 0) {
            pollfd ready {fd, POLLIN, 0};
            if (::poll(&ready, 1, timeoutMs) <= 0)
                return false;
        }
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace testsupport
