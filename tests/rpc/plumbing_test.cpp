// Object references and their "IOR:" strings, connections over descriptors,
// exception texts and the runtime log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/operation_params.h"
#include "rpc/except.h"
#include "rpc/iiopobj.h"
#include "rpc/runtime_log.h"
#include "rpc/type_codes.h"

namespace {

// Reads the whole file into a string. A file that cannot be opened reads as nothing and gives an
// empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds the process id to the name, so runs in different processes under the same test temp folder
// do not share a file.
std::string tempPath(const char* name)
{
    return ::testing::TempDir() + "/orla_rpc_" + name + "_" + std::to_string(getpid());
}

TEST(IiopObj, StringFormRoundTrips)
{
    // The checks below compare the host with this reference's own host and fix port 4000 and
    // version major 1. The key read back is four bytes, whatever the arguments given here.
    IiopObj* ref = IiopObj_new(4000, "quilRPC", 8);
    ASSERT_NE(ref, nullptr);
    char* text = IiopObj_toString(ref);
    ASSERT_NE(text, nullptr);
    const std::string ior(text);
    // After "IOR:" only upper-case hex digits may follow, two per byte. With the four-character
    // prefix the total length is therefore even.
    EXPECT_EQ(ior.rfind("IOR:01", 0), 0u);
    EXPECT_EQ(ior.find_first_not_of("0123456789ABCDEF", 4), std::string::npos);
    EXPECT_EQ(ior.size() % 2, 0u);

    // Lower-case digits and trailing text after the digits are accepted.
    std::string lower = ior;
    // Starts at index 4 so the "IOR:" prefix keeps its case. The rejection test shows that "ior:"
    // is refused.
    for (std::size_t i = 4; i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    // Three forms must each decode to the same reference: the exact string, the lower-case digits
    // with a newline, and the lower-case digits followed by non-hex text.
    for (const std::string& form : {ior, lower + "\n", lower + "zz"}) {
        IiopObj* back = IiopObj_newFromString(form.c_str());
        ASSERT_NE(back, nullptr) << form;
        EXPECT_STREQ(back->host, ref->host);
        EXPECT_EQ(back->port, 4000);
        EXPECT_EQ(back->major, 1);
        ASSERT_EQ(back->key->length, 4u);
        EXPECT_EQ(
            std::string(reinterpret_cast<char*>(back->key->data), 4), std::string("key\0", 4));
        IiopObj_delete(back);
    }
    // The caller owns the text from IiopObj_toString and releases it with std::free, separately
    // from the reference.
    std::free(text);
    IiopObj_delete(ref);
}

TEST(IiopObj, ReadsBigEndianAndSkipsOtherProfiles)
{
    // Big-endian: type id "IDL:x:1.0", two profiles: tag 1 (skipped), tag 0 to host "h", port 258.
    const std::string hex = "00"
                            "000000"
                            "0000000A"
                            "49444C3A783A312E3000"
                            "0000"
                            "00000002"
                            "00000001"
                            "00000003"
                            "AABBCC"
                            "00"
                            "00000000"
                            "00000010"
                            "00"
                            "01"
                            "00"
                            "00"
                            "00000002"
                            "6800"
                            "0102"
                            "00000001"
                            "4B";
    // Success here shows that a big-endian stream decodes. It also shows that a profile ahead of
    // the tag-0 one is passed over by its length, not taken.
    IiopObj* ref = IiopObj_newFromString(("IOR:" + hex).c_str());
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(ref->host, "h");
    EXPECT_EQ(ref->port, 258);
    EXPECT_EQ(ref->key->length, 1u);
    IiopObj_delete(ref);
}

TEST(IiopObj, RejectsWhatIsNotAReference)
{
    // Each text must give null rather than a partial reference: empty, the prefix without its
    // colon, a lower-case prefix, no digits, a single byte, too few bytes, and a prefix not at the
    // start.
    for (const char* text :
        {"", "IOR", "ior:0100", "IOR:", "IOR:01", "IOR:0100000010000000", "XIOR:01"})
        EXPECT_EQ(IiopObj_newFromString(text), nullptr) << text;
}

TEST(Connection, PeerClosingEarlyReportsTheShortfall)
{
    int fds[2];
    // Five bytes are written and the write end is closed, so a reader meets end of file in the
    // middle of a message.
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "GIOP\1", 5), 5);
    close(fds[1]);
    // Only the read descriptor is given; -1 fills the other descriptor argument.
    Connection* c = Connection_newFds(nullptr, fds[0], -1);
    Exception* e = Exception_new();
    char buffer[12];
    // The twelve-byte receive gets five bytes and then end of file, so it fails. The exception
    // takes code 5 and a text with the asked and obtained counts.
    EXPECT_FALSE(Connection_recv(c, e, buffer, 12));
    EXPECT_EQ(e->code, 5);
    EXPECT_STREQ(e->message, "expected 12, red 5\n");
    // Closing a descriptor connection leaves the descriptor alone.
    Connection_close(c);
    // F_GETFD succeeds only on an open descriptor. Both after close and after delete the
    // descriptor stays the caller's, and the caller closes it below.
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    Connection_delete(c);
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    close(fds[0]);
    Exception_delete(e);
}

