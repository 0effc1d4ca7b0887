// EnvirIni: the data-source settings reader over the registry-style view.
#include "dict/envir_ini.h"

#include <cstring>
#include <vector>

EnvirIni::~EnvirIni()
{
    Close();
}

void EnvirIni::Close()
{
    RegCloseKey(key);
    key = nullptr;
    openSection.clear();
}

void EnvirIni::Open(const char* section, const char* base)
{
    if (section == nullptr)
        section = "";
    // An open key is reused while the section stays the same, so consecutive reads of one section
    // open it once.
    if (key != nullptr && openSection == section)
        return;
    Close();
    std::string path = (base != nullptr && std::strcmp(base, "ODBC.INI") == 0)
        ? "Software\\ODBC\\ODBC.INI\\"
        : "Software\\Calvora\\ORLA\\";
    path += section;
    // User settings are tried first; the system-wide key is used only when the user key cannot be
    // opened.
    lastRetCode = RegOpenKeyEx(SettingsRoot::User, path.c_str(), 0, 0, &key);
    if (lastRetCode != kRegSuccess)
        lastRetCode = RegOpenKeyEx(SettingsRoot::System, path.c_str(), 0, 0, &key);
    // openSection is set only on success, so a section that failed to open is tried again on the
    // next Read.
    if (lastRetCode == kRegSuccess)
        openSection = section;
}

std::int32_t EnvirIni::Read(const char* section, const char* keyName, char* buffer,
    std::int32_t bufferSize, const char* base)
{
    Open(section, base);
    if (key == nullptr)
        return 0;
    std::int32_t type = 0;
    std::int32_t length = bufferSize;
    // length goes in as the buffer size and comes back as the number of bytes stored.
    lastRetCode = RegQueryValueEx(key, keyName, nullptr, &type, buffer, &length);
    return lastRetCode == kRegSuccess ? length : 0;
}

std::string EnvirIni::Read(
    const char* section, const char* keyName, std::int32_t bufferSize, const char* base)
{
    // A size below 1 gives an empty value without opening anything.
    if (bufferSize < 1)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize), '\0');
    const std::int32_t n = Read(section, keyName, buffer.data(), bufferSize, base);
    // The string takes the length that the query reported. A missing section or value gives 0, so
    // it reads as empty.
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}
