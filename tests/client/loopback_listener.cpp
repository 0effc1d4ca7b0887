// LoopbackListener: accept one connection and hand it to a new orla-server.
#include "loopback_listener.h"

#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server_paths.h"

extern char** environ;

LoopbackListener::LoopbackListener()
{
    // SOCK_CLOEXEC keeps the listening socket out of the servers that serveOne spawns.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The port is left at zero, so bind takes a free port and getsockname reads it back. port_
    // stays 0 if any step fails.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (fd_ >= 0)
        close(fd_);
}

pid_t LoopbackListener::serveOne()
{
    // This blocks until a client connects.
    const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 onto descriptors 0 and 1 lose close-on-exec, so the child inherits
    // the connection as its standard input and output.
    posix_spawn_file_actions_adddup2(&actions, connection, 0);
    posix_spawn_file_actions_adddup2(&actions, connection, 1);
    const std::string program = orlaServerPath();
    char port[] = "4000";
    char* argv[] = {const_cast<char*>(program.c_str()), port, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copies, so the parent's descriptor can be closed whatever the
    // spawn's outcome.
    close(connection);
    return pid;
}
