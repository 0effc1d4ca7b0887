// brindle's batched read X_fetch over the wire: the same records and statuses
// as reading one record per request, putting the position back, its
// announcement and its switch, and its argument checks.
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace brindle_test;

namespace {

struct Fetched {
    std::int32_t result = 0;
    std::int16_t status = 0;
    std::vector<std::string> records;
};

Fetched fetch(WireClient& c, std::int32_t h, std::int16_t direction, std::int32_t count,
    std::int32_t budget = 1 << 20, std::int32_t used = -1, std::int32_t size = 256)
{
    CallResult r = c.call("X_fetch", {h, used, direction, count, budget, size});
    Fetched f;
    if (!r.transport || r.replyStatus != 0)
        return f;
    f.result = r.result();
    f.status = r.status();
    const Bytes data = r.data();
    std::size_t at = 0;
    while (at + 4 <= data.size()) {
        std::size_t n = std::size_t(data[at]) << 24 | std::size_t(data[at + 1]) << 16 |
            std::size_t(data[at + 2]) << 8 | data[at + 3];
        EXPECT_LE(at + 4 + n, data.size()) << "a record runs past the answer";
        f.records.push_back(text(Bytes(
            data.begin() + long(at) + 4, data.begin() + long(std::min(at + 4 + n, data.size())))));
        at += 4 + n;
    }
    EXPECT_EQ(at, data.size()) << "trailing bytes";
    EXPECT_EQ(std::size_t(f.result), f.records.size());
    return f;
}

// The records read one request at a time until a read fails, and its status.
std::pair<std::vector<std::string>, std::int16_t> oneByOne(Fs& fs, std::int32_t h, bool forwards)
{
    std::vector<std::string> seen;
    for (;;) {
        CallResult r = forwards ? fs.next(h) : fs.previous(h);
        if (r.status() != kOk)
            return {seen, r.status()};
        seen.push_back(text(r.data()));
    }
}

// Twelve records; the alternate key (bytes 4..5) has duplicates.
const std::initializer_list<const char*> kRecords = {"0007BBg", "0001AAa", "0012CCllll", "0004AAd",
    "0002CCbb", "0009AAi", "0003AAccc", "0011BBk", "0005BB", "0010CCj", "0006AAff", "0008BBhhhh"};

} // namespace

TEST_F(ServerTest, FetchGivesWhatReadingOneByOneGives)
{
    auto c = client();
    Fs fs {*c};
    ASSERT_EQ(fs.simple("C_close", makeFile(*c, kRecords)).status(), kOk);
    struct Case {
        const char* start; // record image to start on, or null: straight after open
        std::int32_t key;
        std::int16_t mode;
        std::int16_t direction;
        std::int32_t count;
        std::int32_t budget;
    } cases[] = {
        {nullptr, 0, 0, 0, 5, 1 << 20}, {nullptr, 0, 0, 1, 4, 1 << 20},
        {nullptr, 0, 0, 0, 100, 1 << 20}, {"0004AA", 0, 7, 0, 3, 1 << 20},
        {"0004AA", 0, 8, 1, 3, 1 << 20}, {"....AB", 1, 7, 0, 2, 1 << 20},
        {"....BB", 1, 8, 1, 5, 1 << 20},
        {"....BB", 1, 7, 0, 4, 30},      // the byte budget ends each answer early
        {"....AA", 1, 7, 1, 1, 1},       // a budget below one record still gives one
        {"9999ZZ", 0, 7, 0, 3, 1 << 20}, // a failed start
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.start ? k.start : "open") + " dir " +
            std::to_string(k.direction) + " count " + std::to_string(k.count));
        // ha reads in batches, hb one record per request.
        const std::int32_t ha = fs.open("t", 1), hb = fs.open("t", 1);
        if (k.start)
            for (std::int32_t h : {ha, hb})
                fs.start(h, k.start, k.key, k.mode);
        const auto [expected, endStatus] = oneByOne(fs, hb, k.direction == 0);
        std::vector<std::string> got;
        Fetched f;
        do {
            f = fetch(*c, ha, k.direction, k.count, k.budget);
            ASSERT_LE(f.result, k.count);
            if (f.result > 1) {
                std::size_t bytes = 0;
                for (const auto& r : f.records)
                    bytes += 4 + r.size();
                EXPECT_LE(bytes, std::size_t(k.budget));
            }
            got.insert(got.end(), f.records.begin(), f.records.end());
        } while (f.status == kOk && f.result > 0);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(f.status, endStatus);
        // Past the end both stay at the end, and reading back agrees.
        EXPECT_EQ(fetch(*c, ha, k.direction, 3).status, endStatus);
        CallResult back = k.direction == 0 ? fs.previous(ha) : fs.next(ha);
        CallResult backB = k.direction == 0 ? fs.previous(hb) : fs.next(hb);
        EXPECT_EQ(back.status(), backB.status());
        EXPECT_EQ(text(back.data()), text(backB.data()));
        fs.simple("C_close", ha);
        fs.simple("C_close", hb);
    }
}

