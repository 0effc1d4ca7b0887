// Client invocation against a small scripted GIOP peer on a socket pair, and a
// connect over loopback TCP.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/iiopobj.h"
#include "rpc/invoke.h"
#include "rpc/message.h"
#include "rpc/rfm_params.h"
#include "wire_bytes.h"

namespace {

// What the peer decoded from one request, kept so a test can check it after the peer thread is
// joined.
struct SeenRequest {
    std::uint32_t id = 0;
    bool response = false;
    std::string key;
    std::string operation;
    Bytes args; // the body after the request header, from an aligned offset
};

// Answers each request with the bytes the script returns for it; an empty
// answer closes the peer's end, and so does one shorter than a header, once sent.
using Script = std::function<Bytes(const SeenRequest&)>;

// Loops because a stream read may return fewer bytes than asked; returns false on end of input
// (read gives 0) or on error, with any bytes already read left in buffer.
bool readExactly(int fd, void* buffer, std::size_t n)
{
    auto* at = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const ssize_t r = read(fd, at, n);
        if (r <= 0)
            return false;
        at += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

void peer(int fd, Script script, std::vector<SeenRequest>* seen)
{
    for (;;) {
        Message* m = Message_new();
        GiopHeaderInfo info {};
        // The 12-byte header comes first; a read that ends early or a header GiopCheckHeader
        // rejects ends the loop, which is how closing the client's end stops this thread.
        if (!readExactly(fd, m->start, 12) || !GiopCheckHeader(&info, m)) {
            Message_delete(m);
            break;
        }
        // Makes room for header plus body and sets the byte order the header announced, so the
        // request fields below decode in the sender's order.
        Message_getBuffer(m, static_cast<std::int32_t>(12 + info.bodySize), info.byteOrder);
        readExactly(fd, m->start + 12, info.bodySize);
        SeenRequest r;
        std::uint32_t contexts = 0;
        int response = 0;
        Principal* key = nullptr;
        char* operation = nullptr;
        // Only the service context count is read, no context entries, so the fields that follow
        // decode as expected only when that count is zero.
        Message_getLong(m, &contexts);
        Message_getLong(m, &r.id);
        Message_getBoolean(m, &response);
        // The object key is read into a newly allocated Principal (third argument 1) and freed
        // below; the requesting principal after the operation name is read with nullptr and
        // dropped.
        Message_getPrincipal(m, &key, 1);
        Message_getString(m, &operation);
        Message_getPrincipal(m, nullptr, 1);
        r.response = response != 0;
        r.key.assign(reinterpret_cast<char*>(key->data), key->length);
        r.operation = operation;
        r.args.assign(m->pos, m->start + 12 + info.bodySize);
        Principal_delete(key);
        std::free(operation);
        Message_delete(m);
        // Recorded before the script answers, so a request counts in seen even when the script
        // then closes the peer.
        seen->push_back(r);
        const Bytes answer = script(r);
        if (answer.empty())
            break;
        // An answer shorter than a header is still written before the peer closes, so the client
        // meets a truncated message rather than an empty stream.
        if (write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()) ||
            answer.size() < 12)
            break;
    }
    // Closing is what the client sees as end of input on its next read.
    close(fd);
}

// A reply with status 0 and the given values after the reply header.
Bytes reply(std::uint32_t id, const std::function<void(WireWriter&)>& values,
    std::uint32_t status = 0, std::uint8_t type = 1)
{
    // Builds a GIOP 1.0 message with byte-order flag 1 (little-endian), the given type (1 by
    // default), a size placeholder, an empty service context list, the request id and the reply
    // status.
    WireWriter w;
    w.raw("GIOP");
    for (std::uint8_t b : {std::uint8_t {1}, std::uint8_t {0}, std::uint8_t {1}, type})
        w.octet(b);
    w.u32(0);
    w.u32(0);
    w.u32(id);
    w.u32(status);
    if (values)
        values(w);
    // Fills the size field at offset 8 with the byte count after the 12-byte header; with no
    // values that is 12: context count, id and status.
    w.patch(8, static_cast<std::uint32_t>(w.bytes.size() - 12));
    return w.bytes;
}

class InvokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORBA_init();
        // The key is 4 bytes, "key" with its NUL, which is what the peer later sees as the object
        // key.
        target = IiopObj_new(10997, "key", 4);
        ASSERT_NE(target, nullptr);
        exception = Exception_new();
        invoke = Invoke_new();
    }
    void TearDown() override
    {
        // Deleting the Invoke first drops the client's end so the peer's header read fails and its
        // thread ends; joining first would block on a live connection.
        Invoke_delete(invoke);
        if (thread.joinable())
            thread.join();
        Exception_delete(exception);
        IiopObj_delete(target);
    }
    void start(Script script)
    {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        Connection* c = Connection_new(target);
        // Marking the connection as TCP over one end of the socket pair lets the Invoke use it
        // without connecting; the other end goes to the peer thread.
        c->status = CONN_TCP;
        c->sock = fds[0];
        ASSERT_TRUE(Invoke_initConnection(invoke, target, rfm_methods, c));
        // seen is written only by the peer thread; tests read it only after finish has joined that
        // thread.
        thread = std::thread(peer, fds[1], std::move(script), &seen);
    }
    // Drops the connection so that the peer thread ends, then joins it.
    void finish()
    {
        Invoke_delete(invoke);
        invoke = nullptr;
        if (thread.joinable())
            thread.join();
    }

    IiopObj* target = nullptr;
    Exception* exception = nullptr;
    Invoke* invoke = nullptr;
    std::thread thread;
    std::vector<SeenRequest> seen;
};

