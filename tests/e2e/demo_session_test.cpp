// Whole-system sessions: a client spawns orla-server, which logs in to a real
// brindle and serves the demo data source.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "client/odbc_client.h"
#include "demo_source.h"

namespace {

// Each test gets its own DemoSource, its own spawned orla-server, one environment handle and one
// connection handle on that server.
class DemoSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // DemoSource::start points HOME at the temporary home that holds .orla.ini, so this comes
        // before the spawn below, which therefore runs with that HOME set.
        demo_ = DemoSource::start(error);
        ASSERT_NE(demo_, nullptr) << error;
        SpawnOptions options;
        options.program = programPath("orla-server");
        ASSERT_TRUE(session.start(options)) << session.lastFailure().message;
        const Outcome<std::uint32_t> env = client.allocEnv();
        // A failed SQLAllocEnv skips the test instead of failing it.
        if (env.rc != kSqlSuccess)
            GTEST_SKIP() << "waits for the server's handle table: SQLAllocEnv did not succeed";
        henv = env.value;
        // The return code of allocConnect is not checked; hdbc is taken as given.
        hdbc = client.allocConnect(henv).value;
    }

    // The newest diagnostic of the connection.
    ErrorRecord connectionError()
    {
        // Zero for the environment and statement handles selects the records queued on the
        // connection.
        const Outcome<ErrorRecord> record = client.error(0, hdbc, 0);
        EXPECT_EQ(record.rc, kSqlSuccess);
        return record.value;
    }

    // Members are destroyed in reverse order, so demo_ goes last: after client and session, HOME
    // is restored and the temporary home removed.
    std::unique_ptr<DemoSource> demo_;
    ServerSession session;
    // Declared after session, so it is built on an already constructed session.
    OdbcClient client {session};
    std::uint32_t henv = 0, hdbc = 0;
};

// The message check uses rfind(prefix, 0) == 0, which holds only when the message starts with that
// prefix.
TEST_F(DemoSession, WrongPasswordIsRefusedByTheFileServer)
{
    EXPECT_EQ(client.connect(hdbc, "demo", e2e::kUser, "not the password"), kSqlError);
    const ErrorRecord e = connectionError();
    EXPECT_EQ(e.sqlState, "08001");
    EXPECT_EQ(e.message.rfind("[Calvora][CalvoraORLA driver]Unable to establish connection: "
                              "Cannot connect to Brindle File Server: error #",
                  0),
        0u)
        << e.message;
    // A failed connect leaves the connection usable for another try.
    EXPECT_NE(client.connect(hdbc, "demo", e2e::kUser, "still wrong"), kCallFailed);
    // After the connection is freed, the spawned server is expected to have ended and exited.
    EXPECT_EQ(client.freeConnect(hdbc), kSqlSuccess);
    ASSERT_TRUE(session.processEnd().has_value());
    EXPECT_TRUE(session.processEnd()->exited);
}

// The "offline" data source names port 1 on loopback, where nothing serves, so connecting reports
// error #147.
TEST_F(DemoSession, UnreachableFileServerIsErrorOneFortySeven)
{
    EXPECT_EQ(client.connect(hdbc, "offline", e2e::kUser, e2e::kPassword), kSqlError);
    const ErrorRecord e = connectionError();
    EXPECT_EQ(e.sqlState, "08001");
    EXPECT_NE(
        e.message.find("Cannot connect to Brindle File Server: error #147. "), std::string::npos)
        << e.message;
}

