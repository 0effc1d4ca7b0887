// DemoSource: brindle with the demo tables and the settings that reach it.
#include "demo_source.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Each name gives both the .xfd and .dat file names and the table name inside brindle.
const char* const kDemoTables[] = {"customer", "orders", "orderline", "product"};

std::string demoDirectory()
{
    const char* source = std::getenv("ORLA_SOURCE_DIR");
    // ORLA_SOURCE_DIR, when set, overrides the source directory compiled in.
    return std::string(source != nullptr ? source : ORLA_E2E_SOURCE_DIR) + "/examples/demo";
}

} // namespace

std::string programPath(const std::string& program)
{
    const char* build = std::getenv("ORLA_BUILD_DIR");
    return std::string(build != nullptr ? build : ORLA_E2E_BUILD_DIR) + "/bin/" + program;
}

std::string shellQuoted(const std::string& word)
{
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::unique_ptr<DemoSource> DemoSource::start(std::string& error)
{
    std::unique_ptr<DemoSource> d(new DemoSource());
    d->brindle_ = e2e::Brindle::start("sha1", error);
    // On early failure the partly built object is destroyed with homeSet_ false and home_ empty,
    // so HOME and the filesystem are left untouched.
    if (!d->brindle_)
        return nullptr;
    const std::string demo = demoDirectory();
    for (const char* table : kDemoTables) {
        if (!d->brindle_->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table)) {
            error = std::string("cannot load the demo table ") + table;
            return nullptr;
        }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "orla-e2e-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary HOME";
        return nullptr;
    }
    d->home_ = pattern;
    std::ofstream(d->home_ + "/.orla.ini")
        << "[demo]\nEfdDirectory=" << demo << "\nHost=127.0.0.1\nPort=" << d->brindle_->port()
        << "\n\n[offline]\nEfdDirectory=" << demo << "\nHost=127.0.0.1\nPort=1\n";
    d->passwordFile_ = d->home_ + "/password";
    std::ofstream(d->passwordFile_) << e2e::kPassword << "\n";
    // The previous HOME is kept so the destructor can restore it, or unset HOME if there was none.
    if (const char* home = std::getenv("HOME")) {
        d->oldHome_ = home;
        d->hadHome_ = true;
    }
    setenv("HOME", d->home_.c_str(), 1);
    d->homeSet_ = true;
    return d;
}

DemoSource::~DemoSource()
{
    if (homeSet_) {
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::error_code ignored;
    if (!home_.empty())
        std::filesystem::remove_all(home_, ignored);
}
