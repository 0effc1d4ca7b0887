// The rfm_* client against a scripted GIOP server: the proof choice of the
// login, refusals, exceptions and broken connections, request ids, the wire
// form of every operation, oversized replies, text files and the login table.
#include "fsclient/fake_server.h"
#include "fsclient/rfm_auth.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "fsclient/rfm_text_file.h"
#include "rpc/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The 16 bytes 0xA0 to 0xAF that every scripted challenge carries; the login test recomputes the
// expected digest from these same bytes.
Bytes challenge_bytes()
{
    Bytes out;
    for (int i = 0; i < 16; ++i)
        out.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return out;
}

// Waits (boundedly) until the server has seen `n` connections closed by the client.
bool wait_closed(const fake::Server& server, int n)
{
    // Polls up to 500 times, 10 ms apart; the final comparison is returned, so a close seen on the
    // last try still counts.
    for (int i = 0; i < 500 && server.closedByPeer() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.closedByPeer() >= n;
}

struct ConnDeleter {
    // Deletes without exiting first; DeletingARecordFreesItsSlotEvenAfterAFailedExit shows that
    // deletion alone gives back the login slot.
    void operator()(tRfmConn* c) const { rfm_conn_delete(c); }
};
using Conn = std::unique_ptr<tRfmConn, ConnDeleter>;

Conn new_conn()
{
    return Conn(rfm_conn_new());
}

// ---- login: the proof chosen from the reply of "D_init" ----

struct ProofCase {
    const char* name;
    Bytes reply;
    int method; // -1: the login fails
    const char* message;
};

// Builds a named reply: the name, a NUL, then the first challenge_length challenge bytes; for
// example named("MD5", 4) is "MD5", a NUL, then 0xA0 to 0xA3, 8 bytes in all.
Bytes named(const std::string& name, std::size_t challenge_length = 16)
{
    Bytes out = bytes_of(name);
    out.push_back(0);
    Bytes c = challenge_bytes();
    out.insert(out.end(), c.begin(), c.begin() + static_cast<long>(challenge_length));
    return out;
}

// A bare 16-byte challenge selects the plain method, and a name matched regardless of case selects
// MD5 or SHA-1; an unknown name, an empty reply, a challenge under 16 bytes and a reply with no
// NUL all fail, with the name, nothing, the name and the whole reply as text.
const ProofCase kProofCases[] = {
    {"Bare16", challenge_bytes(), RFM_AUTH_PLAIN16, ""},
    {"Md5LowerCase", named("md5"), RFM_AUTH_MD5, ""},
    {"Sha1", named("SHA-1"), RFM_AUTH_SHA1, ""},
    {"Sha1LowerCase", named("sha-1"), RFM_AUTH_SHA1, ""},
    {"UnknownName", named("RC4"), -1, "RC4"},
    {"Empty", Bytes {}, -1, ""},
    {"ChallengeCutShort", named("MD5", 4), -1, "MD5"},
    {"NoNul", bytes_of("ABCDEFGHIJKLMNOPQ"), -1, "ABCDEFGHIJKLMNOPQ"},
};

void PrintTo(const ProofCase& c, std::ostream* os)
{
    *os << c.name;
}

class RfmFakeLoginProof : public testing::TestWithParam<ProofCase> { };

TEST_P(RfmFakeLoginProof, ChoosesTheMethodFromTheInitReply)
{
    const ProofCase& c = GetParam();
    // The handler runs on the server's thread, so whatever it records is written and read under
    // this mutex.
    std::mutex mutex;
    Bytes init_sent, digest_sent;
    std::string user_sent;
    fake::Server server([&](const fake::Call& call) {
        std::lock_guard lock(mutex);
        if (call.operation == "D_init") {
            init_sent = call.octetsArg(0);
            return fake::challenge(c.reply);
        }
        if (call.operation == "W_login") {
            user_sent = call.stringArg(3);
            digest_sent = call.octetsArg(4);
            return fake::outcome(1);
        }
        // Other operations, such as E_exit, get the stock answers.
        return fake::acceptLogin(call);
    });
    // The global login count is read first because logins held elsewhere in the process count too.
    int before = rfm_login_count();
    Conn conn = new_conn();
    int ok = rfm_login(conn.get(), "127.0.0.1", server.port(), "alice", "s3cret");

    // The D_init argument must equal this 32-byte value byte for byte, in every case.
    Bytes expected_init(32, 0);
    expected_init[0] = '1';
    expected_init[1] = '9';
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(init_sent, expected_init);
    }
    // A failed proof choice stops before W_login: no digest reaches the server, invoke stays null
    // and the count is unchanged.
    if (c.method < 0) {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(rfm_conn_errno(conn.get()), 147);
        EXPECT_EQ(rfm_conn_errio(conn.get()), 0);
        EXPECT_STREQ(rfm_conn_errmsg(conn.get()), c.message);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(digest_sent.empty());
        EXPECT_EQ(conn->invoke, nullptr);
        EXPECT_EQ(rfm_login_count(), before);
        return;
    }
    ASSERT_EQ(ok, 1) << rfm_conn_errmsg(conn.get());
    EXPECT_EQ(rfm_conn_errno(conn.get()), 0);
    Bytes challenge = challenge_bytes();
    std::uint8_t digest[RFM_DIGEST_MAX];
    // The expected digest comes from auth over the same challenge and password; it is 20 bytes for
    // SHA-1 and 16 for the others.
    int length = auth(challenge.data(), "s3cret", c.method, digest);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(user_sent, "alice");
        EXPECT_EQ(digest_sent, Bytes(digest, digest + length));
        EXPECT_EQ(digest_sent.size(), c.method == RFM_AUTH_SHA1 ? 20u : 16u);
    }
    // A login adds one to the count and its exit takes it back.
    EXPECT_EQ(rfm_login_count(), before + 1);
    EXPECT_EQ(rfm_exit(conn.get()), 1);
    EXPECT_EQ(rfm_login_count(), before);
}

