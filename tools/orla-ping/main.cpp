// orla-ping: starts orla-server on a socket pair, as a client library would, and
// shows one request/reply exchange ("SQLAllocEnv"), then ends the session with
// "SQLFreeConnect".
//   orla-ping [path-to-orla-server]   (default: orla-server beside this program)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rpc/connection.h"
#include "rpc/except.h"
#include "rpc/invoke.h"
#include "rpc/operation_params.h"

namespace {

// Only these two operations are named, and the all-null entry ends the table.
const OperationEntry pingTable[] = {
    {"SQLAllocEnv", nullptr, SQLAllocEnv_params},
    {"SQLFreeConnect", nullptr, SQLFreeConnect_params},
    {nullptr, nullptr, nullptr},
};

// The result is the directory of `argv0` plus "/orla-server". For example, "bin/orla-ping" gives
// "bin/orla-server", and with no slash, "orla-ping" gives "./orla-server".
std::string besideMe(const char* argv0)
{
    std::string self(argv0);
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/orla-server";
}

void report(const char* what, const Exception* e)
{
    std::fprintf(stderr, "orla-ping: %s failed: exception %d, %s\n", what, e->code,
        e->message ? e->message : "");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string server = argc > 1 ? argv[1] : besideMe(argv[0]);
    int fds[2];
    // `SOCK_CLOEXEC` closes both ends on exec. The `dup2` copies onto 0 and 1 do not carry that
    // flag, so the server keeps the socket as its standard input and output.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("orla-ping: socketpair");
        return 1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("orla-ping: fork");
        return 1;
    }
    if (pid == 0) {
        dup2(fds[1], 0);
        dup2(fds[1], 1);
        // The server gets "4000" as its only argument.
        execl(server.c_str(), server.c_str(), "4000", static_cast<char*>(nullptr));
        std::perror("orla-ping: cannot start orla-server");
        // If exec fails, the child leaves with `_exit(127)` so it never runs the parent's code
        // below.
        _exit(127);
    }
    // The parent drops the server's end, so closing `fds[0]` later leaves the server reading
    // end-of-file.
    close(fds[1]);
    std::printf(
        "started %s 4000 (pid %d) on a socket pair\n", server.c_str(), static_cast<int>(pid));

    CORBA_init();
    Exception* e = Exception_new();
    Invoke* invoke = Invoke_new();
    // One connection both reads and writes on `fds[0]`.
    Invoke_initConnection(invoke, nullptr, pingTable, Connection_newFds(nullptr, fds[0], fds[0]));
    int failures = 0;

    std::int32_t code = 0;
    std::uint32_t henv = 0;
    void* alloc[] = {&code, &henv};
    if (Invoke_invoke(invoke, e, "SQLAllocEnv", alloc)) {
        std::printf("SQLAllocEnv     -> reply status 0 (NO_EXCEPTION), return code %d, henv %u\n",
            code, henv);
    } else {
        report("SQLAllocEnv", e);
        ++failures;
    }
    std::int32_t freeCode = 0;
    std::uint32_t hdbc = 0;
    // `hdbc` stays 0, which is the handle the reply message reports.
    void* release[] = {&freeCode, &hdbc};
    if (Invoke_invoke(invoke, e, "SQLFreeConnect", release)) {
        std::printf("SQLFreeConnect  -> reply status 0 (NO_EXCEPTION), return code %d (handle 0: "
                    "no connection was made)\n",
            freeCode);
    } else {
        report("SQLFreeConnect", e);
        ++failures;
    }
    Invoke_delete(invoke);
    // Closing the last client reference ends the session before the wait.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal death is reported as 128 plus the signal number, so SIGKILL (9) gives 137.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("orla-server ended with status %d\n", exitStatus);
    Exception_delete(e);
    // Success needs both calls to succeed and the server to exit with 0.
    return failures == 0 && exitStatus == 0 ? 0 : 1;
}
