// Records per second of a sequential read-next scan of 100,000 records through
// the rfm_* client from a real brindle over loopback, next to the round trips per
// second of a bare GIOP request/reply echo over the same kind of socket, in the
// same run; then the scan with 4 clients at once. Prints the scan/echo ratio.
#include "support/brindle_process.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/type_codes.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Number of records loaded into /bench and expected from every scan; the echo benchmark also makes
// this many round trips per iteration, so both count the same number of calls per iteration.
constexpr int kRecords = 100000;
// Record length in bytes; it matches the "64,64" given to rfm_make, the write length and the read
// buffer of a scan.
constexpr int kSize = 64;
constexpr int kClients = 4;

// Set in main from the started brindle before the first login, and read by every login.
int g_brindle_port = 0;
int g_echo_port = 0;
// Filled by RateReporter as runs finish and read at the end of main for the ratio line; zero means
// the run did not report.
double g_echo_rate = 0;
double g_scan_rate = 0;

// Builds record i as a ten-digit zero-padded index followed by text left-justified to 54
// characters, 10 + 54 = 64 bytes; record(7) begins "0000000007payload". snprintf needs the 65th
// byte for its NUL, which is dropped.
std::string record(int i)
{
    char r[kSize + 1];
    std::snprintf(r, sizeof r, "%010d%-54s", i, "payload of a typical record");
    return std::string(r, kSize);
}

// Exits the whole process when the login fails, so callers never get a failed connection back.
tRfmConn* login()
{
    tRfmConn* c = rfm_conn_new();
    if (rfm_login(c, "127.0.0.1", g_brindle_port, e2e::kUser, e2e::kPassword) != 1) {
        std::fprintf(stderr, "login failed: %d %s\n", rfm_conn_errno(c), rfm_conn_errmsg(c));
        std::exit(1);
    }
    return c;
}

// Ends the session with rfm_exit before freeing the connection object.
void logout(tRfmConn* c)
{
    rfm_exit(c);
    rfm_conn_delete(c);
}

// Creates /bench and writes all kRecords records in one transaction, from rfm_begin to a single
// rfm_commit; returns false at the first failing step.
bool load(tRfmConn* c)
{
    if (rfm_make(c, "/bench", "64,64", "1,0,10,0", "", "", nullptr) != 1)
        return false;
    tRfmFile* f = rfm_open(c, "/bench", 3, 7, "0,0,0");
    if (f == nullptr || rfm_begin(c) != 1)
        return false;
    for (int i = 0; i < kRecords; ++i) {
        std::string r = record(i);
        if (rfm_write(f, r.data(), kSize, 0) != 1)
            return false;
    }
    // Commits before closing the file, and the result of the commit alone decides the return
    // value.
    bool ok = rfm_commit(c, 0) == 1;
    rfm_close(f);
    return ok;
}

// One full scan; returns the records read.
int scan(tRfmConn* c)
{
    // Opens a fresh handle for each scan, so every scan starts again at the first record.
    tRfmFile* f = rfm_open(c, "/bench", 1, 0, "0,0,0");
    if (f == nullptr)
        return 0;
    char buffer[kSize];
    int n = 0;
    // Counts every read that returns more than zero and stops at the first zero or negative
    // result; callers compare the count with kRecords to see a short scan.
    while (rfm_next(f, buffer, kSize, 0) > 0)
        ++n;
    rfm_close(f);
    return n;
}

// ---- bare echo: a forked process sends every GIOP message straight back ----

bool read_exactly(int fd, unsigned char* out, std::size_t n)
{
    // recv may deliver fewer bytes than asked, so this loops until n bytes are in; a closed peer
    // (0) or an error (-1) returns false.
    for (std::size_t got = 0; got < n;) {
        ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool write_all(int fd, const unsigned char* bytes, std::size_t n)
{
    for (std::size_t sent = 0; sent < n;) {
        // MSG_NOSIGNAL makes a send on a closed peer return an error instead of raising SIGPIPE,
        // which would kill the process.
        ssize_t w = ::send(fd, bytes + sent, n - sent, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        sent += static_cast<std::size_t>(w);
    }
    return true;
}

// Serves one connection: reads the 12-byte GIOP header, takes the body size from bytes 8 to 11,
// reads the body, turns the message type byte into a Reply and sends the same bytes back, until
// the peer closes or a step fails.
void echo_connection(int fd)
{
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        if (!read_exactly(fd, buffer.data(), 12))
            break;
        std::uint32_t size;
        std::memcpy(&size, buffer.data() + 8, 4);
        // A body larger than the 65536 - 12 bytes left in the buffer ends the connection instead
        // of overrunning it.
        if (size > buffer.size() - 12 || !read_exactly(fd, buffer.data() + 12, size))
            break;
        buffer[7] = GIOP_Reply;
        if (!write_all(fd, buffer.data(), 12 + size))
            break;
    }
    ::close(fd);
}

// Binds port 0 on loopback so the kernel picks a free port, read back with getsockname into
// g_echo_port, then forks; returns the child's pid, or -1 if the socket cannot be set up.
pid_t start_echo()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    g_echo_port = ntohs(address.sin_port);
    pid_t pid = ::fork();
    // The child accepts forever with one detached thread per connection and exits only when accept
    // fails; the parent closes its copy of the listening socket.
    if (pid == 0) {
        for (;;) {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                ::_exit(0);
            std::thread(echo_connection, c).detach();
        }
    }
    ::close(fd);
    return pid;
}

// Needs start_echo to have set g_echo_port; returns -1 if the connection is refused.
int connect_echo()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(g_echo_port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    return fd;
}

// A request of the size of a read-next call.
std::vector<unsigned char> echo_request()
{
    // Lays out a GIOP request whose header fields, object key, operation name and three arguments
    // give it the byte size of a real read-next call.
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, 7);
    Message_putBoolean(m, 1);
    // The length 4 covers the three characters and their terminating NUL.
    Principal key {const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>("key")), 4};
    Message_putPrincipal(m, &key);
    Message_putString(m, "I_next");
    Message_putPrincipal(m, nullptr);
    Message_putLong(m, 1);
    Message_putLong(m, kSize);
    Message_putShort(m, 0);
    // Has to follow the last put, because the size written into the header covers the whole body.
    GiopSetSize(m);
    std::vector<unsigned char> bytes(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return bytes;
}

