// The fixture session: brindle and settings per suite, a server per test.
#include "client/fixture_session.h"

#include <cstdlib>

namespace fixture {

// These are shared by every test in the suite. SetUpTestSuite fills them and TearDownTestSuite
// resets them.
std::unique_ptr<e2e::Brindle> FixtureSession::brindle_;
std::unique_ptr<testsupport::TempHome> FixtureSession::home_;
std::string FixtureSession::error_;

namespace {

const char* const kTables[] = {"accounts", "txns", "regions", "archive"};

} // namespace

std::string FixtureSession::serverPath()
{
    // The ORLA_BUILD_DIR environment variable overrides the build directory compiled in.
    const char* build = std::getenv("ORLA_BUILD_DIR");
    return std::string(build != nullptr ? build : ORLA_TEST_BUILD_DIR) + "/bin/orla-server";
}

std::string FixtureSession::home()
{
    // Gives an empty string when the suite has no temporary home.
    return home_ ? home_->path() : std::string();
}

// Any failure leaves error_ set and brindle_ null. Each test's SetUp then fails with error_ as its
// message, instead of the suite stopping here.
void FixtureSession::SetUpTestSuite()
{
    error_.clear();
    brindle_ = e2e::Brindle::start("sha1", error_);
    if (!brindle_)
        return;
    const std::string dir = std::string(ORLA_TEST_SOURCE_DIR) + "/examples/fixture/";
    for (const char* table : kTables)
        if (!brindle_->load(dir + table + ".xfd", dir + table + ".dat", table)) {
            error_ = std::string("brindle load of ") + table + " failed";
            brindle_.reset();
            return;
        }
    home_ = std::make_unique<testsupport::TempHome>("fixture");
    if (!home_->ok()) {
        error_ = "cannot make a temporary HOME";
        brindle_.reset();
        return;
    }
    // Both data sources share these lines. The row-by-row one adds Rowsets=0 after them.
    // EfdDirectory points straight at the example dictionaries.
    const std::string source =
        "EfdDirectory=" + dir + "\nHost=127.0.0.1\nPort=" + std::to_string(brindle_->port()) + "\n";
    home_->WriteIni(std::string("[") + kDsn + "]\n" + source + "[" + kDsnRowByRow + "]\n" + source +
        "Rowsets=0\n");
}

void FixtureSession::TearDownTestSuite()
{
    home_.reset();
    brindle_.reset();
}

void FixtureSession::SetUp()
{
    ASSERT_NE(brindle_, nullptr) << error_;
    SpawnOptions options;
    options.program = serverPath();
    ASSERT_TRUE(session.start(options)) << session.lastFailure().message;
    const Outcome<std::uint32_t> env = client.allocEnv();
    ASSERT_EQ(env.rc, kSqlSuccess);
    const Outcome<std::uint32_t> dbc = client.allocConnect(env.value);
    ASSERT_EQ(dbc.rc, kSqlSuccess);
    hdbc = dbc.value;
    // sqlSucceeded also accepts success with info. On failure, the connection's diagnostic message
    // is shown.
    ASSERT_TRUE(sqlSucceeded(client.connect(hdbc, kDsn, e2e::kUser, e2e::kPassword)))
        << client.error(0, hdbc, 0).value.message;
}

void FixtureSession::TearDown()
{
    // Disconnect and free only when the session is still open and a connection was allocated;
    // close the session in every case.
    if (session.state() == ServerSession::State::Open && hdbc != 0) {
        client.disconnect(hdbc);
        client.freeConnect(hdbc);
    }
    session.close();
}

std::uint32_t FixtureSession::run(const std::string& sql)
{
    // Failures are reported with EXPECT, not ASSERT. The handle is returned even when execution
    // failed, so the caller can still read its state with nextState.
    const Outcome<std::uint32_t> stmt = client.allocStmt(hdbc);
    EXPECT_EQ(stmt.rc, kSqlSuccess);
    const std::int32_t rc = client.execDirect(stmt.value, sql);
    EXPECT_TRUE(sqlSucceeded(rc)) << sql << ": " << rc << " "
                                  << client.error(0, 0, stmt.value).value.message;
    return stmt.value;
}

std::string FixtureSession::nextState(std::uint32_t hstmt)
{
    const Outcome<ErrorRecord> e = client.error(0, 0, hstmt);
    // Any result other than kSqlSuccess, including the end of the diagnostics, reads as "none".
    return e.rc == kSqlSuccess ? e.value.sqlState : "none";
}

} // namespace fixture
