// Records per second of a read-next scan of 100,000 records through brindle
// over loopback, next to the round trips per second of a bare GIOP
// request/reply echo over the same kind of socket, measured in the same run;
// then the same with 4 clients at once. The ratio scan/echo shows what
// brindle adds per record beyond the round trip itself.
#include "fileserver/server.h"

#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/type_codes.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace brindle;

namespace {

// Records written into the file. BM_ScanVersusEcho expects the first client's scan to return
// exactly this many.
constexpr int kRecords = 100000;
// Requests each echo client sends, one at a time, each waiting for its reply.
constexpr int kEchoRounds = 20000;

using Bytes = std::vector<std::uint8_t>;

// send may accept only part of the buffer, so this loops until everything is written. MSG_NOSIGNAL
// turns a closed peer into an error return instead of SIGPIPE. The function returns false on an
// error or a zero-byte send.
bool sendAll(int fd, const Bytes& b)
{
    std::size_t at = 0;
    while (at < b.size()) {
        ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += std::size_t(n);
    }
    return true;
}

// Reads exactly n bytes. It returns false if the peer closes or an error occurs before all n
// arrive.
bool recvAll(int fd, std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0)
            return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

// Reads the 12-byte GIOP header, then the body whose length sits at byte 8. For example, a size of
// 18 leaves m holding 30 bytes. The size is read as a native-order 32-bit value.
bool readMessage(int fd, Bytes& m)
{
    m.resize(12);
    if (!recvAll(fd, m.data(), 12))
        return false;
    std::uint32_t size;
    std::memcpy(&size, m.data() + 8, 4);
    m.resize(12 + size);
    return recvAll(fd, m.data() + 12, size);
}

// Connects to the port on loopback. TCP_NODELAY stops Nagle's algorithm from holding back small
// requests, which would distort per-message timing. Returns -1 if the connection is refused.
int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A GIOP request; args is called to write the parameters.
template <class Fn>
Bytes request(const char* op, Fn args)
{
    // Writes the header fields in order: two longs, a byte, a 4-byte object key ("key" plus its
    // NUL), the operation name and a null principal. The args callback then writes the parameters.
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, 1);
    Message_putByte(m, 1);
    Principal key {reinterpret_cast<unsigned char*>(const_cast<char*>("key")), 4};
    Message_putPrincipal(m, &key);
    Message_putString(m, op);
    Message_putPrincipal(m, nullptr);
    args(m);
    // The size is filled in only after the body is complete, so this must follow args.
    GiopSetSize(m);
    Bytes out(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return out;
}

// Returns -1 when the reply is shorter than 30 bytes, the end of the status short.
std::int16_t replyStatus(const Bytes& r)
{
    // Reply header (3 longs at 12), then result long at 24 and status short at 28.
    std::int16_t s = -1;
    if (r.size() >= 30)
        std::memcpy(&s, r.data() + 28, 2);
    return s;
}

// A brindle in this process with a 100,000-record file, and an echo server.
struct Fixture {
    std::string dir;
    std::unique_ptr<ServerContext> ctx;
    std::unique_ptr<Server> server;
    std::thread serverThread;
    int echoFd = -1;
    int echoPort = 0;
    std::thread echoThread;

    Fixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brindle-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        ctx = std::make_unique<ServerContext>(dir);
        ctx->usersFile = dir + "/.brindle-users";
        ctx->root.protect(ctx->usersFile);
        std::string error;
        storeUser(ctx->usersFile, "bench", digestsFor("pw"), error);
        // Each record is 64 bytes of spaces with a 12-character key at the front.
        FileLayout layout {64, 64, {{false, {{8, 0}}}, {true, {{4, 8}}}}};
        int code = 0;
        StorageFile::create(dir + "/scan", layout, {}, code);
        Status s;
        auto file = StorageFile::open(dir + "/scan", {}, s, code);
        file->begin();
        std::vector<std::uint8_t> rec(64, ' ');
        for (int i = 0; i < kRecords; ++i) {
            char key[16];
            // Writes 12 digits plus a NUL into the 16-byte buffer, and only the digits are copied.
            // For i = 1234 that is "000012340234": the first 8 digits are unique and ascending,
            // and the last 4 repeat every 1000 records.
            std::snprintf(key, sizeof key, "%08d%04d", i, i % 1000);
            std::memcpy(rec.data(), key, 12);
            file->insert(rec);
        }
        file->commit();
        // Closes the file before the server starts and opens it itself.
        file.reset();
        CORBA_init();
        // Port 0 lets the system pick a free port; client reads it back through server->port().
        server = std::make_unique<Server>(*ctx, ServeOptions {"127.0.0.1", 0, 16u << 20});
        server->listen(error);
        // The server runs on its own thread until the destructor calls stop and joins it.
        serverThread = std::thread([this] { server->run(); });
        startEcho();
    }

