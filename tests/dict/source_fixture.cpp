// Test helpers for the connected data source: temporary HOME, demo folder, logins.
#include "source_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "dict/registry.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"

namespace fs = std::filesystem;

namespace dicttest {

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TempHome::TempHome(const std::string& tag)
{
    root_ = fs::temp_directory_path() / ("orla-dict-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    if (const char* old = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = old;
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    SetSystemSettingsPath((root_ / "etc-orla.ini").c_str());
}

TempHome::~TempHome()
{
    SetSystemSettingsPath(nullptr);
    if (hadHome_)
        ::setenv("HOME", oldHome_.c_str(), 1);
    else
        ::unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempHome::WriteIni(const std::string& text) const
{
    WriteText(root_ / "home" / ".orla.ini", text);
}

fs::path TempHome::WriteFile(const std::string& relative, const std::string& text) const
{
    WriteText(root_ / relative, text);
    return root_ / relative;
}

std::string DemoDirectory()
{
    return std::string(ORLA_DEMO_DIR);
}

tRfmConn* Login(const e2e::Brindle& server)
{
    tRfmConn* connection = rfm_conn_new();
    if (connection == nullptr)
        return nullptr;
    if (rfm_login(connection, "127.0.0.1", server.port(), e2e::kUser, e2e::kPassword) == 0) {
        rfm_conn_delete(connection);
        return nullptr;
    }
    return connection;
}

} // namespace dicttest
