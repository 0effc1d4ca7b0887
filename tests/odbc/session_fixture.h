// A session against the whole system: a real brindle with one user, a
// temporary HOME whose .orla.ini describes data sources that point at it (or
// at a port where nothing listens), and an orla-server spawned for the
// client library with a runtime log.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/odbc_client.h"
#include "support/brindle_process.h"
#include "support/temp_home.h"

namespace e2e {

// Data sources of the settings file.
inline constexpr const char* kDsnBrindle = "brindle"; // the running brindle, traced
inline constexpr const char* kDsnDown = "down";       // a port where nothing listens
inline constexpr const char* kDsnMissing = "missing"; // no section at all

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Allocates environment 1 and connection 2 (asserting those numbers).
    void allocateConnection();
    // Ends the session with SQLFreeConnect on `hdbc` and reads the files the
    // server wrote: the runtime log and this session's trace.
    void endSession(std::uint32_t hdbc);
    // The next diagnostic of the handles; state "none" when nothing is left.
    ErrorRecord nextError(std::uint32_t henv, std::uint32_t hdbc, std::uint32_t hstmt);

    static std::string readFile(const std::string& path);

    std::unique_ptr<Brindle> brindle;
    std::unique_ptr<testsupport::TempHome> tempHome;
    std::string home;
    std::string runtimeLog;
    std::string tracePath;
    std::string runtimeLogText;
    std::string traceText;
    ServerSession session;
    OdbcClient client {session};
};

} // namespace e2e
