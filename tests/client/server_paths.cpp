// Paths of the programs under test.
#include "server_paths.h"

#include <cstdlib>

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
