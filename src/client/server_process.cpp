// ServerProcess: spawning orla-server on a socket pair and reaping it.
#include "client/server_process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits the parent's environment.
extern char** environ;

namespace {

// A normal exit sets exited and the code. A signal death sets only the signal. Any other status
// leaves every field zero.
ProcessEnd decodeStatus(int status)
{
    ProcessEnd end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

} // namespace

// Can block for up to kDefaultGrace and then kill the child with SIGKILL.
ServerProcess::~ServerProcess()
{
    reap();
}

int ServerProcess::spawn(
    const std::string& program, const std::vector<std::string>& arguments, std::string* error)
{
    // end_ stays set after a reap, so one object starts at most one child in its life.
    if (pid_ >= 0 || end_) {
        *error = "a server process was already started";
        return -1;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("cannot create a socket pair: ") + std::strerror(errno);
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child's end becomes its standard input and output; dup2 clears
    // close-on-exec on the copies, so only descriptors 0 and 1 reach the server.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closed whether or not the spawn worked, so the parent keeps only pair[0]. On failure that
    // end is closed too.
    close(pair[1]);
    if (failed != 0) {
        close(pair[0]);
        *error = "cannot start " + program + ": " + std::strerror(failed);
        return -1;
    }
    pid_ = child;
    return pair[0];
}

// Polls waitpid without blocking, with pauses that double from 200 µs up to a cap of 20 ms (0.2,
// 0.4, ... 12.8, then 20 ms each). At the deadline it sends SIGKILL and waits blocking. Once
// reaped, pid_ is -1 and later calls return end_ at once.
std::optional<ProcessEnd> ServerProcess::reap(std::chrono::milliseconds grace)
{
    if (pid_ < 0)
        return end_;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    auto pause = std::chrono::microseconds(200);
    int status = 0;
    for (;;) {
        // A result of 0 means the child is still running; an EINTR failure is simply polled again.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (done < 0 && errno != EINTR) {
            // Not our child any more (reaped elsewhere): nothing to report.
            pid_ = -1;
            end_ = ProcessEnd {};
            return end_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            // The blocking wait is repeated only while it is interrupted by a signal.
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    pid_ = -1;
    end_ = decodeStatus(status);
    return end_;
}
