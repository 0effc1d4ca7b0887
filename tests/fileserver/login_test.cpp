// Logins inside one process: the work a refused login does, and the limits on
// failed logins per connection and per address.
#include "fileserver/dispatcher.h"
#include "fileserver/login_throttle.h"
#include "fileserver/session.h"
#include "fileserver/users.h"
#include "temp_dir.h"

#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/type_codes.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace brindle;
using brindle_test::TempDir;

namespace {

// Digests computed by one login of user with a proof of the right length.
std::uint64_t digestsOfLogin(ServerContext& ctx, const std::string& user, std::int16_t& status)
{
    Session s(ctx, 1);
    s.init();
    // The proof length follows the configured kind: 20 bytes for Sha1, 16 for the others, so the
    // login reaches the digest comparison instead of stopping early on a bad length.
    const std::vector<std::uint8_t> proof(ctx.proof == Proof::Sha1 ? 20 : 16, 0x5a);
    // digestCount is a running counter, so only the difference taken around this one login counts
    // its work.
    const std::uint64_t before = digestCount();
    status = s.login(user, proof).status;
    return digestCount() - before;
}

// For every proof kind, an unknown user and a wrong password are both refused after the same
// number of digests, so a refusal costs the same whether or not the name is in the users file.
TEST(LoginWork, UnknownUserAndWrongPasswordDoTheSameWork)
{
    TempDir root;
    std::string error;
    ServerContext ctx(root.path());
    ctx.usersFile = root.file("users");
    ASSERT_TRUE(storeUser(ctx.usersFile, "ann", digestsFor("s3cret"), error)) << error;
    for (Proof proof : {Proof::Sha1, Proof::Md5, Proof::Plain16}) {
        ctx.proof = proof;
        std::int16_t known = 0, unknown = 0;
        const std::uint64_t wrongPassword = digestsOfLogin(ctx, "ann", known);
        const std::uint64_t unknownUser = digestsOfLogin(ctx, "bob", unknown);
        EXPECT_EQ(known, kLoginRefused);
        EXPECT_EQ(unknown, kLoginRefused);
        EXPECT_GT(wrongPassword, 0u);
        EXPECT_EQ(unknownUser, wrongPassword) << "proof " << int(proof);
    }
}

// The users file is never written, so every login is refused; the session stays open until the
// kMaxLoginFailures-th refusal and is finished right after it.
TEST(LoginWork, AConnectionEndsAfterItsThirdFailedLogin)
{
    TempDir root;
    ServerContext ctx(root.path());
    ctx.usersFile = root.file("users");
    Session s(ctx, 1);
    for (int i = 1; i <= Session::kMaxLoginFailures; ++i) {
        EXPECT_FALSE(s.finished()) << i;
        s.init();
        EXPECT_EQ(s.login("bob", std::vector<std::uint8_t>(20)).status, kLoginRefused);
    }
    EXPECT_TRUE(s.finished());
}

// The first kFreeFailures failures of an address cost no delay. After that, each further failure
// gives a delay that never shrinks and is capped at kMaxDelay, which is reached within eight more.
// Delays apply per address, lapse after kWindow without failures, and are cleared by a success.
TEST(LoginThrottle, AddressesWithRecentFailuresWaitLongerEachTime)
{
    LoginThrottle t;
    const auto now = LoginThrottle::Clock::now();
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        EXPECT_EQ(t.delay("10.0.0.1", now).count(), 0) << "failure " << i;
        t.failed("10.0.0.1", now);
    }
    std::chrono::milliseconds last {0};
    for (int i = 0; i < 8; ++i) {
        const auto d = t.delay("10.0.0.1", now);
        EXPECT_GE(d, last);
        EXPECT_GT(d.count(), 0);
        EXPECT_LE(d, LoginThrottle::kMaxDelay);
        last = d;
        t.failed("10.0.0.1", now);
    }
    EXPECT_EQ(last, LoginThrottle::kMaxDelay);
    EXPECT_EQ(t.delay("10.0.0.2", now).count(), 0) << "other addresses are not affected";
    EXPECT_EQ(
        t.delay("10.0.0.1", now + LoginThrottle::kWindow + std::chrono::seconds(1)).count(), 0)
        << "failures are forgotten after a quiet while";
    for (int i = 0; i < 10; ++i)
        t.failed("10.0.0.3", now);
    t.succeeded("10.0.0.3");
    EXPECT_EQ(t.delay("10.0.0.3", now).count(), 0) << "a success forgets them";
}

// The bytes of a W_login request as a client sends them.
std::vector<std::uint8_t> loginRequest(const std::string& user, std::vector<std::uint8_t> proof)
{
    // Writes a GIOP Request with the operation "W_login", followed by the user name and the proof
    // carried as a principal.
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, 1);
    Message_putByte(m, 1);
    Message_putPrincipal(m, nullptr);
    Message_putString(m, "W_login");
    Message_putPrincipal(m, nullptr);
    Message_putString(m, user.c_str());
    Principal p {proof.data(), std::uint32_t(proof.size())};
    Message_putPrincipal(m, &p);
    // The size in the header can only be set once the whole body is written, so this comes last.
    GiopSetSize(m);
    // Copies the bytes out before Message_delete releases the buffer they live in.
    std::vector<std::uint8_t> out(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return out;
}

TEST(LoginWork, TheLoginRequestIsWipedOnceHandled)
{
    CORBA_init();
    TempDir root;
    ServerContext ctx(root.path());
    ctx.usersFile = root.file("users");
    Session s(ctx, 1);
    s.init();
    std::vector<std::uint8_t> request = loginRequest("ann", std::vector<std::uint8_t>(20, 0xA5));
    // Checks that the proof really sits in the request, so the all-zero check below proves it was
    // wiped and was not just missing.
    ASSERT_NE(std::search_n(request.begin(), request.end(), 20, 0xA5), request.end());
    std::vector<std::uint8_t> reply;
    handleMessage(s, request, reply);
    EXPECT_FALSE(reply.empty()) << "the login was answered";
    EXPECT_EQ(std::count(request.begin(), request.end(), 0), std::ptrdiff_t(request.size()))
        << "no byte of the request, proof included, is left";
}

} // namespace
