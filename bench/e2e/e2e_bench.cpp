// The whole stack measured on the benchmark data set (generate_orders.py): a
// real brindle loaded with the orders and customers, an orla-server spawned
// by the client library, and in the same run the two bare rates that bound
// it: the rfm_next scan of the same files straight from brindle, and the
// round trip of a call that orla-server answers by itself. Prints every
// figure and the ratios; asserts nothing.
//
// usage: bench_e2e DATA_DIR [SECONDS]   (the folder generate_orders.py wrote;
// each query stops fetching after SECONDS, 120 by default, and its rate is
// then that of the rows fetched so far)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/odbc_client.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "support/brindle_process.h"
#include "support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string programDir()
{
    const char* build = std::getenv("ORLA_BUILD_DIR");
    if (build != nullptr)
        return std::string(build) + "/bin";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/'));
}

// Peak resident set of a process in KiB (VmHWM), 0 when unknown.
long peakRssKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Records per second of a full rfm_next scan of one brindle file.
double scanRate(int port, const char* file, int recordSize, long& records)
{
    tRfmConn* c = rfm_conn_new();
    records = 0;
    if (rfm_login(c, "127.0.0.1", port, e2e::kUser, e2e::kPassword) != 1) {
        std::fprintf(stderr, "rfm_login failed: %s\n", rfm_conn_errmsg(c));
        rfm_conn_delete(c);
        return 0;
    }
    const Clock::time_point start = Clock::now();
    tRfmFile* f = rfm_open(c, file, 1, 0, "0,0,0");
    std::vector<char> buffer(static_cast<std::size_t>(recordSize));
    while (f != nullptr && rfm_next(f, buffer.data(), recordSize, 0) > 0)
        ++records;
    const double seconds = secondsSince(start);
    if (f != nullptr)
        rfm_close(f);
    rfm_exit(c);
    rfm_conn_delete(c);
    return records / seconds;
}

// One orla-server connected to the benchmark data source.
struct Session {
    ServerSession server;
    OdbcClient client {server};
    std::uint32_t hdbc = 0;

    bool open()
    {
        SpawnOptions options;
        options.program = programDir() + "/orla-server";
        if (!server.start(options))
            return false;
        // Rows are read ahead as orla-sql reads them; the data source's
        // "Rowsets" key (0: one row per request) decides how many.
        client.setRowsets(OdbcClient::kDefaultRowsets, true);
        const std::uint32_t henv = client.allocEnv().value;
        hdbc = client.allocConnect(henv).value;
        const std::int32_t rc = client.connect(hdbc, "bench", e2e::kUser, e2e::kPassword);
        if (!sqlSucceeded(rc)) {
            std::fprintf(
                stderr, "SQLConnect failed: %s\n", client.error(0, hdbc, 0).value.message.c_str());
            return false;
        }
        return true;
    }
};

struct QueryResult {
    long rows = 0;
    double seconds = 0;
    long peakKiB = 0;
    bool stopped = false; // the time limit ended the fetch
    std::string failure;
};

// Executes a query on a fresh server and fetches every row with the
// composite fetch-and-read call (one round trip per row, every column as text).
QueryResult runQuery(const std::string& sql, double limitSeconds)
{
    QueryResult r;
    Session s;
    if (!s.open()) {
        r.failure = "no session";
        return r;
    }
    const std::uint32_t hstmt = s.client.allocStmt(s.hdbc).value;
    const Clock::time_point start = Clock::now();
    const std::int32_t rc = s.client.execDirect(hstmt, sql);
    if (!sqlSucceeded(rc)) {
        const ErrorRecord e = s.client.error(0, 0, hstmt).value;
        r.failure = e.sqlState + " " + e.message;
        return r;
    }
    const std::int16_t columns = s.client.numResultCols(hstmt).value;
    std::vector<BindColumn> bind;
    for (std::uint16_t c = 1; c <= columns; ++c)
        bind.push_back({c, kSqlCChar, 64});
    for (;;) {
        const Outcome<std::vector<BoundValue>> row = s.client.fetchBindCol(hstmt, bind);
        if (row.rc == kSqlNoDataFound)
            break;
        if (!sqlSucceeded(row.rc)) {
            r.failure = "fetch answered " + std::to_string(row.rc);
            break;
        }
        ++r.rows;
        if (secondsSince(start) > limitSeconds) {
            r.stopped = true;
            break;
        }
    }
    r.seconds = secondsSince(start);
    r.peakKiB = peakRssKiB(s.server.serverPid());
    return r;
}

