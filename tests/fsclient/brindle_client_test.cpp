// The rfm_* client against a real brindle on a loopback port: the login with
// each proof method, every operation's main path and error statuses, scans over
// a key with duplicates, start modes, text files, path escapes, record locks
// between connections, rollback, and a client killed in the middle of a
// transaction.
#include "support/brindle_process.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "fsclient/rfm_text_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// brindle's own status numbers beyond those the client defines.
enum {
    // Each is checked against rfm_errno or rfm_conn_errno after a call that returned 0: 102 after
    // a 4-byte write, 105 after a repeated primary key, 107 when another connection holds the
    // record, 112 for a name that climbs above the root, and 114 for a begin inside a transaction
    // or a rollback outside one.
    kBadRecordSize = 102,
    kDuplicateKey = 105,
    kRecordLocked = 107,
    kBadPath = 112,
    kTransactionState = 114,
};

// Records of 20 bytes: primary key at 0 (4 bytes, unique), alternate key at 4
// (2 bytes, duplicates allowed), data after.
constexpr int kSize = 20;
// kSizes and kKeys go unchanged to rfm_make, both in SetUp and in the path tests, so every test
// file gets the layout described above.
const char* kSizes = "20,20";
const char* kKeys = "1,0,4,0;1,1,2,4";

// Joins the parts and then pads with spaces, or cuts, to exactly kSize bytes; for example
// record("0002", "BB", "two") is "0002BBtwo" followed by 11 spaces.
std::string record(
    const std::string& primary, const std::string& alternate, const std::string& data)
{
    std::string r = primary + alternate + data;
    r.resize(kSize, ' ');
    return r;
}

// Frees a connection in whatever state a test left it: a logged-in one (invoke set) is exited
// first, dropConn runs only when that exit returns 0, and rfm_conn_delete always runs last.
struct ConnDeleter {
    void operator()(tRfmConn* c) const
    {
        if (c->invoke != nullptr && rfm_exit(c) == 0)
            dropConn(c);
        rfm_conn_delete(c);
    }
};
using Conn = std::unique_ptr<tRfmConn, ConnDeleter>;

// The result of rfm_login is ignored; callers test invoke, which stays null when the login fails,
// and the failed connection is still returned so its status can be read.
Conn login(int port, const char* password = e2e::kPassword)
{
    Conn conn(rfm_conn_new());
    rfm_login(conn.get(), "127.0.0.1", port, e2e::kUser, password);
    return conn;
}

// Uses EXPECT because ASSERT macros only work in functions returning void; the caller asserts on
// the null result itself.
std::unique_ptr<e2e::Brindle> start_brindle(const std::string& proof)
{
    std::string error;
    auto brindle = e2e::Brindle::start(proof, error);
    EXPECT_NE(brindle, nullptr) << error;
    return brindle;
}

// ---- login ----

class RfmBrindleLogin : public testing::TestWithParam<const char*> { };

