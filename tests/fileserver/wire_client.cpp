// Spawning brindle and speaking GIOP to it from tests.
#include "wire_client.h"

#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/rfm_params.h"
#include "rpc/type_codes.h"
#include "support/socket_io.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brindle_test {

// Builds GIOP 1.0 requests by hand for the file-server operations, decodes their replies, and runs
// the server binary as a child process for tests. call() looks the operation up in rfm_methods and
// writes the IN and INOUT values in the order the parameter table gives. It then reads the OUT and
// INOUT values back by type code into a CallResult, whose accessors pick out the usual leading
// outputs. login() uses call() for the two-step challenge handshake, Fs wraps call() with fixed
// argument lists, and BrindleProcess reads the child's stderr, first to learn its port and then on
// a thread into a shared log.
Bytes bytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
std::string text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// The directory comes from the BRINDLE_TEST_BUILD_DIR macro, fixed at compile time.
std::string brindlePath()
{
    return std::string(BRINDLE_TEST_BUILD_DIR) + "/bin/brindle";
}

// If the pipe cannot be made it returns at once, leaving pid_ at -1 and port 0. Otherwise it
// blocks until a stderr line containing "listening on " arrives or the pipe reaches end of file,
// in which case port stays 0.
BrindleProcess::BrindleProcess(const std::string& root, std::vector<std::string> extraArgs)
{
    int errPipe[2];
    if (::pipe(errPipe) != 0)
        return;
    std::vector<std::string> args = {brindlePath(), "serve", "--root", root, "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Everything the child needs is ready before the fork: it only calls exec.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    // The child points its stderr at the pipe and closes both original ends, so the parent's read
    // end sees end of file once the child exits; exit code 127 marks a failed exec.
    if (pid_ == 0) {
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    errFd_ = errPipe[0];
    // The first line names the port chosen.
    std::string line;
    char c;
    // Reading one byte at a time stops exactly at the port line's newline and leaves everything
    // after it to the reader thread.
    while (::read(errFd_, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        log_ += line + "\n";
        auto at = line.find("listening on ");
        if (at != std::string::npos) {
            // The port is the number after the last colon, so a line ending in ":40123" gives
            // 40123.
            port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
            break;
        }
        line.clear();
    }
    // From here on log_ is shared with this thread, so it is touched only under mutex_; the thread
    // ends when the pipe reaches end of file.
    reader_ = std::thread([this] {
        char buf[512];
        ssize_t n;
        while ((n = ::read(errFd_, buf, sizeof buf)) > 0) {
            std::lock_guard g(mutex_);
            log_.append(buf, std::size_t(n));
        }
    });
}

// pid_ is reset after the wait so that the destructor's call signals nothing. The join comes after
// reaping because the reader thread only ends once the child's end of the pipe is closed. Returns
// -1 when no child was running.
int BrindleProcess::stop(int signal)
{
    int status = -1;
    if (pid_ > 0) {
        ::kill(pid_, signal);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (reader_.joinable())
        reader_.join();
    if (errFd_ >= 0)
        ::close(errFd_);
    errFd_ = -1;
    return status;
}

BrindleProcess::~BrindleProcess()
{
    stop();
}

std::string BrindleProcess::log()
{
    std::lock_guard g(mutex_);
    return log_;
}

// Polls every 10 ms; waited counts sleeps, not real time, so the actual wait can run past ms.
std::string BrindleProcess::logWith(const std::string& text, int ms)
{
    for (int waited = 0;; waited += 10) {
        std::string now = log();
        if (now.find(text) != std::string::npos || waited >= ms)
            return now;
        usleep(10000);
    }
}

// Each accessor returns -999 when its output is missing or has another type, e.g. for outs {5,
// short 0}, result() is 5, status() is 0 and secondary() is -999.
std::int32_t CallResult::result() const
{
    return !outs.empty() && std::holds_alternative<std::int32_t>(outs[0])
        ? std::get<std::int32_t>(outs[0])
        : -999;
}
std::int16_t CallResult::status() const
{
    return outs.size() > 1 && std::holds_alternative<std::int16_t>(outs[1])
        ? std::get<std::int16_t>(outs[1])
        : -999;
}
std::int32_t CallResult::secondary() const
{
    return outs.size() > 2 && std::holds_alternative<std::int32_t>(outs[2])
        ? std::get<std::int32_t>(outs[2])
        : -999;
}
Bytes CallResult::data() const
{
    for (const auto& v : outs)
        if (std::holds_alternative<Bytes>(v))
            return std::get<Bytes>(v);
    return {};
}

WireClient::WireClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure fd_ becomes -1, which connected() reports as not connected.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // TCP_NODELAY sends each small request at once instead of holding it back to coalesce.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

WireClient::~WireClient()
{
    close();
}

void WireClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool WireClient::sendRaw(const Bytes& m)
{
    return testsupport::SendAll(fd_, m.data(), m.size());
}

static bool recvAll(int fd, std::uint8_t* p, std::size_t n)
{
    return testsupport::ReadAll(fd, p, n, 20000);
}

Bytes WireClient::readMessage()
{
    // The 12-byte GIOP header holds the body size at offset 8; a zero at byte 6 means big-endian,
    // so the size is converted from network order. A short read or a closed socket gives an empty
    // result.
    Bytes m(12);
    if (fd_ < 0 || !recvAll(fd_, m.data(), 12))
        return {};
    std::uint32_t size;
    std::memcpy(&size, m.data() + 8, 4);
    if (m[6] == 0)
        size = ntohl(size);
    m.resize(12 + size);
    if (!recvAll(fd_, m.data() + 12, size))
        return {};
    return m;
}

Bytes WireClient::raw(const Bytes& message)
{
    if (!sendRaw(message))
        return {};
    return readMessage();
}

namespace {

// Frees the library message on every return path of call().
struct Msg {
    Message* m = Message_new();
    ~Msg() { Message_delete(m); }
};

} // namespace

CallResult WireClient::call(
    const std::string& operation, const std::vector<Value>& ins, bool responseExpected)
{
    CallResult r;
    CORBA_init();
    const OperationEntry* op = OperationEntry_find(rfm_methods, operation.c_str());
    const ParamDesc* params = op ? op->params : nullptr;
    Msg req;
    // The header follows GIOP 1.0: an empty service-context list, the request id, the response
    // flag, the object key, the operation name and an empty principal.
    GiopHeader(req.m, GIOP_Request);
    Message_putLong(req.m, 0);
    Message_putLong(req.m, nextId_++);
    Message_putByte(req.m, responseExpected ? 1 : 0);
    // The object key is the 4 bytes of "key", including its terminating zero.
    Principal key {reinterpret_cast<unsigned char*>(const_cast<char*>("key")), 4};
    Message_putPrincipal(req.m, &key);
    Message_putString(req.m, operation.c_str());
    Message_putPrincipal(req.m, nullptr);
    std::size_t next = 0;
    // Each variant alternative maps to one CDR type; Bytes goes out as an octet sequence through
    // the principal writer.
    auto putValue = [&](const Value& v) {
        if (auto* l = std::get_if<std::int32_t>(&v))
            Message_putLong(req.m, std::uint32_t(*l));
        else if (auto* h = std::get_if<std::int16_t>(&v))
            Message_putShort(req.m, std::uint16_t(*h));
        else if (auto* s = std::get_if<std::string>(&v))
            Message_putString(req.m, s->c_str());
        else if (auto* b = std::get_if<bool>(&v))
            Message_putBoolean(req.m, *b ? 1 : 0);
        else {
            const Bytes& d = std::get<Bytes>(v);
            Principal p {const_cast<unsigned char*>(d.data()), std::uint32_t(d.size())};
            Message_putPrincipal(req.m, &p);
        }
    };
    // For a known operation, ins fill the non-OUT parameters in order: surplus values are dropped,
    // and if values run short the remaining parameters go unsent. For an unknown operation every
    // value is sent as given.
    if (params) {
        for (int i = 0; params[i].direction != PARAM_END; ++i)
            if (params[i].direction != PARAM_OUT && next < ins.size())
                putValue(ins[next++]);
    } else {
        for (const auto& v : ins)
            putValue(v);
    }
    // The body length is written into the header only after everything has been appended.
    GiopSetSize(req.m);
    Bytes out(req.m->start, req.m->start + Message_offset(req.m));
    if (!sendRaw(out))
        return r;
    if (!responseExpected)
        return r;
    Bytes reply = readMessage();
    // 24 bytes is the header plus the context count, request id and reply status, the least a
    // reply must hold before decoding starts.
    if (reply.size() < 24)
        return r;
    r.transport = true;
    Msg rep;
    // Passes along whether the GIOP byte-order octet at offset 6 is set, then copies the reply
    // into the returned buffer.
    unsigned char* buf = Message_getBuffer(rep.m, std::int32_t(reply.size()), reply[6] ? 1 : 0);
    std::memcpy(buf, reply.data(), reply.size());
    GiopHeaderInfo info {};
    GiopCheckHeader(&info, rep.m);
    std::uint32_t contexts = 0, id = 0;
    Message_getLong(rep.m, &contexts);
    Message_getLong(rep.m, &id);
    Message_getLong(rep.m, &r.replyStatus);
    // Any non-zero reply status is read as an exception whose repository id comes first in the
    // body; outs stays empty.
    if (r.replyStatus != 0) {
        char* s = nullptr;
        Message_getString(rep.m, &s);
        r.exceptionId = s ? s : "";
        std::free(s);
        return r;
    }
    // Outputs are decoded in parameter order by type code. An unknown operation yields no outputs,
    // and any type not listed below is read as an octet sequence.
    for (int i = 0; params && params[i].direction != PARAM_END; ++i) {
        if (params[i].direction == PARAM_IN)
            continue;
        switch (params[i].type->kind) {
        case tk_long: {
            std::uint32_t v = 0;
            Message_getLong(rep.m, &v);
            r.outs.emplace_back(std::int32_t(v));
            break;
        }
        case tk_short: {
            std::uint16_t v = 0;
            Message_getShort(rep.m, &v);
            r.outs.emplace_back(std::int16_t(v));
            break;
        }
        case tk_string: {
            char* s = nullptr;
            Message_getString(rep.m, &s);
            r.outs.emplace_back(std::string(s ? s : ""));
            std::free(s);
            break;
        }
        default: {
            Principal* p = nullptr;
            Message_getPrincipal(rep.m, &p, 1);
            r.outs.emplace_back(p && p->data ? Bytes(p->data, p->data + p->length) : Bytes());
            Principal_delete(p);
        }
        }
    }
    return r;
}

std::int16_t WireClient::login(const std::string& user, const std::string& password)
{
    // The D_init argument is a 32-byte zero buffer with its first two bytes set.
    Bytes hello(32, 0);
    hello[0] = '1';
    hello[1] = '9';
    CallResult init = call("D_init", {hello});
    Bytes reply = init.data();
    Bytes challenge;
    const EVP_MD* md = EVP_md5();
    // The reply size picks the method. A 16-byte reply is a bare challenge, and only the first
    // password.size() bytes of the widened password are hashed. Replies of 20 and 22 bytes carry a
    // zero-terminated "MD5" or "SHA-1" tag before a 16-byte challenge and hash the whole widened
    // password. Anything else, including an empty reply, returns -1.
    std::size_t hashed = 2 * password.size();
    if (reply.size() == 16) {
        challenge = reply;
        hashed = password.size();
    } else if (reply.size() == 20 && std::memcmp(reply.data(), "MD5", 4) == 0) {
        challenge.assign(reply.begin() + 4, reply.end());
    } else if (reply.size() == 22 && std::memcmp(reply.data(), "SHA-1", 6) == 0) {
        challenge.assign(reply.begin() + 6, reply.end());
        md = EVP_sha1();
    } else {
        return -1;
    }
    Bytes wide;
    // Each character is preceded by a zero byte, so "ab" becomes 0, 'a', 0, 'b'.
    for (char c : password) {
        wide.push_back(0);
        wide.push_back(std::uint8_t(c));
    }
    unsigned char h[EVP_MAX_MD_SIZE], d[EVP_MAX_MD_SIZE];
    unsigned hl = 0, dl = 0;
    // The proof is H(challenge followed by H(widened password)), where H is the chosen digest.
    EVP_Digest(wide.data(), hashed, h, &hl, md, nullptr);
    Bytes input = challenge;
    input.insert(input.end(), h, h + hl);
    EVP_Digest(input.data(), input.size(), d, &dl, md, nullptr);
    CallResult r = call("W_login", {user, Bytes(d, d + dl)});
    // A zero status together with a zero result is returned as -2; otherwise W_login's status is
    // returned unchanged.
    if (r.status() == 0 && r.result() == 0)
        return -2;
    return r.status();
}

std::int32_t Fs::open(const std::string& name, std::int16_t mode, const std::string& desc)
{
    // Returns the handle when the status is 0 and the status negated otherwise, so status 3 gives
    // -3.
    CallResult r = c.call("B_open", {name, mode, std::int16_t(mode == 1 ? 0 : 7), desc});
    return r.status() == 0 ? r.result() : -r.status();
}
CallResult Fs::write(std::int32_t h, const std::string& rec)
{
    return c.call("F_write", {h, bytes(rec), std::int32_t(rec.size()), false});
}
CallResult Fs::rewrite(std::int32_t h, const std::string& rec)
{
    return c.call("G_rewrite", {h, bytes(rec), std::int32_t(rec.size()), false});
}
CallResult Fs::erase(std::int32_t h, const std::string& rec)
{
    return c.call("H_delete", {h, bytes(rec)});
}
CallResult Fs::next(std::int32_t h, std::int32_t size, std::int16_t lock)
{
    return c.call("I_next", {h, size, lock});
}
CallResult Fs::previous(std::int32_t h, std::int32_t size, std::int16_t lock)
{
    return c.call("J_previous", {h, size, lock});
}
CallResult Fs::read(std::int32_t h, const std::string& key, std::int32_t keyNo, std::int16_t lock)
{
    // Keys longer than 10 bytes are cut to 10, and shorter ones are padded, so "0001" becomes
    // "0001......".
    std::string buffer = key;
    buffer.resize(10, '.'); // the record buffer: key in, record out
    return c.call("K_read", {h, bytes(buffer), keyNo, lock});
}
CallResult Fs::start(std::int32_t h, const std::string& key, std::int32_t keyNo, std::int16_t mode,
    std::int32_t keyLength)
{
    // On the wire keyLength comes before mode, the reverse of this method's parameter order.
    return c.call("L_start", {h, bytes(key), keyNo, keyLength, mode});
}
CallResult Fs::info(std::int32_t h, std::int32_t code, std::int32_t size)
{
    return c.call("Q_info", {h, code, size});
}
CallResult Fs::simple(const std::string& op, std::int32_t arg)
{
    return c.call(op, {arg});
}
CallResult Fs::make(const std::string& name, const std::string& sizes, const std::string& keys)
{
    return c.call("A_make", {name, sizes, keys, std::string(), std::string(), Bytes()});
}

} // namespace brindle_test
