// brindle under load: 64 clients at once, for BRINDLE_LOAD_SECONDS seconds (2
// by default, so that the default run stays short; a few minutes for a soak:
// BRINDLE_LOAD_SECONDS=180 bin/fileserver_server_tests --gtest_filter='LoadMix.*').
// They mix transfers between accounts in transactions (committed or rolled
// back), locked and unlocked reads and scans, and writes, rewrites and deletes
// of records of their own in a shared file. At the end every invariant is
// checked on the files themselves: each account's balance is the sum of the
// committed transfers (none lost, none rolled back counted), the total is kept,
// every committed transfer's log record is there and no rolled-back one, the
// shared file holds exactly the records the clients left, no primary key is
// there twice, and SQLite's integrity check passes.
#include "server_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <sqlite3.h>
#include <thread>

using namespace brindle_test;

namespace {

constexpr int kClients = 64;
constexpr int kAccounts = 40;
constexpr long long kOpening = 1000;
const char* const kLayout = "20,8";
const char* const kKey = "1,0,8,0";

std::string account(int n)
{
    char key[16];
    std::snprintf(key, sizeof key, "acct%04d", n);
    return key;
}

std::string record(const std::string& key, long long value)
{
    char v[16];
    std::snprintf(v, sizeof v, "%012lld", value);
    return key + v;
}

long long valueOf(const Bytes& rec)
{
    return rec.size() == 20 ? std::atoll(text(rec).substr(8).c_str()) : -1;
}

CallResult readKey(WireClient& c, std::int32_t h, const std::string& key, std::int16_t lock = 0)
{
    std::string buffer = key;
    buffer.resize(20, ' ');
    return c.call("K_read", {h, bytes(buffer), std::int32_t(0), lock});
}

// Every record of a file as key -> value, straight from SQLite, after the
// integrity check; also whether a primary key is there twice.
std::map<std::string, long long> fileContents(
    const std::string& path, std::string& verdict, bool& duplicates)
{
    std::map<std::string, long long> out;
    sqlite3* db = nullptr;
    verdict = "cannot open";
    duplicates = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, "SELECT data FROM record", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 0));
                Bytes rec(p, p + sqlite3_column_bytes(st, 0));
                duplicates |= !out.emplace(text(rec).substr(0, 8), valueOf(rec)).second;
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

struct Transfer {
    int from, to;
    long long amount;
    std::string logKey;
};

// What one client did and saw.
struct Outcome {
    std::vector<Transfer> committed, rolledBack;
    std::map<std::string, long long> own; // its records in the shared file, as it left them
    std::vector<std::string> unexpected;
    int reads = 0, locks = 0;
};

void runClient(int port, int id, std::chrono::steady_clock::time_point until, Outcome& o)
{
    WireClient c(port);
    auto note = [&](const std::string& what, std::int16_t status) {
        if (o.unexpected.size() < 20)
            o.unexpected.push_back(what + " " + std::to_string(status));
    };
    if (c.login("ann", "s3cret") != kOk) {
        note("login", -1);
        return;
    }
    Fs fs {c};
    const std::int32_t acct = fs.open("acct"), log = fs.open("log"), shared = fs.open("shared");
    if (acct <= 0 || log <= 0 || shared <= 0) {
        note("B_open", std::int16_t(-std::min({acct, log, shared})));
        return;
    }
    std::minstd_rand random {unsigned(id + 1)};
    int serial = 0;
    while (std::chrono::steady_clock::now() < until) {
        const unsigned dice = random() % 10;
        if (dice < 4) {
            // A transfer in a transaction; refused locks and busy files roll it back.
            Transfer t {
                int(random() % kAccounts), 0, 1 + static_cast<long long>(random() % 50), {}};
            t.to = (t.from + 1 + int(random() % (kAccounts - 1))) % kAccounts;
            char key[16];
            std::snprintf(key, sizeof key, "t%02d%05d", id, serial++);
            t.logKey = key;
            if (std::int16_t s = c.call("R_begin", {}).status(); s != kOk) {
                note("R_begin", s);
                continue;
            }
            CallResult a = readKey(c, acct, account(t.from), 1);
            CallResult b = a.status() == kOk ? readKey(c, acct, account(t.to), 1) : a;
            bool ok = a.status() == kOk && b.status() == kOk;
            ++o.locks;
            std::int16_t s = kOk;
            if (ok)
                s = fs.rewrite(acct, record(account(t.from), valueOf(a.data()) - t.amount))
                        .status();
            if (ok && s == kOk)
                s = fs.rewrite(acct, record(account(t.to), valueOf(b.data()) + t.amount)).status();
            if (ok && s == kOk)
                s = fs.write(log, record(t.logKey, t.amount)).status();
            if (s != kOk && s != kLocked)
                note("transfer write", s);
            ok = ok && s == kOk;
            const bool commit = ok && random() % 5 != 0;
            std::int16_t end =
                c.call(commit ? "S_commit" : "T_rollback",
                     commit ? std::vector<Value> {std::int32_t(0)} : std::vector<Value> {})
                    .status();
            // The locks of the two reads go too (those of the rewrites went with the transaction).
            fs.simple("M_unlock", acct);
            if (end != kOk)
                note(commit ? "S_commit" : "T_rollback", end);
            else if (commit)
                o.committed.push_back(t);
            else if (ok)
                o.rolledBack.push_back(t);
        } else if (dice < 6) {
            // Reading: a scan of a few accounts from a random one, and a read by key.
            ++o.reads;
            if (fs.start(acct, account(int(random() % kAccounts)), 0, 7).status() == kOk)
                for (int i = 0; i < 5 && fs.next(acct, 20).status() == kOk; ++i)
                    ++o.reads;
            CallResult r = readKey(c, shared, "s" + std::to_string(random() % kClients));
            if (r.status() != kOk && r.status() != kNoRec)
                note("K_read", r.status());
        } else {
            // The shared file: records of its own written, rewritten under a lock, deleted.
            char key[16];
            std::snprintf(key, sizeof key, "s%02d%05d", id, int(random() % 40));
            const long long value = random() % 1000000;
            auto it = o.own.find(key);
            std::int16_t s;
            if (it == o.own.end()) {
                s = fs.write(shared, record(key, value)).status();
                if (s == kOk)
                    o.own[key] = value;
            } else if (random() % 3 == 0) {
                s = fs.erase(shared, key).status();
                if (s == kOk)
                    o.own.erase(it);
            } else {
                ++o.locks;
                s = readKey(c, shared, key, 1).status();
                if (s == kOk)
                    s = fs.rewrite(shared, record(key, value)).status();
                if (s == kOk)
                    it->second = value;
            }
            if (s != kOk)
                note("shared file", s);
        }
    }
    c.call("E_exit", {});
}