TEST_P(RfmBrindleLogin, RightPasswordLogsInAndWrongOneIsRefused)
{
    auto brindle = start_brindle(GetParam());
    ASSERT_NE(brindle, nullptr);
    Conn good = login(brindle->port());
    ASSERT_NE(good->invoke, nullptr)
        << rfm_conn_errno(good.get()) << " " << rfm_conn_errmsg(good.get());
    EXPECT_EQ(rfm_conn_errno(good.get()), 0);
    char version[64];
    EXPECT_EQ(rfm_version(good.get(), version, sizeof version), 1);
    EXPECT_STRNE(version, "");

    // The oldest proof covers only the first half of the password: the wrong one differs early.
    Conn bad = login(brindle->port(), "xonderland");
    EXPECT_EQ(bad->invoke, nullptr);
    // A refused proof gives 147 with errio 0 and no text, unlike an unreachable server, which also
    // gives 147 but with a connection code and a message.
    EXPECT_EQ(rfm_conn_errno(bad.get()), 147);
    EXPECT_EQ(rfm_conn_errio(bad.get()), 0);
    EXPECT_STREQ(rfm_conn_errmsg(bad.get()), "");

    // A successful exit returns 1 and clears invoke, so the deleter skips rfm_exit for this
    // connection at scope end.
    EXPECT_EQ(rfm_exit(good.get()), 1);
    EXPECT_EQ(good->invoke, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Proofs, RfmBrindleLogin, testing::Values("sha1", "md5", "plain16"));

// ---- one server, one indexed file ----

class RfmBrindle : public testing::Test {
protected:
    // One server serves every test of a suite and TearDownTestSuite stops it, so RfmBrindleStart
    // gets a fresh one; a start failure is kept in setup_error_ because an assertion here would
    // not stop the tests, and SetUp reports it in each test instead.
    static void SetUpTestSuite()
    {
        std::string error;
        brindle_ = e2e::Brindle::start("sha1", error).release();
        if (brindle_ == nullptr)
            setup_error_ = error;
    }
    static void TearDownTestSuite()
    {
        delete brindle_;
        brindle_ = nullptr;
    }

    // Gives each test its own file on the shared root: suite and test name with every '/'
    // replaced, so a parameterized case becomes for example
    // "/Modes_RfmBrindleStart-PositionsBetweenAndBeyondKeys_3" with no slashes carried into the
    // path.
    void SetUp() override
    {
        ASSERT_NE(brindle_, nullptr) << setup_error_;
        conn_ = login(brindle_->port());
        ASSERT_NE(conn_->invoke, nullptr) << rfm_conn_errmsg(conn_.get());
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string unique = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& ch : unique)
            if (ch == '/')
                ch = '_';
        name_ = "/" + unique;
        ASSERT_EQ(rfm_make(conn_.get(), name_.c_str(), kSizes, kKeys, "", "", nullptr), 1)
            << rfm_conn_errno(conn_.get());
        file_ = rfm_open(conn_.get(), name_.c_str(), 3, 7, "0,0,0");
        ASSERT_NE(file_, nullptr) << rfm_conn_errno(conn_.get());
    }
    // The file is closed before the connection it belongs to is reset; RenameAndRemove closes the
    // file itself and sets file_ to null, so it is skipped then.
    void TearDown() override
    {
        if (file_ != nullptr)
            rfm_close(file_);
        conn_.reset();
    }

    // Starts on the primary key with a whole record buffer, as the table cursor does.
    static int start_at(tRfmFile* file, const char* primary, int mode)
    {
        // The key is a whole blank record with the primary key in front, on key 0 with length
        // kSize; mode 7 lands on the first key not below it and mode 8 on the last key not above
        // it, as the start cases show.
        std::string key = record(primary, "", "");
        return rfm_start(file, key.data(), kSize, 0, 0, mode);
    }

    void write_all(const std::vector<std::string>& records)
    {
        // A failed ASSERT here returns from write_all only; the calling test runs on, with the
        // failure recorded.
        for (const std::string& r : records)
            ASSERT_EQ(rfm_write(file_, r.data(), kSize, 0), 1)
                << r << " status " << rfm_errno(file_);
    }

    // Reads in one direction until the end; the primary keys in order.
    std::vector<std::string> scan(tRfmFile* file, bool forward, int limit = 100)
    {
        // Stops at the first read that returns 0 or less, leaving its status in rfm_errno for the
        // caller, or after limit reads; each record adds its first 4 bytes, the primary key.
        std::vector<std::string> keys;
        char buffer[kSize];
        for (int i = 0; i < limit; ++i) {
            std::int32_t n =
                forward ? rfm_next(file, buffer, kSize, 0) : rfm_previous(file, buffer, kSize, 0);
            if (n <= 0)
                break;
            keys.emplace_back(buffer, 4);
        }
        return keys;
    }

    static e2e::Brindle* brindle_;
    static std::string setup_error_;
    Conn conn_;
    std::string name_;
    tRfmFile* file_ = nullptr;
};

e2e::Brindle* RfmBrindle::brindle_ = nullptr;
std::string RfmBrindle::setup_error_;

