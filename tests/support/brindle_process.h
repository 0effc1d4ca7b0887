// A real `brindle serve` for tests and benchmarks: a temporary data root with a
// users file made by `brindle passwd`, the server started on a loopback port it
// picks itself (`--port 0`, read back from its log), and everything stopped and
// removed again by the destructor. With ORLA_TEST_BRINDLE_LOG set, brindle's
// log goes to standard error when it is stopped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace e2e {

inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "wonderland";

// Path of the brindle binary ($ORLA_BUILD_DIR/bin, else next to this program),
// or "" when it is not built.
std::string brindle_path();

// A loopback port that nothing listens on right now (bound, then closed again):
// for settings that name a file server nobody serves.
int free_port();

class Brindle {
public:
    // Starts brindle with the given proof ("sha1", "md5" or "plain16") and any
    // further `serve` options; null with `error` set when it cannot be started.
    static std::unique_ptr<Brindle> start(
        const std::string& proof, std::string& error, const std::vector<std::string>& extra = {});
    ~Brindle();
    Brindle(const Brindle&) = delete;
    Brindle& operator=(const Brindle&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    // What brindle has written to its log (standard error) so far.
    std::string log_text() const;
    // How often the log says operation `name` was received (with --log-operations).
    int operation_count(const std::string& name) const;
    // Writes a plain file under the root (folders made as needed).
    bool write_file(const std::string& relative, const std::string& content) const;
    // `brindle load` of the fixed-length records `data` described by `xfd` into
    // the indexed file `name` under the root (folders made as needed).
    bool load(const std::string& xfd, const std::string& data, const std::string& name) const;

private:
    Brindle() = default;
    bool launch(
        const std::string& proof, const std::vector<std::string>& extra, std::string& error);

    std::string binary_;
    std::string root_;
    std::string users_;
    std::string top_;
    std::string log_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace e2e