class LoadMix : public ServerTest {
protected:
    void SetUp() override
    {
        addUser(root.file(".brindle-users"), "ann", "s3cret");
        start({"--sync", "normal", "--busy-timeout", "10000"});
    }
};

TEST_F(LoadMix, SixtyFourClientsKeepEveryInvariant)
{
    {
        auto c = client();
        Fs fs {*c};
        for (const char* name : {"acct", "log", "shared"})
            ASSERT_EQ(fs.make(name, kLayout, kKey).status(), kOk) << name;
        std::int32_t h = fs.open("acct");
        ASSERT_EQ(c->call("R_begin", {}).status(), kOk);
        for (int n = 0; n < kAccounts; ++n)
            ASSERT_EQ(fs.write(h, record(account(n), kOpening)).status(), kOk);
        ASSERT_EQ(c->call("S_commit", {std::int32_t(0)}).status(), kOk);
    }
    const char* env = std::getenv("BRINDLE_LOAD_SECONDS");
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(env ? std::atoi(env) : 2);
    std::vector<Outcome> outcomes(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back(
            runClient, server->port(), i, until, std::ref(outcomes[std::size_t(i)]));
    for (auto& t : clients)
        t.join();
    ASSERT_EQ(server->stop(SIGTERM), 0);

    std::map<std::string, long long> balances, logs, shared;
    std::size_t committed = 0, rolledBack = 0, reads = 0, locks = 0;
    for (int n = 0; n < kAccounts; ++n)
        balances[account(n)] = kOpening;
    for (const Outcome& o : outcomes) {
        for (const auto& u : o.unexpected)
            ADD_FAILURE() << "unexpected status: " << u;
        for (const Transfer& t : o.committed) {
            balances[account(t.from)] -= t.amount;
            balances[account(t.to)] += t.amount;
            logs[t.logKey] = t.amount;
        }
        shared.insert(o.own.begin(), o.own.end());
        committed += o.committed.size();
        rolledBack += o.rolledBack.size();
        reads += std::size_t(o.reads);
        locks += std::size_t(o.locks);
    }
    for (const char* name : {"acct", "log", "shared"}) {
        std::string verdict;
        bool duplicates = false;
        const auto contents = fileContents(root.file(name), verdict, duplicates);
        EXPECT_EQ(verdict, "ok") << name;
        EXPECT_FALSE(duplicates) << name;
        const auto& expected = name == std::string("acct") ? balances
            : name == std::string("log")                   ? logs
                                                           : shared;
        EXPECT_EQ(contents.size(), expected.size()) << name;
        for (const auto& [key, value] : expected) {
            auto it = contents.find(key);
            ASSERT_NE(it, contents.end()) << name << ": " << key << " is missing";
            EXPECT_EQ(it->second, value) << name << ": " << key;
        }
        if (name == std::string("acct")) {
            long long total = 0;
            for (const auto& [key, value] : contents)
                total += value;
            EXPECT_EQ(total, kAccounts * kOpening);
        }
        if (name == std::string("log")) {
            for (const Outcome& o : outcomes)
                for (const Transfer& t : o.rolledBack)
                    EXPECT_EQ(contents.count(t.logKey), 0u) << "rolled back: " << t.logKey;
        }
    }
    EXPECT_GT(committed, 0u);
    EXPECT_GT(rolledBack, 0u);
    std::printf("%zu transfers committed, %zu rolled back, %zu reads, %zu locks, %zu records "
                "shared\n",
        committed, rolledBack, reads, locks, shared.size());
}

} // namespace
