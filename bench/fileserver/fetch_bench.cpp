// brindle's own cost per record of a batched sequential read (X_fetch), with
// no socket in between: a session in this process reads a 100,000-record file
// through to the end in answers of up to 4096 records, along the primary key
// and along a 30-byte alternate key with duplicates (records of 120 bytes, as
// a customer file), with SQLite reading the file through a memory map and
// without; then the same through the wire layer (decoding each X_fetch
// request and encoding its answer as a GIOP reply). Reports nanoseconds per record.
#include "fileserver/dispatcher.h"
#include "fileserver/session.h"
#include "fileserver/users.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/type_codes.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace brindle;

namespace {

constexpr int kRecords = 100000;

struct Fixture {
    std::string dir;
    std::unique_ptr<ServerContext> ctx;
    std::unique_ptr<Session> session;
    std::int32_t handle = 0;      // read through a memory map
    std::int32_t plainHandle = 0; // read through read calls
    std::unique_ptr<ServerContext> plainCtx;
    std::unique_ptr<Session> plainSession;

    Fixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brindle-fetch-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        ctx = std::make_unique<ServerContext>(dir);
        ctx->usersFile = dir + "/.brindle-users";
        ctx->storage.mmapBytes = std::int64_t(1) << 30;
        ctx->root.protect(ctx->usersFile);
        std::string error;
        storeUser(ctx->usersFile, "bench", digestsFor("pw"), error);
        FileLayout layout {120, 120, {{false, {{6, 0}}}, {true, {{30, 6}}}}};
        int code = 0;
        StorageFile::create(dir + "/customers", layout, {}, code);
        Status s;
        auto file = StorageFile::open(dir + "/customers", {}, s, code);
        file->begin();
        std::vector<std::uint8_t> rec(120, ' ');
        for (int i = 0; i < kRecords; ++i) {
            char text[48];
            std::snprintf(text, sizeof text, "%06dCUSTOMER %08d", i, (i * 7919) % kRecords);
            std::memcpy(rec.data(), text, std::strlen(text));
            file->insert(rec);
        }
        file->commit();
        file.reset();
        plainCtx = std::make_unique<ServerContext>(dir);
        plainCtx->usersFile = ctx->usersFile;
        plainCtx->storage.mmapBytes = 0;
        session = login(*ctx);
        plainSession = login(*plainCtx);
        handle = session->open("customers", 1, 0, "").result;
        plainHandle = plainSession->open("customers", 1, 0, "").result;
    }

    static std::unique_ptr<Session> login(ServerContext& c)
    {
        auto s = std::make_unique<Session>(c, 1);
        std::vector<std::uint8_t> hello = s->init();
        Challenge ch;
        std::copy(hello.begin() + 6, hello.end(), ch.begin());
        s->login("bench", expectedProof(Proof::Sha1, ch, digestsFor("pw")));
        return s;
    }

    ~Fixture()
    {
        session.reset();
        plainSession.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void readAll(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::int32_t keyNo = std::int32_t(state.range(0));
    const std::int16_t direction = std::int16_t(state.range(1));
    Session& session = state.range(2) ? *f.session : *f.plainSession;
    const std::int32_t handle = state.range(2) ? f.handle : f.plainHandle;
    std::vector<std::uint8_t> out;
    std::int64_t records = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> low(120, direction == 0 ? 0x00 : 0xFF);
        session.start(handle, low, keyNo, 0, direction == 0 ? 7 : 8);
        for (;;) {
            Reply r = session.fetch(handle, -1, direction, 4096, 1 << 20, 256, out);
            records += r.result;
            if (r.status != kOk)
                break;
        }
    }
    if (records != state.iterations() * kRecords)
        state.SkipWithError("not every record was read");
    state.counters["ns/record"] = benchmark::Counter(
        double(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An X_fetch request message of the given arguments.
std::vector<std::uint8_t> fetchRequest(
    std::int32_t handle, std::int16_t direction, std::int32_t count, std::int32_t budget)
{
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, 1);
    Message_putByte(m, 1);
    Principal key {reinterpret_cast<unsigned char*>(const_cast<char*>("key")), 4};
    Message_putPrincipal(m, &key);
    Message_putString(m, "X_fetch");
    Message_putPrincipal(m, nullptr);
    for (std::int32_t v : {handle, std::int32_t(-1)})
        Message_putLong(m, std::uint32_t(v));
    Message_putShort(m, std::uint16_t(direction));
    for (std::int32_t v : {count, budget, std::int32_t(256)})
        Message_putLong(m, std::uint32_t(v));
    GiopSetSize(m);
    std::vector<std::uint8_t> out(m->start, m->start + Message_offset(m));
    Message_delete(m);
    return out;
}

// As readAll along the primary key, each answer a GIOP reply made by the wire layer.
void readAllWire(benchmark::State& state)
{
    Fixture& f = fixture();
    Session& session = state.range(0) ? *f.session : *f.plainSession;
    const std::int32_t handle = state.range(0) ? f.handle : f.plainHandle;
    const std::vector<std::uint8_t> request = fetchRequest(handle, 0, 4096, 1 << 20);
    std::vector<std::uint8_t> message, reply;
    std::int64_t records = 0;
    for (auto _ : state) {
        session.start(handle, std::vector<std::uint8_t>(120, 0), 0, 0, 7);
        for (;;) {
            message = request;
            handleMessage(session, message, reply);
            // Reply header: three longs at 12, then the result long at 24.
            std::int32_t n = 0;
            if (reply.size() >= 28)
                std::memcpy(&n, reply.data() + 24, 4);
            records += n;
            if (n < 4096)
                break;
        }
    }
    if (records != state.iterations() * kRecords)
        state.SkipWithError("not every record was read");
    state.counters["ns/record"] = benchmark::Counter(
        double(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(readAll)
    ->ArgNames({"key", "dir", "mmap"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(readAllWire)->ArgName("mmap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