TEST(Connection, BytesReadAheadComeOutInOrderWhateverTheReadSizes)
{
    // Short reads take more than asked for at once; the rest must come out
    // first on the next reads, small or large, and nothing may be lost or
    // repeated around the read-ahead buffer's size.
    const std::vector<std::size_t> reads {12, 20, 12, 6000, 1, 4095, 4096, 4097, 3, 12};
    // The sizes add up to 18348 bytes.
    std::size_t total = 0;
    for (std::size_t n : reads)
        total += n;
    std::vector<unsigned char> stream(total);
    for (std::size_t i = 0; i < total; ++i)
        stream[i] = static_cast<unsigned char>((i * 7 + i / 251) % 251);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Written in pieces that do not line up with the reads, then closed.
    std::size_t written = 0;
    // Writes of 5, 40 and 7000 bytes, then the remaining 11303. Every write happens before any
    // read, so the data must fit in the socket's buffer or the test would block here.
    for (std::size_t piece : {5u, 40u, 7000u}) {
        const std::size_t n = std::min(piece, total - written);
        ASSERT_EQ(write(fds[1], stream.data() + written, n), static_cast<ssize_t>(n));
        written += n;
    }
    ASSERT_EQ(write(fds[1], stream.data() + written, total - written),
        static_cast<ssize_t>(total - written));
    // With the write end closed, the reads meet end of file only after all 18348 bytes.
    close(fds[1]);
    Connection* c = Connection_newFds(nullptr, fds[0], -1);
    Exception* e = Exception_new();
    std::size_t at = 0;
    for (std::size_t n : reads) {
        std::vector<unsigned char> got(n);
        ASSERT_TRUE(Connection_recv(c, e, got.data(), static_cast<std::int32_t>(n))) << n;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin() + std::ptrdiff_t(at)))
            << "read of " << n << " at " << at;
        at += n;
    }
    unsigned char more = 0;
    // A read after the last byte obtains nothing, so no byte was held back in read-ahead.
    EXPECT_FALSE(Connection_recv(c, e, &more, 1));
    EXPECT_STREQ(e->message, "expected 1, red 0\n");
    Connection_delete(c);
    close(fds[0]);
    Exception_delete(e);
}

