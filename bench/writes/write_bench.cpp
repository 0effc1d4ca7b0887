// Records per second written into brindle over loopback, all in one run on
// fresh files of the demo's order-line layout (26-byte records, two keys):
//   BareWrite        F_write calls straight from the file-server client, in
//                    one transaction: the floor of every write path;
//   PreparedInsert   one prepared INSERT ... VALUES (?, ?, ?, ?, ?) executed
//                    per record with bound parameters, autocommit off, one
//                    commit at the end;
//   SearchedUpdate   one UPDATE ... SET LIN_QTY = LIN_QTY + 1 WHERE ... that
//                    rewrites all of those records, autocommit off, one commit;
//                    it reads them ahead in batches, so each record costs
//                    about one call to brindle: its G_rewrite.
// Each reports records per second ("records_per_s").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "exec/sql_parser.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "values/cfield.h"

namespace {

constexpr int kRecords = 100000;

// A brindle with two empty order-line files ("orderline" for the statements,
// "bare" for the bare writes) and a HOME whose data source may change them.
struct Stage {
    std::unique_ptr<dicttest::TempHome> home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;

    bool Start()
    {
        home = std::make_unique<dicttest::TempHome>("WriteBench");
        std::string error;
        server = e2e::Brindle::start("sha1", error);
        if (server == nullptr)
            return false;
        const std::string empty = server->root() + "/../empty.dat";
        {
            std::ofstream(empty, std::ios::binary);
        }
        const std::string xfd = dicttest::DemoDirectory() + "/orderline.xfd";
        if (!server->load(xfd, empty, "orderline") || !server->load(xfd, empty, "bare"))
            return false;
        home->WriteIni("[DEMO]\nReadOnly=NO\n");
        db = std::make_unique<DataBase>();
        db->dsn.puts("DEMO");
        tRfmConn* session = dicttest::Login(*server);
        return session != nullptr && db->Connect(dicttest::DemoDirectory().c_str(), session) == 0;
    }
};

Stage& TheStage()
{
    static Stage stage;
    static const bool started = stage.Start();
    if (!started)
        std::fprintf(stderr, "write_bench: brindle could not be started\n");
    return stage;
}

void Report(benchmark::State& state, double seconds, int records)
{
    state.SetIterationTime(seconds);
    state.counters["records_per_s"] = records / seconds;
}

void BM_BareWrite(benchmark::State& state)
{
    Stage& stage = TheStage();
    tRfmConn* session = dicttest::Login(*stage.server);
    tRfmFile* file = session != nullptr ? rfm_open(session, "/bare", 3, 7, "0,0,0") : nullptr;
    if (file == nullptr) {
        state.SkipWithError("cannot open the bare file");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rfm_begin(session);
        std::uint8_t record[26];
        std::memset(record, ' ', sizeof record);
        for (int i = 0; i < kRecords; ++i) {
            const std::uint32_t order =
                300000u + static_cast<std::uint32_t>(round * kRecords + i) / 100u;
            record[0] = static_cast<std::uint8_t>(order >> 24);
            record[1] = static_cast<std::uint8_t>(order >> 16);
            record[2] = static_cast<std::uint8_t>(order >> 8);
            record[3] = static_cast<std::uint8_t>(order);
            std::snprintf(reinterpret_cast<char*>(record + 4), 4, "%03d", i % 100 + 1);
            record[7] = 'B';
            if (rfm_write(file, record, 26, 0) != 1) {
                state.SkipWithError("F_write failed");
                break;
            }
        }
        rfm_commit(session, 0);
        ++round;
        Report(state,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            kRecords);
    }
    rfm_close(file);
    rfm_conn_delete(session);
}

void BM_PreparedInsert(benchmark::State& state)
{
    Stage& stage = TheStage();
    auto* stmt = new SqlParser(stage.db.get());
    const char* sql = "INSERT INTO ORDERLINE VALUES (?, ?, 'BENCH', ?, ?)";
    std::int32_t order = 0, line = 0, quantity = 0;
    double amount = 0;
    if (stmt->Parse(sql, -1) != 0 ||
        stmt->SetParam(1, SQL_C_LONG, SQL_INTEGER, 4, &order, nullptr) != 0 ||
        stmt->SetParam(2, SQL_C_LONG, SQL_INTEGER, 4, &line, nullptr) != 0 ||
        stmt->SetParam(3, SQL_C_LONG, SQL_INTEGER, 4, &quantity, nullptr) != 0 ||
        stmt->SetParam(4, SQL_C_DOUBLE, SQL_DOUBLE, 8, &amount, nullptr) != 0) {
        state.SkipWithError("cannot prepare the INSERT");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        stage.db->SetAutoCommit(false);
        for (int i = 0; i < kRecords; ++i) {
            order = 300000 + (round * kRecords + i) / 100;
            line = i % 100 + 1;
            quantity = i % 1000;
            amount = i * 0.25;
            if (stmt->Exec() != 0) {
                state.SkipWithError("INSERT failed");
                break;
            }
        }
        stage.db->Commit();
        stage.db->SetAutoCommit(true);
        ++round;
        Report(state,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            kRecords);
    }
    delete stmt;
}

void BM_SearchedUpdate(benchmark::State& state)
{
    Stage& stage = TheStage();
    auto* stmt = new SqlParser(stage.db.get());
    // The first round of inserts: exactly kRecords records.
    const char* sql = "UPDATE ORDERLINE SET LIN_QTY = LIN_QTY + 1 WHERE LIN_ORDER < 301000";
    if (stmt->Parse(sql, -1) != 0) {
        state.SkipWithError("cannot prepare the UPDATE");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        stage.db->SetAutoCommit(false);
        std::int32_t count = 0;
        if (stmt->Exec() != 0 || stmt->GetRowCount(count) != 0 || count != kRecords)
            state.SkipWithError("UPDATE failed");
        stage.db->Commit();
        stage.db->SetAutoCommit(true);
        Report(state,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), count);
    }
    delete stmt;
}

} // namespace

BENCHMARK(BM_BareWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparedInsert)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchedUpdate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
