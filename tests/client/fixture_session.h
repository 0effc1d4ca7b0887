// A session over the fixture data source (examples/fixture): one brindle
// loaded with the fixture tables for the whole test suite, a temporary HOME
// whose .orla.ini names it as data source "fixture" (and "fixture-row-by-row"
// with Rowsets=0), and per test a spawned
// orla-server connected to it through the client library.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/odbc_client.h"
#include "support/brindle_process.h"
#include "support/temp_home.h"

namespace fixture {

inline constexpr const char* kDsn = "fixture";
// The same data source with reading ahead switched off by its "Rowsets" key.
inline constexpr const char* kDsnRowByRow = "fixture-row-by-row";

class FixtureSession : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new statement handle with `sql` executed on it (asserted to succeed).
    std::uint32_t run(const std::string& sql);

    // The SQLSTATE of the statement's next diagnostic, "none" when there is none.
    std::string nextState(std::uint32_t hstmt);

    static std::string serverPath();
    // The settings folder (HOME) of the suite.
    static std::string home();

    ServerSession session;
    OdbcClient client {session};
    std::uint32_t hdbc = 0;

private:
    static std::unique_ptr<e2e::Brindle> brindle_;
    static std::unique_ptr<testsupport::TempHome> home_;
    static std::string error_;
};

} // namespace fixture