TEST_F(RfmBrindle, WriteReadRewriteDeleteAndTheirErrors)
{
    write_all({record("0001", "AA", "one"), record("0002", "BB", "two")});

    std::string dup = record("0001", "CC", "again");
    // A second record with primary key 0001 is refused even though its alternate key and data
    // differ.
    EXPECT_EQ(rfm_write(file_, dup.data(), kSize, 0), 0);
    EXPECT_EQ(rfm_errno(file_), kDuplicateKey);
    std::string small = "0003";
    EXPECT_EQ(rfm_write(file_, small.data(), 4, 0), 0);
    EXPECT_EQ(rfm_errno(file_), kBadRecordSize);

    char buffer[kSize];
    // Only the primary key bytes are set; the read on key 0 fills the whole buffer and returns
    // kSize.
    std::memcpy(buffer, "0002", 4);
    EXPECT_EQ(rfm_read(file_, buffer, kSize, 0, 0), kSize);
    EXPECT_EQ(std::string(buffer, kSize), record("0002", "BB", "two"));
    std::memcpy(buffer, "0009", 4);
    EXPECT_EQ(rfm_read(file_, buffer, kSize, 0, 0), 0);
    EXPECT_EQ(rfm_errno(file_), RFM_NO_RECORD);

    std::string changed = record("0002", "BB", "changed");
    EXPECT_EQ(rfm_rewrite(file_, changed.data(), kSize, 0), 1);
    std::memcpy(buffer, "0002", 4);
    EXPECT_EQ(rfm_read(file_, buffer, kSize, 0, 0), kSize);
    EXPECT_EQ(std::string(buffer, kSize), changed);
    std::string missing = record("0007", "ZZ", "");
    // Rewrite finds its target by the primary key inside the record, so a record for 0007, which
    // was never written, fails.
    EXPECT_EQ(rfm_rewrite(file_, missing.data(), kSize, 0), 0);
    EXPECT_EQ(rfm_errno(file_), RFM_NO_RECORD);

    EXPECT_EQ(rfm_delete(file_, changed.data(), kSize), 1);
    EXPECT_EQ(rfm_delete(file_, changed.data(), kSize), 0);
    EXPECT_EQ(rfm_errno(file_), RFM_NO_RECORD);
    // After 0002 is deleted, only 0001 is left for the scan from 0000.
    ASSERT_EQ(start_at(file_, "0000", 7), 1);
    EXPECT_EQ(scan(file_, true), std::vector<std::string> {"0001"});
}

TEST_F(RfmBrindle, InfoGivesTheCountAndTheKeys)
{
    write_all({record("0001", "AA", ""), record("0002", "AA", ""), record("0003", "BB", "")});
    char count[11];
    // Info number -4 reports the record count as text, here "3" for the three writes.
    EXPECT_EQ(rfm_info(file_, -4, count, sizeof count), 1);
    EXPECT_STREQ(count, "3");

    std::vector<std::string> keys;
    char text[164];
    // Numbers from 0 upward describe one key each; the call returns 0 at n = 2, one past the
    // file's two keys, and leaves status 0, so running past the last key is not an error.
    for (int n = 0; n < 10 && rfm_info(file_, n, text, sizeof text) != 0; ++n)
        keys.emplace_back(text);
    EXPECT_EQ(rfm_errno(file_), 0);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].substr(0, 3), "1,0");
    EXPECT_EQ(keys[1].substr(0, 3), "1,1");
}