TEST_F(InvokeTest, SuccessiveCallsCountRequestIdsAndFillOutValues)
{
    // Each reply fills C_close's out values in order: code -5, status 3 and errnum equal to the
    // request id plus 100, so the call with id 2 sees errnum 102.
    start([](const SeenRequest& r) {
        return reply(r.id, [&](WireWriter& w) {
            w.u32(static_cast<std::uint32_t>(-5)); // out long
            w.u16(3);                              // out short
            w.u32(r.id + 100);                     // out long
        });
    });
    for (std::uint32_t call = 0; call < 3; ++call) {
        std::int32_t code = 0, errnum = 0;
        std::int16_t status = 0;
        std::int32_t handle = 42;
        void* values[] = {&code, &status, &errnum, &handle};
        // Request ids start at 0 and grow by one per call, and each reply must carry the id just
        // sent.
        ASSERT_TRUE(Invoke_invoke(invoke, exception, "C_close", values)) << exception->message;
        EXPECT_EQ(code, -5);
        EXPECT_EQ(status, 3);
        EXPECT_EQ(errnum, static_cast<std::int32_t>(call + 100));
    }
    finish();
    ASSERT_EQ(seen.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].id, i);
        EXPECT_TRUE(seen[i].response);
        EXPECT_EQ(seen[i].operation, "C_close");
        EXPECT_EQ(seen[i].key, std::string("key\0", 4));
        // Only the in value, handle 42, travels as arguments; the three out slots send nothing.
        EXPECT_EQ(seen[i].args, (Bytes {42, 0, 0, 0}));
    }
}

