// Fuzz entry for building the catalog: the input is the data source's
// settings section (Replace, FilePrefix, FileCase, FileSuffix, ReadOnly and
// the per-table value of CUSTOMER), read over a fixed dictionary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "support/settings_home.h"

namespace {

// A private HOME holding the settings and one dictionary, removed at exit.
const testsupport::SettingsHome& Folder()
{
    static const testsupport::SettingsHome home("connect-fuzz");
    static const bool written = [] {
        home.WriteFile("customer.xfd",
            "XFD,02,CUSTOMER,customer,70\n00068,00068,001\n"
            "1,0,0,0\n01\nCUST-ID\n000\n0001,0001\n"
            "00000,00005,01,00005,000,000,000,CUST-ID\n");
        return true;
    }();
    (void)written;
    return home;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const testsupport::SettingsHome& folder = Folder();
    folder.WriteIni("[DEMO]\n" + std::string(reinterpret_cast<const char*>(data), size));

    DataBase db;
    db.dsn.puts("DEMO");
    const std::int32_t result = db.Connect(folder.path().c_str(), nullptr);
    if (result < -1 || result > 1)
        std::abort();
    if (result == 0 && db.GetRelObject("CUSTOMER") == nullptr)
        std::abort();
    DelError(nullptr, &db, nullptr);
    return 0;
}
