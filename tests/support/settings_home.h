// A TempHome whose system settings file is private too, for tests of code
// that reads data-source settings through the settings reader of orla_dict:
// neither the user's nor the machine's own settings files take part. The
// destructor gives the reader its usual system file back.
#pragma once

#include <string>

#include "dict/registry.h"
#include "support/temp_home.h"

namespace testsupport {

class SettingsHome : public TempHome {
public:
    explicit SettingsHome(const std::string& tag) : TempHome(tag)
    {
        SetSystemSettingsPath(systemSettingsFile().c_str());
    }
    ~SettingsHome() { SetSystemSettingsPath(nullptr); }
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    // Writes the system settings file.
    void WriteSystemIni(const std::string& text) const { WriteFile("etc-orla.ini", text); }
};

} // namespace testsupport
