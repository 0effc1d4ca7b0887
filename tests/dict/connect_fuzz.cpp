// Fuzz entry for building the catalog: the input is the data source's
// settings section (Replace, FilePrefix, FileCase, FileSuffix, ReadOnly and
// the per-table value of CUSTOMER), read over a fixed dictionary folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "dict/data_base.h"
#include "dict/registry.h"
#include "diag/error_queue.h"

namespace {

void WriteFile(const std::string& path, const std::string& text)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// A private HOME holding the settings and one dictionary, removed at exit.
struct Folder {
    std::string path;
    Folder()
    {
        char dir[] = "/tmp/orla-connect-fuzz-XXXXXX";
        const char* made = ::mkdtemp(dir);
        path = made != nullptr ? made : "/tmp";
        WriteFile(path + "/customer.xfd",
            "XFD,02,CUSTOMER,customer,70\n00068,00068,001\n"
            "1,0,0,0\n01\nCUST-ID\n000\n0001,0001\n"
            "00000,00005,01,00005,000,000,000,CUST-ID\n");
    }
    ~Folder()
    {
        if (path == "/tmp")
            return;
        std::remove((path + "/customer.xfd").c_str());
        std::remove((path + "/.orla.ini").c_str());
        ::rmdir(path.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Folder folder;
    ::setenv("HOME", folder.path.c_str(), 1);
    SetSystemSettingsPath((folder.path + "/no-system-file").c_str());
    WriteFile(folder.path + "/.orla.ini",
        "[DEMO]\n" + std::string(reinterpret_cast<const char*>(data), size));

    DataBase db;
    db.dsn.puts("DEMO");
    const std::int32_t result = db.Connect(folder.path.c_str(), nullptr);
    if (result < -1 || result > 1)
        std::abort();
    if (result == 0 && db.GetRelObject("CUSTOMER") == nullptr)
        std::abort();
    DelError(nullptr, &db, nullptr);
    return 0;
}
