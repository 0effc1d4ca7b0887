// Fuzz entry for the settings reader: the input is the user's settings file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dict/envir_ini.h"
#include "support/settings_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A private HOME and system settings file, removed when the process ends.
    static const testsupport::SettingsHome tempHome("ini-fuzz");
    const std::string home = tempHome.path();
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