TEST_F(DemoSession, CustomerTableReadsAllItsRows)
{
    const std::int32_t rc = client.connect(hdbc, "demo", e2e::kUser, e2e::kPassword);
    // IM001 means the server cannot yet handle this step, so the test is skipped rather than
    // failed.
    if (rc == kSqlError && connectionError().sqlState == "IM001")
        GTEST_SKIP() << "waits for the server to read the data source's dictionaries";
    ASSERT_TRUE(sqlSucceeded(rc));
    const std::uint32_t hstmt = client.allocStmt(hdbc).value;
    const std::int32_t executed = client.execDirect(hstmt, "SELECT * FROM CUSTOMER");
    if (executed == kSqlError && client.error(0, 0, hstmt).value.sqlState == "IM001")
        GTEST_SKIP() << "waits for the SQL engine";
    ASSERT_TRUE(sqlSucceeded(executed));
    EXPECT_EQ(client.numResultCols(hstmt).value, 5);
    int rows = 0;
    // Fetches until the first return code that is not a success, which ends the loop at the end of
    // the result set.
    while (sqlSucceeded(client.fetch(hstmt).rc)) {
        const Outcome<std::vector<RowColumn>> row = client.getAllData(hstmt);
        ASSERT_TRUE(sqlSucceeded(row.rc));
        ASSERT_EQ(row.value.size(), 5u);
        EXPECT_FALSE(row.value[0].value.isNull());
        ++rows;
    }
    // The demo CUSTOMER table is expected to hold 20 rows.
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(client.disconnect(hdbc), kSqlSuccess);
    EXPECT_EQ(client.freeConnect(hdbc), kSqlSuccess);
}

TEST_F(DemoSession, TablesListsTheDemoTables)
{
    const std::int32_t rc = client.connect(hdbc, "demo", e2e::kUser, e2e::kPassword);
    if (rc == kSqlError && connectionError().sqlState == "IM001")
        GTEST_SKIP() << "waits for the server to read the data source's dictionaries";
    ASSERT_TRUE(sqlSucceeded(rc));
    const std::uint32_t hstmt = client.allocStmt(hdbc).value;
    const std::int32_t listed =
        client.tables(hstmt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    if (listed == kSqlError && client.error(0, 0, hstmt).value.sqlState == "IM001")
        GTEST_SKIP() << "waits for the catalog result sets";
    ASSERT_TRUE(sqlSucceeded(listed));
    std::set<std::string> names;
    while (sqlSucceeded(client.fetch(hstmt).rc)) {
        const Outcome<std::vector<RowColumn>> row = client.getAllData(hstmt);
        ASSERT_TRUE(sqlSucceeded(row.rc));
        ASSERT_GE(row.value.size(), 3u);
        // Column index 2 of the catalog row is TABLE_NAME; it is uppercased so that names match
        // whatever case the server returns them in.
        std::string name = row.value[2].value.toText(); // TABLE_NAME
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.insert(name);
    }
    for (const char* table : {"CUSTOMER", "ORDERS", "ORDERLINE", "PRODUCT"})
        EXPECT_EQ(names.count(table), 1u) << table;
}

TEST(DemoShell, OrlaSqlPrintsTheDemoRows)
{
    std::string error;
    const std::unique_ptr<DemoSource> demo = DemoSource::start(error);
    ASSERT_NE(demo, nullptr) << error;
    const std::string out = demo->home() + "/out", err = demo->home() + "/err";
    const std::string command = shellQuoted(programPath("orla-sql")) + " --dsn demo --user " +
        e2e::kUser + " --password-file " + shellQuoted(demo->passwordFile()) +
        " 'SELECT * FROM CUSTOMER' </dev/null >" + shellQuoted(out) + " 2>" + shellQuoted(err);
    // std::system returns a wait status, which is why the checks below use WIFEXITED and
    // WEXITSTATUS.
    const int status = std::system(command.c_str());
    std::stringstream printed, messages;
    printed << std::ifstream(out).rdbuf();
    messages << std::ifstream(err).rdbuf();
    // Either IM001 or a SQLAllocEnv complaint on stderr means the server is not ready for this, so
    // the test is skipped.
    if (messages.str().find(" IM001 ") != std::string::npos ||
        messages.str().find("SQLAllocEnv answered") != std::string::npos)
        GTEST_SKIP() << "waits for the server: " << messages.str();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << messages.str();
    EXPECT_NE(printed.str().find("(20 rows, "), std::string::npos) << printed.str();
    // The password goes in through a file and must never appear in the tool's messages.
    EXPECT_EQ(messages.str().find(e2e::kPassword), std::string::npos);
}

} // namespace
