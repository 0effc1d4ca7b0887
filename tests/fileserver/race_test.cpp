// brindle under concurrent clients: opening against removing and renaming,
// record locks against rewrites and deletes, and kill -9 in the middle of it
// all. Every acknowledged write is looked for afterwards.
#include "server_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace brindle_test;

namespace {

// Records of these tests: an 8-byte primary key, then up to 12 bytes of payload.
const char* const kWideSizes = "20,8";
const char* const kWideKeys = "1,0,8,0";
// The record that names a file's generation (a file made anew is a new generation).
const char* const kMarkerKey = "~gen----";

std::string marker(int generation)
{
    char rec[32];
    std::snprintf(rec, sizeof rec, "%s%08d", kMarkerKey, generation);
    return rec;
}

// K_read of a record by its primary key with a 20-byte buffer.
CallResult readKey(WireClient& c, std::int32_t h, const std::string& key, std::int16_t lock = 0)
{
    std::string buffer = key;
    buffer.resize(20, ' ');
    return c.call("K_read", {h, bytes(buffer), std::int32_t(0), lock});
}

// The result of PRAGMA integrity_check on a file, and the primary keys it holds.
std::string checkFile(const std::string& path, std::set<std::string>& keys)
{
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, "SELECT k0 FROM record", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                keys.emplace(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                    std::size_t(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return verdict;
}

std::chrono::milliseconds runTime(int defaultMs)
{
    // BRINDLE_RACE_MS lengthens the races for a longer hunt outside CI.
    const char* env = std::getenv("BRINDLE_RACE_MS");
    return std::chrono::milliseconds(env ? std::atoi(env) : defaultMs);
}

class RaceTest : public ServerTest {
protected:
    // Commits without fsync keep the races quick; they still survive a kill of
    // brindle. A long busy time-out keeps a loaded machine from turning waits into 107.
    void SetUp() override
    {
        addUser(root.file(".brindle-users"), "ann", "s3cret");
        start({"--sync", "normal", "--busy-timeout", "10000"});
    }
    std::unique_ptr<WireClient> logged()
    {
        auto c = std::make_unique<WireClient>(server->port());
        EXPECT_EQ(c->login("ann", "s3cret"), kOk);
        return c;
    }
    // A new generation of "f": made, with its marker record; the first failing status otherwise.
    static std::string makeGeneration(WireClient& c, int generation)
    {
        Fs fs {c};
        if (std::int16_t s = fs.make("f", kWideSizes, kWideKeys).status(); s != kOk)
            return "A_make " + std::to_string(s);
        std::int32_t h = fs.open("f");
        if (h <= 0)
            return "B_open " + std::to_string(-h);
        if (std::int16_t s = fs.write(h, marker(generation)).status(); s != kOk)
            return "F_write " + std::to_string(s);
        if (std::int16_t s = fs.simple("C_close", h).status(); s != kOk)
            return "C_close " + std::to_string(s);
        return {};
    }
};

// Clients open "f", write and close, while another removes and makes it anew
// and renames it away and back. A file that a client has open is never
// removed or renamed (status 115), so a write acknowledged through a handle
// must never land in a generation of "f" whose removal was acknowledged
// before, and every write acknowledged into the last generation is in it.
TEST_F(RaceTest, OpenAgainstRemoveAndRenameLosesNoAcknowledgedWrite)
{
    auto namer = logged();
    int generation = 1;
    ASSERT_EQ(makeGeneration(*namer, generation), "");
    std::atomic<int> removed {0}; // the last generation whose removal was acknowledged
    std::atomic<bool> stop {false};
    std::atomic<int> lost {0}, removals {0}, renames {0};
    std::mutex mutex;
    std::vector<std::string> unexpected;
    auto note = [&](const std::string& what, std::int16_t status) {
        std::lock_guard g(mutex);
        unexpected.push_back(status ? what + " " + std::to_string(status) : what);
    };
    struct Ack {
        std::string key;
        int generation;
    };
    constexpr int kWriters = 4;
    std::vector<std::vector<Ack>> acks(kWriters);
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t)
        writers.emplace_back([&, t] {
            WireClient c(server->port());
            if (c.login("ann", "s3cret") != kOk) {
                note("login", -1);
                return;
            }
            Fs fs {c};
            std::minstd_rand random {unsigned(t)};
            for (int n = 0; !stop; ++n) {
                // Short pauses leave moments in which nobody has the file open.
                std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 4000));
                std::int32_t h = fs.open("f");
                if (h <= 0) {
                    if (h != -kNotFound)
                        note("B_open", std::int16_t(-h));
                    continue;
                }
                CallResult m = readKey(c, h, kMarkerKey);
                const std::string rec = text(m.data());
                const int g = m.status() == kOk ? std::atoi(rec.c_str() + 8) : 0;
                for (int i = 0; g > 0 && i < 2; ++i) {
                    char key[16];
                    std::snprintf(key, sizeof key, "w%d%06d", t, 2 * n + i);
                    CallResult w = fs.write(h, std::string(key) + "payload");
                    if (w.status() != kOk) {
                        note("F_write", w.status());
                        continue;
                    }
                    acks[std::size_t(t)].push_back({key, g});
                    if (removed >= g)
                        ++lost; // acknowledged into a file already removed
                }
                if (std::int16_t s = fs.simple("C_close", h).status(); s != kOk)
                    note("C_close", s);
            }
        });
    const auto until = std::chrono::steady_clock::now() + runTime(1500);
    // A file in use (115) is retried. On a loaded machine the writers can keep
    // the file open for long stretches; past the run time they are stopped, so
    // that the file comes free and the last rename or removal completes.
    auto retry = [&](const std::vector<Value>& args, const char* op) {
        for (;;) {
            std::int16_t s = namer->call(op, args).status();
            const auto now = std::chrono::steady_clock::now();
            if (s != kInUse || now > until + std::chrono::seconds(30))
                return s;
            if (now > until)
                stop = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    // The namer's failures end the run; the writers are always joined.
    // At least one removal and its renames, however slowly the machine runs.
    for (int cycle = 0; cycle < 4 || std::chrono::steady_clock::now() < until; ++cycle) {
        std::string failure;
        if (cycle % 4 == 3) {
            if (std::int16_t s = retry({std::string("f")}, "O_remove"); s != kOk) {
                failure = "O_remove " + std::to_string(s);
            } else {
                removed = generation++;
                ++removals;
                failure = makeGeneration(*namer, generation);
            }
        } else {
            std::int16_t s = retry({std::string("f"), std::string("f2")}, "P_rename");
            if (s == kOk)
                s = retry({std::string("f2"), std::string("f")}, "P_rename");
            if (s != kOk)
                failure = "P_rename " + std::to_string(s);
            ++renames;
        }
        if (!failure.empty()) {
            note(failure, 0);
            break;
        }
    }
    stop = true;
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(lost, 0) << "writes acknowledged into removed files";
    for (const auto& u : unexpected)
        ADD_FAILURE() << "unexpected status: " << u;
    ASSERT_TRUE(unexpected.empty());
    EXPECT_GT(removals, 0);
    EXPECT_GT(renames, 0);
    namer.reset();
    ASSERT_EQ(server->stop(SIGTERM), 0);
    std::set<std::string> keys;
    EXPECT_EQ(checkFile(root.file("f"), keys), "ok");
    std::size_t checked = 0;
    for (const auto& list : acks)
        for (const Ack& a : list)
            if (a.generation == generation) {
                ++checked;
                EXPECT_EQ(keys.count(a.key), 1u) << "acknowledged write " << a.key << " is lost";
            }
    EXPECT_FALSE(std::filesystem::exists(root.file("f2")));
    std::printf("%d removals, %d renames, %zu writes checked in the last file\n", int(removals),
        int(renames), checked);
}

// One client locks a record by reading it and reads it again; another keeps
// rewriting it, or deleting and writing it anew. A record is never changed
// under the lock of another connection: whatever the holder read with the
// lock is what it finds while holding it.
TEST_F(RaceTest, LockedRecordIsNeverChangedByAnotherConnection)
{
    auto holder = logged(), writer = logged();
    Fs fh {*holder}, fw {*writer};
    ASSERT_EQ(fw.make("t", kWideSizes, kWideKeys).status(), kOk);
    const std::int32_t hw = fw.open("t"), hh = fh.open("t");
    ASSERT_GT(hw, 0);
    ASSERT_GT(hh, 0);
    const std::string key = "rec00001";
    ASSERT_EQ(fw.write(hw, key + "v0").status(), kOk);
    std::atomic<bool> stop {false};
    std::atomic<int> changes {0};
    std::thread rewriter([&] {
        for (int n = 1; !stop; ++n) {
            const std::string rec = key + "v" + std::to_string(n);
            std::int16_t s;
            if (n % 5 == 0) {
                s = fw.erase(hw, key).status();
                if (s == kOk)
                    s = fw.write(hw, rec).status();
            } else {
                s = fw.rewrite(hw, rec).status();
            }
            if (s == kOk)
                ++changes;
        }
    });
    int held = 0, changedUnderLock = 0;
    const auto until = std::chrono::steady_clock::now() + runTime(800);
    while (std::chrono::steady_clock::now() < until) {
        // Both ways of reading with a lock: by key, and next after a start.
        CallResult locked;
        if (held % 2 == 0) {
            locked = readKey(*holder, hh, key, 1);
        } else {
            if (fh.start(hh, key, 0, 7).status() != kOk)
                continue;
            locked = fh.next(hh, 20, 1);
        }
        if (locked.status() != kOk)
            continue;
        ++held;
        for (int i = 0; i < 3; ++i) {
            CallResult again = readKey(*holder, hh, key);
            if (again.status() != kOk || again.data() != locked.data())
                ++changedUnderLock;
        }
        fh.simple("M_unlock", hh);
    }
    stop = true;
    rewriter.join();
    EXPECT_EQ(changedUnderLock, 0) << "of " << held << " locks";
    EXPECT_GT(held, 0);
    EXPECT_GT(changes, 0);
}

// kill -9 at a random moment while clients write and another renames the file
// back and forth; after each restart the file is under exactly one of its two
// names and holds every acknowledged write. The first rename of each round
// meets the log left by the kill.
TEST_F(RaceTest, KillDuringRenamesAndWritesLosesNoAcknowledgedWrite)
{
    {
        auto c = logged();
        ASSERT_EQ(makeGeneration(*c, 1), "");
    }
    std::minstd_rand random {7};
    std::vector<std::string> acked;
    std::mutex mutex;
    std::atomic<int> next {0};
    for (int round = 0; round < 4; ++round) {
        std::atomic<bool> stop {false};
        std::atomic<int> renames {0};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            WireClient c(server->port());
            if (c.login("ann", "s3cret") != kOk)
                return;
            for (bool there = false; !stop;) {
                const std::string from = there ? "f2" : "f", to = there ? "f" : "f2";
                std::int16_t s = c.call("P_rename", {from, to}).status();
                if (s == kOk) {
                    there = !there;
                    ++renames;
                } else if (s == kNotFound) {
                    there = !there; // renamed before the last kill
                } else if (s != kInUse) {
                    return; // the server is gone
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            }
        });
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                WireClient c(server->port());
                if (c.login("ann", "s3cret") != kOk)
                    return;
                Fs fs {c};
                std::minstd_rand pause {unsigned(round * 2 + t)};
                while (!stop) {
                    std::this_thread::sleep_for(std::chrono::microseconds(500 + pause() % 2000));
                    std::int32_t h = fs.open("f");
                    if (h == -kNotFound)
                        h = fs.open("f2");
                    if (h == -kNotFound)
                        continue;
                    if (h <= 0)
                        return;
                    char key[16];
                    std::snprintf(key, sizeof key, "k%07d", next++);
                    if (fs.write(h, std::string(key) + "payload").status() != kOk)
                        return;
                    {
                        std::lock_guard g(mutex);
                        acked.push_back(key);
                    }
                    if (fs.simple("C_close", h).status() != kOk)
                        return;
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 300));
        server->stop(SIGKILL);
        stop = true;
        for (auto& t : threads)
            t.join();
        start({"--sync", "normal", "--busy-timeout", "10000"});
        const bool f = std::filesystem::exists(root.file("f"));
        const bool f2 = std::filesystem::exists(root.file("f2"));
        ASSERT_NE(f, f2) << "round " << round << ": the file is under exactly one name";
        auto c = logged();
        Fs fs {*c};
        std::int32_t h = fs.open(f ? "f" : "f2");
        ASSERT_GT(h, 0);
        for (const std::string& key : acked)
            ASSERT_EQ(readKey(*c, h, key).status(), kOk)
                << "round " << round << ": acknowledged write " << key << " is lost";
        EXPECT_EQ(fs.simple("U_recover", h).status(), kOk);
        std::printf("round %d: %d renames, %zu writes acknowledged so far\n", round, int(renames),
            acked.size());
    }
    const std::string name = std::filesystem::exists(root.file("f")) ? "f" : "f2";
    ASSERT_EQ(server->stop(SIGTERM), 0);
    std::set<std::string> keys;
    EXPECT_EQ(checkFile(root.file(name), keys), "ok");
    EXPECT_GE(keys.size(), acked.size() + 1) << "the marker and the acknowledged writes";
}

} // namespace