// The echo server returns a message exactly as long as the request, so each reply is read as a
// 12-byte header and then request.size() - 12 body bytes.
void BM_EchoRoundTrip(benchmark::State& state)
{
    int fd = connect_echo();
    if (fd < 0) {
        state.SkipWithError("echo server unreachable");
        return;
    }
    std::vector<unsigned char> request = echo_request();
    std::vector<unsigned char> reply(request.size());
    std::int64_t trips = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            if (!write_all(fd, request.data(), request.size()) ||
                !read_exactly(fd, reply.data(), 12) ||
                !read_exactly(fd, reply.data() + 12, request.size() - 12)) {
                state.SkipWithError("echo failed");
                break;
            }
            ++trips;
        }
    }
    ::close(fd);
    // kIsRate divides the number of completed trips by the elapsed real time.
    state.counters["round_trips_per_second"] =
        benchmark::Counter(static_cast<double>(trips), benchmark::Counter::kIsRate);
}

// A single session serves all iterations, so login and logout stay outside the timed loop.
void BM_ScanOneClient(benchmark::State& state)
{
    tRfmConn* c = login();
    std::int64_t records = 0;
    for (auto _ : state) {
        int n = scan(c);
        if (n != kRecords) {
            state.SkipWithError("scan came up short");
            break;
        }
        records += n;
    }
    logout(c);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// Logs in all four clients before timing; each iteration starts one thread per connection, each
// doing a full scan, and joins them all before checking the total.
void BM_ScanFourClients(benchmark::State& state)
{
    std::vector<tRfmConn*> conns;
    for (int i = 0; i < kClients; ++i)
        conns.push_back(login());
    std::int64_t records = 0;
    for (auto _ : state) {
        std::atomic<std::int64_t> read {0};
        std::vector<std::thread> threads;
        for (tRfmConn* c : conns)
            threads.emplace_back([c, &read] { read += scan(c); });
        for (auto& t : threads)
            t.join();
        // Each of the 4 scans must return 100000 records, a total of 400000.
        if (read != static_cast<std::int64_t>(kRecords) * kClients) {
            state.SkipWithError("a scan came up short");
            break;
        }
        records += read;
    }
    for (tRfmConn* c : conns)
        logout(c);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// Keeps the rates of the echo and the one-client scan for the ratio line.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // Takes each rate from its run by name prefix, then hands the runs to the console reporter, so
    // the normal table still prints.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto rate = [&](const char* name) {
                auto it = run.counters.find(name);
                // A missing counter gives 0.0, which main treats as no rate.
                return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
            };
            std::string name = run.benchmark_name();
            // A prefix match (position 0) also accepts names with suffixes such as
            // "/iterations:3/real_time".
            if (name.find("BM_EchoRoundTrip") == 0)
                g_echo_rate = rate("round_trips_per_second");
            if (name.find("BM_ScanOneClient") == 0)
                g_scan_rate = rate("records_per_second");
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// UseRealTime makes the time wall-clock time, since the measured work runs in other processes and
// threads rather than on this thread's CPU.
BENCHMARK(BM_EchoRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanOneClient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanFourClients)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    std::string error;
    auto brindle = e2e::Brindle::start("sha1", error);
    if (!brindle) {
        std::fprintf(stderr, "cannot start brindle: %s (set ORLA_BUILD_DIR)\n", error.c_str());
        return 1;
    }
    g_brindle_port = brindle->port();
    {
        // Loads the file once before any benchmark runs; the block keeps this connection apart
        // from the ones the benchmarks open.
        tRfmConn* c = login();
        bool ok = load(c);
        if (!ok)
            std::fprintf(stderr, "loading failed: %d %s\n", rfm_conn_errno(c), rfm_conn_errmsg(c));
        logout(c);
        if (!ok)
            return 1;
    }
    // The echo child is forked before benchmark::Initialize and before the benchmark threads
    // start.
    pid_t echo = start_echo();
    if (echo < 0) {
        std::fprintf(stderr, "cannot start the echo server\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    ::kill(echo, SIGKILL);
    ::waitpid(echo, nullptr, 0);
    // The ratio needs both rates, for example scan 60000 and echo 90000 gives 0.67; it is left out
    // when a filter skipped either benchmark.
    if (g_echo_rate > 0 && g_scan_rate > 0)
        std::printf("scan %.0f records/s, echo %.0f round trips/s, ratio %.2f (aim >= 0.60)\n",
            g_scan_rate, g_echo_rate, g_scan_rate / g_echo_rate);
    return 0;
}
