// A registry-style view of the settings files: a key path names a section
// of "orla.ini" in the user's home directory or in /etc; a value is one
// "key=value" line of that section.
//
// Syntax: a section starts at a line "[name]" (name compared without case,
// anything after "]" ignored) and ends at the next line starting with "[".
// A setting is a line "key=value" with the key in the first column (compared
// without case) and "=" right after it; the value is the rest of the line
// without its newline, nothing else trimmed. The first line with a key wins.
// Lines are read in pieces of at most 254 characters; a longer line is seen
// as several lines.
//
// Return codes are those of the registry: 0 success, 2 not found.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr std::int32_t kRegSuccess = 0;
inline constexpr std::int32_t kRegNotFound = 2;

// Which settings file a key is opened in.
enum class SettingsRoot { User = 0, System = 1 };

// An open key: the settings file and the section name. Owned by the caller
// of RegOpenKeyEx and released with RegCloseKey.
struct tagHKEY {
    std::FILE* file = nullptr;
    std::string section;
};
using HKEY = tagHKEY*;

// The user's file: "$HOME/.orla.ini" ("" for an unset HOME).
std::string UserSettingsPath();

// The system file, "/etc/orla.ini" unless replaced by SetSystemSettingsPath.
std::string SystemSettingsPath();

// Replaces the path of the system file (tests point it at a temporary file);
// a null path restores "/etc/orla.ini".
void SetSystemSettingsPath(const char* path);

// True when `line` is the header line of `section`.
bool FindSec(const char* section, const char* line);

// Opens the section named by the last "\"-separated component of keyPath in
// the file of `root`. On success stores a new handle in *result and returns
// 0; when the file or the section does not exist stores null and returns 2.
std::int32_t RegOpenKeyEx(SettingsRoot root, const char* keyPath, std::int32_t reserved,
    std::int32_t access, HKEY* result);

// Looks up `valueName` in the handle's section. On success copies at most
// *length - 1 characters of the value and a terminator into `buffer`, stores
// the count copied in *length and 1 (a string) in *type, and returns 0.
// Returns 2, leaving the buffer alone, when the key is missing.
std::int32_t RegQueryValueEx(HKEY key, const char* valueName, std::int32_t* reserved,
    std::int32_t* type, char* buffer, std::int32_t* length);

// Closes the file and frees the handle (null is allowed). Returns 0.
std::int32_t RegCloseKey(HKEY key);