INSTANTIATE_TEST_SUITE_P(Replies, RfmFakeLoginProof, testing::ValuesIn(kProofCases),
    [](const testing::TestParamInfo<ProofCase>& info) { return info.param.name; });

TEST(RfmFakeLogin, RefusedLoginIs147WithNoTextAndClosesTheSocket)
{
    fake::Server server([](const fake::Call& call) {
        // W_login answers result 0 with status 116; the client reports its own 147 instead, with
        // no errio and no text.
        if (call.operation == "W_login")
            return fake::outcome(0, 116);
        return fake::acceptLogin(call);
    });
    int before = rfm_login_count();
    Conn conn = new_conn();
    EXPECT_EQ(rfm_login(conn.get(), "127.0.0.1", server.port(), "alice", "wrong"), 0);
    EXPECT_EQ(rfm_conn_errno(conn.get()), 147);
    EXPECT_EQ(rfm_conn_errio(conn.get()), 0);
    EXPECT_STREQ(rfm_conn_errmsg(conn.get()), "");
    EXPECT_EQ(conn->invoke, nullptr);
    // Both invoke and target are cleared after a refusal, and the client closes its socket, which
    // the server sees as one close.
    EXPECT_EQ(conn->target, nullptr);
    EXPECT_EQ(rfm_login_count(), before);
    EXPECT_TRUE(wait_closed(server, 1));
    // The record can log in again afterwards.
    EXPECT_EQ(rfm_login(conn.get(), "127.0.0.1", server.port(), "alice", "wrong"), 0);
}

TEST(RfmFakeLogin, UnreachableServerIs147WithTheConnectionCode)
{
    int port;
    {
        // The server is destroyed at the end of the block, so nothing listens on its port any
        // more.
        fake::Server gone(fake::acceptLogin);
        port = gone.port();
    }
    Conn conn = new_conn();
    EXPECT_EQ(rfm_login(conn.get(), "127.0.0.1", port, "alice", "pw"), 0);
    EXPECT_EQ(rfm_conn_errno(conn.get()), 147);
    // A failed connect is also 147, but with errio 5 and a nonempty message.
    EXPECT_EQ(rfm_conn_errio(conn.get()), 5);
    EXPECT_STRNE(rfm_conn_errmsg(conn.get()), "");
}