// Requests sent ahead of their replies: each reply is read later, in the
// order sent, into the values given then; a reply that answers another
// request than the one expected fails with code 4.
TEST_F(InvokeTest, RequestsSentAheadAreAnsweredInOrder)
{
    start([](const SeenRequest& r) {
        // The fourth request is answered as if it were another.
        return reply(r.id == 3 ? 9 : r.id, [&](WireWriter& w) {
            w.u32(0);
            w.u16(0);
            w.u32(r.id + 100);
        });
    });
    std::uint32_t ids[3] = {};
    for (std::int32_t i = 0; i < 3; ++i) {
        std::int32_t handle = i;
        // Invoke_send reads only the in slot, so the out slots may be null; ids[i] receives the
        // request id it assigned.
        void* in[] = {nullptr, nullptr, nullptr, &handle};
        ASSERT_TRUE(Invoke_send(invoke, exception, "C_close", in, &ids[i])) << exception->message;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        std::int32_t code = -1, errnum = 0;
        std::int16_t status = -1;
        // Invoke_receive writes only the out slots, so the in slot may be null; the reply read
        // must carry ids[i].
        void* out[] = {&code, &status, &errnum, nullptr};
        ASSERT_TRUE(Invoke_receive(invoke, exception, "C_close", ids[i], out))
            << exception->message;
        EXPECT_EQ(ids[i], i);
        EXPECT_EQ(errnum, static_cast<std::int32_t>(i + 100));
        EXPECT_EQ(code, 0);
    }
    std::int32_t code = 0, errnum = 0, handle = 7;
    std::int16_t status = 0;
    void* values[] = {&code, &status, &errnum, &handle};
    EXPECT_FALSE(Invoke_invoke(invoke, exception, "C_close", values));
    EXPECT_EQ(exception->code, 4);
    finish();
    // Four requests reached the peer, the refused one included; the three sent ahead carry their
    // own handles 0, 1 and 2.
    ASSERT_EQ(seen.size(), 4u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i].args, (Bytes {static_cast<std::uint8_t>(i), 0, 0, 0}));
}

TEST_F(InvokeTest, InoutOctetsAreSentAndOverwrittenWithinTheirBuffer)
{
    start([](const SeenRequest& r) {
        return reply(r.id,
            [&](WireWriter& w) { w.octets(r.id == 0 ? "challenge!" : "twenty bytes of text"); });
    });
    // The whole buffer is sent; its length is also the room for the answer.
    unsigned char data[16] = {'1', '9'};
    Principal octets {data, sizeof data};
    void* values[] = {&octets};
    ASSERT_TRUE(Invoke_invoke(invoke, exception, "D_init", values));
    EXPECT_EQ(octets.length, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 10), "challenge!");

    // Twenty bytes do not fit the ten now recorded as the length: refused, not copied.
    EXPECT_FALSE(Invoke_invoke(invoke, exception, "D_init", values));
    EXPECT_EQ(exception->code, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 10), "challenge!");
    finish();
    ASSERT_EQ(seen.size(), 2u);
    // The first request's arguments: the octet count 16 as a long, then '1', '9' and fourteen zero
    // bytes, twenty bytes in all.
    Bytes first {16, 0, 0, 0, '1', '9'};
    first.resize(20, 0);
    EXPECT_EQ(seen[0].args, first);
}

TEST_F(InvokeTest, FailuresAreReportedByCode)
{
    struct Case {
        const char* name;
        Bytes answer;
        int code;
        std::string message;
    } cases[] = {
        {"peer exception",
            reply(
                0,
                [](WireWriter& w) {
                    // Body of a system exception reply (status 2): repository id, then two longs 0
                    // and 1; the Invoke reports code 6 with the repository id as message.
                    w.str("IDL:omg.org/CORBA/BAD_OPERATION:1.0");
                    w.u32(0);
                    w.u32(1);
                },
                2),
            6, "IDL:omg.org/CORBA/BAD_OPERATION:1.0"},
        {"message error", reply(0, nullptr, 0, 6), 8, "Error in reception"},
        {"bad header", Bytes {'G', 'I', 'O', 'P', 1, 1, 1, 1, 0, 0, 0, 0}, 4, "Error in reception"},
        {"version too long",
            reply(0, [](WireWriter& w) { w.str("a version string longer than the buffer"); }), 4,
            ""},
        {"peer closes", Bytes {'G', 'I', 'O', 'P', 1}, 5, "expected 12, red 5\n"},
    };
    // Besides the peer exception: type 6, a message error, gives code 8; minor version 1 is a bad
    // header, code 4; a version string longer than the 16-byte StringBuf gives code 4; five bytes
    // then close gives code 5 with the byte count read.
    for (const auto& c : cases) {
        // The old Invoke goes first so the previous peer thread sees its end close and can be
        // joined; start then assigns a new std::thread, and assigning to one still joinable would
        // call std::terminate.
        Invoke_delete(invoke);
        invoke = Invoke_new();
        if (thread.joinable())
            thread.join();
        seen.clear();
        const Bytes answer = c.answer;
        bool answered = false;
        // The peer answers once, then closes its end.
        start([answer, answered](const SeenRequest&) mutable {
            // std::exchange returns the old flag: false on the first request, so the answer goes
            // out, true afterwards, so an empty answer closes the peer.
            return std::exchange(answered, true) ? Bytes {} : answer;
        });
        char text[16] = {};
        StringBuf version {text, sizeof text};
        void* values[] = {&version};
        Exception_clear(exception);
        EXPECT_FALSE(Invoke_invoke(invoke, exception, "V_version", values)) << c.name;
        EXPECT_EQ(exception->code, c.code) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(std::string(exception->message), c.message) << c.name;
        }
        finish();
    }
}

