// The registry-style reader over the "orla.ini" settings files.
#include "dict/registry.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The same file name serves both paths: the user's copy is a dot file in the home directory, the
// system copy is not.
constexpr const char* kSettingsFile = "orla.ini";
constexpr int kLinePiece = 255; // fgets size: at most 254 characters a piece

// A function-local static is built on first call, so the override exists whenever any path
// function runs; an empty string means no override.
std::string& SystemPathOverride()
{
    static std::string path;
    return path;
}

// Positions the file just after the header of `section`; false when none.
bool SeekSection(std::FILE* file, const char* section)
{
    // Every search restarts at the top, so a handle can be searched again at any time and always
    // lands after the first matching header.
    std::rewind(file);
    char line[kLinePiece];
    // A header longer than 254 characters arrives in pieces; only the piece that starts with "["
    // can match.
    while (std::fgets(line, sizeof line, file) != nullptr)
        if (FindSec(section, line))
            return true;
    return false;
}

} // namespace

std::string UserSettingsPath()
{
    // With HOME set to "/home/u" the path is "/home/u/.orla.ini"; unset, it is "/.orla.ini".
    const char* home = std::getenv("HOME");
    std::string path = home != nullptr ? home : "";
    path += "/.";
    path += kSettingsFile;
    return path;
}

std::string SystemSettingsPath()
{
    // The override is read on every call, so SetSystemSettingsPath affects the next RegOpenKeyEx
    // at once.
    if (!SystemPathOverride().empty())
        return SystemPathOverride();
    return std::string("/etc/") + kSettingsFile;
}

void SetSystemSettingsPath(const char* path)
{
    // A null path stores the empty string, which SystemSettingsPath treats as "no override".
    SystemPathOverride() = path != nullptr ? path : "";
}

bool FindSec(const char* section, const char* line)
{
    if (section == nullptr || line == nullptr || line[0] != '[')
        return false;
    const std::size_t n = std::strlen(section);
    // Section "Data": "[data] x" matches (line[5] is "]"), "[database]" does not (line[5] is "b").
    // A line shorter than the name differs before line[1 + n] is read.
    return strncasecmp(line + 1, section, n) == 0 && line[1 + n] == ']';
}

std::int32_t RegOpenKeyEx(SettingsRoot root, const char* keyPath, std::int32_t /*reserved*/,
    std::int32_t /*access*/, HKEY* result)
{
    *result = nullptr;
    if (keyPath == nullptr)
        return kRegNotFound;
    // Only the text after the last backslash counts, so "ODBC.INI\\Data" and "Data" open the same
    // section.
    const char* slash = std::strrchr(keyPath, '\\');
    const char* section = slash != nullptr ? slash + 1 : keyPath;
    const std::string path = root == SettingsRoot::User ? UserSettingsPath() : SystemSettingsPath();
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return kRegNotFound;
    // The file is closed here, so a missing section leaves no open file and *result stays null.
    if (!SeekSection(file, section)) {
        std::fclose(file);
        return kRegNotFound;
    }
    *result = new tagHKEY {file, section};
    return kRegSuccess;
}

std::int32_t RegQueryValueEx(HKEY key, const char* valueName, std::int32_t* /*reserved*/,
    std::int32_t* type, char* buffer, std::int32_t* length)
{
    // The section is sought again for each query, so earlier reads on the same handle do not move
    // the starting point, and the first line with the key wins.
    if (key == nullptr || key->file == nullptr || valueName == nullptr ||
        !SeekSection(key->file, key->section.c_str()))
        return kRegNotFound;
    const std::size_t nameLength = std::strlen(valueName);
    char line[kLinePiece];
    while (std::fgets(line, sizeof line, key->file) != nullptr) {
        if (line[0] == '[')
            break;
        // For "Driver", "driver=x" matches, but "Driver2=x" and "Driver =x" do not, because "="
        // must follow the name directly.
        if (strncasecmp(line, valueName, nameLength) != 0 || line[nameLength] != '=')
            continue;
        const char* value = line + nameLength + 1;
        std::size_t n = std::strcspn(value, "\n");
        const std::int32_t room = length != nullptr ? *length : 0;
        // With no room or no buffer the key still counts as found, but 0 characters are reported
        // and the buffer is not written.
        if (room < 1 || buffer == nullptr) {
            n = 0;
        } else {
            // Room 5 and value "abcdefg": n becomes 4, the buffer holds "abcd" and a terminator,
            // and *length becomes 4.
            if (n > static_cast<std::size_t>(room - 1))
                n = static_cast<std::size_t>(room - 1);
            std::memcpy(buffer, value, n);
            buffer[n] = '\0';
        }
        if (length != nullptr)
            *length = static_cast<std::int32_t>(n);
        if (type != nullptr)
            *type = 1;
        return kRegSuccess;
    }
    // Reached at end of file or at the next header.
    return kRegNotFound;
}

std::int32_t RegCloseKey(HKEY key)
{
    if (key != nullptr) {
        if (key->file != nullptr)
            std::fclose(key->file);
        delete key;
    }
    return kRegSuccess;
}
