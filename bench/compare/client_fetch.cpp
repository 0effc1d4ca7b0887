// The client-library counterpart of bench_odbc_fetch: the same measures
// straight through OdbcClient, with no driver manager and no driver, so that
// the comparison benchmark can give the driver's overhead as a ratio. It
// starts its own orla-server, connects to the data source DSN as USER with
// the password of the environment variable ORLA_BENCH_PASSWORD, and ends its
// output with the line of bench_odbc_fetch:
//   # rows=N calls=C seconds=S first=F stopped=0|1 self_kib=0
//
// usage: bench_client_fetch SERVER DSN USER fetch SQL [LIMIT_SECONDS]
//            execute, then one fetch-and-read call per row, every column as text
//        bench_client_fetch SERVER DSN USER lookup SQL COUNT RANGE
//            prepare once, then COUNT executions with the parameter
//            1 + (i * 104729) % RANGE, fetching every row
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/odbc_client.h"
#include "client/server_session.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int fail(OdbcClient& client, std::uint32_t hdbc, std::uint32_t hstmt, const char* what)
{
    const ErrorRecord e = client.error(0, hdbc, hstmt).value;
    std::fprintf(stderr, "%s failed: %s %s\n", what, e.sqlState.c_str(), e.message.c_str());
    return 1;
}

std::vector<BindColumn> everyColumn(OdbcClient& client, std::uint32_t hstmt)
{
    std::vector<BindColumn> bind;
    const std::int16_t columns = client.numResultCols(hstmt).value;
    for (std::int16_t c = 1; c <= columns; ++c)
        bind.push_back({static_cast<std::uint16_t>(c), kSqlCChar, 256});
    return bind;
}

// Fetches every row; false on an error.
bool fetchAll(OdbcClient& client, std::uint32_t hstmt, const std::vector<BindColumn>& bind,
    long& rows, double limit, Clock::time_point start, double* first, bool* stopped)
{
    for (;;) {
        const Outcome<std::vector<BoundValue>> row = client.fetchBindCol(hstmt, bind);
        if (row.rc == kSqlNoDataFound)
            return true;
        if (!sqlSucceeded(row.rc))
            return false;
        if (rows++ == 0 && first != nullptr)
            *first = since(start);
        if (limit > 0 && (rows & 1023) == 0 && since(start) > limit) {
            *stopped = true;
            return true;
        }
    }
}

int usage()
{
    std::fputs("usage: bench_client_fetch SERVER DSN USER fetch SQL [LIMIT_SECONDS]\n"
               "       bench_client_fetch SERVER DSN USER lookup SQL COUNT RANGE\n"
               "The password is read from ORLA_BENCH_PASSWORD.\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return usage();
    const std::string mode = argv[4];
    const bool fetch = mode == "fetch" && (argc == 6 || argc == 7);
    const bool lookup = mode == "lookup" && argc == 8;
    const char* password = std::getenv("ORLA_BENCH_PASSWORD");
    if (!(fetch || lookup) || password == nullptr)
        return usage();

    ServerSession server;
    SpawnOptions options;
    options.program = argv[1];
    if (!server.start(options)) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    OdbcClient client(server);
    // Rows read ahead as the driver and orla-sql read them; the data source's
    // "Rowsets" key can turn it off.
    client.setRowsets(OdbcClient::kDefaultRowsets, true);
    const std::uint32_t henv = client.allocEnv().value;
    const std::uint32_t hdbc = client.allocConnect(henv).value;
    if (!sqlSucceeded(client.connect(hdbc, argv[2], argv[3], password)))
        return fail(client, hdbc, 0, "connect");
    const std::uint32_t hstmt = client.allocStmt(hdbc).value;

    long rows = 0;
    long calls = 1;
    double first = 0;
    bool stopped = false;
    const Clock::time_point start = Clock::now();
    if (fetch) {
        if (!sqlSucceeded(client.execDirect(hstmt, argv[5])))
            return fail(client, 0, hstmt, "execDirect");
        const double limit = argc == 7 ? std::strtod(argv[6], nullptr) : 0;
        if (!fetchAll(
                client, hstmt, everyColumn(client, hstmt), rows, limit, start, &first, &stopped))
            return fail(client, 0, hstmt, "fetch");
    } else {
        calls = std::strtol(argv[6], nullptr, 10);
        const long range = std::strtol(argv[7], nullptr, 10);
        if (range < 1)
            return usage();
        if (!sqlSucceeded(client.prepare(hstmt, argv[5])))
            return fail(client, 0, hstmt, "prepare");
        std::vector<BindColumn> bind;
        ParamValue key;
        key.cType = kSqlCLong;
        key.sqlType = 4; // SQL_INTEGER
        key.columnSize = 9;
        key.bufferLength = 4;
        key.indicator = 4;
        for (long i = 0; i < calls; ++i) {
            key.value = ColumnValue::integer(static_cast<std::int32_t>(1 + (i * 104729L) % range));
            if (!sqlSucceeded(client.executeParams(hstmt, {&key, 1})))
                return fail(client, 0, hstmt, "executeParams");
            if (i == 0)
                bind = everyColumn(client, hstmt);
            if (!fetchAll(client, hstmt, bind, rows, 0, start, nullptr, &stopped))
                return fail(client, 0, hstmt, "fetch");
            client.freeStmt(hstmt, kSqlClose);
            if (i == 0)
                first = since(start);
        }
    }
    const double seconds = since(start);
    client.freeStmt(hstmt, 1); // SQL_DROP
    client.disconnect(hdbc);
    client.freeConnect(hdbc);
    std::printf("# rows=%ld calls=%ld seconds=%.6f first=%.6f stopped=%d self_kib=0\n", rows, calls,
        seconds, first, stopped ? 1 : 0);
    return 0;
}
