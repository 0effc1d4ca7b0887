// Test helpers for the connected data source: a temporary HOME holding
// .orla.ini (and a temporary system settings file), and a real `brindle
// serve` on a free loopback port with a temporary data root, stopped and
// removed again by its destructor.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

struct tRfmConn;

namespace dicttest {

inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "wonderland";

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

class Brindle {
public:
    // Starts brindle with `extra` options after the usual ones; null with
    // `error` set when it cannot be started.
    static std::unique_ptr<Brindle> Start(const std::vector<std::string>& extra, std::string& error);
    ~Brindle();
    Brindle(const Brindle&) = delete;
    Brindle& operator=(const Brindle&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    // `brindle load` of fixed-length records into the indexed file `name`.
    bool Load(const std::string& xfd, const std::string& data, const std::string& name) const;
    // A plain file under the root (folders made as needed).
    bool WriteFile(const std::string& relative, const std::string& content) const;
    // A new logged-in session, or null.
    tRfmConn* Login() const;

private:
    Brindle() = default;

    std::string binary_;
    std::string top_;
    std::string root_;
    std::string users_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace dicttest