TEST_F(InvokeTest, NothingIsSentForLocalErrors)
{
    // The peer would answer anything, so an empty seen at the end shows that none of these errors
    // sent a request.
    start([](const SeenRequest& r) { return reply(r.id, nullptr); });
    struct Case {
        const char* operation;
        int code;
        std::string message;
    } cases[] = {
        {"Z_nothing", 2, "Z_nothing"},
        {"", 3, "Invalid name in Invoke"},
        {nullptr, 3, "Invalid name in Invoke"},
    };
    // An unknown operation gives code 2 with its name as message; an empty or null name gives code
    // 3.
    for (const auto& c : cases) {
        Exception_clear(exception);
        EXPECT_FALSE(Invoke_invoke(invoke, exception, c.operation, nullptr));
        EXPECT_EQ(exception->code, c.code);
        EXPECT_EQ(std::string(exception->message), c.message);
    }
    // An Invoke never given a connection fails with code 1.
    Invoke* bare = Invoke_new();
    Exception_clear(exception);
    EXPECT_FALSE(Invoke_invoke(bare, exception, "E_exit", nullptr));
    EXPECT_EQ(exception->code, 1);
    Invoke_delete(bare);
    finish();
    EXPECT_TRUE(seen.empty());
}

TEST(InvokeOverTcp, ConnectsToLoopbackAndRefusedPortsFail)
{
    CORBA_init();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Port 0 lets the system choose a free loopback port; getsockname reads back the one chosen.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);

    std::vector<SeenRequest> seen;
    // Accepts one connection and serves it with the same peer loop until the client closes it.
    std::thread server([&] {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0)
            peer(
                fd,
                [](const SeenRequest& r) {
                    return reply(r.id, [](WireWriter& w) { w.str("brindle 1"); });
                },
                &seen);
    });
    IiopObj* target = IiopObj_new(port, "key", 4);
    ASSERT_TRUE(IiopObj_setHost(target, "127.0.0.1"));
    Exception* e = Exception_new();
    Invoke* invoke = Invoke_new();
    // Unlike Invoke_initConnection, Invoke_init opens the connection itself to the target's host
    // and port.
    ASSERT_TRUE(Invoke_init(invoke, e, target, rfm_methods));
    char text[32] = {};
    StringBuf version {text, sizeof text};
    void* values[] = {&version};
    EXPECT_TRUE(Invoke_invoke(invoke, e, "V_version", values));
    EXPECT_STREQ(text, "brindle 1");
    // Deleting the Invoke closes the connection, which ends the peer loop and so lets server.join
    // return.
    Invoke_delete(invoke);
    server.join();
    close(listener);

    // The port is closed now: connecting fails with code 5.
    Invoke* refused = Invoke_new();
    Exception_clear(e);
    EXPECT_FALSE(Invoke_init(refused, e, target, rfm_methods));
    EXPECT_EQ(e->code, 5);
    Invoke_delete(refused);
    Exception_delete(e);
    IiopObj_delete(target);
}

} // namespace
