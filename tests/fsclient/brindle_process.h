// A real `brindle serve` for end-to-end tests and benchmarks: a temporary data
// root with a users file made by `brindle passwd`, the server started on a free
// loopback port, and everything stopped and removed again by the destructor.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace e2e {

inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "wonderland";

// Path of the brindle binary ($ORLA_BUILD_DIR/bin, else next to this program),
// or "" when it is not built.
std::string brindle_path();

class Brindle {
public:
    // Starts brindle with the given proof ("sha1", "md5" or "plain16"); null with
    // `error` set when it cannot be started.
    static std::unique_ptr<Brindle> start(const std::string& proof, std::string& error);
    ~Brindle();
    Brindle(const Brindle&) = delete;
    Brindle& operator=(const Brindle&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    // Writes a plain file under the root (for text files).
    bool write_file(const std::string& relative, const std::string& content) const;

private:
    Brindle() = default;
    bool launch(const std::string& proof, std::string& error);

    std::string root_;
    std::string users_;
    std::string top_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace e2e