// Round trips per second of a call that orla-server answers without brindle.
double relayRate(int calls)
{
    Session s;
    if (!s.open())
        return 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i)
        s.client.getConnectOption(s.hdbc, 102); // SQL_AUTOCOMMIT
    return calls / secondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR [SECONDS]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string data = argv[1];
    const double limit = argc == 3 ? std::strtod(argv[2], nullptr) : 120.0;
    std::string error;
    const std::unique_ptr<e2e::Brindle> brindle = e2e::Brindle::start("sha1", error);
    if (!brindle) {
        std::fprintf(stderr, "brindle: %s\n", error.c_str());
        return 1;
    }
    for (const char* table : {"orders", "customers"}) {
        const Clock::time_point start = Clock::now();
        if (!brindle->load(data + "/" + table + ".xfd", data + "/" + table + ".dat", table)) {
            std::fprintf(stderr, "brindle load of %s failed\n", table);
            return 1;
        }
        std::printf("load %-10s %8.1f s\n", table, secondsSince(start));
    }
    testsupport::TempHome home("bench");
    // ORLA_BENCH_BATCH_READS: the data source's BatchReads (0: no read-ahead
    // from brindle); ORLA_BENCH_ROWSETS: its Rowsets (0: one row per request).
    const char* batchReads = std::getenv("ORLA_BENCH_BATCH_READS");
    const char* rowsets = std::getenv("ORLA_BENCH_ROWSETS");
    home.WriteIni("[bench]\nEfdDirectory=" + data +
        "\nHost=127.0.0.1\nPort=" + std::to_string(brindle->port()) + "\n" +
        (batchReads != nullptr ? std::string("BatchReads=") + batchReads + "\n" : std::string()) +
        (rowsets != nullptr ? std::string("Rowsets=") + rowsets + "\n" : std::string()));

    long orders = 0, customers = 0;
    const double scanOrders = scanRate(brindle->port(), "/orders", 50, orders);
    const double scanCustomers = scanRate(brindle->port(), "/customers", 57, customers);
    const double relay = relayRate(20000);
    std::printf(
        "\nbare rfm_next scan, orders     %10.0f records/s (%ld records)\n", scanOrders, orders);
    std::printf("bare rfm_next scan, customers  %10.0f records/s (%ld records)\n", scanCustomers,
        customers);
    std::printf("bare relay round trip          %10.0f calls/s\n\n", relay);

    const struct {
        const char* label;
        const char* sql;
        double bare; // the scan rate the query's input is read at
    } queries[] = {
        {"full fetch of the orders", "SELECT * FROM ORDERS", scanOrders},
        {"GROUP BY city", "SELECT CUS_CITY, COUNT(*) FROM CUSTOMERS GROUP BY CUS_CITY",
            scanCustomers},
        {"ORDER BY name", "SELECT CUS_NO, CUS_NAME, CUS_CITY FROM CUSTOMERS ORDER BY CUS_NAME",
            scanCustomers},
        {"join with a filter",
            "SELECT O.ORD_NO, O.ORD_AMOUNT, C.CUS_NAME FROM ORDERS O, CUSTOMERS C "
            "WHERE O.ORD_CUST = C.CUS_NO AND O.ORD_DATE >= '2026-12-01'",
            scanOrders},
    };
    std::printf("%-26s %9s %9s %12s %12s %14s %10s\n", "query", "rows", "seconds", "rows/s",
        "vs relay", "input/s vs scan", "peak RSS");
    for (const auto& q : queries) {
        const QueryResult r = runQuery(q.sql, limit);
        if (!r.failure.empty()) {
            std::printf("%-26s failed: %s\n", q.label, r.failure.c_str());
            continue;
        }
        const double rate = r.rows / r.seconds;
        // The input rate: records of the scanned table per second of the query.
        const long input = q.bare == scanOrders ? orders : customers;
        char versusScan[32] = "             -";
        if (!r.stopped)
            std::snprintf(versusScan, sizeof versusScan, "%14.3fx", (input / r.seconds) / q.bare);
        std::printf("%-26s %9ld %9.2f %12.0f %11.3fx %s %7ld MiB%s\n", q.label, r.rows, r.seconds,
            rate, rate / relay, versusScan, r.peakKiB / 1024,
            r.stopped ? "  (stopped at the time limit)" : "");
    }
    std::printf("\nvs relay: result rows per second / bare round trips per second.\n"
                "input/s vs scan: the table's records per second of the query / the bare "
                "rfm_next scan rate of that table (- for a query stopped at the time limit).\n"
                "peak RSS: VmHWM of that query's orla-server.\n");
    return 0;
}
