// "brindle load" / "brindle dump", the dictionary reader behind them, and the
// users file with its login proofs.
#include "fileserver/loader.h"
#include "fileserver/users.h"
#include "fileserver/xfd_reader.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

using namespace brindle;
using brindle_test::TempDir;

namespace {

// Builds the path of a file under examples/demo in the source tree named by
// BRINDLE_TEST_SOURCE_DIR, so the tests read the shipped demo dictionaries and data wherever they
// run.
std::string demo(const std::string& name)
{
    return std::string(BRINDLE_TEST_SOURCE_DIR) + "/examples/demo/" + name;
}

std::string slurp(const std::string& path)
{
    // Binary mode keeps every byte as it is on disk, CR bytes included, which the comparisons
    // against raw records and the users file rely on.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends dumpFile's output to an anonymous temporary file and reads it back as one string, so a
// whole dump can be compared with a single expectation.
std::string dumpToString(
    const Root& root, const std::string& name, std::size_t key, bool lines = false)
{
    std::FILE* f = std::tmpfile();
    std::string error;
    long long n = dumpFile(root, name, key, lines, f, error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void; a failed dump still returns whatever bytes were written.
    EXPECT_GE(n, 0) << error;
    // dumpFile leaves the position at the end of what it wrote; without the rewind the first fgetc
    // would return EOF and the result would always be empty.
    std::rewind(f);
    std::string out;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out += char(c);
    std::fclose(f);
    return out;
}

// Small dictionary shared by the tests below; as they bear out, its records are 8 bytes and its
// primary key is unique on the first three bytes, since a repeated "001" is refused.
const char* const kSmallXfd = "XFD,02,ITEM,item,70\n"
                              "00008,00008,002\n"
                              "1,0,0,0\n01\nITEM-ID\n"
                              "2,1,0,0\n02\nITEM-GRP\nITEM-ID\n"
                              "000\n0003,0003\n"
                              "00000,00003,01,00003,000,000,000,ITEM-ID\n"
                              "00003,00002,00,00002,000,000,000,ITEM-GRP\n"
                              "00005,00003,00,00003,000,000,000,ITEM-REST\n";

// Loading the demo customer file yields 20 records; dumping by key 0 or key 1 must give them in
// that key's order.
TEST(Load, DemoFileDumpsInTheOrderOfEachKey)
{
    TempDir root;
    Root r(root.path());
    std::string error;
    ASSERT_EQ(
        loadFile(r, {demo("customer.xfd"), demo("customer.dat"), "customer", false}, {}, error), 20)
        << error;
    // Expected orders worked out from the raw records: customer number at 0..4,
    // city (duplicates in file order) at 35..54.
    const std::string data = slurp(demo("customer.dat"));
    std::vector<std::string> recs;
    // Splits the raw data into 68-byte records; the condition stops before a partial tail, so only
    // whole records are compared.
    for (std::size_t i = 0; i + 68 <= data.size(); i += 68)
        recs.push_back(data.substr(i, 68));
    auto byPrimary = recs;
    std::sort(byPrimary.begin(), byPrimary.end(),
        [](auto& a, auto& b) { return a.substr(0, 5) < b.substr(0, 5); });
    auto byCity = recs;
    // stable_sort keeps records with equal cities in file order, which is the order dumpFile must
    // use for duplicates on key 1.
    std::stable_sort(byCity.begin(), byCity.end(),
        [](auto& a, auto& b) { return a.substr(35, 20) < b.substr(35, 20); });
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (auto& x : v)
            s += x;
        return s;
    };
    EXPECT_EQ(dumpToString(r, "customer", 0), join(byPrimary));
    EXPECT_EQ(dumpToString(r, "customer", 1), join(byCity));
}

// With the line flag set, loading takes one record per line, accepts a CRLF ending, and pads short
// lines with spaces to the record size; dumping with the flag writes each record followed by a
// bare LF.
TEST(Load, LineSequentialRecordsArePaddedWithSpaces)
{
    TempDir root;
    root.write("item.xfd", kSmallXfd);
    root.write("item.txt", "001AAxyz\r\n002AA\n003BBq\n");
    Root r(root.path());
    std::string error;
    ASSERT_EQ(
        loadFile(r, {root.file("item.xfd"), root.file("item.txt"), "item", true}, {}, error), 3)
        << error;
    // Worked example: "003BBq" is 6 bytes, so two spaces make it 8, giving "003BBq  ", and the
    // first line loses its CR.
    EXPECT_EQ(dumpToString(r, "item", 1, true), "001AAxyz\n002AA   \n003BBq  \n");
}

// Each bad input must fail with -1, name the 1-based record at fault, and leave the root directory
// empty.
TEST(Load, ErrorsNameTheRecordAndLeaveNothingBehind)
{
    struct Case {
        const char* what;
        std::string data;
        bool lines;
        const char* message;
    } cases[] = {
        {"duplicate primary key", "001AAxyz002AAxyz001BBxyz", false, "record 3: duplicate key"},
        {"a short last record", "001AAxyz002AAx", false, "record 2: wrong record size"},
        {"a line longer than the record", "001AAxyz\n002AAxyzz\n", true,
            "record 2: wrong record size"},
    };
    for (const auto& c : cases) {
        // A fresh root per case, with the inputs in a separate directory, so that is_empty sees
        // only what the failed load might have left.
        TempDir root;
        TempDir input;
        input.write("item.xfd", kSmallXfd);
        input.write("item.dat", c.data);
        Root r(root.path());
        std::string error;
        EXPECT_EQ(loadFile(r, {input.file("item.xfd"), input.file("item.dat"), "item", c.lines}, {},
                      error),
            -1)
            << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(std::filesystem::is_empty(root.path()))
            << c.what << ": nothing half-loaded stays";
    }
    // Loading a name that is already loaded fails with a message containing "exists", and a name
    // with a parent-directory step is refused too.
    TempDir root;
    root.write("item.xfd", kSmallXfd);
    root.write("item.dat", "001AAxyz");
    Root r(root.path());
    std::string error;
    ASSERT_EQ(
        loadFile(r, {root.file("item.xfd"), root.file("item.dat"), "item", false}, {}, error), 1);
    EXPECT_EQ(
        loadFile(r, {root.file("item.xfd"), root.file("item.dat"), "item", false}, {}, error), -1);
    EXPECT_NE(error.find("exists"), std::string::npos) << error;
    EXPECT_EQ(
        loadFile(r, {root.file("item.xfd"), root.file("item.dat"), "../item", false}, {}, error),
        -1);
}

TEST(Xfd, ReadsSizesAndKeySegmentsFromFieldLines)
{
    XfdSummary x;
    std::string error;
    // Parses the demo orderline dictionary. keyText renders a key's segments as comma-separated
    // numbers, so the expected strings pin down both the segments and how they are printed.
    ASSERT_TRUE(parseXfd(slurp(demo("orderline.xfd")), x, error)) << error;
    EXPECT_EQ(x.fileName, "orderline");
    EXPECT_EQ(x.layout.maxSize, 26u);
    ASSERT_EQ(x.layout.keys.size(), 2u);
    EXPECT_EQ(keyText(x.layout.keys[0]), "2,0,4,0,3,4");
    EXPECT_EQ(keyText(x.layout.keys[1]), "1,1,8,7");
}

// Every malformed text is refused, and the message names the part at fault. The cases add one
// section at a time, each valid up to the part it breaks.
TEST(Xfd, MalformedDictionariesAreRefusedWithAMessage)
{
    // Completes a dictionary after its key section, so that the key-count and key-line cases fail
    // only at the part they change.
    const std::string tail = "000\n0001,0001\n00000,00003,01,00003,000,000,000,ID\n";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "empty"},
        {"XFE,02,A,a,70\n", "header"},
        {"XFD,02,A,a,68\n", "organisation"},
        {"XFD,02,A\n", "data file"},
        {"XFD,02,A,a,70\n00008,00008\n", "record line"},
        {"XFD,02,A,a,70\n00008,00008,000\n" + tail, "key count"},
        {"XFD,02,A,a,70\n00008,00008,001\n1,0,0\n01\nID\n" + tail, "key line"},
        {"XFD,02,A,a,70\n00008,00008,001\n1,0,0,0\n02\nID\n", "field name"},
        {"XFD,02,A,a,70\n00008,00008,001\n1,0,0,0\n01\nNOPE\n" + tail, "NOPE"},
        {"XFD,02,A,a,70\n00008,00008,001\n1,0,0,0\n01\nID\n005\n", "condition"},
        {"XFD,02,A,a,70\n00008,00008,001\n1,0,0,0\n01\nID\n000\n0001,0001\n00000,0000",
            "field line"},
        {"XFD,02,A,a,70\n00004,00004,001\n1,0,0,0\n01\nID\n000\n0001,0001\n00002,00003,01,00003,"
         "000,000,000,ID\n",
            "outside the record"},
    };
    for (const auto& c : cases) {
        XfdSummary x;
        std::string error;
        EXPECT_FALSE(parseXfd(c.text, x, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Users, ProofsMatchTheDigestsOfTheWidenedPassword)
{
    // The challenge bytes are 0, 1, 2 and so on, giving a fixed input for the hex proofs below.
    Challenge ch;
    for (std::size_t i = 0; i < ch.size(); ++i)
        ch[i] = std::uint8_t(i);
    const UserDigests d = digestsFor("ab");
    auto hex = [](const std::vector<std::uint8_t>& v) {
        std::string s;
        char b[3];
        for (auto x : v) {
            // A buffer of 3 holds two hex digits and the terminator, so each byte adds exactly two
            // characters.
            std::snprintf(b, sizeof b, "%02x", x);
            s += b;
        }
        return s;
    };
    // Worked out independently (Python's hashlib) for the password "ab".
    EXPECT_EQ(hex(expectedProof(Proof::Sha1, ch, d)), "b1d769fa6e528c3598658be178767b9a39571cff");
    EXPECT_EQ(hex(expectedProof(Proof::Md5, ch, d)), "99ebaca77cb162f4a00835c73d8c779d");
    EXPECT_EQ(hex(expectedProof(Proof::Plain16, ch, d)), "0255f8ad18d6e5ce3f1d68c1bb63e94f");
    EXPECT_EQ(challengeReply(Proof::Sha1, ch).size(), 22u);
    EXPECT_EQ(challengeReply(Proof::Md5, ch).size(), 20u);
    EXPECT_EQ(challengeReply(Proof::Plain16, ch).size(), 16u);
    const auto good = expectedProof(Proof::Sha1, ch, d);
    EXPECT_TRUE(proofMatches(good, good.data(), good.size()));
    // A 16-byte prefix of a correct 20-byte proof is refused, so the length must match as well as
    // the bytes.
    EXPECT_FALSE(proofMatches(good, good.data(), 16));
    Challenge other {};
    // A different challenge must give a different proof.
    EXPECT_NE(expectedProof(Proof::Sha1, other, d), good) << "the proof depends on the challenge";
}

// Storing "ann" twice replaces her entry, leaving two users with the newer digests; the file has
// mode 0600 and no password text.
TEST(Users, FileKeepsOnlyDigestsWithMode0600)
{
    TempDir dir;
    const std::string path = dir.file("users");
    std::string error;
    ASSERT_TRUE(storeUser(path, "ann", digestsFor("pw1"), error)) << error;
    ASSERT_TRUE(storeUser(path, "bob", digestsFor("pw2"), error)) << error;
    ASSERT_TRUE(storeUser(path, "ann", digestsFor("pw3"), error)) << error;
    struct stat sb;
    ASSERT_EQ(stat(path.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    const std::string content = slurp(path);
    EXPECT_EQ(content.find("pw"), std::string::npos);
    std::map<std::string, UserDigests> users;
    ASSERT_TRUE(loadUsers(path, users, error)) << error;
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users["ann"].sha1, digestsFor("pw3").sha1);
    EXPECT_EQ(users["bob"].plain16, digestsFor("pw2").plain16);
    // Names that are empty, or contain a space, a colon or a newline, are refused.
    for (const char* bad : {"", "a b", "a:b", "x\n"})
        EXPECT_FALSE(storeUser(path, bad, digestsFor("x"), error)) << bad;
    // A hand-written line that loadUsers cannot parse makes the whole load fail.
    dir.write("broken", "ann:00:11:22\n");
    EXPECT_FALSE(loadUsers(dir.file("broken"), users, error));
}

} // namespace
