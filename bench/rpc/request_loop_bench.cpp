// Request-loop throughput in process: decode, dispatch and encode of a typical
// "SQLFetchBindCol" request (ten BindColIn) answered with ten string values,
// over an in-memory connection. Also the walker alone on the same values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/listener.h"
#include "rpc/message.h"
#include "rpc/operation_params.h"

namespace {

// Each request binds ten columns, and each iteration of the request benchmark decodes and answers
// 1000 requests.
constexpr int kColumns = 10;
constexpr int kRequestsPerRun = 1000;

// Stands in for the real fetch: one string Any per bound column.
void i_FetchBindCol(void** args)
{
    // Argument slots follow SQLFetchBindCol_params: args[1] the statement handle, args[2] the
    // bound columns, args[3] the output sequence and args[0] the return value.
    const auto* columns = static_cast<const Sequence*>(args[2]);
    auto* out = static_cast<Sequence*>(
        CORBA_Object_new(&BindColOut_seq, static_cast<std::int32_t>(columns->count)));
    auto** in = static_cast<BindColIn**>(columns->buffer);
    auto** items = static_cast<BindColOut**>(out->buffer);
    for (std::uint32_t i = 0; i < columns->count; ++i) {
        auto* any = static_cast<Any*>(CORBA_Object_new(&TCD_any, 0));
        items[i]->value = any;
        any->type = &TCD_string;
        // The string buffer gets bufferLength bytes (32 in these requests), and snprintf truncates
        // to that size.
        any->value = CORBA_Object_new(&TCD_string, in[i]->bufferLength);
        std::snprintf(static_cast<char*>(any->value), static_cast<std::size_t>(in[i]->bufferLength),
            "value of column %u", in[i]->column);
        // The indicator is the text length, e.g. 17 for "value of column 3".
        items[i]->indicator =
            static_cast<std::int32_t>(std::strlen(static_cast<char*>(any->value)));
    }
    args[3] = out;
    args[0] = CORBA_Object_new(&TCD_long, 0);
}

// The null entry marks the end of the table.
const OperationEntry table[] = {
    {"SQLFetchBindCol", i_FetchBindCol, SQLFetchBindCol_params},
    {nullptr, nullptr, nullptr},
};

// Only the request id changes between requests; the body is handle 3 followed by a sequence of ten
// BindColIn {column, 1, 32}.
std::vector<unsigned char> fetchRequest(std::uint32_t id)
{
    Message* m = Message_new();
    GiopHeader(m, GIOP_Request);
    Message_putLong(m, 0);
    Message_putLong(m, id);
    Message_putBoolean(m, 1);
    // The length 8 covers the seven characters and their terminating NUL.
    const Principal key {reinterpret_cast<unsigned char*>(const_cast<char*>("quilRPC")), 8};
    Message_putPrincipal(m, &key);
    Message_putString(m, "SQLFetchBindCol");
    Message_putLong(m, 0);
    std::uint32_t hstmt = 3;
    Message_encode(m, nullptr, &TCD_ulong, &hstmt);
    Message_putLong(m, kColumns);
    for (int c = 1; c <= kColumns; ++c) {
        BindColIn column {static_cast<std::uint16_t>(c), 1, 32};
        Message_encode(m, nullptr, &BindColIn_struct, &column);
    }
    GiopSetSize(m);
    std::vector<unsigned char> bytes(m->start, m->pos);
    Message_delete(m);
    return bytes;
}

void BM_FetchBindColRequests(benchmark::State& state)
{
    CORBA_init();
    std::vector<unsigned char> input;
    // All requests are encoded once into one buffer before timing starts, so only decode, dispatch
    // and encode are measured.
    for (int i = 0; i < kRequestsPerRun; ++i) {
        const auto one = fetchRequest(static_cast<std::uint32_t>(i));
        input.insert(input.end(), one.begin(), one.end());
    }
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        // A fresh pipe over the same input each iteration makes every pass read all 1000 requests
        // from the start.
        MemoryPipe pipe {input.data(), input.size(), 0, nullptr, 0, 0};
        Listener* listener = Listener_new();
        Exception* exception = Exception_new();
        Listener_goOver(listener, exception, table, nullptr, Connection_newMemory(nullptr, &pipe));
        // Read before MemoryPipe_free; only the last iteration's size is reported, averaged per
        // request.
        replyBytes = pipe.outputSize;
        Listener_delete(listener);
        Exception_delete(exception);
        MemoryPipe_free(&pipe);
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRun);
    state.counters["reply_bytes"] = static_cast<double>(replyBytes) / kRequestsPerRun;
}
BENCHMARK(BM_FetchBindColRequests)->Unit(benchmark::kMillisecond);

void BM_WalkerFetchReply(benchmark::State& state)
{
    CORBA_init();
    void* args[4] = {};
    std::vector<unsigned char> request = fetchRequest(1);
    Message* in = Message_new();
    Message_getBuffer(in, static_cast<std::int32_t>(request.size()), 1);
    std::memcpy(in->start, request.data(), request.size());
    GiopHeaderInfo info {};
    GiopCheckHeader(&info, in);
    // The arguments sit at the end of the request: 4 bytes of handle, 4 of sequence count and 8
    // per column, so they start 88 bytes before the end.
    const std::int32_t argsAt = static_cast<std::int32_t>(request.size()) - (4 + kColumns * 8) - 4;
    for (auto _ : state) {
        Message_seek(in, argsAt);
        // Each iteration decodes again from the same offset into freshly cleared slots.
        Message_decode(in, nullptr, &TCD_ulong, &args[1], 1);
        Message_decode(in, nullptr, &BindColIn_seq, &args[2], 1);
        i_FetchBindCol(args);
        Message* out = Message_new();
        Message_encode(out, nullptr, &TCD_long, args[0]);
        Message_encode(out, nullptr, &BindColOut_seq, args[3]);
        benchmark::DoNotOptimize(out->pos);
        Message_delete(out);
        // Frees each slot with the type from the parameter table and clears it, so the next decode
        // starts from null.
        for (int i = 0; i < 4; ++i) {
            CORBA_Object_delete(args[i], SQLFetchBindCol_params[i].type);
            args[i] = nullptr;
        }
    }
    Message_delete(in);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WalkerFetchReply);

} // namespace