TEST(RfmFakeLogin, DeletingARecordFreesItsSlotEvenAfterAFailedExit)
{
    fake::Server server([](const fake::Call& call) {
        // E_exit is dropped, so the exit fails with 147 and the login keeps its slot until
        // rfm_conn_delete, which returns 1 and frees it.
        if (call.operation == "E_exit")
            return fake::drop();
        return fake::acceptLogin(call);
    });
    int before = rfm_login_count();
    tRfmConn* conn = rfm_conn_new();
    ASSERT_EQ(rfm_login(conn, "127.0.0.1", server.port(), "alice", "pw"), 1);
    EXPECT_EQ(rfm_exit(conn), 0);
    EXPECT_EQ(rfm_conn_errno(conn), 147);
    EXPECT_EQ(rfm_login_count(), before + 1);
    EXPECT_EQ(rfm_conn_delete(conn), 1);
    EXPECT_EQ(rfm_login_count(), before);
}

TEST(RfmFakeLogin, PortOutsideTheRangeMeansTheDefaultPort)
{
    std::unique_ptr<fake::Server> server;
    try {
        server = std::make_unique<fake::Server>(fake::acceptLogin, RFM_DEFAULT_PORT);
    } catch (const std::exception&) {
        GTEST_SKIP() << "port " << RFM_DEFAULT_PORT << " is in use on this machine";
    }
    // A port of 0, -1 or 70000 makes the client use RFM_DEFAULT_PORT; the test is skipped when
    // that port cannot be bound.
    for (int port : {0, -1, 70000}) {
        Conn conn = new_conn();
        ASSERT_EQ(rfm_login(conn.get(), "127.0.0.1", port, "alice", "pw"), 1) << port;
        EXPECT_EQ(rfm_exit(conn.get()), 1);
    }
    // Three logins of D_init, W_login and E_exit each make 9 calls to the one server.
    EXPECT_EQ(server->seen().size(), 9u);
}

TEST(RfmFakeLogin, EmptyHostMeansLocalhost)
{
    fake::Server server(fake::acceptLogin);
    Conn conn = new_conn();
    // An empty host still reaches the server listening on the loopback address.
    ASSERT_EQ(rfm_login(conn.get(), "", server.port(), "alice", "pw"), 1)
        << rfm_conn_errmsg(conn.get());
    EXPECT_EQ(rfm_exit(conn.get()), 1);
}

TEST(RfmFakeLogin, RequestIdsCountFromZeroPerSession)
{
    fake::Server server(fake::acceptLogin);
    Conn conn = new_conn();
    ASSERT_EQ(rfm_login(conn.get(), "127.0.0.1", server.port(), "alice", "pw"), 1);
    // The result is ignored; the call only adds a third request to the first session.
    rfm_begin(conn.get());
    // Logging the same record in again drops the first session and starts a new one.
    ASSERT_EQ(rfm_login(conn.get(), "127.0.0.1", server.port(), "alice", "pw"), 1);
    // The second login closes the first session's connection.
    EXPECT_TRUE(wait_closed(server, 1));
    rfm_exit(conn.get());

    std::vector<fake::Seen> seen = server.seen();
    ASSERT_EQ(seen.size(), 6u);
    const char* ops[] = {"D_init", "W_login", "R_begin", "D_init", "W_login", "E_exit"};
    // Each connection numbers its requests from 0: D_init 0, W_login 1 and the third call 2, first
    // on connection 0 and again on connection 1.
    const std::uint32_t ids[] = {0, 1, 2, 0, 1, 2};
    const int connections[] = {0, 0, 0, 1, 1, 1};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].operation, ops[i]) << i;
        EXPECT_EQ(seen[i].requestId, ids[i]) << i;
        EXPECT_EQ(seen[i].connection, connections[i]) << i;
    }
}