TEST_F(ServerTest, FetchPutsThePositionBackToTheRecordsUsed)
{
    auto c = client();
    Fs fs {*c};
    const std::int32_t h = makeFile(*c, {"0010AA", "0020AA", "0030AA", "0040AA", "0050AA"});
    const std::int32_t other = fs.open("t");
    Fetched f = fetch(*c, h, 0, 4);
    ASSERT_EQ(f.result, 4);
    // Two of them used; meanwhile a record lands between the second and third.
    ASSERT_EQ(fs.write(other, "0025AA").status(), kOk);
    f = fetch(*c, h, 0, 2, 1 << 20, 2);
    EXPECT_EQ(f.records, (std::vector<std::string> {"0025AA", "0030AA"}));
    // Back to where that answer started (just after 0020), then backwards.
    f = fetch(*c, h, 1, 5, 1 << 20, 0);
    EXPECT_EQ(f.records, (std::vector<std::string> {"0010AA"}));
    EXPECT_EQ(f.status, kEof);
    // An answer that ran into the end: the position goes back before the end,
    // so a record written after it is found.
    ASSERT_EQ(fs.start(h, "0040AA", 0, 7).status(), kOk);
    f = fetch(*c, h, 0, 10);
    ASSERT_EQ(f.result, 2);
    EXPECT_EQ(f.status, kEof);
    ASSERT_EQ(fs.write(other, "0060AA").status(), kOk);
    f = fetch(*c, h, 0, 10, 1 << 20, 2);
    EXPECT_EQ(f.records, (std::vector<std::string> {"0060AA"}));
    // Count 0 only puts the position back; a plain read then goes on from there.
    ASSERT_EQ(fs.start(h, "0010AA", 0, 7).status(), kOk);
    ASSERT_EQ(fetch(*c, h, 0, 3).result, 3);
    f = fetch(*c, h, 0, 0, 1 << 20, 1);
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.status, kOk);
    EXPECT_EQ(text(fs.next(h).data()), "0020AA");
    // Any other read forgets the answer's positions.
    EXPECT_EQ(fetch(*c, h, 0, 0, 1 << 20, 1).status, kBadArgument);
    // Only the positions of the last answer count, also after a longer one.
    ASSERT_EQ(fs.start(h, "0010AA", 0, 7).status(), kOk);
    ASSERT_EQ(fetch(*c, h, 0, 4).result, 4);
    ASSERT_EQ(fetch(*c, h, 0, 1).records, (std::vector<std::string> {"0040AA"}));
    EXPECT_EQ(fetch(*c, h, 0, 1, 1 << 20, 2).status, kBadArgument);
    EXPECT_EQ(fetch(*c, h, 0, 1, 1 << 20, 1).records, (std::vector<std::string> {"0050AA"}));
}

TEST_F(ServerTest, FetchChecksItsArguments)
{
    auto c = client();
    Fs fs {*c};
    const std::int32_t h = makeFile(*c, {"0010AA", "0020AAxxxx"});
    struct Case {
        std::int32_t handle, used;
        std::int16_t direction;
        std::int32_t count, budget, size;
        std::int16_t status;
    } cases[] = {
        {h, -1, 2, 1, 100, 64, kBadArgument},
        {h, -1, -1, 1, 100, 64, kBadArgument},
        {h, -1, 0, -1, 100, 64, kBadArgument},
        {h, -1, 0, 1, 0, 64, kBadArgument},
        {h, -2, 0, 1, 100, 64, kBadArgument},
        {h, 0, 0, 1, 100, 64, kBadArgument}, // no earlier answer to go back into
        {h, -1, 0, 1, 100, 0, kBadSize},
        {99, -1, 0, 1, 100, 64, kNotOpen},
    };
    for (const auto& k : cases) {
        CallResult r =
            c->call("X_fetch", {k.handle, k.used, k.direction, k.count, k.budget, k.size});
        EXPECT_EQ(r.status(), k.status) << k.handle << " " << k.used << " " << k.direction << " "
                                        << k.count << " " << k.budget << " " << k.size;
        EXPECT_EQ(r.result(), 0);
        EXPECT_TRUE(r.data().empty());
    }
    // A record larger than the size stops the answer before it, as a read refuses it.
    Fetched f = fetch(*c, h, 0, 5, 1 << 20, -1, 6);
    EXPECT_EQ(f.records, (std::vector<std::string> {"0010AA"}));
    EXPECT_EQ(f.status, kBadSize);
    EXPECT_EQ(text(fs.next(h).data()), "0020AAxxxx") << "the refused record is still next";
    // A huge count is capped, not refused.
    ASSERT_EQ(fs.start(h, "0000AA", 0, 7).status(), kOk);
    f = fetch(*c, h, 0, 0x7fffffff, 0x7fffffff);
    EXPECT_EQ(f.result, 2);
    EXPECT_EQ(f.status, kEof);
    // Text files and files opened for output have no batched read.
    ASSERT_EQ(fs.make("w", kSizes, kKeys).status(), kOk);
    EXPECT_EQ(fetch(*c, fs.open("w", 2), 0, 1).status, kDenied);
    FILE* lines = std::fopen(root.file("lines.txt").c_str(), "w");
    ASSERT_NE(lines, nullptr);
    std::fputs("a\nb\n", lines);
    std::fclose(lines);
    EXPECT_EQ(fetch(*c, fs.open("lines.txt", 1, "255,0,0,4"), 0, 1).status, kNotAvail);
}

