// Paths of the programs under test and a temporary HOME.
#include "server_paths.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string buildDir()
{
    const char* dir = std::getenv("ORLA_BUILD_DIR");
    return dir != nullptr ? dir : ".";
}

} // namespace

std::string orlaServerPath()
{
    return buildDir() + "/bin/orla-server";
}

std::string orlaSqlPath()
{
    return buildDir() + "/bin/orla-sql";
}

std::string makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orla-client-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    setenv("HOME", pattern.c_str(), 1);
    return pattern;
}

void removeTree(const std::string& path)
{
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}
