// The fixture of brindle's end-to-end tests: status numbers, a file layout,
// a users file with one user, and a running "brindle serve" on a temporary root.
#pragma once

#include "temp_dir.h"
#include "wire_client.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace brindle_test {

// Tests compare CallResult::status() with these numbers, and fs.open reports a failure as the
// negated number, as in -kNotFound.
constexpr std::int16_t kOk = 0, kNotOpen = 101, kBadSize = 102, kBadArgument = 103, kTooMany = 104,
                       kDup = 105, kExists = 106, kLocked = 107, kDenied = 108, kNotLoggedIn = 109,
                       kEof = 110, kNoRec = 111, kBadPath = 112, kTxState = 114, kInUse = 115,
                       kRefused = 116, kNotAvail = 127, kNotFound = 130;

// Records: primary key 0..3, alternate key with duplicates 4..5, payload up to 10 bytes; minimum 6.
const char* const kSizes = "10,6";
const char* const kKeys = "1,0,4,0;1,1,2,4";

// The password goes to "brindle passwd" on standard input. ASSERT_EQ in a void helper only returns
// from the helper, so the calling test carries on after a failure.
inline void addUser(const std::string& users, const std::string& user, const std::string& password)
{
    std::string cmd = "printf '%s\\n' '" + password + "' | " + brindlePath() + " passwd --users " +
        users + " " + user;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

class ServerTest : public ::testing::Test {
protected:
    // The users file is written inside the root before the server starts, so every test begins
    // with "ann" known.
    void SetUp() override
    {
        addUser(root.file(".brindle-users"), "ann", "s3cret");
        start({});
    }
    // The server's log is printed only for failed tests.
    void TearDown() override
    {
        if (HasFailure() && server)
            std::fprintf(stderr, "brindle's log:\n%s", server->log().c_str());
    }
    // Tests that need other options call server.reset() first and then call this again with their
    // own arguments; a port of 0 or less means the process did not come up.
    void start(std::vector<std::string> args)
    {
        server = std::make_unique<BrindleProcess>(root.path(), std::move(args));
        ASSERT_GT(server->port(), 0);
    }
    // EXPECT rather than ASSERT, so a client is returned even when the connection or the login
    // fails; the login uses the user that SetUp created.
    std::unique_ptr<WireClient> client(bool loggedIn = true)
    {
        auto c = std::make_unique<WireClient>(server->port());
        EXPECT_TRUE(c->connected());
        if (loggedIn) {
            EXPECT_EQ(c->login("ann", "s3cret"), kOk);
        }
        return c;
    }
    // A fresh indexed file "t" holding the given records.
    std::int32_t makeFile(
        WireClient& c, std::initializer_list<const char*> records, const std::string& name = "t")
    {
        // Creates the file, opens it with fs.open's defaults and writes the records in the order
        // given. The handle is returned for the caller to use.
        Fs fs {c};
        EXPECT_EQ(fs.make(name, kSizes, kKeys).status(), kOk);
        std::int32_t h = fs.open(name);
        EXPECT_GT(h, 0);
        for (const char* r : records)
            EXPECT_EQ(fs.write(h, r).status(), kOk) << r;
        return h;
    }
    // Reads from the current position until a call fails, and that failure must be kEof. It
    // collects the first 4 bytes of each record, which is the primary key, each followed by a
    // space, for example "0001 0003 ".
    std::string scan(Fs& fs, std::int32_t h, bool forward)
    {
        std::string seen;
        for (;;) {
            CallResult r = forward ? fs.next(h) : fs.previous(h);
            if (r.status() != kOk) {
                EXPECT_EQ(r.status(), kEof);
                return seen;
            }
            seen += text(r.data()).substr(0, 4) + " ";
        }
    }
    // Each test gets its own temporary root.
    TempDir root;
    std::unique_ptr<BrindleProcess> server;
};

} // namespace brindle_test