    ~Fixture()
    {
        server->stop();
        serverThread.join();
        ::shutdown(echoFd, SHUT_RDWR);
        ::close(echoFd);
        echoThread.join();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Sends every message back as it came: the cost of a round trip alone.
    void startEcho()
    {
        // The address is bound with port 0, so the system picks a free port, and getsockname reads
        // back which one.
        echoFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(echoFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(echoFd, 16);
        socklen_t len = sizeof a;
        ::getsockname(echoFd, reinterpret_cast<sockaddr*>(&a), &len);
        echoPort = ntohs(a.sin_port);
        echoThread = std::thread([this] {
            std::vector<std::thread> peers;
            for (;;) {
                int fd = ::accept(echoFd, nullptr, nullptr);
                if (fd < 0)
                    break;
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // One thread per connection. Each complete message is sent back whole, and
                // leftover bytes move to the front. For example, with 70 bytes buffered and a
                // first message of size 18, 30 bytes are echoed and 40 remain.
                peers.emplace_back([fd] {
                    // One recv per request where it fits, as brindle reads.
                    Bytes in(64 * 1024);
                    std::size_t have = 0;
                    bool alive = true;
                    while (alive) {
                        ssize_t n = ::recv(fd, in.data() + have, in.size() - have, 0);
                        if (n <= 0)
                            break;
                        have += std::size_t(n);
                        while (have >= 12) {
                            std::uint32_t size;
                            std::memcpy(&size, in.data() + 8, 4);
                            const std::size_t total = 12 + std::size_t(size);
                            // The buffer grows before the completeness check, so the next recv has
                            // room for the rest of a message larger than 64 KiB.
                            if (total > in.size())
                                in.resize(total);
                            if (have < total)
                                break;
                            if (!sendAll(
                                    fd, Bytes(in.begin(), in.begin() + std::ptrdiff_t(total)))) {
                                alive = false;
                                break;
                            }
                            std::memmove(in.data(), in.data() + total, have - total);
                            have -= total;
                        }
                    }
                    ::close(fd);
                });
            }
            for (auto& t : peers)
                t.join();
        });
    }

    // A logged-in connection to brindle with "scan" open; -1 on failure.
    int client(std::int32_t& handle)
    {
        // Performs the login sequence: D_init with 32 zero bytes returns a challenge, W_login
        // sends the SHA-1 proof for the password the fixture stored for the user, then B_open
        // opens scan.
        int fd = connectTo(server->port());
        Bytes reply;
        Bytes hello(32, 0);
        sendAll(fd, request("D_init", [&](Message* m) {
            Principal p {hello.data(), 32};
            Message_putPrincipal(m, &p);
        }));
        readMessage(fd, reply);
        // Reply: header 12 + 3 longs, then the octet sequence: length at 24, "SHA-1\0" + challenge
        // at 28.
        Challenge ch;
        // Skips the 6 bytes of "SHA-1\0" after the length at 24 and takes the 16 challenge bytes
        // from offset 34.
        std::memcpy(ch.data(), reply.data() + 28 + 6, 16);
        auto proof = expectedProof(Proof::Sha1, ch, digestsFor("pw"));
        sendAll(fd, request("W_login", [&](Message* m) {
            Message_putString(m, "bench");
            Principal p {proof.data(), std::uint32_t(proof.size())};
            Message_putPrincipal(m, &p);
        }));
        readMessage(fd, reply);
        if (replyStatus(reply) != 0)
            return -1;
        sendAll(fd, request("B_open", [](Message* m) {
            Message_putString(m, "scan");
            Message_putShort(m, 1);
            Message_putShort(m, 0);
            Message_putString(m, "0,0,0");
        }));
        readMessage(fd, reply);
        // The handle is the result long at offset 24. It is copied before the status check and
        // returned only through the reference.
        std::memcpy(&handle, reply.data() + 24, 4);
        return replyStatus(reply) == 0 ? fd : -1;
    }
};

// Built on first use by either benchmark function, and destroyed at program exit.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Read-next from the start to the end of the file; the number of records read.
int scanOnce(int fd, std::int32_t handle)
{
    Bytes reply;
    // The L_start reply is read but its status is not checked.
    Bytes start = request("L_start", [&](Message* m) {
        Message_putLong(m, std::uint32_t(handle));
        Bytes key(64, 0);
        Principal p {key.data(), 64};
        Message_putPrincipal(m, &p);
        Message_putLong(m, 0);
        Message_putLong(m, 0);
        Message_putShort(m, 7);
    });
    sendAll(fd, start);
    readMessage(fd, reply);
    // The request is built once and resent unchanged, because the handle does not change during
    // the scan.
    const Bytes next = request("I_next", [&](Message* m) {
        Message_putLong(m, std::uint32_t(handle));
        Message_putLong(m, 64);
        Message_putShort(m, 0);
    });
    int n = 0;
    // The scan ends at the first failed send or receive, or the first nonzero status. n counts the
    // replies that succeeded.
    for (;;) {
        if (!sendAll(fd, next) || !readMessage(fd, reply) || replyStatus(reply) != 0)
            break;
        ++n;
    }
    return n;
}

double echoRate(int clients)
{
    auto& f = fixture();
    // The same I_next message the scan sends, so echo round trips carry the same request size.
    const Bytes next = request("I_next", [](Message* m) {
        Message_putLong(m, 1);
        Message_putLong(m, 64);
        Message_putShort(m, 0);
    });
    std::vector<std::thread> threads;
    // Timing starts before the threads are created, so each client's connect time is included.
    auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            int fd = connectTo(f.echoPort);
            Bytes reply;
            for (int i = 0; i < kEchoRounds; ++i)
                if (!sendAll(fd, next) || !readMessage(fd, reply))
                    break;
            ::close(fd);
        });
    for (auto& t : threads)
        t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // For example, 4 clients times 20,000 rounds in 2 seconds gives 40,000 round trips per second.
    return double(kEchoRounds) * clients / secs;
}

