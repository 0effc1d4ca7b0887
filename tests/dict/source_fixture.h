// Test helpers for the connected data source: a temporary HOME holding
// .orla.ini (and a temporary system settings file), the demo data source, and
// sessions logged in to a real brindle (support/brindle_process.h).
#pragma once

#include <memory>
#include <string>

#include "dict/data_base.h"
#include "support/brindle_process.h"
#include "support/settings_home.h"

struct tRfmConn;

namespace dicttest {

// A temporary HOME (its folder also holds dictionaries and data files) with a
// private system settings file.
using TempHome = testsupport::SettingsHome;

// The demo data source's folder of dictionaries and record files.
std::string DemoDirectory();

// A new session logged in to `server` as its test user, or null.
tRfmConn* Login(const e2e::Brindle& server);

// A data source named `dsn` over the dictionaries in `folder`, connected to
// `server` as its test user; null when the login or the connect fails.
std::unique_ptr<DataBase> ConnectTo(
    const e2e::Brindle& server, const char* dsn, const std::string& folder);

} // namespace dicttest
