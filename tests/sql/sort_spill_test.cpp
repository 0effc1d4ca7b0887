// A sort larger than its memory budget, in process: SqlParser over a real
// brindle serving the fixture data source, with the sort's budget cut to a
// few records so that ORDER BY, GROUP BY and DISTINCT spill sorted runs to
// disk and merge them. The rows must be those of the same statement sorted
// in memory, in the order worked out from the fixture's values, and the run
// files must really be there while the result is read. (A spawned server has
// no setting for the budget, hence in process.) Also: the table under a sorted
// result is read in batches that grow past a small BatchReads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sort.h"
#include "exec/sql_parser.h"
#include "fsclient/rfm_conn.h"
#include "values/cfield.h"

namespace {

using Rows = std::vector<std::string>;

std::string fixtureDir()
{
    return std::string(ORLA_TEST_SOURCE_DIR) + "/examples/fixture";
}

// Open descriptors of this process that are deleted sort run files.
int openRunFiles()
{
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.find("/srt") != std::string::npos &&
            target.find("(deleted)") != std::string::npos)
            ++n;
    }
    return n;
}

class SortSpill : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<dicttest::TempHome>("SortSpill");
        std::string error;
        server = e2e::Brindle::start("sha1", error, {"--log-operations"});
        ASSERT_NE(server, nullptr) << error;
        for (const char* table : {"accounts", "txns", "regions", "archive"})
            ASSERT_TRUE(server->load(
                fixtureDir() + "/" + table + ".xfd", fixtureDir() + "/" + table + ".dat", table));
        home->WriteIni("[FIXTURE]\n");
    }
    static void TearDownTestSuite()
    {
        server.reset();
        home.reset();
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        db = dicttest::ConnectTo(*server, "FIXTURE", fixtureDir());
        ASSERT_NE(db, nullptr);
        stmt = new SqlParser(db.get());
        budget = Sort::DefaultMemoryBudget();
    }
    void TearDown() override { Sort::SetDefaultMemoryBudget(budget); }

    std::string State()
    {
        char state[6] = {};
        char message[512] = {};
        std::int32_t native = 0;
        std::int16_t length = 0;
        if (GetError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length) != 0)
            return "";
        DelError(nullptr, nullptr, stmt);
        return std::string(state) + " " + message;
    }

    // Every row, columns as text joined by '|'. `runFiles` receives the
    // number of open run files after the first fetch.
    Rows Run(const std::string& sql, int* runFiles = nullptr)
    {
        Rows rows;
        if (stmt->Parse(sql.c_str(), static_cast<std::int32_t>(sql.size())) < 0 ||
            stmt->Exec() < 0) {
            ADD_FAILURE() << sql << ": " << State();
            return rows;
        }
        std::int32_t columns = 0;
        stmt->GetColNum(columns);
        for (;;) {
            const std::int32_t rc = stmt->Fetch(0, 0);
            if (rows.empty() && runFiles != nullptr)
                *runFiles = openRunFiles();
            if (rc == 100)
                break;
            if (rc < 0) {
                ADD_FAILURE() << sql << ": fetch " << State();
                break;
            }
            std::string row;
            for (std::int32_t c = 1; c <= columns; ++c) {
                char buffer[256] = {};
                std::int32_t length = 0;
                EXPECT_GE(stmt->GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
                row += (c > 1 ? "|" : "") +
                    (length == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer));
            }
            rows.push_back(row);
        }
        stmt->ClearExec();
        return rows;
    }

    static std::unique_ptr<dicttest::TempHome> home;
    static std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
    SqlParser* stmt = nullptr; // owned by the connection's statement list
    std::int64_t budget = 0;
};

std::unique_ptr<dicttest::TempHome> SortSpill::home;
std::unique_ptr<e2e::Brindle> SortSpill::server;

// A budget of one byte: the sort holds a single record in memory.
constexpr std::int64_t kTinyBudget = 1;

TEST_F(SortSpill, OrderByOfACrossProductMergesItsRuns)
{
    // 144 rows: the accounts by their 8-byte binary, and within each by their
    // signed packed value, descending.
    const char* sql = "SELECT A.ACC_ID, B.ACC_ID FROM ACCOUNTS A, ACCOUNTS B "
                      "ORDER BY A.ACC_B8, B.ACC_PS DESC";
    const char* byB8[] = {"0108", "0104", "0101", "0112", "0106", "0102", "0110", "0105", "0111",
        "0103", "0109", "0107"};
    const char* byPsDesc[] = {"0103", "0111", "0107", "0109", "0105", "0110", "0102", "0106",
        "0108", "0101", "0112", "0104"};
    Rows expected;
    for (const char* a : byB8)
        for (const char* b : byPsDesc)
            expected.push_back(std::string(a) + "|" + b);

    const Rows inMemory = Run(sql);
    EXPECT_EQ(inMemory, expected);

    Sort::SetDefaultMemoryBudget(kTinyBudget);
    int runFiles = 0;
    const Rows spilled = Run(sql, &runFiles);
    EXPECT_GT(runFiles, 0) << "the sort did not spill";
    EXPECT_EQ(spilled, expected);
    EXPECT_EQ(openRunFiles(), 0) << "run files stay open after the statement";
}

TEST_F(SortSpill, GroupByAndDistinctOverSpilledRuns)
{
    Sort::SetDefaultMemoryBudget(kTinyBudget);
    int runFiles = 0;
    // Each region of a cross product of accounts with the transactions: the
    // region's accounts times the 12 transactions.
    EXPECT_EQ(Run("SELECT A.ACC_REGION, COUNT(*) FROM ACCOUNTS A, TXNS T "
                  "GROUP BY A.ACC_REGION ORDER BY A.ACC_REGION",
                  &runFiles),
        (Rows {"EAST|24", "ISLE|12", "NORT|48", "SOUT|36", "WEST|24"}));
    EXPECT_GT(runFiles, 0) << "the sort did not spill";
    Rows kinds = Run("SELECT DISTINCT T.TXN_KIND FROM TXNS T, ACCOUNTS A ORDER BY T.TXN_KIND");
    EXPECT_EQ(kinds, (Rows {"BIG", "REFUND", "SALE", "VOID"}));
}

// A result stored whole before its first row goes out (sorted here) reads
// its table in batches that grow past a small BatchReads, a streamed one
// keeps to it; the rows are the same.
TEST_F(SortSpill, ASortedResultReadsItsTableInGrowingBatches)
{
    db->batchReads = 2;
    const Rows ids = {"0101", "0102", "0103", "0104", "0105", "0106", "0107", "0108", "0109",
        "0110", "0111", "0112"};
    struct Case {
        const char* sql;
        int leastCalls, mostCalls; // X_fetch calls
    } cases[] = {
        {"SELECT ACC_ID FROM ACCOUNTS", 6, 7},
        {"SELECT ACC_ID FROM ACCOUNTS ORDER BY ACC_NAME", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const int before = server->operation_count("X_fetch");
        EXPECT_EQ(Run(c.sql), ids);
        const int calls = server->operation_count("X_fetch") - before;
        EXPECT_GE(calls, c.leastCalls);
        EXPECT_LE(calls, c.mostCalls);
    }
}

} // namespace
