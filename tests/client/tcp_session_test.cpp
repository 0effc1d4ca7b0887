// The client over TCP, as with a socket-activation service: the test accepts
// the connection and starts orla-server on it, the way inetd or systemd would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "client/odbc_client.h"
#include "loopback_listener.h"
#include "server_paths.h"
#include "support/temp_home.h"

namespace {

TEST(TcpSession, ServesCallsAndEndsWithFreeConnect)
{
    const testsupport::TempHome home("client");
    ASSERT_TRUE(home.ok());
    LoopbackListener listener;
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
}

TEST(TcpSession, NoListenerMeansNoSession)
{
    std::uint16_t port;
    {
        LoopbackListener closed; // bound, then released: nobody listens there any more
        port = closed.port();
    }
    ServerSession session;
    EXPECT_FALSE(session.connectTcp("127.0.0.1", port));
    EXPECT_EQ(session.lastFailure().code, 5);
    EXPECT_EQ(session.state(), ServerSession::State::Closed);
}

} // namespace