TEST(RfmFakeLogin, TableRefusesBeyondItsSizeAndFreesSlotsOnExit)
{
    fake::Server server(fake::acceptLogin);
    int before = rfm_login_count();
    std::vector<Conn> conns;
    // Logs in from the current count up to RFM_MAX_CONNECTIONS, so logins held elsewhere are taken
    // into account.
    for (int i = before; i < RFM_MAX_CONNECTIONS; ++i) {
        conns.push_back(new_conn());
        ASSERT_EQ(rfm_login(conns.back().get(), "127.0.0.1", server.port(), "u", "p"), 1) << i;
    }
    EXPECT_EQ(rfm_login_count(), RFM_MAX_CONNECTIONS);
    Conn extra = new_conn();
    // One login more is refused with 148 and a fixed text, and that record stays logged out.
    EXPECT_EQ(rfm_login(extra.get(), "127.0.0.1", server.port(), "u", "p"), 0);
    EXPECT_EQ(rfm_conn_errno(extra.get()), 148);
    EXPECT_STREQ(rfm_conn_errmsg(extra.get()), "Too many connections");
    EXPECT_EQ(extra->invoke, nullptr);

    ASSERT_FALSE(conns.empty());
    // Exiting one login frees a slot that the extra record can then take.
    EXPECT_EQ(rfm_exit(conns.front().get()), 1);
    EXPECT_EQ(rfm_login(extra.get(), "127.0.0.1", server.port(), "u", "p"), 1);
    EXPECT_EQ(rfm_exit(extra.get()), 1);
    for (std::size_t i = 1; i < conns.size(); ++i)
        EXPECT_EQ(rfm_exit(conns[i].get()), 1);
    EXPECT_EQ(rfm_login_count(), before);
}

// ---- failures of a call after the login ----

class RfmFakeSession : public testing::Test {
protected:
    void start(fake::Handler after_login)
    {
        // D_init and W_login always succeed, so each test scripts only what comes after the login.
        server_ = std::make_unique<fake::Server>([after_login](const fake::Call& call) {
            if (call.operation == "D_init" || call.operation == "W_login")
                return fake::acceptLogin(call);
            return after_login(call);
        });
        conn_ = new_conn();
        ASSERT_EQ(rfm_login(conn_.get(), "127.0.0.1", server_->port(), "u", "p"), 1);
    }
    tRfmFile* open_file() { return rfm_open(conn_.get(), "/data/f", 1, 0, "0,0,0"); }
    void TearDown() override
    {
        // The client is deleted while the server still runs; the server is stopped after it.
        conn_.reset();
        server_.reset();
    }

    std::unique_ptr<fake::Server> server_;
    Conn conn_;
};

TEST_F(RfmFakeSession, BadOperationReplyIs147WithCode6AndTheExceptionId)
{
    start([](const fake::Call& call) {
        // A system exception on R_begin gives 147, errio 6 and the exception id as the text.
        if (call.operation == "R_begin")
            return fake::systemException("IDL:omg.org/CORBA/BAD_OPERATION:1.0");
        return fake::outcome(1);
    });
    EXPECT_EQ(rfm_begin(conn_.get()), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 147);
    EXPECT_EQ(rfm_conn_errio(conn_.get()), 6);
    EXPECT_STREQ(rfm_conn_errmsg(conn_.get()), "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    // The session goes on: the next call succeeds and clears the message.
    EXPECT_EQ(rfm_commit(conn_.get(), 0), 1);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 0);
    EXPECT_STREQ(rfm_conn_errmsg(conn_.get()), "");
}

