// The whole system around a client: a real brindle holding the demo tables on
// a free loopback port, a temporary HOME whose .orla.ini names the data sources
// "demo" (the demo dictionaries on that brindle) and "offline" (a file server
// that nobody serves), and the password in a file. HOME points at the temporary
// one while the DemoSource lives. Everything is stopped and removed again, and
// HOME restored, by the destructor.
#pragma once

#include <memory>
#include <string>

#include "support/brindle_process.h"

class DemoSource {
public:
    // Starts brindle and loads the demo tables; null with error set on failure.
    static std::unique_ptr<DemoSource> start(std::string& error);
    ~DemoSource();
    DemoSource(const DemoSource&) = delete;
    DemoSource& operator=(const DemoSource&) = delete;

    const std::string& home() const { return home_; }
    // The brindle holding the demo tables (more tables can be loaded into it).
    const e2e::Brindle& brindle() const { return *brindle_; }
    // A file holding the right password on its first line.
    const std::string& passwordFile() const { return passwordFile_; }

private:
    DemoSource() = default;

    std::unique_ptr<e2e::Brindle> brindle_;
    std::string home_;
    std::string passwordFile_;
    std::string oldHome_;
    bool hadHome_ = false;
    bool homeSet_ = false;
};

// $ORLA_BUILD_DIR/bin/<program>.
std::string programPath(const std::string& program);
// A single-quoted shell word.
std::string shellQuoted(const std::string& word);
