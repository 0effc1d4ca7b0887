// CountingRelay: a socket-activation service for the driver's tests that
// counts the requests a client sends: it accepts one loopback connection,
// starts orla-server (with the arguments given) on a socket pair, and passes the bytes both ways,
// counting the GIOP Request messages going in. Construct it, connect the
// driver to 127.0.0.1:port(), then finish() after the disconnect.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/demo_source.h"

extern char** environ;

class CountingRelay {
public:
    // `serverArgs` are passed to orla-server after its port.
    explicit CountingRelay(std::vector<std::string> serverArgs = {})
        : serverArgs_(std::move(serverArgs))
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ >= 0 &&
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingRelay()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    std::uint16_t port() const { return port_; }
    std::uint64_t requests() const { return requests_; }
    // Waits until the client and the server have both gone.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    void serve()
    {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        int pair[2];
        if (client < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        const std::string program = programPath("orla-server");
        char port[] = "4000";
        std::vector<char*> argv {const_cast<char*>(program.c_str()), port};
        for (std::string& arg : serverArgs_)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        pollfd fds[2] = {{client, POLLIN, 0}, {pair[0], POLLIN, 0}};
        std::vector<unsigned char> message; // the request stream, cut into messages
        char buffer[65536];
        for (bool open = true; open;) {
            if (poll(fds, 2, 60000) <= 0)
                break;
            for (int i = 0; i < 2 && open; ++i) {
                if (fds[i].revents == 0)
                    continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || write(fds[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n) {
                    open = false;
                    break;
                }
                if (i == 0)
                    count(message, buffer, static_cast<std::size_t>(n));
            }
        }
        close(client);
        close(pair[0]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    // Adds bytes of the client's stream and counts each whole Request.
    void count(std::vector<unsigned char>& stream, const char* bytes, std::size_t n)
    {
        stream.insert(stream.end(), bytes, bytes + n);
        std::size_t at = 0;
        while (stream.size() - at >= 12) {
            const unsigned char* h = stream.data() + at;
            const bool little = (h[6] & 1) != 0;
            const std::uint32_t size = little
                ? h[8] | h[9] << 8 | h[10] << 16 | static_cast<std::uint32_t>(h[11]) << 24
                : h[11] | h[10] << 8 | h[9] << 16 | static_cast<std::uint32_t>(h[8]) << 24;
            if (stream.size() - at < 12 + static_cast<std::size_t>(size))
                break;
            if (h[7] == 0)
                ++requests_;
            at += 12 + size;
        }
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    }

    std::vector<std::string> serverArgs_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> requests_ {0};
    std::thread thread_;
};
