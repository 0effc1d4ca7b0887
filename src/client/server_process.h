// ServerProcess: an orla-server child started on one end of a socket pair, its
// standard input and output both being that end.
//
// Call order: spawn (once), then reap (any number of times; the first one that
// finds the child gone records how it ended). The destructor reaps a child that
// is still there, killing it after the grace period. The process is owned; the
// parent's end of the socket pair is handed to the caller, who owns it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// How a child process ended.
struct ProcessEnd {
    bool exited = false; // ended through exit(); exitCode is valid
    int exitCode = 0;
    int signal = 0; // the signal that killed it, when !exited
};

class ServerProcess {
public:
    // Default wait for a child to end on its own before it is killed.
    static constexpr std::chrono::milliseconds kDefaultGrace {10000};

    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    // Starts program with the arguments (argv[0] is the program itself) on a new
    // AF_UNIX stream socket pair. Returns the parent's end (close-on-exec), or -1
    // with a reason in *error when the pair or the process cannot be made.
    int spawn(
        const std::string& program, const std::vector<std::string>& arguments, std::string* error);

    // Waits up to grace for the child to end, then kills it (SIGKILL) and waits.
    // Returns how it ended; nullopt when no child was ever started.
    std::optional<ProcessEnd> reap(std::chrono::milliseconds grace = kDefaultGrace);

    // The child's process id, or -1 when none is running.
    pid_t pid() const { return pid_; }

    // How the child ended, once it has been reaped.
    const std::optional<ProcessEnd>& end() const { return end_; }

private:
    pid_t pid_ = -1;
    std::optional<ProcessEnd> end_;
};