TEST_F(RfmFakeSession, DroppedConnectionIs147WithTheConnectionText)
{
    start([](const fake::Call& call) {
        // Only B_open succeeds, with handle 3; every later call is answered by dropping the
        // connection.
        if (call.operation == "B_open")
            return fake::outcome(3);
        return fake::drop();
    });
    tRfmFile* file = open_file();
    ASSERT_NE(file, nullptr);
    char buffer[16];
    EXPECT_EQ(rfm_next(file, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(rfm_errno(file), 147);
    EXPECT_EQ(rfm_errio(file), 5);
    EXPECT_STREQ(rfm_errmsg(file), "expected 12, red 0\n");
    // Later calls on the broken connection fail the same way, without a crash.
    EXPECT_EQ(rfm_previous(file, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(rfm_errno(file), 147);
    // rfm_exit on a server that has gone: 0, 147, the session left to its owner.
    EXPECT_EQ(rfm_exit(conn_.get()), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 147);
    EXPECT_NE(conn_->invoke, nullptr);
    // Closing frees the record whatever the outcome (the sanitizer checks the leak).
    EXPECT_EQ(rfm_close(file), 0);
}

TEST_F(RfmFakeSession, ReplyLongerThanTheBufferIsNeverCopiedPastIt)
{
    start([](const fake::Call& call) {
        if (call.operation == "B_open")
            return fake::outcome(3);
        // I_next claims 300 bytes and sends all of them, far more than the 16-byte buffer, and
        // V_version sends a text longer than 8 bytes.
        if (call.operation == "I_next")
            return fake::values([](Message* m) {
                fake::putOutcome(m, 300, 0, 0);
                fake::putOctets(m, std::string(300, 'R'));
            });
        if (call.operation == "V_version")
            return fake::values(
                [](Message* m) { Message_putString(m, "brindle 1.0 with a long version text"); });
        return fake::outcome(1);
    });
    tRfmFile* file = open_file();
    ASSERT_NE(file, nullptr);
    char area[64];
    // Filling the area with 'G' shows any byte written past the length handed to the client.
    std::memset(area, 'G', sizeof area);
    // An oversized reply fails with 147 and a message instead of being cut to fit, and bytes 16 to
    // 63 stay 'G'.
    EXPECT_EQ(rfm_next(file, area, 16, 0), 0);
    EXPECT_EQ(rfm_errno(file), 147);
    EXPECT_STRNE(rfm_errmsg(file), "");
    for (std::size_t i = 16; i < sizeof area; ++i)
        ASSERT_EQ(area[i], 'G') << i;

    std::memset(area, 'G', sizeof area);
    // Version behaves the same: the call fails, and nothing past the 8 bytes allowed changes.
    EXPECT_EQ(rfm_version(conn_.get(), area, 8), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 147);
    for (std::size_t i = 8; i < sizeof area; ++i)
        ASSERT_EQ(area[i], 'G') << i;
    rfm_close(file);
}

// ---- every operation: what it sends and what it returns ----

struct OpCase {
    const char* name;
    const char* operation;
    std::function<void(const fake::Call&)> check;           // the arguments received
    std::function<void(Message*)> reply;                    // the out values after the outcome
    std::function<std::int32_t(tRfmConn*, tRfmFile*)> call; // the client call
    std::int32_t expected;                                  // its result
};

// An 8-byte record, KEY1 followed by data, sent by the write calls and returned by the read
// replies.
const std::string kRecord = "KEY1data";

void expect_octets(const fake::Call& call, int index, const std::string& expected)
{
    Bytes got = call.octetsArg(index);
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);
}

std::vector<OpCase> op_cases()
{
    // For operations whose reply has nothing after the outcome.
    auto no_reply = [](Message*) {};
    return {
        {"Next", "I_next",
            [](const fake::Call& c) {
                // Argument 3 of each file operation is the handle 3 that B_open returned; for
                // next, argument 5 is the buffer size 32 and argument 6 the lock flag 1.
                EXPECT_EQ(c.longArg(3), 3);
                EXPECT_EQ(c.longArg(5), 32);
                EXPECT_EQ(c.shortArg(6), 1);
            },
            [](Message* m) { fake::putOctets(m, kRecord); },
            [](tRfmConn*, tRfmFile* f) {
                char buffer[32] = {};
                std::int32_t n = rfm_next(f, buffer, sizeof buffer, 1);
                EXPECT_EQ(std::string(buffer, 8), kRecord);
                return n;
            },
            8},
        {"Previous", "J_previous",
            [](const fake::Call& c) {
                EXPECT_EQ(c.longArg(5), 32);
                EXPECT_EQ(c.shortArg(6), 0);
            },
            [](Message* m) { fake::putOctets(m, kRecord); },
            [](tRfmConn*, tRfmFile* f) {
                char buffer[32] = {};
                return rfm_previous(f, buffer, sizeof buffer, 0);
            },
            8},
        {"Read", "K_read",
            [](const fake::Call& c) {
                // Read sends the whole 8-byte buffer as the key, with key number 2 and lock flag
                // 1, and the reply overwrites that buffer.
                expect_octets(c, 4, "KEY1????");
                EXPECT_EQ(c.longArg(5), 2);
                EXPECT_EQ(c.shortArg(6), 1);
            },
            [](Message* m) { fake::putOctets(m, kRecord); },
            [](tRfmConn*, tRfmFile* f) {
                char buffer[8] = {'K', 'E', 'Y', '1', '?', '?', '?', '?'};
                std::int32_t n = rfm_read(f, buffer, sizeof buffer, 2, 1);
                EXPECT_EQ(std::string(buffer, 8), kRecord);
                return n;
            },
            8},
        {"Start", "L_start",
            [](const fake::Call& c) {
                // Start sends only the 4 key bytes it is given, then key number 1, 0 and mode 8.
                expect_octets(c, 4, "KEY1");
                EXPECT_EQ(c.longArg(5), 1);
                EXPECT_EQ(c.longArg(6), 0);
                EXPECT_EQ(c.shortArg(7), 8);
            },
            no_reply, [](tRfmConn*, tRfmFile* f) { return rfm_start(f, "KEY1", 4, 1, 0, 8); }, 1},
        {"Write", "F_write",
            [](const fake::Call& c) {
                expect_octets(c, 4, kRecord);
                EXPECT_EQ(c.longArg(5), 8);
                EXPECT_EQ(c.longArg(6), 1); // boolean: any non-zero flag travels as 1
            },
            no_reply, [](tRfmConn*, tRfmFile* f) { return rfm_write(f, kRecord.data(), 8, 5); }, 1},
        {"Rewrite", "G_rewrite",
            [](const fake::Call& c) {
                expect_octets(c, 4, kRecord);
                EXPECT_EQ(c.longArg(6), 0);
            },
            no_reply, [](tRfmConn*, tRfmFile* f) { return rfm_rewrite(f, kRecord.data(), 8, 0); },
            1},
        {"Delete", "H_delete", [](const fake::Call& c) { expect_octets(c, 4, kRecord); }, no_reply,
            [](tRfmConn*, tRfmFile* f) { return rfm_delete(f, kRecord.data(), 8); }, 1},
        {"Unlock", "M_unlock", [](const fake::Call& c) { EXPECT_EQ(c.longArg(3), 3); }, no_reply,
            [](tRfmConn*, tRfmFile* f) { return rfm_unlock(f); }, 1},
        {"Recover", "U_recover", [](const fake::Call& c) { EXPECT_EQ(c.longArg(3), 3); }, no_reply,
            [](tRfmConn*, tRfmFile* f) { return rfm_recover(f); }, 1},
        {"Info", "Q_info",
            [](const fake::Call& c) {
                // Info sends -4 and the buffer size 11; the reply is 11 digits, of which the
                // client keeps 10 and a NUL.
                EXPECT_EQ(c.longArg(4), -4);
                EXPECT_EQ(c.longArg(6), 11);
            },
            [](Message* m) { fake::putOctets(m, std::string("12345678901")); },
            [](tRfmConn*, tRfmFile* f) {
                char buffer[11];
                int r = rfm_info(f, -4, buffer, sizeof buffer);
                // A full buffer without a NUL is still handed back terminated.
                EXPECT_STREQ(buffer, "1234567890");
                return r;
            },
            1},
        {"Begin", "R_begin", [](const fake::Call&) {}, no_reply,
            [](tRfmConn* c, tRfmFile*) { return rfm_begin(c); }, 1},
        {"Commit", "S_commit", [](const fake::Call& c) { EXPECT_EQ(c.longArg(3), 0); }, no_reply,
            [](tRfmConn* c, tRfmFile*) { return rfm_commit(c, 0); }, 1},
        {"Rollback", "T_rollback", [](const fake::Call&) {}, no_reply,
            [](tRfmConn* c, tRfmFile*) { return rfm_rollback(c); }, 1},
        {"Sync", "N_sync", [](const fake::Call& c) { EXPECT_EQ(c.longArg(3), 9); }, no_reply,
            [](tRfmConn* c, tRfmFile*) { return rfm_sync(c, 9); }, 1},
        {"Remove", "O_remove", [](const fake::Call& c) { EXPECT_EQ(c.stringArg(3), "/old"); },
            no_reply, [](tRfmConn* c, tRfmFile*) { return rfm_remove(c, "/old"); }, 1},
        {"Rename", "P_rename",
            [](const fake::Call& c) {
                EXPECT_EQ(c.stringArg(3), "/a");
                EXPECT_EQ(c.stringArg(4), "/b");
            },
            no_reply, [](tRfmConn* c, tRfmFile*) { return rfm_rename(c, "/a", "/b"); }, 1},
        {"MakeWithBlock", "A_make",
            [](const fake::Call& c) {
                // The fourth text goes as argument 7 and the 256 bytes at the block pointer as
                // argument 8; with a null block, argument 8 is empty.
                EXPECT_EQ(c.stringArg(3), "/new");
                EXPECT_EQ(c.stringArg(7), "d4");
                EXPECT_EQ(c.octetsArg(8), Bytes(256, 0x5A));
            },
            no_reply,
            [](tRfmConn* c, tRfmFile*) {
                Bytes block(256, 0x5A);
                return rfm_make(c, "/new", "d1", "d2", "d3", "d4", block.data());
            },
            1},
        {"MakeWithoutBlock", "A_make",
            [](const fake::Call& c) { EXPECT_TRUE(c.octetsArg(8).empty()); }, no_reply,
            [](tRfmConn* c, tRfmFile*) { return rfm_make(c, "/new", "", "", "", "", nullptr); }, 1},
    };
}

class RfmFakeOperation : public RfmFakeSession, public testing::WithParamInterface<std::size_t> { };

TEST_P(RfmFakeOperation, SendsItsArgumentsAndRecordsTheServerStatus)
{
    // The case is copied because op_cases builds a fresh vector on each call.
    OpCase c = op_cases()[GetParam()];
    std::mutex mutex;
    int checked = 0;
    start([&](const fake::Call& call) {
        // B_open and C_close are checked and answered on their own; every other call must be this
        // case's operation.
        if (call.operation == "B_open") {
            EXPECT_EQ(call.stringArg(3), "/data/f");
            EXPECT_EQ(call.shortArg(4), 1);
            EXPECT_EQ(call.shortArg(5), 0);
            EXPECT_EQ(call.stringArg(6), "0,0,0");
            return fake::outcome(3);
        }
        if (call.operation == "C_close")
            return fake::outcome(1);
        std::lock_guard lock(mutex);
        EXPECT_EQ(call.operation, c.operation);
        c.check(call);
        ++checked;
        // The first call succeeds; the second reports status 23 / 4 with a result of 0.
        bool first = checked == 1;
        auto body = c.reply;
        std::int32_t result = first ? c.expected : 0;
        // Captures by value, so the reply owns its copies of result, first and body.
        return fake::values([=](Message* m) {
            fake::putOutcome(m, result, first ? 0 : 23, first ? 0 : 4);
            body(m);
        });
    });
    tRfmFile* file = open_file();
    ASSERT_NE(file, nullptr);
    // A stale status and text are set before each call: success must clear them to 0 and an empty
    // text, and a server status must replace them, with errio 4 from the reply and an empty text.
    rfm_set_status(conn_.get(), 147, 1, "stale text");
    EXPECT_EQ(c.call(conn_.get(), file), c.expected);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 0);
    EXPECT_STREQ(rfm_conn_errmsg(conn_.get()), "");

    rfm_set_status(conn_.get(), 147, 1, "stale text");
    c.call(conn_.get(), file);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 23);
    EXPECT_EQ(rfm_conn_errio(conn_.get()), 4);
    EXPECT_STREQ(rfm_conn_errmsg(conn_.get()), "");
    // Exactly two calls reached the handler, so neither client call sent a different operation.
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(rfm_close(file), 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, RfmFakeOperation,
    testing::Range<std::size_t>(0, op_cases().size()),
    [](const testing::TestParamInfo<std::size_t>& info) {
        // Each table entry becomes one test, named by its name field.
        return std::string(op_cases()[info.param].name);
    });

// ---- text files ----

struct TextCase {
    // One text file: the lines the server sends, the status of the read after the last line, and
    // the result rfm_get_text_file must return.
    const char* name;
    std::vector<std::string> lines;
    int endStatus; // status of the read after the last line
    int expectedResult;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class RfmFakeTextFile : public RfmFakeSession, public testing::WithParamInterface<TextCase> { };

TEST_P(RfmFakeTextFile, AssemblesTheLines)
{
    const TextCase& c = GetParam();
    std::mutex mutex;
    std::size_t next = 0;
    bool closed = false;
    start([&](const fake::Call& call) {
        std::lock_guard lock(mutex);
        if (call.operation == "B_open") {
            // The file is opened with short arguments 1 and 0 and the text "255,0,0,4", and every
            // read asks for 255 bytes.
            EXPECT_EQ(call.shortArg(4), 1);
            EXPECT_EQ(call.shortArg(5), 0);
            EXPECT_EQ(call.stringArg(6), "255,0,0,4");
            return fake::outcome(5);
        }
        if (call.operation == "C_close") {
            closed = true;
            return fake::outcome(1);
        }
        EXPECT_EQ(call.operation, "I_next");
        EXPECT_EQ(call.longArg(5), 255);
        // Lines go out one per I_next, each with its length as result; after the last, a result of
        // 0 with endStatus ends the reading.
        if (next < c.lines.size()) {
            std::string line = c.lines[next++];
            return fake::values([line](Message* m) {
                fake::putOutcome(m, static_cast<std::int32_t>(line.size()), 0, 0);
                fake::putOctets(m, line);
            });
        }
        int status = c.endStatus;
        return fake::values([status](Message* m) {
            fake::putOutcome(m, 0, static_cast<std::int16_t>(status), 0);
            fake::putOctets(m, std::string());
        });
    });
    char* text = nullptr;
    EXPECT_EQ(rfm_get_text_file(conn_.get(), "/dict/efdrmt.dir", &text), c.expectedResult);
    std::lock_guard lock(mutex);
    // The file is closed whether the reading succeeded or not.
    EXPECT_TRUE(closed);
    if (c.expectedResult != 0) {
        EXPECT_EQ(text, nullptr);
        return;
    }
    std::string expected;
    // Each line comes back followed by a line feed, so ThreeLines gives a, an empty line and b,
    // three line feeds in all.
    for (const std::string& line : c.lines)
        expected += line + "\n";
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    // Releases the text and sets the pointer to null.
    rfm_free_text_file(&text);
    EXPECT_EQ(text, nullptr);
}

std::vector<std::string> many_lines()
{
    // 45 lines of 199 characters and their line feeds: 9000 bytes.
    return std::vector<std::string>(45, std::string(199, 'x'));
}

// Status 110 after the last line ends the text normally, even with no lines; status 113 midway
// makes the result 113 and leaves text null.
INSTANTIATE_TEST_SUITE_P(Files, RfmFakeTextFile,
    testing::Values(TextCase {"ThreeLines", {"a", "", "b"}, 110, 0}, TextCase {"Empty", {}, 110, 0},
        TextCase {"NineThousandBytes", many_lines(), 110, 0},
        TextCase {"ReadErrorMidway", {"a", "b"}, 113, 113}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(RfmFakeSession, OpenWithoutAHandleIsNeverASuccess)
{
    // A server that answers an open with no handle (0 or negative) but status 0.
    std::atomic<int> handle {0};
    // Every call, B_open included, returns the current handle value with status 0.
    start([&](const fake::Call&) { return fake::outcome(handle.load()); });
    for (int h : {0, -3}) {
        handle = h;
        // Neither 0 nor -3 counts as a handle: rfm_open returns null and rfm_get_text_file returns
        // 147, with text left null.
        EXPECT_EQ(rfm_open(conn_.get(), "/f", 1, 0, "0,0,0"), nullptr) << h;
        EXPECT_EQ(rfm_conn_errno(conn_.get()), 147) << h;
        char* text = nullptr;
        EXPECT_EQ(rfm_get_text_file(conn_.get(), "/f", &text), 147) << h;
        EXPECT_EQ(text, nullptr);
    }
}

TEST_F(RfmFakeSession, TextFileThatCannotBeOpenedReturnsTheOpenStatus)
{
    start([](const fake::Call& call) {
        if (call.operation == "B_open")
            return fake::outcome(0, 130);
        return fake::outcome(1);
    });
    char* text = nullptr;
    EXPECT_EQ(rfm_get_text_file(conn_.get(), "/nope", &text), 130);
    EXPECT_EQ(text, nullptr);
    // A null connection gives 147.
    EXPECT_EQ(rfm_get_text_file(nullptr, "/nope", &text), 147);
}

} // namespace