TEST_F(RfmBrindle, ScanForwardAndBackwardOverAKeyWithDuplicates)
{
    write_all({record("0005", "BB", "first"), record("0001", "AA", ""),
        record("0003", "BB", "second"), record("0004", "CC", ""), record("0002", "BB", "third")});
    // Duplicates of "BB" come in the order they were written, whatever their primary keys.
    char key[kSize] = {};
    // The zeroed buffer carries only the alternate key, at its offset 4.
    std::memcpy(key + 4, "BB", 2);
    // Trace: the alternate keys in write order are BB, AA, BB, CC, BB. Mode 7 forward gives the
    // three BB records as written, 0005, 0003, 0002, then 0004 under CC; mode 8 backward gives
    // them reversed, 0002, 0003, 0005, then 0001 under AA, then end of file.
    ASSERT_EQ(rfm_start(file_, key, kSize, 1, 0, 7), 1);
    EXPECT_EQ(scan(file_, true), (std::vector<std::string> {"0005", "0003", "0002", "0004"}));
    ASSERT_EQ(rfm_start(file_, key, kSize, 1, 0, 8), 1);
    EXPECT_EQ(scan(file_, false), (std::vector<std::string> {"0002", "0003", "0005", "0001"}));
    EXPECT_EQ(rfm_errno(file_), RFM_END_OF_FILE);
}

// One start case on key 0: the key and mode given to rfm_start, the result and status expected,
// and, on success, the record that one read in the given direction returns.
struct StartCase {
    const char* key;
    int mode;
    int result;       // of the start
    int status;       // after the start
    const char* next; // primary key of the record the following read returns ("" for none)
    bool forward;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << "mode " << c.mode << " at " << c.key;
}

class RfmBrindleStart : public RfmBrindle, public testing::WithParamInterface<StartCase> { };

TEST_P(RfmBrindleStart, PositionsBetweenAndBeyondKeys)
{
    const StartCase& c = GetParam();
    write_all({record("0010", "AA", ""), record("0020", "AA", ""), record("0030", "AA", "")});
    char key[kSize] = {};
    std::memcpy(key, c.key, 4);
    EXPECT_EQ(rfm_start(file_, key, kSize, 0, 0, c.mode), c.result);
    EXPECT_EQ(rfm_errno(file_), c.status);
    // A failed start leaves no position to read from, so the case ends here.
    if (c.result == 0)
        return;
    std::vector<std::string> keys = scan(file_, c.forward, 1);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], c.next);
}

// Records are 0010, 0020 and 0030. Mode 7 at 0015 lands on 0020, at 0020 on itself, at 0000 on
// 0010, and at 0031, above every key, fails; mode 8 at 0025 lands on 0020, at 0030 on itself, at
// 9999 on 0030, and at 0005, below every key, fails.
INSTANTIATE_TEST_SUITE_P(Modes, RfmBrindleStart,
    testing::Values(StartCase {"0015", 7, 1, 0, "0020", true},
        StartCase {"0020", 7, 1, 0, "0020", true}, StartCase {"0000", 7, 1, 0, "0010", true},
        StartCase {"0031", 7, 0, RFM_NO_RECORD, "", true},
        StartCase {"0025", 8, 1, 0, "0020", false}, StartCase {"0030", 8, 1, 0, "0030", false},
        StartCase {"9999", 8, 1, 0, "0030", false},
        StartCase {"0005", 8, 0, RFM_NO_RECORD, "", false}));

TEST_F(RfmBrindle, ReadsAtTheEndsReportEndOfFile)
{
    write_all({record("0001", "AA", "")});
    char buffer[kSize];
    // With no start, the first next reads the only record and the second runs off the end.
    EXPECT_EQ(rfm_next(file_, buffer, kSize, 0), kSize);
    EXPECT_EQ(rfm_next(file_, buffer, kSize, 0), 0);
    EXPECT_EQ(rfm_errno(file_), RFM_END_OF_FILE);
}

