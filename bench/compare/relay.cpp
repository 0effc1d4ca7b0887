// A counting relay for the comparison benchmark: it sits between a GIOP client
// and its server and counts the Request messages the clients send, so that the
// benchmark can tell how many calls a lookup costs on each hop. It either
// forwards each accepted TCP connection to a server port (the hop from
// orla-server to brindle), or starts a program for it on a socket pair, the
// way a socket-activated orla-server is started (the hop from the driver to
// orla-server).
//
// usage: bench_relay PORT forward SERVER_PORT
//        bench_relay PORT spawn PROGRAM [ARG...]
// PORT 0 picks a free port. It listens on 127.0.0.1 and writes
// "listening on N" to standard output. Each line read on standard input is
// answered with "requests N" (the Request messages relayed so far, over every
// connection); end of input ends the relay. Single-threaded: one poll loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Finds the message boundaries of one direction of a GIOP stream, whatever
// the pieces it arrives in, and counts the Request messages.
struct GiopCounter {
    unsigned char header[12] {};
    std::size_t have = 0;        // header bytes gathered so far
    std::uint64_t remaining = 0; // body bytes of the current message still to pass
    std::uint64_t requests = 0;

    void feed(const unsigned char* data, std::size_t size)
    {
        while (size > 0) {
            if (remaining > 0) {
                const std::size_t skip =
                    size < remaining ? size : static_cast<std::size_t>(remaining);
                remaining -= skip;
                data += skip;
                size -= skip;
                continue;
            }
            const std::size_t take = size < 12 - have ? size : 12 - have;
            std::memcpy(header + have, data, take);
            have += take;
            data += take;
            size -= take;
            if (have < 12)
                continue;
            have = 0;
            const bool little = (header[6] & 1) != 0;
            std::uint32_t body = 0;
            for (int i = 0; i < 4; ++i)
                body |= static_cast<std::uint32_t>(header[little ? 8 + i : 11 - i]) << (8 * i);
            remaining = body;
            if (header[7] == 0) // message type Request
                ++requests;
        }
    }
};

struct Pipe {
    int client = -1;
    int server = -1;
    GiopCounter toServer;
};

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectLocal(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    noDelay(fd);
    return fd;
}

// Starts the program with one end of a socket pair as its standard input and
// output; returns the other end, or -1.
int spawnOnPair(char** program)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        execv(program[0], program);
        _exit(127);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return -1;
    }
    return pair[0];
}

} // namespace

int main(int argc, char** argv)
{
    const bool forward = argc == 4 && std::strcmp(argv[2], "forward") == 0;
    const bool spawn = argc >= 4 && std::strcmp(argv[2], "spawn") == 0;
    if (!forward && !spawn) {
        std::fprintf(stderr,
            "usage: %s PORT forward SERVER_PORT\n       %s PORT spawn PROGRAM [ARG...]\n", argv[0],
            argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN); // spawned servers are reaped by the system
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("bench_relay: listen");
        return 1;
    }
    std::printf("listening on %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    std::vector<Pipe> pipes;
    std::uint64_t closedRequests = 0; // counted on connections already closed
    std::vector<unsigned char> buffer(1 << 16);
    std::string control;
    for (;;) {
        std::vector<pollfd> fds {{0, POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Pipe& p : pipes) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("bench_relay: poll");
            return 1;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = read(0, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            control.append(
                reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
            std::uint64_t total = closedRequests;
            for (const Pipe& p : pipes)
                total += p.toServer.requests;
            for (std::size_t at; (at = control.find('\n')) != std::string::npos;) {
                control.erase(0, at + 1);
                std::printf("requests %llu\n", static_cast<unsigned long long>(total));
            }
            std::fflush(stdout);
        }
        std::vector<bool> ended(pipes.size(), false);
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            for (int side = 0; side < 2; ++side) {
                const pollfd& f = fds[2 + 2 * i + static_cast<std::size_t>(side)];
                if (f.revents == 0 || ended[i])
                    continue;
                Pipe& p = pipes[i];
                const int from = side == 0 ? p.client : p.server;
                const int to = side == 0 ? p.server : p.client;
                const ssize_t n = read(from, buffer.data(), buffer.size());
                if (n <= 0 || !writeAll(to, buffer.data(), static_cast<std::size_t>(n))) {
                    ended[i] = true;
                    continue;
                }
                if (side == 0)
                    p.toServer.feed(buffer.data(), static_cast<std::size_t>(n));
            }
        }
        for (std::size_t i = pipes.size(); i-- > 0;) {
            if (!ended[i])
                continue;
            closedRequests += pipes[i].toServer.requests;
            close(pipes[i].client);
            close(pipes[i].server);
            pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Accepted last, so that the pipes above match the polled descriptors.
        if (fds[1].revents & POLLIN) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                noDelay(client);
                const int server =
                    forward ? connectLocal(std::atoi(argv[3])) : spawnOnPair(argv + 3);
                if (server < 0)
                    close(client);
                else
                    pipes.push_back({client, server, {}});
            }
        }
    }
    return 0;
}
