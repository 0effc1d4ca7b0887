// The client over TCP, as with a socket-activation service: the test accepts
// the connection and starts orla-server on it, the way inetd or systemd would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/odbc_client.h"
#include "server_paths.h"

extern char** environ;

namespace {

// A loopback listener on a free port.
class Listener {
public:
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 1) == 0
            && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    std::uint16_t port() const { return port_; }
    // Accepts one connection and starts orla-server on it; returns its pid.
    pid_t serveOne()
    {
        const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, connection, 0);
        posix_spawn_file_actions_adddup2(&actions, connection, 1);
        const std::string program = orlaServerPath();
        char port[] = "4000";
        char* argv[] = {const_cast<char*>(program.c_str()), port, nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(connection);
        return pid;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(TcpSession, ServesCallsAndEndsWithFreeConnect)
{
    const std::string home = makeTemporaryHome();
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    ServerSession session;
    ASSERT_TRUE(session.connectTcp("127.0.0.1", listener.port())) << session.lastFailure().message;
    const pid_t server = listener.serveOne();
    ASSERT_GT(server, 0);
    OdbcClient client(session);
    EXPECT_NE(client.allocEnv().rc, kCallFailed) << session.lastFailure().message;
    EXPECT_NE(client.allocConnect(1).rc, kCallFailed);
    EXPECT_EQ(client.freeConnect(2), kSqlSuccess);
    EXPECT_EQ(session.state(), ServerSession::State::Ended);
    EXPECT_FALSE(session.processEnd().has_value()); // not our child
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    removeTree(home);
}

TEST(TcpSession, NoListenerMeansNoSession)
{
    std::uint16_t port;
    {
        Listener closed; // bound, then released: nobody listens there any more
        port = closed.port();
    }
    ServerSession session;
    EXPECT_FALSE(session.connectTcp("127.0.0.1", port));
    EXPECT_EQ(session.lastFailure().code, 5);
    EXPECT_EQ(session.state(), ServerSession::State::Closed);
}

} // namespace
