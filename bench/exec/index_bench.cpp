// Point lookups through a key range against full scans, over a real brindle
// holding a generated ORDERS file (the demo layout, 20,000 records). Each
// query is "ORD_NO = ?" with a new value: once read through the primary key's
// range, once as a full scan that tests the condition on every record (what a
// statement does without index selection). "loads" is the records loaded from
// the file server per query.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "exec/stmt_rel.h"
#include "exec/weigh_index.h"
#include "expr/expr_scope.h"
#include "expr/where.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"
#include "sql/classify_tokens.h"
#include "sql/lex.h"
#include "support/brindle_process.h"
#include "support/settings_home.h"
#include "values/stmt_attr.h"

namespace {

// Number of records GenerateOrders writes. Query keeps its lookup index below this, so every value
// it asks for is present in the file.
constexpr int kRecords = 20000;
// ORD-NO of record 0. Record i holds kFirstOrder + i, so the file covers 200001 to 220000 and
// every number occurs once.
constexpr std::uint32_t kFirstOrder = 200001;

// One table instance O over ORDERS and one parameter marker.
class Statement : public ExprScope {
public:
    // Errors raised during parsing or evaluation are only printed; nothing is stored or rethrown.
    void ExprError(std::int32_t, const PString& text) override
    {
        std::fprintf(stderr, "%s\n", text.gets());
    }
    // Looks up every column name on the single table O. On a match it sets the qualifier and
    // relation. On a miss it returns null and leaves both outputs untouched.
    StmtAttr* GetTableName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum) override
    {
        StmtAttr* field = table->getByName(column);
        if (field != nullptr) {
            qualifier = table->name;
            *rel = table.get();
        }
        return field;
    }
    // Called for each parameter marker. A new StmtAttr replaces any earlier one, so only the last
    // marker is reachable through param; Query writes the order number to look up into it.
    StmtAttr* NewParam() override
    {
        Attribute shape("?");
        shape.setType(T_SQLDOUBLE, 15, 0);
        param = std::make_unique<StmtAttr>(db, shape, StmtAttr::kKindNull);
        return param.get();
    }
    DataBase* ScopeDataBase() const override { return db; }
    PString StmtRelName(const StmtRel* rel) const override { return rel->name; }
    std::int32_t StmtRelOrder(const StmtRel* rel) const override { return rel->order; }
    // Every field counts as present, and the statement time is fixed at 0.
    bool FieldExists(StmtAttr&) override { return true; }
    std::time_t StatementTime() override { return 0; }

    // db is set by Shared once the connection succeeds, table is the instance O, and param is
    // created while the condition is parsed.
    DataBase* db = nullptr;
    std::unique_ptr<StmtRel> table;
    std::unique_ptr<StmtAttr> param;
};

// Members are destroyed in reverse order of declaration: where and lex first, then the statement,
// db, server and finally home. ok is true only when every setup step in Shared succeeded.
struct Fixture {
    std::unique_ptr<testsupport::SettingsHome> home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
    Statement statement;
    std::unique_ptr<Lex> lex;
    std::unique_ptr<Where> where;
    bool ok = false;
};

// ORDERS records: ORD-NO binary, ORD-CUST zoned, date, status, packed total.
std::string GenerateOrders(const std::string& path)
{
    // Each record is 23 bytes: a 4-byte big-endian order number, 14 text characters, then a fixed
    // 5-byte total. For i = 100 the text is customer 10003, month 05, day 17.
    std::string all;
    for (int i = 0; i < kRecords; ++i) {
        const std::uint32_t number = kFirstOrder + static_cast<std::uint32_t>(i);
        char record[24];
        record[0] = static_cast<char>(number >> 24);
        record[1] = static_cast<char>(number >> 16);
        record[2] = static_cast<char>(number >> 8);
        record[3] = static_cast<char>(number);
        // The 14 characters land at offsets 4 to 17. The terminating NUL falls at offset 18, where
        // the memcpy below overwrites it, and byte 23 of the buffer is never appended.
        std::snprintf(record + 4, sizeof record - 4, "%05d2026%02d%02dO", 10000 + i % 97,
            1 + i % 12, 1 + i % 28);
        const char total[5] = {0, 0, 0x12, 0x34, 0x5C};
        std::memcpy(record + 18, total, 5);
        all.append(record, 23);
    }
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before Shared hands it to the server.
    std::ofstream(path, std::ios::binary) << all;
    return path;
}

// Made on first use and taken down by main, before the static objects of the
// libraries it uses go away.
std::unique_ptr<Fixture> shared;