TEST_F(ServerTest, FetchIsAnnouncedAndSwitchedOff)
{
    {
        auto c = client();
        EXPECT_NE(std::get<std::string>(c->call("V_version", {}).outs.at(0)).find(" +X_fetch"),
            std::string::npos);
    }
    start({"--no-batch", "--log-operations"});
    auto c = client();
    EXPECT_EQ(
        std::get<std::string>(c->call("V_version", {}).outs.at(0)), "Brindle File Server 1.0");
    Fs fs {*c};
    const std::int32_t h = makeFile(*c, {"0010AA"});
    CallResult r = c->call("X_fetch",
        {h, std::int32_t(-1), std::int16_t(0), std::int32_t(1), std::int32_t(100),
            std::int32_t(64)});
    EXPECT_EQ(r.exceptionId, "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    EXPECT_EQ(text(fs.next(h).data()), "0010AA") << "the connection goes on";
    EXPECT_NE(server->logWith("operation X_fetch").find("operation X_fetch"), std::string::npos);
    EXPECT_NE(server->logWith("operation I_next").find("operation I_next"), std::string::npos);
}

// A long batched read while another connection writes among the records read
// ahead, with brindle reading its files through read calls (the default) and
// through a memory map: every answer holds the records as committed when it
// was read. Records differ in length, so that bytes left from an earlier
// record in a reused buffer would show.
TEST_F(ServerTest, FetchFollowsAnotherConnectionsWrites)
{
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "--mmap 64" : "read calls");
        if (mapped)
            start({"--mmap", "64"});
        auto c = client();
        auto w = client();
        Fs fs {*c}, ws {*w};
        const std::string name = mapped ? "mapped" : "plain";
        const std::int32_t h = makeFile(*c, {}, name);
        std::map<std::string, std::string> want;
        auto image = [](int i, const char* tail) {
            char key[8];
            std::snprintf(key, sizeof key, "%04d", i);
            return std::string(key) + "AA" + std::string(tail).substr(0, std::size_t(i % 5));
        };
        for (int i = 0; i < 600; ++i) {
            const std::string r = image(i, "....");
            ASSERT_EQ(fs.write(h, r).status(), kOk);
            want[r.substr(0, 4)] = r;
        }
        const std::int32_t other = ws.open(name);
        // Between answers: one record rewritten longer, one shorter, one
        // deleted, one added, each some way ahead of the reader.
        auto change = [&](int base) {
            for (const std::string& r : {image(base, "xxxx") + "yyyy", image(base + 1, "")}) {
                ASSERT_EQ(ws.rewrite(other, r.substr(0, 10)).status(), kOk) << r;
                want[r.substr(0, 4)] = r.substr(0, 10);
            }
            ASSERT_EQ(ws.erase(other, image(base + 10, "")).status(), kOk);
            want.erase(image(base + 10, "").substr(0, 4));
            const std::string added = image(base + 20, "").substr(0, 3) + "AAA+";
            ASSERT_EQ(ws.write(other, added).status(), kOk);
            want[added.substr(0, 4)] = added;
        };
        std::vector<std::string> got;
        for (int answer = 0;; ++answer) {
            Fetched f = fetch(*c, h, 0, 100);
            got.insert(got.end(), f.records.begin(), f.records.end());
            if (f.status != kOk) {
                EXPECT_EQ(f.status, kEof);
                break;
            }
            ASSERT_LT(answer, 20);
            if (answer == 0 || answer == 2)
                change(answer * 100 + 150);
        }
        std::vector<std::string> expected;
        for (const auto& [key, r] : want)
            expected.push_back(r);
        EXPECT_EQ(got, expected);
    }
}
