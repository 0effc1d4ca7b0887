// The whole-system session fixture.
#include "session_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// Builds the server binary's path under bin/ of the directory named by ORLA_BUILD_DIR, falling
// back to the current directory when that variable is unset.
std::string serverPath()
{
    const char* build = std::getenv("ORLA_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/bin/orla-server";
}

} // namespace

// Order matters: the brindle must run before the settings are written, because the first data
// source records its port, and the server is spawned only after the settings file exists in the
// temporary HOME it reads.
void SessionTest::SetUp()
{
    std::string error;
    brindle = Brindle::start("sha1", error);
    ASSERT_NE(brindle, nullptr) << error;

    tempHome = std::make_unique<testsupport::TempHome>("e2e");
    ASSERT_TRUE(tempHome->ok());
    home = tempHome->path();
    // The dictionary folder is created empty, and both data sources point EfdDirectory at it.
    std::filesystem::create_directory(home + "/dict");
    std::ostringstream settings;
    settings << "[" << kDsnBrindle << "]\n"
             << "EfdDirectory=" << home << "/dict\n"
             << "Host=127.0.0.1\n"
             << "Port=" << brindle->port() << "\n"
             << "SqlTrace=Yes\n"
             << "[" << kDsnDown << "]\n"
             << "EfdDirectory=" << home << "/dict\n"
             << "Host=127.0.0.1\n"
             << "Port=" << free_port() << "\n";
    tempHome->WriteIni(settings.str());

    runtimeLog = home + "/runtime.log";
    SpawnOptions options;
    options.program = serverPath();
    options.logFile = runtimeLog;
    options.grace = std::chrono::seconds(10);
    // An ASSERT inside SetUp returns from it early, leaving later fields at their defaults;
    // TearDown still runs and must cope with that.
    ASSERT_TRUE(session.start(options)) << session.lastFailure().message;
    // The trace is looked for at a path built from the spawned server's process id; endSession
    // reads it and TearDown deletes it.
    tracePath = "/tmp/calvoraORLA" + std::to_string(session.serverPid()) + ".log";
}

// Closing the session first ends the server before the trace, the temporary HOME and the brindle
// it uses go away; a trace that was never written is ignored.
void SessionTest::TearDown()
{
    session.close();
    std::error_code ignored;
    std::filesystem::remove(tracePath, ignored);
    tempHome.reset();
    brindle.reset();
}

void SessionTest::allocateConnection()
{
    // A fresh server hands out numbers in allocation order, so the environment is 1 and the
    // connection 2; the tests rely on these fixed numbers.
    ASSERT_EQ(client.allocEnv().value, 1u);
    ASSERT_EQ(client.allocConnect(1).value, 2u);
}

void SessionTest::endSession(std::uint32_t hdbc)
{
    // The state check confirms that freeing the connection ended the session before the log and
    // trace are read.
    EXPECT_EQ(client.freeConnect(hdbc), kSqlSuccess);
    EXPECT_EQ(session.state(), ServerSession::State::Ended);
    runtimeLogText = readFile(runtimeLog);
    traceText = readFile(tracePath);
}

ErrorRecord SessionTest::nextError(std::uint32_t henv, std::uint32_t hdbc, std::uint32_t hstmt)
{
    // Any return code other than success, including 100 when the queue is empty, becomes the
    // record with state "none".
    const Outcome<ErrorRecord> e = client.error(henv, hdbc, hstmt);
    if (e.rc != kSqlSuccess)
        return ErrorRecord {"none", 0, ""};
    return e.value;
}

std::string SessionTest::readFile(const std::string& path)
{
    // Reads the file whole in binary mode; a file that cannot be opened gives an empty string
    // rather than a failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace e2e