// Builds the fixture on the first call only. Later calls return the same fixture even if setup
// stopped early, so a failure is not retried and every benchmark is skipped.
Fixture& Shared()
{
    if (shared != nullptr)
        return *shared;
    shared = std::make_unique<Fixture>();
    Fixture& f = *shared;
    f.home = std::make_unique<testsupport::SettingsHome>("index_bench");
    std::string error;
    f.server = e2e::Brindle::start("sha1", error);
    if (f.server == nullptr) {
        std::fprintf(stderr, "cannot start brindle: %s (set ORLA_BUILD_DIR)\n", error.c_str());
        return f;
    }
    const std::string demo = ORLA_DEMO_DIR;
    const std::string data = GenerateOrders(f.home->path() + "/orders.dat");
    // Loads the generated data into the server under the name orders, using the layout from
    // orders.xfd in the demo directory.
    if (!f.server->load(demo + "/orders.xfd", data, "orders"))
        return f;
    // The DEMO section matches the dsn set on db just below.
    f.home->WriteIni("[DEMO]\n");
    f.db = std::make_unique<DataBase>();
    f.db->dsn.puts("DEMO");
    tRfmConn* session = rfm_conn_new();
    // rfm_login returning 0 counts as failure, and Connect is called only after a successful
    // login.
    if (rfm_login(session, "127.0.0.1", f.server->port(), e2e::kUser, e2e::kPassword) == 0 ||
        f.db->Connect(demo.c_str(), session) != 0)
        return f;
    Relation* orders = f.db->GetRelation("ORDERS", nullptr);
    if (orders == nullptr)
        return f;
    f.statement.db = f.db.get();
    f.statement.table = std::make_unique<StmtRel>(orders, f.db.get(), "O");
    f.statement.table->order = 1;
    if (f.statement.table->Open() != 0)
        return f;
    const std::string text = "ORD_NO = ?";
    f.lex = std::make_unique<Lex>(text.c_str(), static_cast<std::int32_t>(text.size()));
    ClassifyTokens(*f.lex);
    f.where = std::make_unique<Where>(&f.statement, &ExprScope::GetTableName, 0);
    // Any parse or WeighIndex failure leaves ok false.
    if (f.where->Parse(*f.lex, nullptr) != 0 || WeighIndex(*f.where) != 0)
        return f;
    f.statement.table->ChooseIndex(JoinOrderByNumber());
    // Without a key range the two benchmarks would run the same full scan, so setup counts as
    // successful only when ChooseIndex left one on the table.
    f.ok = f.statement.table->keyRange != nullptr;
    return f;
}

// Runs one query per iteration. When useKey is false, the chosen key range is detached for the
// whole run and put back afterwards, so the other benchmark still finds it.
void Query(benchmark::State& state, bool useKey)
{
    Fixture& f = Shared();
    if (!f.ok) {
        state.SkipWithError("no brindle, data or key range");
        return;
    }
    StmtRel& table = *f.statement.table;
    KeyRange* chosen = table.keyRange;
    table.keyRange = useKey ? chosen : nullptr;
    std::uint32_t next = 0;
    std::uint64_t found = 0;
    // loads is a running total kept on the table, so only the growth during this run is reported.
    const std::uint32_t before = table.loads;
    for (auto _ : state) {
        // Spreads the lookups over the file: starting from 0, next becomes 13, then 2960. It
        // always stays below kRecords.
        next = (next * 7919 + 13) % kRecords;
        // The first query looks for ORD_NO 200014.
        f.statement.param->FromDouble(static_cast<double>(kFirstOrder + next));
        // Runs once per query, after the new value is in the parameter and before Start.
        table.SortIndexes();
        // Start returns 0 on success. Records are then read until ReadNext gives a nonzero status,
        // and each record read is tested against the condition. Because order numbers are unique,
        // found should average 1 per query in both modes.
        for (std::int32_t s = table.Start(); s == 0;) {
            s = table.ReadNext();
            std::int32_t truth = 0;
            if (s == 0 && f.where->Eval(&table, truth) == 0 && truth != 0)
                ++found;
        }
    }
    table.keyRange = chosen;
    const double queries = static_cast<double>(state.iterations());
    // Average number of records loaded per query over the run.
    state.counters["loads"] = static_cast<double>(table.loads - before) / queries;
    state.counters["found"] = static_cast<double>(found) / queries;
}

void BM_PointLookupByKey(benchmark::State& state)
{
    Query(state, true);
}
BENCHMARK(BM_PointLookupByKey)->Unit(benchmark::kMicrosecond);

void BM_PointLookupFullScan(benchmark::State& state)
{
    Query(state, false);
}
// Every full-scan query reads all 20,000 records, so this benchmark uses milliseconds and a fixed
// 20 iterations.
BENCHMARK(BM_PointLookupFullScan)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Resetting the fixture destroys its members in reverse declaration order while the libraries
    // are still alive.
    shared.reset();
    return 0;
}
