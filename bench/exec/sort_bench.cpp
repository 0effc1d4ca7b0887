// Sorting one million 100-byte records by a signed zoned and a packed column
// (ORDER BY of two decimal columns): writing them into a Sort, the sort and
// merge of the first SeekStart, and reading them all back. Next to it, the same
// records only copied in and out of an array, the floor any store pays. The
// budget argument is the sort's memory budget in MiB; a small one forces runs
// on disk. "peak_rss_mb" is the process's peak resident set so far.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include "exec/ord_criteria.h"
#include "exec/sort.h"
#include "values/packed.h"
#include "values/zoned.h"

namespace {

constexpr std::int32_t kRecordLength = 100;
constexpr std::int64_t kRows = 1000000;

values::DigitRun Run(std::int64_t value, int digits)
{
    values::DigitRun run;
    const bool negative = value < 0;
    values::RunFromUnsigned(
        static_cast<std::uint64_t>(negative ? -value : value), negative, digits, run);
    return run;
}

// Record i: a signed zoned S9(8) at 0 with few distinct values (groups), a
// packed S9(9) at 8, filler.
void MakeRecord(std::int64_t i, std::uint8_t* record)
{
    std::memset(record, 'x', kRecordLength);
    const std::int64_t group = (i * 2654435761u) % 20011 - 10005;
    const std::int64_t amount = (i * 40503u) % 1000003 - 500001;
    values::EncodeZoned(Run(group, 8), SIGN_TRAILING, values::CblOptions {}, record);
    values::EncodePacked(Run(amount, 9), 5, true, values::CblOptions {}, record + 8);
}

double PeakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SortMillion(benchmark::State& state)
{
    OrdCriteriaCopyList criteria;
    auto* zoned = new OrdCriteria;
    zoned->type = T_ZONED;
    zoned->sign = SIGN_TRAILING;
    zoned->isSigned = 1;
    zoned->length = 8;
    criteria.AddItem(zoned);
    auto* packed = new OrdCriteria;
    packed->type = T_PACKED;
    packed->isSigned = 1;
    packed->sign = SIGN_TRAILING;
    packed->offset = 8;
    packed->length = 5;
    packed->descending = 1;
    criteria.AddItem(packed);

    std::uint8_t record[kRecordLength];
    std::uint8_t out[kRecordLength];
    for (auto _ : state) {
        Sort sort(kRecordLength, &criteria, state.range(0) * 1024 * 1024);
        for (std::int64_t i = 0; i < kRows; ++i) {
            MakeRecord(i, record);
            if (sort.Write(record) != 0)
                state.SkipWithError("write failed");
        }
        sort.SeekStart();
        std::int64_t n = 0;
        while (sort.Read(out) == 0)
            ++n;
        if (n != kRows)
            state.SkipWithError("rows lost");
        state.counters["runs_before_read"] = sort.RunCount();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_SortMillion)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CopyMillion(benchmark::State& state)
{
    std::vector<std::uint8_t> store(static_cast<std::size_t>(kRows) * kRecordLength);
    std::uint8_t record[kRecordLength];
    std::uint8_t out[kRecordLength];
    for (auto _ : state) {
        for (std::int64_t i = 0; i < kRows; ++i) {
            MakeRecord(i, record);
            std::memcpy(store.data() + i * kRecordLength, record, kRecordLength);
        }
        for (std::int64_t i = 0; i < kRows; ++i)
            std::memcpy(out, store.data() + i * kRecordLength, kRecordLength);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CopyMillion)->Unit(benchmark::kMillisecond);

} // namespace
