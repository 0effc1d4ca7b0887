// brindle end to end: a real "brindle serve" on a free loopback port with a
// temporary root, spoken to over TCP with GIOP.
#include "server_fixture.h"

#include "rpc/giop_header.h"
#include "rpc/message.h"

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace brindle_test;

namespace {

class LoginTest : public ::testing::TestWithParam<const char*> { };

TEST_P(LoginTest, EachProofMethodLogsInAndWrongPasswordsAreRefusedAlike)
{
    TempDir root;
    addUser(root.file(".brindle-users"), "ann", "s3cret");
    struct stat sb;
    ASSERT_EQ(stat(root.file(".brindle-users").c_str(), &sb), 0);
    // "brindle passwd" creates the users file readable and writable by its owner only.
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    BrindleProcess server(root.path(), {"--auth", GetParam()});
    // All three connections are made before any login. The wrong password and the unknown user
    // must get the same status.
    WireClient good(server.port()), wrong(server.port()), unknown(server.port());
    EXPECT_EQ(good.login("ann", "s3cret"), kOk);
    EXPECT_EQ(wrong.login("ann", "s3cret!"), kRefused);
    EXPECT_EQ(unknown.login("bob", "s3cret"), kRefused);
    // A refused client stays locked out of the files.
    Fs fs {wrong};
    EXPECT_EQ(fs.make("x", kSizes, kKeys).status(), kNotLoggedIn);
    Fs ok {good};
    EXPECT_EQ(ok.make("x", kSizes, kKeys).status(), kOk);
    const std::string log = server.logWith("login refused");
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << "the log never holds a password";
    EXPECT_NE(log.find("login refused"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Proofs, LoginTest, ::testing::Values("sha1", "md5", "plain16"));

TEST_F(ServerTest, OnlyLoginExitAndVersionWorkBeforeLogin)
{
    auto c = client(false);
    // V_version works before login and returns one string beginning with "Brindle".
    CallResult v = c->call("V_version", {});
    ASSERT_EQ(v.outs.size(), 1u);
    EXPECT_EQ(std::get<std::string>(v.outs[0]).rfind("Brindle", 0), 0u);
    EXPECT_EQ(c->call("W_login", {std::string("ann"), Bytes(20, 0)}).status(), kRefused)
        << "a login without a challenge";
    for (const auto& op : {"R_begin", "T_rollback"})
        EXPECT_EQ(c->call(op, {}).status(), kNotLoggedIn) << op;
    EXPECT_EQ(c->call("B_open",
                   {std::string("t"), std::int16_t(1), std::int16_t(0), std::string("0,0,0")})
                  .status(),
        kNotLoggedIn);
    // E_exit answers 1 and the server then closes the connection, so the next read returns
    // nothing.
    EXPECT_EQ(c->call("E_exit", {}).result(), 1);
    EXPECT_TRUE(c->readMessage().empty()) << "the server closes after E_exit";
}

TEST_F(ServerTest, RecordOperationsMainPaths)
{
    auto c = client();
    Fs fs {*c};
    std::int32_t h = makeFile(*c, {"0002BBxx", "0001AAyyyy", "0003AA"});
    // Code -4 returns the record count as text with a trailing NUL in a buffer of 11 bytes: the
    // three records written above give "3\0".
    EXPECT_EQ(text(fs.info(h, -4, 11).data()), std::string("3") + '\0');
    // A key number of 0 or more returns that key's description in the same form as kKeys, and a
    // key that does not exist returns a result of 0.
    EXPECT_EQ(text(fs.info(h, 0).data()), std::string("1,0,4,0") + '\0');
    EXPECT_EQ(text(fs.info(h, 1).data()), std::string("1,1,2,4") + '\0');
    CallResult end = fs.info(h, 2);
    EXPECT_EQ(end.result(), 0) << "no third key";
    // "3\0" needs 2 bytes, so a 1-byte buffer is refused.
    EXPECT_EQ(fs.info(h, -4, 1).status(), kBadSize) << "the answer must fit the buffer";

    // Only the first 4 bytes, the primary key, select the record; the dots fill the rest. The
    // result is the record's length, here 10.
    CallResult r = fs.read(h, "0001......");
    EXPECT_EQ(r.result(), 10);
    EXPECT_EQ(text(r.data()), "0001AAyyyy");
    EXPECT_EQ(fs.read(h, "0009......").status(), kNoRec);
    EXPECT_EQ(fs.rewrite(h, "0001AAzz").status(), kOk);
    EXPECT_EQ(text(fs.read(h, "0001").data()), "0001AAzz")
        << "a rewrite may change the record's length";
    EXPECT_EQ(fs.rewrite(h, "0009AAzz").status(), kNoRec);
    EXPECT_EQ(fs.erase(h, "0002").status(), kOk);
    EXPECT_EQ(fs.erase(h, "0002").status(), kNoRec);
    EXPECT_EQ(fs.simple("U_recover", h).status(), kOk);
    EXPECT_EQ(c->call("N_sync", {std::int32_t(0)}).status(), kOk);
    EXPECT_EQ(fs.simple("C_close", h).result(), 1);
    EXPECT_EQ(fs.simple("C_close", h).status(), kNotOpen);
    EXPECT_EQ(fs.next(h).status(), kNotOpen);

    // A path that holds ".." is refused even when it would resolve inside the root.
    EXPECT_EQ(c->call("P_rename", {std::string("t"), std::string("sub/../u")}).status(), kBadPath);
    EXPECT_EQ(c->call("P_rename", {std::string("t"), std::string("u")}).status(), kOk);
    // After the rename, "t" is gone. A leading "/" is taken relative to the root.
    EXPECT_EQ(fs.open("t"), -kNotFound);
    h = fs.open("/u");
    ASSERT_GT(h, 0);
    // 0002 was erased before the rename, so only 0001 and 0003 remain.
    EXPECT_EQ(scan(fs, h, true), "0001 0003 ");
    // Removing the file fails while a handle is open, succeeds once it is closed, and then reports
    // kNotFound.
    EXPECT_EQ(c->call("O_remove", {std::string("u")}).status(), kInUse) << "an open file stays";
    fs.simple("C_close", h);
    EXPECT_EQ(c->call("O_remove", {std::string("u")}).status(), kOk);
    EXPECT_EQ(c->call("O_remove", {std::string("u")}).status(), kNotFound);
}

TEST_F(ServerTest, ErrorStatusesOfRecordOperations)
{
    auto c = client();
    Fs fs {*c};
    std::int32_t h = makeFile(*c, {"0001AA"});
    // Every call in the table runs in order while the array is built, before any check. For
    // example, the 5-byte "0002A" is below the minimum of 6, "0002AAxxxxx" has 11 bytes against
    // the maximum of 10, and the F_write claims 9 bytes where 6 were sent. Key 2 does not exist
    // because keys are numbered 0 and 1. "1,0,4,8" places a 4-byte key at offset 8, ending at 12,
    // past the 10-byte maximum.
    struct Case {
        const char* what;
        CallResult r;
        std::int16_t want;
    } cases[] = {
        {"duplicate primary key", fs.write(h, "0001BB"), kDup},
        {"record below the minimum", fs.write(h, "0002A"), kBadSize},
        {"record above the maximum", fs.write(h, "0002AAxxxxx"), kBadSize},
        {"length beyond the bytes sent",
            c->call("F_write", {h, bytes("0002AA"), std::int32_t(9), false}), kBadSize},
        {"record larger than the reader's buffer", fs.next(h, 3), kBadSize},
        {"unknown start mode", fs.start(h, "0001AA", 0, 5), kBadArgument},
        {"unknown key number", fs.start(h, "0001AA", 2, 7), kBadArgument},
        {"key beyond the buffer", fs.start(h, "00", 0, 7), kBadSize},
        {"foreign handle", fs.next(h + 100), kNotOpen},
        {"unknown info code", fs.info(h, -2), kBadArgument},
        {"existing file", fs.make("t", kSizes, kKeys), kExists},
        {"layout with a key outside the record", fs.make("bad", "10,6", "1,0,4,8"), kBadArgument},
        {"commit outside a transaction", c->call("S_commit", {std::int32_t(0)}), kTxState},
        {"missing file",
            c->call("B_open",
                {std::string("nope"), std::int16_t(1), std::int16_t(0), std::string("0,0,0")}),
            kNotFound},
        {"unknown open mode",
            c->call("B_open",
                {std::string("t"), std::int16_t(9), std::int16_t(0), std::string("0,0,0")}),
            kBadArgument},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.r.status(), k.want) << k.what;
    auto other = client();
    // Handle numbers belong to the connection that opened them.
    EXPECT_EQ(Fs {*other}.next(h).status(), kNotOpen) << "another connection's handle";
    // Mode 1 opens for input only, so the write below is refused with kDenied while reading still
    // works.
    std::int32_t input = fs.open("t", 1);
    ASSERT_GT(input, 0);
    EXPECT_EQ(fs.write(input, "0005AA").status(), kDenied) << "opened for input only";
    EXPECT_EQ(fs.next(input).status(), kOk);
    root.write("plain.txt", "not a database\n");
    // The layout argument "255,0,0,4" opens a file as text, line by line, where writes and
    // backward reads answer kNotAvail. Without it, a file that is not a database is refused with
    // -113.
    EXPECT_EQ(fs.open("plain.txt"), -113) << "a text file opened as indexed";
    std::int32_t text = fs.open("plain.txt", 1, "255,0,0,4");
    ASSERT_GT(text, 0);
    EXPECT_EQ(fs.write(text, "0005AA").status(), kNotAvail);
    EXPECT_EQ(fs.previous(text).status(), kNotAvail);
}

TEST_F(ServerTest, SecondaryStatusBelongsToItsOwnOperation)
{
    auto c = client();
    Fs fs {*c};
    std::int32_t h = makeFile(*c, {"0001AA"});
    constexpr std::int32_t kUniqueConstraint = 2067; // SQLite's SQLITE_CONSTRAINT_UNIQUE
    // The secondary code must come from the call it belongs to. A duplicate leaves 2067, and the
    // next call, even a failing one, resets it to 0. The comma operator throws away the first
    // result: right after open, the first next reads 0001AA and only the second next, which hits
    // kEof, is checked. A duplicate inside a transaction does not stop the commit.
    struct Case {
        const char* what;
        CallResult r;
        std::int16_t status;
        std::int32_t secondary;
    } cases[] = {
        {"duplicate key", fs.write(h, "0001BB"), kDup, kUniqueConstraint},
        {"record too short after it", fs.write(h, "0002A"), kBadSize, 0},
        {"duplicate key again", fs.write(h, "0001BB"), kDup, kUniqueConstraint},
        {"no record after it", fs.read(h, "0009"), kNoRec, 0},
        {"duplicate key once more", fs.write(h, "0001BB"), kDup, kUniqueConstraint},
        {"end of file after it", (fs.next(h), fs.next(h)), kEof, 0},
        {"duplicate key in a transaction", (c->call("R_begin", {}), fs.write(h, "0001BB")), kDup,
            kUniqueConstraint},
        {"commit after it", c->call("S_commit", {std::int32_t(0)}), kOk, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.r.status(), k.status) << k.what;
        EXPECT_EQ(k.r.secondary(), k.secondary) << k.what;
    }
}

TEST_F(ServerTest, TooManyOpenFiles)
{
    // The server is restarted with --max-files 2. With makeFile's handle and one more open, the
    // third open is refused.
    server.reset();
    start({"--max-files", "2"});
    auto c = client();
    Fs fs {*c};
    makeFile(*c, {});
    EXPECT_GT(fs.open("t"), 0);
    EXPECT_EQ(fs.open("t"), -kTooMany);
}

TEST_F(ServerTest, ScanBothWaysOverAKeyWithDuplicates)
{
    auto c = client();
    Fs fs {*c};
    // The records are written out of key order, so the first scan shows that open positions the
    // file for primary-key order.
    std::int32_t h = makeFile(*c, {"0005BB", "0001AA", "0004AA", "0002CC", "0003AA"});
    EXPECT_EQ(scan(fs, h, true), "0001 0002 0003 0004 0005 ") << "primary key order after open";
    // Key 1 covers bytes 4 and 5. Mode 7 on "AA" gives the AA records in the order they were
    // written (0001, 0004, 0003), then BB (0005), then CC (0002).
    ASSERT_EQ(fs.start(h, "....AA", 1, 7).status(), kOk);
    EXPECT_EQ(scan(fs, h, true), "0001 0004 0003 0005 0002 ");
    // After the forward scan reached the end, previous walks back from the last record, giving
    // exactly the reverse order.
    EXPECT_EQ(scan(fs, h, false), "0002 0005 0003 0004 0001 ");
    // Mode 8 positions on the last key that is not above "BZ", which is BB, so the scan goes back
    // through 0005 and then through the AA records in reverse.
    ASSERT_EQ(fs.start(h, "....BZ", 1, 8).status(), kOk);
    EXPECT_EQ(scan(fs, h, false), "0005 0003 0004 0001 ");
}

TEST_F(ServerTest, StartModesBetweenAndBeyondKeys)
{
    auto c = client();
    Fs fs {*c};
    std::int32_t h = makeFile(*c, {"0010AA", "0020AA", "0030AA"});
    // Mode 7 positions on the first key at or above the one given and mode 8 on the last key at or
    // below it. "0015" gives 0020 with mode 7 and 0010 with mode 8. When no key qualifies, as with
    // "0031" under mode 7, the start fails.
    struct Case {
        const char* key;
        std::int16_t mode;
        std::int16_t status;
        const char* next; // what the following read returns (in the start's direction)
    } cases[] = {
        {"0000", 7, kOk, "0010"},
        {"0015", 7, kOk, "0020"},
        {"0030", 7, kOk, "0030"},
        {"0031", 7, kNoRec, ""},
        {"0015", 8, kOk, "0010"},
        {"0020", 8, kOk, "0020"},
        {"9999", 8, kOk, "0030"},
        {"0009", 8, kNoRec, ""},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(fs.start(h, std::string(k.key) + "AA", 0, k.mode).status(), k.status)
            << k.key << " " << k.mode;
        CallResult r = k.mode == 7 ? fs.next(h) : fs.previous(h);
        if (k.status == kOk) {
            EXPECT_EQ(text(r.data()).substr(0, 4), k.next) << k.key << " " << k.mode;
        } else {
            EXPECT_EQ(r.status(), kNoRec) << "no position after a failed start";
        }
    }
    // A key length of 3 compares only "002", so the first key at or above it is 0020 and not 0030.
    ASSERT_EQ(fs.start(h, "0025AA", 0, 7, 3).status(), kOk) << "a key length shorter than the key";
    EXPECT_EQ(text(fs.next(h).data()).substr(0, 4), "0020");
}

TEST_F(ServerTest, TextFileReadLineByLine)
{
    std::filesystem::create_directories(root.file("dict"));
    root.write("dict/list.txt", "a\n\nb\n");
    root.write("dict/long.txt", std::string(300, 'x') + "\r\nend");
    auto c = client();
    Fs fs {*c};
    auto readAll = [&](const std::string& name, std::int32_t size) {
        // In text mode each next returns one line without its terminator. The empty line comes
        // back as an empty record, "\r\n" is removed, and a last line without a newline is still
        // returned. A 300-character line read with a 255-byte buffer comes in two pieces, 255 and
        // 45.
        std::int32_t h = fs.open(name, 1, "255,0,0,4");
        EXPECT_GT(h, 0);
        std::string all;
        for (;;) {
            CallResult r = fs.next(h, size);
            if (r.status() != kOk) {
                EXPECT_EQ(r.status(), kEof);
                break;
            }
            // The result always equals the number of bytes returned.
            EXPECT_EQ(r.result(), std::int32_t(r.data().size()));
            all += text(r.data()) + "\n";
        }
        fs.simple("C_close", h);
        return all;
    };
    EXPECT_EQ(readAll("dict/list.txt", 255), "a\n\nb\n");
    EXPECT_EQ(readAll("dict/long.txt", 255),
        std::string(255, 'x') + "\n" + std::string(45, 'x') + "\nend\n");
}

TEST_F(ServerTest, ALineLongerThanAPieceComesInBoundedPiecesWhateverTheBuffer)
{
    constexpr std::size_t kPiece = 1u << 20; // the longest piece brindle returns
    // The file is one line of 2 MiB plus 10 bytes with no newline. Even with a buffer of
    // INT32_MAX, it comes back as 1 MiB, 1 MiB and 10.
    root.write("flat.txt", std::string(2 * kPiece + 10, 'x'));
    auto c = client();
    Fs fs {*c};
    std::int32_t h = fs.open("flat.txt", 1, "255,0,0,4");
    ASSERT_GT(h, 0);
    std::vector<std::int32_t> pieces;
    for (CallResult r = fs.next(h, INT32_MAX); r.status() == kOk; r = fs.next(h, INT32_MAX))
        pieces.push_back(r.result());
    EXPECT_EQ(pieces, (std::vector<std::int32_t> {kPiece, kPiece, 10}));
}

TEST_F(ServerTest, PathsOutsideTheRootAndTheUsersFileAreRefused)
{
    // Symlinks that lead out of the root give kBadPath, while one that stays inside is followed.
    // The users file is refused with kDenied both by its own name and through a hard link. A path
    // with ".." is refused with kBadPath even when it names the users file, as is the empty name
    // and "t-wal".
    TempDir outside;
    outside.write("secret", "outside\n");
    std::filesystem::create_directory_symlink(outside.path(), root.file("out"));
    std::filesystem::create_symlink(outside.file("secret"), root.file("leak"));
    std::filesystem::create_directories(root.file("in"));
    root.write("in/ok.txt", "inside\n");
    std::filesystem::create_symlink(root.file("in/ok.txt"), root.file("alias"));
    std::filesystem::create_hard_link(root.file(".brindle-users"), root.file("in/users-link"));
    auto c = client();
    Fs fs {*c};
    struct Case {
        const char* name;
        std::int16_t want;
    } cases[] = {
        {"../secret", kBadPath},
        {"/../secret", kBadPath},
        {"in/../../secret", kBadPath},
        {"out/secret", kBadPath},
        {"leak", kBadPath},
        {"", kBadPath},
        {"t-wal", kBadPath},
        {".brindle-users", kDenied},
        {"/in/../.brindle-users", kBadPath},
        {"in/users-link", kDenied},
        {"alias", kOk},
        {"/in/ok.txt", kOk},
    };
    for (const auto& k : cases) {
        std::int32_t h = fs.open(k.name, 1, "255,0,0,4");
        EXPECT_EQ(h > 0 ? kOk : std::int16_t(-h), k.want) << k.name;
    }
    EXPECT_EQ(c->call("O_remove", {std::string(".brindle-users")}).status(), kDenied);
    EXPECT_EQ(
        c->call("P_rename", {std::string(".brindle-users"), std::string("x")}).status(), kDenied);
    EXPECT_EQ(
        c->call("P_rename", {std::string("in/ok.txt"), std::string(".brindle-users")}).status(),
        kDenied);
    EXPECT_EQ(fs.make(".brindle-users", kSizes, kKeys).status(), kDenied);
    EXPECT_EQ(fs.make("out/new", kSizes, kKeys).status(), kBadPath);
    EXPECT_EQ(c->call("O_remove", {std::string("leak")}).status(), kBadPath);
    // The refused calls left nothing changed outside the root.
    EXPECT_TRUE(std::filesystem::exists(outside.file("secret")));
    EXPECT_FALSE(std::filesystem::exists(outside.file("new")));
    EXPECT_EQ(c->login("ann", "s3cret"), kBadArgument)
        << "the users file is intact and we are logged in";
}

TEST_F(ServerTest, RecordLocksBetweenTwoConnections)
{
    auto a = client(), b = client();
    Fs fa {*a}, fb {*b};
    std::int32_t ha = makeFile(*a, {"0001AA", "0002AA"});
    std::int32_t hb = fb.open("t");
    ASSERT_GT(hb, 0);
    ASSERT_EQ(fa.read(ha, "0001", 0, 1).status(), kOk);
    EXPECT_EQ(fb.read(hb, "0001", 0, 1).status(), kLocked);
    EXPECT_EQ(fb.rewrite(hb, "0001BB").status(), kLocked);
    EXPECT_EQ(fb.erase(hb, "0001").status(), kLocked);
    EXPECT_EQ(fb.read(hb, "0001", 0, 0).status(), kOk) << "a read without lock passes";
    // A refused locked read-next does not move: after the unlock it gets the same record.
    ASSERT_EQ(fb.start(hb, "0001AA", 0, 7).status(), kOk);
    // The arguments are a 256-byte buffer and the lock flag. The refused read leaves the position
    // on 0001, which the retry after the unlock then returns.
    EXPECT_EQ(fb.next(hb, 256, 1).status(), kLocked);
    EXPECT_EQ(fa.simple("M_unlock", ha).status(), kOk);
    CallResult r = fb.next(hb, 256, 1);
    ASSERT_EQ(r.status(), kOk);
    EXPECT_EQ(text(r.data()), "0001AA");
    // b now holds the lock taken by its read-next, so a's rewrite is refused until b's rewrite
    // releases it.
    EXPECT_EQ(fa.rewrite(ha, "0001CC").status(), kLocked);
    EXPECT_EQ(fb.rewrite(hb, "0001DD").status(), kOk)
        << "the holder may rewrite, which releases the lock";
    EXPECT_EQ(fa.rewrite(ha, "0001EE").status(), kOk);
    // Locks go with the connection.
    ASSERT_EQ(fb.read(hb, "0002", 0, 1).status(), kOk);
    EXPECT_EQ(fa.read(ha, "0002", 0, 1).status(), kLocked);
    b->close();
    bool freed = false;
    // The server notices the closed connection on its own schedule, so the test retries up to 200
    // times, 10 ms apart, about 2 seconds in all.
    for (int i = 0; i < 200 && !freed; ++i) {
        freed = fa.read(ha, "0002", 0, 1).status() == kOk;
        if (!freed)
            usleep(10000);
    }
    EXPECT_TRUE(freed);
}

TEST_F(ServerTest, RefusedReadByKeyKeepsThePosition)
{
    auto a = client(), b = client();
    Fs fa {*a}, fb {*b};
    // b locks 0028, and a moves past 0007 and 0014 before trying the three reads that are refused.
    std::int32_t ha =
        makeFile(*a, {"0007AA", "0014AA", "0021AA", "0028AA", "0035AAlong", "0042AA"});
    std::int32_t hb = fb.open("t");
    ASSERT_EQ(fb.read(hb, "0028", 0, 1).status(), kOk);
    ASSERT_EQ(text(fa.next(ha).data()), "0007AA");
    ASSERT_EQ(text(fa.next(ha).data()), "0014AA");
    struct Case {
        const char* what;
        CallResult r;
        std::int16_t want;
    } refused[] = {
        {"a buffer too small for the record",
            a->call("K_read", {ha, bytes("0035AA"), std::int32_t(0), std::int16_t(0)}), kBadSize},
        {"a record locked by another connection", fa.read(ha, "0028", 0, 1), kLocked},
        {"no such record", fa.read(ha, "0030"), kNoRec},
    };
    for (const auto& k : refused)
        EXPECT_EQ(k.r.status(), k.want) << k.what;
    // A read by key that fails leaves the position where it was, while one that succeeds moves it
    // to that record.
    EXPECT_EQ(text(fa.next(ha).data()), "0021AA") << "the refused reads left the position alone";
    EXPECT_EQ(text(fa.read(ha, "0035").data()), "0035AAlong");
    EXPECT_EQ(text(fa.next(ha).data()), "0042AA") << "a read that succeeds moves";
}

TEST_F(ServerTest, ReadersSeeOtherConnectionsCommittedChangesAtOnce)
{
    auto a = client(), b = client();
    Fs fa {*a}, fb {*b};
    std::int32_t ha = makeFile(*a, {"0001AA", "0002AA", "0003AA", "0004AA"});
    std::int32_t hb = fb.open("t");
    // b is positioned on 0001. a's changes are committed at once, so b's next skips the erased
    // 0002, returns the longer 0003 record, and later reaches the new 0005.
    ASSERT_EQ(text(fb.next(hb).data()), "0001AA");
    EXPECT_EQ(fa.erase(ha, "0002").status(), kOk);
    EXPECT_EQ(fa.rewrite(ha, "0003ZZnew").status(), kOk);
    EXPECT_EQ(text(fb.next(hb).data()), "0003ZZnew");
    EXPECT_EQ(fa.write(ha, "0005AA").status(), kOk);
    EXPECT_EQ(scan(fb, hb, true), "0004 0005 ");
}

TEST_F(ServerTest, TransactionsRollBackCommitAndIsolate)
{
    server.reset();
    // The server is restarted with --busy-timeout 100 before b's write meets the file that a's
    // open transaction holds.
    start({"--busy-timeout", "100"});
    auto a = client(), b = client();
    Fs fa {*a}, fb {*b};
    std::int32_t ha = makeFile(*a, {"0001AA"});
    std::int32_t hb = fb.open("t");
    EXPECT_EQ(a->call("R_begin", {}).status(), kOk);
    EXPECT_EQ(a->call("R_begin", {}).status(), kTxState);
    EXPECT_EQ(fa.write(ha, "0002AA").status(), kOk);
    EXPECT_EQ(fa.erase(ha, "0001").status(), kOk);
    // Inside a's transaction, 0002 is added and 0001 erased, so the count stays 1 both for b and
    // for a.
    EXPECT_EQ(text(fb.info(hb, -4, 11).data()), std::string("1") + '\0')
        << "others see only committed records";
    EXPECT_EQ(text(fa.info(ha, -4, 11).data()), std::string("1") + '\0');
    EXPECT_EQ(fa.read(ha, "0002").status(), kOk) << "a transaction sees its own writes";
    EXPECT_EQ(fb.write(hb, "0009AA").status(), kLocked)
        << "the file is held by the open transaction";
    EXPECT_EQ(a->call("T_rollback", {}).status(), kOk);
    EXPECT_EQ(fa.read(ha, "0002").status(), kNoRec);
    EXPECT_EQ(fa.read(ha, "0001").status(), kOk);
    EXPECT_EQ(a->call("R_begin", {}).status(), kOk);
    EXPECT_EQ(fa.write(ha, "0003AA").status(), kOk);
    // The handle is closed inside the transaction, and the commit still makes 0003 visible to b.
    // With no transaction left open, the following rollback gets kTxState.
    EXPECT_EQ(fa.simple("C_close", ha).status(), kOk)
        << "closing keeps the transaction's changes pending";
    EXPECT_EQ(a->call("S_commit", {std::int32_t(0)}).status(), kOk);
    EXPECT_EQ(fb.read(hb, "0003").status(), kOk);
    EXPECT_EQ(a->call("T_rollback", {}).status(), kTxState);
}

TEST_F(ServerTest, ARecordChangedInATransactionStaysLockedUntilItEnds)
{
    auto a = client(), b = client();
    Fs fa {*a}, fb {*b};
    std::int32_t ha = makeFile(*a, {"0001AA", "0002AA", "0003AA"});
    std::int32_t hb = fb.open("t");
    // Records rewritten or erased in a transaction stay locked against other connections until
    // commit, and M_unlock does not release them. After the commit, b sees 0001BB and finds 0002
    // gone.
    ASSERT_EQ(a->call("R_begin", {}).status(), kOk);
    ASSERT_EQ(fa.rewrite(ha, "0001BB").status(), kOk);
    ASSERT_EQ(fa.erase(ha, "0002").status(), kOk);
    EXPECT_EQ(fb.read(hb, "0001", 0, 1).status(), kLocked) << "the rewritten record";
    EXPECT_EQ(fb.read(hb, "0002", 0, 1).status(), kLocked) << "the deleted record";
    EXPECT_EQ(fb.read(hb, "0003", 0, 1).status(), kOk) << "an untouched record";
    EXPECT_EQ(fa.simple("M_unlock", ha).status(), kOk);
    EXPECT_EQ(fb.read(hb, "0001", 0, 1).status(), kLocked) << "an unlock does not release it";
    ASSERT_EQ(a->call("S_commit", {std::int32_t(0)}).status(), kOk);
    CallResult r = fb.read(hb, "0001", 0, 1);
    EXPECT_EQ(r.status(), kOk) << "the end of the transaction does";
    EXPECT_EQ(text(r.data()), "0001BB");
    EXPECT_EQ(fb.read(hb, "0002", 0, 1).status(), kNoRec);
}

TEST_F(ServerTest, ClientKilledMidTransactionIsRolledBack)
{
    auto setup = client();
    makeFile(*setup, {"0001AA"});
    // The writer is a separate process that dies without a word.
    const std::string cmd = std::string(BRINDLE_TEST_BUILD_DIR) + "/bin/fileserver_killed_client " +
        std::to_string(server->port()) + " ann s3cret 0002AA 0001";
    // The helper gets the port, the login, a record and a key. The checks below expect that
    // record's write to be gone and that key's lock to be freed.
    int status = std::system(cmd.c_str());
    // std::system runs a shell, which may report its killed child as exit status 128 + 9 = 137, so
    // both forms are accepted.
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
        << status;
    auto b = client();
    Fs fb {*b};
    std::int32_t h = fb.open("t");
    CallResult r;
    // The killed connection is cleaned up asynchronously, so the read is retried up to 200 times,
    // 10 ms apart.
    for (int i = 0; i < 200; ++i) {
        r = fb.read(h, "0001", 0, 1);
        if (r.status() == kOk)
            break;
        usleep(10000);
    }
    EXPECT_EQ(r.status(), kOk) << "the dead client's lock is gone";
    EXPECT_EQ(fb.read(h, "0002").status(), kNoRec) << "its write is rolled back";
    EXPECT_EQ(fb.write(h, "0002BB").status(), kOk) << "and the file is writable again";
}

TEST_F(ServerTest, AcknowledgedWritesSurviveKill9)
{
    auto setup = client();
    makeFile(*setup, {});
    setup.reset();
    std::atomic<int> acknowledged {0};
    std::atomic<bool> stop {false};
    // The writer adds records 0001AA, 0002AA and so on, and counts each one answered kOk as
    // acknowledged. It stops at the first failed write or when stop is set.
    std::thread writer([&] {
        WireClient c(server->port());
        Fs fs {c};
        c.login("ann", "s3cret");
        std::int32_t h = fs.open("t");
        for (int i = 1; !stop; ++i) {
            char rec[16];
            std::snprintf(rec, sizeof rec, "%04dAA", i % 10000);
            if (fs.write(h, rec).status() != kOk)
                break;
            acknowledged = i;
        }
    });
    while (acknowledged < 30)
        usleep(1000);
    // The server is killed while the writer is still running, so the kill lands in the middle of a
    // stream of writes.
    server->stop(SIGKILL);
    stop = true;
    writer.join();
    const int acked = acknowledged;
    start({});
    auto c = client();
    Fs fs {*c};
    std::int32_t h = fs.open("t");
    std::int32_t count = std::atoi(text(fs.info(h, -4, 11).data()).c_str());
    // The count may be higher than acked, because a write can land before its answer is lost.
    // Every acknowledged key, however, must be readable after the restart.
    EXPECT_GE(count, acked);
    for (int i = 1; i <= acked; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%04d", i);
        ASSERT_EQ(fs.read(h, key).status(), kOk) << "acknowledged record " << i;
    }
}

// Builds a GIOP Request by hand: the header, longs 0 and 7, byte 1, an empty principal, the
// operation name, another empty principal, and one long. With bigEndianLength set, that long is
// 0x7fffffff instead of bodyExtra. GiopSetSize writes the body size into the header once the body
// is complete.
Bytes request(const std::string& op, std::uint32_t bodyExtra, bool bigEndianLength = false)
{
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, 7);
    Message_putByte(m, 1);
    Message_putPrincipal(m, nullptr);
    Message_putString(m, op.c_str());
    Message_putPrincipal(m, nullptr);
    // One argument: a length that claims more bytes than follow.
    Message_putLong(m, bigEndianLength ? 0x7fffffff : bodyExtra);
    GiopSetSize(m);
    Bytes out(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return out;
}

// Returns the exception id from a Reply. The id's length counts its trailing NUL, so len - 1
// characters are taken. An empty string comes back for a short reply, a message that is not a
// Reply, a length of 0, or a string that runs past the end.
std::string exceptionOf(const Bytes& reply)
{
    // Reply header: 3 longs at 12, 16, 20; then the exception id string.
    if (reply.size() < 28 || reply[7] != GIOP_Reply)
        return {};
    std::uint32_t len;
    std::memcpy(&len, reply.data() + 24, 4);
    return len && 28 + len <= reply.size()
        ? std::string(reinterpret_cast<const char*>(reply.data()) + 28, len - 1)
        : std::string();
}

TEST_F(ServerTest, BadInputGetsAnErrorAndTheServerGoesOn)
{
    auto other = client();
    auto c = client();
    // An unknown operation gets BAD_OPERATION. A length of 1000 with no bytes after it gets
    // MARSHAL.
    EXPECT_EQ(exceptionOf(c->raw(request("Z_nothing", 0))), "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    EXPECT_EQ(exceptionOf(c->raw(request("O_remove", 1000))), "IDL:omg.org/CORBA/MARSHAL:1.0")
        << "a string length past the end of the message";
    EXPECT_EQ(exceptionOf(c->raw(request("O_remove", 0, true))), "IDL:omg.org/CORBA/MARSHAL:1.0");
    EXPECT_EQ(c->call("V_version", {}).outs.size(), 1u) << "the connection still works";
    // Two requests in one write are answered in order.
    Bytes two = request("Z_one", 0);
    // Both requests go out in a single send. Each must get its own reply, in order.
    Bytes second = request("Z_two", 0);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(c->sendRaw(two));
    EXPECT_EQ(exceptionOf(c->readMessage()), "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    EXPECT_EQ(exceptionOf(c->readMessage()), "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    // A 3 MiB record: within the message limit, beyond any file's record size.
    Fs fs {*c};
    EXPECT_EQ(fs.make("big", kSizes, kKeys).status(), kOk);
    std::int32_t h = fs.open("big");
    // 3u << 20 bytes is 3 MiB, far above the 10-byte maximum. The refusal leaves the handle
    // usable, as the next write shows.
    EXPECT_EQ(fs.write(h, std::string(3u << 20, 'x')).status(), kBadSize);
    EXPECT_EQ(fs.write(h, "0001AA").status(), kOk);
    // No response expected: nothing comes back, the next request is served.
    c->call("Z_nothing", {}, false);
    EXPECT_EQ(c->call("V_version", {}).outs.size(), 1u);
    // A body above the maximum: MessageError, then the connection is closed.
    Bytes huge = {'G', 'I', 'O', 'P', 1, 0, 1, 0, 0, 0, 0, 2}; // 32 MiB announced
    // The server answers the oversized announcement with MessageError and then closes, so the read
    // that follows is empty.
    Bytes answer = c->raw(huge);
    ASSERT_GE(answer.size(), 12u);
    EXPECT_EQ(answer[7], GIOP_MessageError);
    EXPECT_TRUE(c->readMessage().empty());
    // Wrong magic bytes on a fresh connection also get MessageError, while the earlier connection
    // other keeps being served.
    Bytes notGiop = {'H', 'T', 'T', 'P', 1, 0, 1, 0, 0, 0, 0, 0};
    WireClient d(server->port());
    answer = d.raw(notGiop);
    ASSERT_GE(answer.size(), 12u);
    EXPECT_EQ(answer[7], GIOP_MessageError);
    EXPECT_EQ(other->call("V_version", {}).outs.size(), 1u) << "other connections are served on";
}

TEST_F(ServerTest, SixtyFourConcurrentClients)
{
    auto setup = client();
    makeFile(*setup, {"0001AA", "0002AA", "0003AA"});
    std::vector<std::thread> threads;
    std::atomic<int> good {0};
    std::vector<std::unique_ptr<WireClient>> clients;
    // All 64 clients connect and log in on the main thread before any thread starts. Each thread
    // then opens for input only and reads through the file; good counts only those that saw all
    // three keys in order.
    for (int i = 0; i < 64; ++i)
        clients.push_back(client());
    for (int i = 0; i < 64; ++i)
        threads.emplace_back([&, i] {
            Fs fs {*clients[std::size_t(i)]};
            std::int32_t h = fs.open("t", 1);
            std::string seen;
            for (CallResult r = fs.next(h); r.status() == kOk; r = fs.next(h))
                seen += text(r.data()).substr(0, 4);
            if (seen == "000100020003")
                ++good;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, 64);
}

TEST_F(ServerTest, LoadCommandBuildsFilesTheServerServes)
{
    // Builds "cust" from the demo data with "brindle load". The count check at the end expects 20
    // records, so doubling the data makes record 21 the first duplicate.
    const std::string demo = std::string(BRINDLE_TEST_SOURCE_DIR) + "/examples/demo/";
    const std::string load =
        brindlePath() + " load --root " + root.path() + " --xfd " + demo + "customer.xfd";
    ASSERT_EQ(
        std::system((load + " --data " + demo + "customer.dat --file cust 2>/dev/null").c_str()),
        0);
    // The same records twice over: the first duplicate is record 21.
    root.write("twice.dat", [&] {
        std::ifstream in(demo + "customer.dat", std::ios::binary);
        std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return d + d;
    }());
    int rc = std::system(
        (load + " --data " + root.file("twice.dat") + " --file dup 2>" + root.file("err")).c_str());
    // The failed load exits with 1, reports the duplicate's record number, and leaves no "dup"
    // file behind.
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    std::ifstream err(root.file("err"));
    std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("record 21: duplicate key"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(root.file("dup")));
    auto c = client();
    Fs fs {*c};
    std::int32_t h = fs.open("cust", 1);
    ASSERT_GT(h, 0);
    // The loaded file answers the count and the key descriptions just like a file made through the
    // server.
    EXPECT_EQ(text(fs.info(h, -4, 11).data()), std::string("20") + '\0');
    EXPECT_EQ(text(fs.info(h, 1).data()), std::string("1,1,20,35") + '\0');
}

TEST(CommandLine, UsageErrorsExitWithStatus2)
{
    TempDir root;
    const std::string r = " --root " + root.path();
    // Every one of these command lines must exit with 2. Among them are a missing or unknown
    // command, an unknown --auth value, port 70000, which is above 65535, an unknown option, and
    // passwd with an empty standard input.
    const std::vector<std::string> cases = {"", "frobnicate", "serve",
        "serve" + r + " --auth bogus", "serve" + r + " --port 70000", "serve" + r + " --unknown 1",
        "passwd --users " + root.file("u"), "load" + r + " --xfd a --file b",
        "dump" + r + " --file x --key one"};
    for (const std::string& args : cases) {
        // Standard input comes from /dev/null, so nothing can wait for typed input.
        int rc = std::system((brindlePath() + " " + args + " 2>/dev/null </dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << args;
        EXPECT_EQ(WEXITSTATUS(rc), 2) << args;
    }
}

TEST_F(ServerTest, StopsCleanlyOnSigterm)
{
    auto c = client();
    // SIGTERM must end the server with exit status 0.
    int status = server->stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
