// Evaluations per second of a typical WHERE condition — three comparisons over
// zoned and packed columns joined by AND and OR — against in-memory records,
// and the heap allocations each evaluation makes (counted by replacing the
// global operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "where_fixture.h"

namespace {
std::atomic<std::uint64_t> allocations {0};
} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
// g++ 12 takes the replaced global operators for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using where_test::Row;

// 1024 records of T with varied QTY, PRICE and NOTE.
std::vector<std::vector<std::uint8_t>> MakeRecords(Row& row)
{
    std::vector<std::vector<std::uint8_t>> records;
    char text[32];
    for (int i = 0; i < 1024; ++i) {
        std::snprintf(text, sizeof text, "%d", (i * 37) % 400);
        row.Set("QTY", text);
        std::snprintf(text, sizeof text, "%d.%02d", (i * 911) % 9000, i % 100);
        row.Set("PRICE", text);
        std::snprintf(text, sizeof text, "%d", i % 10);
        row.Set("NOTE", text);
        row.Set("NAME", "SMITH");
        records.push_back(row.Record(row.t));
    }
    return records;
}

void Run(benchmark::State& state, const char* condition)
{
    Row row;
    auto records = MakeRecords(row);
    auto where = row.NewWhere();
    if (row.Parse(*where, condition) != 0) {
        state.SkipWithError(row.LastError().c_str());
        return;
    }
    std::vector<std::uint8_t>& buffer = row.Record(row.t);
    std::size_t next = 0;
    std::int64_t selected = 0;
    std::int32_t result = 0;
    where->Eval(row.t, result); // first use sizes the work stack
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        std::memcpy(buffer.data(), records[next].data(), buffer.size());
        next = (next + 1) & 1023;
        where->Eval(row.t, result);
        selected += result;
    }
    const double evaluations = static_cast<double>(state.iterations());
    state.counters["allocs_per_eval"] =
        evaluations > 0 ? static_cast<double>(allocations.load() - before) / evaluations : 0;
    state.counters["selected"] = evaluations > 0 ? static_cast<double>(selected) / evaluations : 0;
    state.SetItemsProcessed(state.iterations());
}

void BM_WhereZonedPackedAndOr(benchmark::State& state)
{
    Run(state, "QTY > 100 AND (PRICE < 5000.50 OR NOTE = 7)");
}
BENCHMARK(BM_WhereZonedPackedAndOr);

void BM_WhereBetweenIn(benchmark::State& state)
{
    Run(state, "QTY BETWEEN 50 AND 300 AND NOTE IN (1, 3, 5)");
}
BENCHMARK(BM_WhereBetweenIn);

void BM_WhereLike(benchmark::State& state)
{
    Run(state, "NAME LIKE 'SM%' AND QTY <> 0");
}
BENCHMARK(BM_WhereLike);

} // namespace