double scanRate(int clients, int& recordsPerClient)
{
    auto& f = fixture();
    std::vector<int> fds(static_cast<std::size_t>(clients));
    std::vector<std::int32_t> handles(static_cast<std::size_t>(clients));
    // All clients connect and log in before t0, so login time is not part of the scan rate.
    for (int c = 0; c < clients; ++c)
        fds[std::size_t(c)] = f.client(handles[std::size_t(c)]);
    std::vector<int> counts(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            counts[std::size_t(c)] = scanOnce(fds[std::size_t(c)], handles[std::size_t(c)]);
        });
    for (auto& t : threads)
        t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::int64_t total = 0;
    for (int c = 0; c < clients; ++c) {
        total += counts[std::size_t(c)];
        ::close(fds[std::size_t(c)]);
    }
    // Only the first client's count is reported back.
    recordsPerClient = counts[0];
    return double(total) / secs;
}

void BM_ScanVersusEcho(benchmark::State& state)
{
    const int clients = int(state.range(0));
    // With one iteration, echo and scan each come from a single measurement.
    double echo = 0, scan = 0;
    int records = 0;
    for (auto _ : state) {
        echo = echoRate(clients);
        scan = scanRate(clients, records);
    }
    if (records != kRecords)
        state.SkipWithError("the scan did not read every record");
    state.counters["echo_roundtrips_per_s"] = echo;
    state.counters["scan_records_per_s"] = scan;
    // For example, 50,000 records per second against 80,000 round trips per second gives 0.625.
    state.counters["scan_to_echo"] = scan / echo;
}

// The work runs on other threads, so wall-clock time is used; the calling thread's CPU time would
// miss it. Each client count runs exactly once.
BENCHMARK(BM_ScanVersusEcho)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
