// brindle against clients that only take: many idle sockets, connections that
// never log in or go quiet, and large messages before the login.
#include "server_fixture.h"

#include "rpc/giop_header.h"
#include "rpc/corba.h"
#include "rpc/message.h"

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace brindle_test;

namespace {

// A bare TCP connection to the server that sends nothing.
class Idle {
public:
    explicit Idle(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Idle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Idle(const Idle&) = delete;
    Idle& operator=(const Idle&) = delete;
    // Whether the server closed the connection, waiting up to waitMs for it.
    bool closedByServer(int waitMs) const
    {
        pollfd p {fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, waitMs) <= 0)
            return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_DONTWAIT) == 0;
    }

private:
    int fd_ = -1;
};

int threadsOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// A V_version request whose object key makes the body keyBytes long or more.
Bytes versionRequest(std::size_t keyBytes)
{
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, 1);
    Message_putByte(m, 1);
    std::vector<unsigned char> key(keyBytes, 'k');
    Principal p {key.data(), std::uint32_t(key.size())};
    Message_putPrincipal(m, &p);
    Message_putString(m, "V_version");
    Message_putPrincipal(m, nullptr);
    GiopSetSize(m);
    Bytes out(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return out;
}

class LimitsTest : public ServerTest {
protected:
    void restart(std::vector<std::string> args)
    {
        server.reset();
        start(std::move(args));
    }
};

TEST_F(LimitsTest, IdleSocketsBeyondTheCapAreClosedAndNoneOutstaysTheLoginTimeout)
{
    restart({"--max-connections", "8", "--login-timeout", "1"});
    std::vector<std::unique_ptr<Idle>> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<Idle>(server->port()));
    // The sockets past the cap are closed as soon as they are accepted.
    int closedAtOnce = 0;
    for (std::size_t i = 8; i < idle.size(); ++i)
        closedAtOnce += idle[i]->closedByServer(5000);
    EXPECT_EQ(closedAtOnce, 32);
    const int threads = threadsOf(server->pid());
    EXPECT_GT(threads, 0);
    EXPECT_LE(threads, 8 + 2) << "one thread per served connection, and the accepting one";
    // The served ones never log in: they are closed after the login time-out.
    int closedLater = 0;
    for (std::size_t i = 0; i < 8; ++i)
        closedLater += idle[i]->closedByServer(20000);
    EXPECT_EQ(closedLater, 8);
    idle.clear();
    // And the server serves again.
    std::int16_t status = -1;
    for (int i = 0; i < 100 && status != kOk; ++i) {
        WireClient c(server->port());
        status = c.login("ann", "s3cret");
        if (status != kOk)
            usleep(20000);
    }
    EXPECT_EQ(status, kOk);
    EXPECT_NE(server->logWith("no login in time").find("no login in time"), std::string::npos);
}

TEST_F(LimitsTest, IdleConnectionIsClosedAndItsTransactionRolledBack)
{
    restart({"--idle-timeout", "1"});
    auto quiet = client();
    Fs fq {*quiet};
    std::int32_t hq = makeFile(*quiet, {"0001AA"});
    ASSERT_EQ(quiet->call("R_begin", {}).status(), kOk);
    ASSERT_EQ(fq.write(hq, "0002AA").status(), kOk);
    EXPECT_TRUE(quiet->readMessage().empty()) << "the server closes the quiet connection";
    auto other = client();
    Fs fo {*other};
    std::int32_t ho = fo.open("t");
    EXPECT_EQ(fo.read(ho, "0002").status(), kNoRec) << "the write was rolled back";
    EXPECT_EQ(fo.write(ho, "0003AA").status(), kOk) << "and the file is free";
    EXPECT_NE(server->logWith("idle for too long").find("idle for too long"), std::string::npos);
}

// The idle time counts from the last message, not from the login; and the
// rest of a message that stops halfway is waited for no longer than it.
TEST_F(LimitsTest, IdleTimeRestartsWithEachMessageAndBoundsAHalfMessage)
{
    restart({"--idle-timeout", "1"});
    auto busy = client();
    Fs fs {*busy};
    const std::int32_t h = makeFile(*busy, {"0001AA"});
    for (int i = 0; i < 5; ++i) {
        usleep(400'000);
        ASSERT_EQ(fs.read(h, "0001").status(), kOk) << "request " << i << " after 0.4 s";
    }
    busy.reset();
    EXPECT_EQ(server->log().find("idle for too long"), std::string::npos);

    const Bytes request = versionRequest(16);
    for (const std::size_t sent : {std::size_t(6), request.size() - 4}) {
        auto stalled = client();
        ASSERT_TRUE(stalled->sendRaw(Bytes(request.begin(), request.begin() + long(sent))));
        EXPECT_TRUE(stalled->readMessage().empty()) << sent << " bytes sent";
        const std::string log = server->logWith("idle for too long");
        EXPECT_NE(log.find("idle for too long"), std::string::npos) << sent << " bytes sent";
        restart({"--idle-timeout", "1"});
    }
}

TEST_F(LimitsTest, OnlySmallMessagesBeforeLogin)
{
    WireClient before(server->port());
    Bytes answer = before.raw(versionRequest(1024));
    ASSERT_GE(answer.size(), 12u);
    EXPECT_EQ(answer[7], GIOP_Reply) << "a small request is served before login";
    answer = before.raw(versionRequest(64 * 1024));
    ASSERT_GE(answer.size(), 12u);
    EXPECT_EQ(answer[7], GIOP_MessageError);
    EXPECT_TRUE(before.readMessage().empty()) << "and the connection is closed";
    auto after = client();
    answer = after->raw(versionRequest(64 * 1024));
    ASSERT_GE(answer.size(), 12u);
    EXPECT_EQ(answer[7], GIOP_Reply) << "after the login the message limit applies";
}

// SIGTERM while clients keep connecting, working and leaving: every connection
// ends and the server exits cleanly (it is built with the sanitizers, which
// would turn a misuse of a descriptor or of memory into a failing exit).
TEST_F(LimitsTest, StopsCleanlyWhileConnectionsComeAndGo)
{
    auto setup = client();
    makeFile(*setup, {"0001AA"});
    setup.reset();
    std::atomic<bool> stop {false};
    std::atomic<int> sessions {0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&] {
            while (!stop) {
                WireClient c(server->port());
                if (!c.connected() || c.login("ann", "s3cret") != kOk)
                    return;
                Fs fs {c};
                std::int32_t h = fs.open("t", 1);
                if (h <= 0 || fs.next(h).status() != kOk)
                    return;
                ++sessions;
            }
        });
    while (sessions < 50)
        usleep(1000);
    const int status = server->stop(SIGTERM);
    stop = true;
    for (auto& c : clients)
        c.join();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
