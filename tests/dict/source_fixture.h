// Test helpers for the connected data source: a temporary HOME holding
// .orla.ini (and a temporary system settings file), the demo data source, and
// sessions logged in to a real brindle (support/brindle_process.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/brindle_process.h"

struct tRfmConn;

namespace dicttest {

// A temporary folder that is HOME while the object lives.
class TempHome {
public:
    // `tag` names the folder (with the process id).
    explicit TempHome(const std::string& tag);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Writes the user's settings file.
    void WriteIni(const std::string& text) const;
    // Writes a file below the root (folders made as needed) and returns its path.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path root_;
    bool hadHome_ = false;
    std::string oldHome_;
};

// The demo data source's folder of dictionaries and record files.
std::string DemoDirectory();

// A new session logged in to `server` as its test user, or null.
tRfmConn* Login(const e2e::Brindle& server);

} // namespace dicttest
