// Field decodes and encodes per second: record bytes of zoned, packed and binary
// fields of 9 and 18 digits to the SQL value (decimal text, or exact scaled integer)
// and back. Each iteration works on one of 64 different records so that the branch
// predictor cannot learn a single value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dict/data_base.h"
#include "values/decimal_field.h"
#include "values/stmt_attr.h"

namespace {

// A power of two, so "& (kRecords - 1)" wraps the record index from 63 back to 0.
constexpr int kRecords = 64;

// Packed length is digits / 2 + 1, giving 5 bytes for 9 digits and 10 for 18; zoned takes one byte
// per digit, and binary takes 4 bytes up to 9 digits, 8 beyond.
values::DecimalField Field(int type, int digits)
{
    values::DecimalField f;
    f.type = type;
    f.digits = digits;
    f.scale = 2;
    f.sign = 3;
    switch (type) {
    case values::kZoned: f.length = digits; break;
    case values::kPacked: f.length = digits / 2 + 1; break;
    default: f.length = digits <= 9 ? 4 : 8; break;
    }
    return f;
}

// Holds, for each record, the encoded field bytes, the magnitude they came from and the text
// decoded back from those bytes, so the encode benchmarks have valid inputs and the decode
// benchmarks have valid records.
struct Records {
    values::DecimalField field;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> magnitudes;
    std::vector<char> texts; // kRecords texts of kTextSize bytes

    explicit Records(values::DecimalField f) : field(f)
    {
        bytes.resize(static_cast<std::size_t>(kRecords * f.length));
        texts.resize(static_cast<std::size_t>(kRecords * values::kTextSize));
        // Magnitudes stay below 10^digits (1e9 for 9 digits, 1e18 for 18), so every value fits the
        // field.
        std::uint64_t limit = 1;
        for (int i = 0; i < f.digits; ++i)
            limit *= 10;
        // A xorshift generator with a fixed seed gives the same 64 values on every run.
        std::uint64_t x = 88172645463325252ull;
        for (int r = 0; r < kRecords; ++r) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const std::uint64_t m = x % limit;
            magnitudes.push_back(m);
            // Odd records are encoded as negative values.
            values::DecimalFromScaled(
                f, {}, m, r & 1, &bytes[static_cast<std::size_t>(r * f.length)]);
            bool corrupt = false;
            values::DecimalToText(f, &bytes[static_cast<std::size_t>(r * f.length)],
                &texts[static_cast<std::size_t>(r * values::kTextSize)], corrupt);
        }
    }
    // Record r starts at r * field.length bytes into the buffer.
    const std::uint8_t* Record(int r) const
    {
        return &bytes[static_cast<std::size_t>(r * field.length)];
    }
    const char* Text(int r) const
    {
        return &texts[static_cast<std::size_t>(r * values::kTextSize)];
    }
};

// The output buffer is reused, and DoNotOptimize on n and text keeps the decode from being
// optimized away.
void DecodeToText(benchmark::State& state, int type, int digits)
{
    const Records recs(Field(type, digits));
    char text[values::kTextSize];
    int r = 0;
    for (auto _ : state) {
        bool corrupt;
        int n = values::DecimalToText(recs.field, recs.Record(r), text, corrupt);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(text);
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void DecodeToScaled(benchmark::State& state, int type, int digits)
{
    const Records recs(Field(type, digits));
    int r = 0;
    for (auto _ : state) {
        std::uint64_t m;
        bool negative;
        auto status = values::DecimalToScaled(recs.field, recs.Record(r), m, negative);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(m);
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Encodes the stored magnitudes with the same sign pattern as the constructor, so each output
// reproduces a stored record.
void EncodeFromScaled(benchmark::State& state, int type, int digits)
{
    const Records recs(Field(type, digits));
    std::uint8_t out[16];
    int r = 0;
    for (auto _ : state) {
        bool ok = values::DecimalFromScaled(
            recs.field, {}, recs.magnitudes[static_cast<std::size_t>(r)], r & 1, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Parses the texts the constructor decoded, so every input is one DecimalToText produced.
void EncodeFromText(benchmark::State& state, int type, int digits)
{
    const Records recs(Field(type, digits));
    std::uint8_t out[16];
    int r = 0;
    for (auto _ : state) {
        bool ok = values::DecimalFromText(recs.field, {}, recs.Text(r), out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Registers fn for each field kind at 9 and 18 digits.
#define ORLA_FIELD_BENCH(fn)                                                                       \
    BENCHMARK_CAPTURE(fn, zoned9, values::kZoned, 9);                                              \
    BENCHMARK_CAPTURE(fn, zoned18, values::kZoned, 18);                                            \
    BENCHMARK_CAPTURE(fn, packed9, values::kPacked, 9);                                            \
    BENCHMARK_CAPTURE(fn, packed18, values::kPacked, 18);                                          \
    BENCHMARK_CAPTURE(fn, binary9, values::kBinary, 9);                                            \
    BENCHMARK_CAPTURE(fn, binary18, values::kBinary, 18)

// The whole value layer: a column bound into a record, read as the engine reads it.
void ColumnToDouble(benchmark::State& state, int type, int digits, bool asText)
{
    // Goes through StmtAttr on a bound record, measuring the whole value layer on top of the bare
    // field decode.
    const Records recs(Field(type, digits));
    DataBase db;
    Attribute column("AMOUNT");
    column.sign = SIGN_TRAILING;
    column.setType(static_cast<DataType>(type), digits, 2);
    // Overrides the length from setType with the field's length, so the bound buffer matches the
    // record bytes copied in.
    column.length = recs.field.length;
    StmtAttr value(&db, &column, nullptr);
    // One record buffer, refilled per iteration as a table cursor refills it per read.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recs.field.length));
    value.setBuffer(record.data(), recs.field.length);
    int r = 0;
    for (auto _ : state) {
        std::memcpy(record.data(), recs.Record(r), record.size());
        // Cleared on every refill, as a cursor read would.
        value.nullFlag = 0;
        std::int32_t n = 0;
        if (asText) {
            const char* t = nullptr;
            // ToChar sets t and n; the text path is measured only for 9-digit zoned and packed
            // columns.
            value.ToChar(t, n);
            benchmark::DoNotOptimize(t);
        } else {
            double d = 0;
            value.ToDouble(d, n);
            benchmark::DoNotOptimize(d);
        }
        benchmark::DoNotOptimize(n);
        r = (r + 1) & (kRecords - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(ColumnToDouble, zoned9, values::kZoned, 9, false);
BENCHMARK_CAPTURE(ColumnToDouble, packed9, values::kPacked, 9, false);
BENCHMARK_CAPTURE(ColumnToDouble, binary9, values::kBinary, 9, false);
BENCHMARK_CAPTURE(ColumnToDouble, packed18, values::kPacked, 18, false);
BENCHMARK_CAPTURE(ColumnToDouble, zoned9_text, values::kZoned, 9, true);
BENCHMARK_CAPTURE(ColumnToDouble, packed9_text, values::kPacked, 9, true);

// The field benchmarks are registered after the column ones, which sets their order in the output.
ORLA_FIELD_BENCH(DecodeToText);
ORLA_FIELD_BENCH(DecodeToScaled);
ORLA_FIELD_BENCH(EncodeFromScaled);
ORLA_FIELD_BENCH(EncodeFromText);

} // namespace