TEST_F(RfmBrindle, FileErrorsAndNamesOutsideTheRoot)
{
    // A name inside the root that does not exist gives file-not-found, not the bad-path status.
    EXPECT_EQ(rfm_open(conn_.get(), "/no-such-file", 1, 0, "0,0,0"), nullptr);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), RFM_FILE_NOT_FOUND);
    // Each name climbs above the root, with or without a leading slash or through a subdirectory,
    // and open, make and remove all refuse it.
    for (const char* escape : {"/../outside", "../outside", "/a/../../outside"}) {
        EXPECT_EQ(rfm_open(conn_.get(), escape, 1, 0, "0,0,0"), nullptr) << escape;
        EXPECT_EQ(rfm_conn_errno(conn_.get()), kBadPath) << escape;
        EXPECT_EQ(rfm_make(conn_.get(), escape, kSizes, kKeys, "", "", nullptr), 0) << escape;
        EXPECT_EQ(rfm_conn_errno(conn_.get()), kBadPath) << escape;
        EXPECT_EQ(rfm_remove(conn_.get(), escape), 0) << escape;
        EXPECT_EQ(rfm_conn_errno(conn_.get()), kBadPath) << escape;
    }
    // A handle the server never gave out.
    tRfmFile stranger {conn_.get(), 4242};
    char buffer[kSize];
    // The refusal for a file call is read here from the connection's status.
    EXPECT_EQ(rfm_next(&stranger, buffer, kSize, 0), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), RFM_NOT_OPEN);
}

TEST_F(RfmBrindle, RenameAndRemove)
{
    // The file is closed before the rename, and file_ is cleared so TearDown does not close it
    // again.
    rfm_close(file_);
    file_ = nullptr;
    std::string renamed = name_ + "-renamed";
    EXPECT_EQ(rfm_rename(conn_.get(), name_.c_str(), renamed.c_str()), 1)
        << rfm_conn_errno(conn_.get());
    EXPECT_EQ(rfm_open(conn_.get(), name_.c_str(), 1, 0, "0,0,0"), nullptr);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), RFM_FILE_NOT_FOUND);
    EXPECT_EQ(rfm_remove(conn_.get(), renamed.c_str()), 1) << rfm_conn_errno(conn_.get());
    EXPECT_EQ(rfm_remove(conn_.get(), renamed.c_str()), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), RFM_FILE_NOT_FOUND);
}

TEST_F(RfmBrindle, TextFileIsReadLineByLine)
{
    // write_file takes a name relative to the root; the client names the same file with a leading
    // slash.
    ASSERT_TRUE(brindle_->write_file("three.txt", "a\n\nb\n"));
    char* text = nullptr;
    // Returns 0 on success and hands back the whole file as one text, the empty line included; on
    // failure it returns the status itself and leaves text null.
    ASSERT_EQ(rfm_get_text_file(conn_.get(), "/three.txt", &text), 0)
        << rfm_conn_errno(conn_.get());
    EXPECT_STREQ(text, "a\n\nb\n");
    rfm_free_text_file(&text);
    EXPECT_EQ(rfm_get_text_file(conn_.get(), "/absent.txt", &text), RFM_FILE_NOT_FOUND);
    EXPECT_EQ(text, nullptr);
}

TEST_F(RfmBrindle, LockedRecordIsRefusedToAnotherConnectionUntilUnlocked)
{
    write_all({record("0001", "AA", "")});
    // A second connection opens the same file, so the two handles compete for record 0001.
    Conn other = login(brindle_->port());
    tRfmFile* theirs = rfm_open(other.get(), name_.c_str(), 3, 7, "0,0,0");
    ASSERT_NE(theirs, nullptr);

    char mine[kSize], buffer[kSize];
    // The last argument 1 asks for a lock, so file_ now holds 0001 and the other connection's
    // locking read and its rewrite are both refused.
    ASSERT_EQ(rfm_next(file_, mine, kSize, 1), kSize);
    EXPECT_EQ(rfm_next(theirs, buffer, kSize, 1), 0);
    EXPECT_EQ(rfm_errno(theirs), kRecordLocked);
    EXPECT_EQ(rfm_rewrite(theirs, mine, kSize, 0), 0);
    EXPECT_EQ(rfm_errno(theirs), kRecordLocked);

    EXPECT_EQ(rfm_unlock(file_), 1);
    // After the unlock, theirs starts again from 0000 so that its next read aims at 0001.
    ASSERT_EQ(start_at(theirs, "0000", 7), 1);
    EXPECT_EQ(rfm_next(theirs, buffer, kSize, 1), kSize);
    rfm_close(theirs);
}

