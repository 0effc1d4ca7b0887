// Aggregation and comparison per row: SUM over a packed PIC S9(16)V99 column (the
// exact path, into the 38-digit packed accumulator and into a double accumulator),
// SUM over a double column for reference, and an exact comparison of two packed
// amounts. The column is bound into a record buffer refilled from one of 64 records
// per row, as a table cursor refills it per read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dict/data_base.h"
#include "values/decimal_field.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"

namespace {

constexpr int kRecords = 64;

struct Table {
    Table(DataType type, std::int32_t digits, std::int16_t scale) : column("AMOUNT")
    {
        column.sign = SIGN_TRAILING;
        column.setType(type, digits, scale);
        record.resize(static_cast<std::size_t>(column.length));
        value = std::make_unique<StmtAttr>(&db, &column, nullptr);
        value->setBuffer(record.data(), column.length);
        std::uint64_t x = 88172645463325252ull;
        for (int r = 0; r < kRecords; ++r) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const double amount = static_cast<double>(x % 1000000000000ull) / 100.0;
            value->FromDouble((r & 1) ? -amount : amount);
            rows.insert(rows.end(), record.begin(), record.end());
        }
    }
    // Loads record r into the bound column.
    void Load(int r)
    {
        std::memcpy(
            record.data(), &rows[static_cast<std::size_t>(r) * record.size()], record.size());
        value->nullFlag = 0;
    }
    DataBase db;
    Attribute column;
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> rows;
    std::unique_ptr<StmtAttr> value;
};

void Sum(benchmark::State& state, DataType type, std::int32_t digits, std::int16_t scale,
    bool doubleAccumulator)
{
    Table table(type, digits, scale);
    Attribute layout("SUM");
    if (doubleAccumulator)
        layout.setType(T_SQLDOUBLE, 8, 0);
    else
        StmtAttr::AggregateColumn(tokens::kSum, table.column, layout);
    StmtAttr sum(&table.db, layout, tokens::kSum);
    std::uint32_t row = 0;
    int r = 0;
    for (auto _ : state) {
        table.Load(r);
        // A new group every million rows keeps the sum within the column's range.
        row = row == 1000000 ? 1 : row + 1;
        sum.Aggregate(row, *table.value);
        benchmark::DoNotOptimize(sum.data);
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Sum, packed18_exact, T_PACKED, 18, 2, false);
BENCHMARK_CAPTURE(Sum, packed18_into_double, T_PACKED, 18, 2, true);
BENCHMARK_CAPTURE(Sum, double_column, T_SQLDOUBLE, 8, 0, true);

void ComparePacked(benchmark::State& state)
{
    Table table(T_PACKED, 18, 2);
    Attribute bound("BOUND");
    bound.sign = SIGN_TRAILING;
    bound.setType(T_PACKED, 18, 2);
    StmtAttr limit(&table.db, bound, StmtAttr::kKindNull);
    limit.FromString("1234567890.12");
    int r = 0;
    for (auto _ : state) {
        table.Load(r);
        benchmark::DoNotOptimize(table.value->Compare(limit, tokens::kLess, 0));
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ComparePacked);

} // namespace
