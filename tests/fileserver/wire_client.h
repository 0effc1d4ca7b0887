// Test-side tools for talking to a real brindle: spawning "brindle serve" on a
// free loopback port, and a small blocking GIOP 1.0 client that calls the
// file-server operations by name with the parameter lists of rfm_methods.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace brindle_test {

using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::int32_t, std::int16_t, std::string, Bytes, bool>;

Bytes bytes(const std::string& s);
std::string text(const Bytes& b);

// A running "brindle serve" child; stopped with SIGTERM when destroyed.
class BrindleProcess {
public:
    BrindleProcess(const std::string& root, std::vector<std::string> extraArgs = {});
    ~BrindleProcess();
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Sends SIGTERM (or the given signal) and waits; returns the exit status word.
    int stop(int signal = 15);
    std::string log();
    // The log once it holds `text`, or as it stands after `ms` milliseconds: the
    // child writes its log lines on its own schedule, read by a thread here.
    std::string logWith(const std::string& text, int ms = 10000);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int errFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::string log_;
};

std::string brindlePath();

struct CallResult {
    bool transport = false;        // a reply came back
    std::uint32_t replyStatus = 0; // 0 no exception, 2 system exception
    std::string exceptionId;
    std::vector<Value> outs; // PARAM_OUT / PARAM_INOUT values in order
    // The usual first three outputs.
    std::int32_t result() const;
    std::int16_t status() const;
    std::int32_t secondary() const;
    // The first octet-sequence output (a record, a line, info text).
    Bytes data() const;
};

class WireClient {
public:
    explicit WireClient(int port);
    ~WireClient();
    bool connected() const { return fd_ >= 0; }
    // Calls an operation of rfm_methods; ins: the IN and INOUT values in order.
    CallResult call(
        const std::string& operation, const std::vector<Value>& ins, bool responseExpected = true);
    // Sends raw bytes; reads one whole message back (empty when the peer closed).
    Bytes raw(const Bytes& message);
    bool sendRaw(const Bytes& message);
    Bytes readMessage();
    // D_init + W_login with the given password; returns W_login's status (0 = in).
    std::int16_t login(const std::string& user, const std::string& password);
    void close();

private:
    int fd_ = -1;
    std::uint32_t nextId_ = 0;
};

// Convenience wrappers for the record operations.
struct Fs {
    WireClient& c;
    std::int32_t open(
        const std::string& name, std::int16_t mode = 3, const std::string& desc = "0,0,0");
    CallResult write(std::int32_t h, const std::string& rec);
    CallResult rewrite(std::int32_t h, const std::string& rec);
    CallResult erase(std::int32_t h, const std::string& rec);
    CallResult next(std::int32_t h, std::int32_t size = 256, std::int16_t lock = 0);
    CallResult previous(std::int32_t h, std::int32_t size = 256, std::int16_t lock = 0);
    CallResult read(
        std::int32_t h, const std::string& key, std::int32_t keyNo = 0, std::int16_t lock = 0);
    CallResult start(std::int32_t h, const std::string& key, std::int32_t keyNo, std::int16_t mode,
        std::int32_t keyLength = 0);
    CallResult info(std::int32_t h, std::int32_t code, std::int32_t size = 164);
    CallResult simple(const std::string& op, std::int32_t arg);
    CallResult make(const std::string& name, const std::string& sizes, const std::string& keys);
};

} // namespace brindle_test