TEST_F(RfmBrindle, RollbackUndoesAndCommitKeeps)
{
    ASSERT_EQ(rfm_begin(conn_.get()), 1);
    write_all({record("0001", "AA", "")});
    // The write made inside this transaction is gone after the rollback, so the scan finds
    // nothing.
    ASSERT_EQ(rfm_rollback(conn_.get()), 1);
    EXPECT_TRUE(scan(file_, true).empty());

    ASSERT_EQ(rfm_begin(conn_.get()), 1);
    write_all({record("0002", "AA", "")});
    ASSERT_EQ(rfm_commit(conn_.get(), 0), 1);
    ASSERT_EQ(start_at(file_, "0000", 7), 1);
    EXPECT_EQ(scan(file_, true), std::vector<std::string> {"0002"});
    // With no transaction open, rollback fails with 114; a begin while one is already open fails
    // the same way.
    EXPECT_EQ(rfm_rollback(conn_.get()), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), kTransactionState);
    ASSERT_EQ(rfm_begin(conn_.get()), 1);
    EXPECT_EQ(rfm_begin(conn_.get()), 0);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), kTransactionState);
    // This commit ends the transaction still open from the last begin, so the connection exits
    // without one.
    EXPECT_EQ(rfm_commit(conn_.get(), 0), 1);
}

TEST_F(RfmBrindle, SyncAndRecoverOnAHealthyFile)
{
    write_all({record("0001", "AA", "")});
    EXPECT_EQ(rfm_sync(conn_.get(), 0), 1);
    EXPECT_EQ(rfm_conn_errno(conn_.get()), 0);
    // Only the status after rfm_recover is checked, not its result.
    rfm_recover(file_);
    EXPECT_EQ(rfm_errno(file_), 0);
}

TEST_F(RfmBrindle, ClientKilledMidTransactionLeavesNothingBehind)
{
    write_all({record("0001", "AA", "")});
    int ready[2];
    // The pipe lets the parent wait until the child reports that it holds its lock, so the parent
    // does not probe too early.
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A second client: writes inside a transaction, locks a record, then waits to be killed.
        ::close(ready[0]);
        tRfmConn* c = rfm_conn_new();
        char ok = 'n';
        if (rfm_login(c, "127.0.0.1", brindle_->port(), e2e::kUser, e2e::kPassword) == 1) {
            tRfmFile* f = rfm_open(c, name_.c_str(), 3, 7, "0,0,0");
            std::string r = record("0009", "ZZ", "uncommitted");
            char buffer[kSize];
            // On its fresh handle the child's first next reads 0001, the only committed record,
            // and locks it; 0009 stays uncommitted.
            if (f != nullptr && rfm_begin(c) == 1 && rfm_write(f, r.data(), kSize, 0) == 1 &&
                rfm_next(f, buffer, kSize, 1) == kSize)
                ok = 'y';
        }
        // _exit leaves without returning into gtest, so the child runs none of the test code or
        // teardown.
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, 'y');
    char buffer[kSize];
    // 0001 is held by the child, so the parent's locking read is refused.
    EXPECT_EQ(rfm_next(file_, buffer, kSize, 1), 0);
    EXPECT_EQ(rfm_errno(file_), kRecordLocked);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The server notices the broken connection on its own schedule: poll, boundedly.
    bool released = false;
    // Up to 500 tries 10 ms apart, about 5 seconds; each try restarts at 0000 so the read aims at
    // 0001 again.
    for (int i = 0; i < 500 && !released; ++i) {
        ASSERT_EQ(start_at(file_, "0000", 7), 1);
        released = rfm_next(file_, buffer, kSize, 1) == kSize;
        if (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(released);
    // The successful locking read left 0001 held by file_, so it is unlocked before the scan.
    EXPECT_EQ(rfm_unlock(file_), 1);
    ASSERT_EQ(start_at(file_, "0000", 7), 1);
    // Only 0001 remains: the child's uncommitted 0009 is gone after its session was killed.
    EXPECT_EQ(scan(file_, true), std::vector<std::string> {"0001"});
}

} // namespace
