// Fuzz entry for the settings reader: the input is the user's settings file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "dict/envir_ini.h"
#include "dict/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A private HOME, removed when the process ends.
    static const struct TempHome {
        std::string path;
        TempHome()
        {
            char dir[] = "/tmp/orla-ini-fuzz-XXXXXX";
            const char* made = ::mkdtemp(dir);
            path = made != nullptr ? made : "/tmp";
        }
        ~TempHome()
        {
            if (path != "/tmp")
                ::rmdir(path.c_str());
        }
    } tempHome;
    const std::string& home = tempHome.path;
    ::setenv("HOME", home.c_str(), 1);
    SetSystemSettingsPath((home + "/no-system-file").c_str());
    const std::string path = home + "/.orla.ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    EnvirIni ini;
    char buffer[4096];
    for (const char* section : {"demo", "DEMO", "", "["})
        for (const char* key : {"Host", "Port", "", "EfdDirectory"}) {
            const std::int32_t n = ini.Read(section, key, buffer, sizeof buffer, "ODBC.INI");
            if (n < 0 || n >= static_cast<std::int32_t>(sizeof buffer))
                std::abort();
        }
    char small[3];
    if (ini.Read("demo", "Host", small, sizeof small, "ORLA") > 2)
        std::abort();
    std::remove(path.c_str());
    return 0;
}
