// A scripted GIOP file server for client tests: a thread on a loopback socket
// that decodes each request with the runtime's Message and walker, records it,
// and answers what the test's handler says — out values written with the CDR
// primitives, a system exception, or a dropped connection. Each accepted
// connection is served on its own thread. The destructor stops and joins all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Message;
struct ParamDesc;

namespace fake {

// One decoded request. `args` holds the in/inout values in slot form (by the
// operation's parameter list; out slots are null); they live during the handler.
struct Call {
    std::string operation;
    std::uint32_t requestId = 0;
    int connection = 0; // number of the accepted connection, from 0
    const ParamDesc* params = nullptr;
    std::vector<void*> args;

    std::int32_t longArg(int index) const;
    std::int16_t shortArg(int index) const;
    std::string stringArg(int index) const;
    std::vector<std::uint8_t> octetsArg(int index) const;
};

struct Reply {
    enum Kind { Values, SystemException, Drop } kind = Values;
    std::function<void(Message*)> body; // writes the out values (Values)
    std::string exceptionId;            // SystemException
};

// Replies built with the CDR primitives.
Reply values(std::function<void(Message*)> body);
// The three leading outputs (result, status, secondary status) and nothing more.
Reply outcome(std::int32_t result, std::int16_t status = 0, std::int32_t io = 0);
Reply systemException(const std::string& id);
Reply drop();
// The usual reply of "D_init": the name, a NUL and 16 challenge bytes (or the bare 16 bytes).
Reply challenge(const std::vector<std::uint8_t>& bytes);

void putOutcome(Message* m, std::int32_t result, std::int16_t status, std::int32_t io);
void putOctets(Message* m, const std::vector<std::uint8_t>& bytes);
void putOctets(Message* m, const std::string& bytes);

using Handler = std::function<Reply(const Call&)>;

// A handler for a plain login: "D_init" answers a 16-byte challenge, "W_login" accepts.
Reply acceptLogin(const Call& call);

struct Seen {
    std::string operation;
    std::uint32_t requestId;
    int connection;
};

class Server {
public:
    // Listens on the given loopback port (0: any free one); throws when it cannot.
    explicit Server(Handler handler, int port = 0);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    std::vector<Seen> seen() const;
    // Number of connections whose peer has closed them (the server saw the end of the stream).
    int closedByPeer() const { return closed_.load(); }

private:
    void acceptLoop();
    void serve(int fd, int number);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::atomic<int> closed_ {0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
    std::vector<Seen> seen_;
};

} // namespace fake