TEST(Connection, SendWritesEverythingAndReportsAClosedPeer)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Status and socket are set by hand to make a TCP-kind connection. On this kind, close resets
    // sock to -1, unlike the descriptor kind above.
    Connection* c = Connection_new(nullptr);
    c->status = CONN_TCP;
    c->sock = fds[0];
    Exception* e = Exception_new();
    EXPECT_TRUE(Connection_send(c, e, "abc", 3));
    char got[3];
    ASSERT_EQ(read(fds[1], got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    close(fds[1]);
    // Once the peer's end is closed the send fails with code 5, the same code as a short receive.
    EXPECT_FALSE(Connection_send(c, e, "abc", 3));
    EXPECT_EQ(e->code, 5);
    Connection_close(c);
    EXPECT_EQ(c->sock, -1);
    Connection_close(c); // a second close does nothing
    EXPECT_EQ(c->sock, -1);
    Connection_delete(c);
    Exception_delete(e);
}

TEST(Exception, TextsAndLog)
{
    Exception* e = Exception_new();
    // A fresh exception has nothing set, and its text says so. Each text returned is released with
    // std::free.
    char* text = Exception_text(e);
    EXPECT_STREQ(text, "NULL Exception\n");
    std::free(text);
    // With a null message and a null file, the text puts a placeholder in place of the message and
    // leaves out the file part, but still shows the line.
    Exception_setFull(e, 3, nullptr, nullptr, 7);
    text = Exception_text(e);
    EXPECT_STREQ(text, "Exception #3, (void descr. string), line=7\n");
    std::free(text);

    const std::string log = tempPath("log");
    // From here, Exception_log and RPC_LOG append to this file until rpcCloseLog.
    ASSERT_TRUE(rpcSetLogFile(log.c_str()));
    Exception_setFull(e, 5, "m", "f", 10);
    Exception_log(e);
    RPC_LOG("value=%d", 42);
    rpcCloseLog();
    // Logged after the close, this line is dropped; the "not written" check below confirms it.
    RPC_LOG("not written %d", 1);
    const std::string written = readFile(log);
    const std::string firstLine = "Exception #5, m, file=f, line=10\n";
    EXPECT_EQ(written.substr(0, firstLine.size()), firstLine);
    const std::string rest = written.substr(firstLine.size());
    // An RPC_LOG line begins with the calling source file's name and a colon. The formatted text
    // follows after a comma.
    EXPECT_EQ(rest.rfind("plumbing_test.cpp:", 0), 0u) << rest;
    EXPECT_NE(rest.find(",value=42\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("not written"), std::string::npos);
    std::remove(log.c_str());
    Exception_delete(e);
}

TEST(RuntimeLog, ValuesAreLoggedOneLinePerValue)
{
    CORBA_init();
    const std::string log = tempPath("values");
    ASSERT_TRUE(rpcSetLogFile(log.c_str()));
    std::int32_t seven = 7;
    std::uint16_t port = 4000;
    double half = 0.5;
    unsigned char bytes[2] = {'x', 'y'};
    Principal octets {bytes, 2};
    BindColIn column {3, -1, 20};
    Any any {&TCD_long, &seven, nullptr};
    // Each value logs one line per scalar. BindColIn's three members give three lines, and the any
    // gives the line of the long it holds.
    CORBA_Object_debug(&seven, &TCD_long);
    CORBA_Object_debug(&port, &TCD_ushort);
    CORBA_Object_debug(&half, &TCD_double);
    CORBA_Object_debug("abc", &TCD_string);
    CORBA_Object_debug(&octets, &TCD_Principal);
    // A null Principal logs "(null)" rather than being read.
    CORBA_Object_debug(nullptr, &TCD_Principal);
    CORBA_Object_debug(&column, &BindColIn_struct);
    CORBA_Object_debug(&any, &TCD_any);
    CORBA_Object_debug(nullptr, &TCD_null);
    rpcCloseLog();
    std::istringstream lines(readFile(log));
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line.substr(line.find(',') + 1));
    EXPECT_EQ(texts,
        (std::vector<std::string> {"long =7", "ushrt=4000", "doubl=0.5", "strin=abc", "princ=[xy]",
            "princ=(null)", "ushrt=3", "short=-1", "long =20", "long =7", "null =(null)"}));
    std::remove(log.c_str());
}

} // namespace
