// TempHome: the folder, HOME while it lives, and the files written into it.
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace testsupport {

TempHome::TempHome(const std::string& tag)
{
    // A tag may be a test's name, which can hold "/".
    std::string name = "orla-" + tag + "-XXXXXX";
    for (char& c : name)
        if (c == '/')
            c = '-';
    std::string pattern = (fs::temp_directory_path() / name).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    root_ = pattern;
    if (const char* old = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = old;
    }
    ::setenv("HOME", pattern.c_str(), 1);
}

TempHome::~TempHome()
{
    if (root_.empty())
        return;
    if (hadHome_)
        ::setenv("HOME", oldHome_.c_str(), 1);
    else
        ::unsetenv("HOME");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TempHome::WriteIni(const std::string& text) const
{
    WriteFile(".orla.ini", text);
}

fs::path TempHome::WriteFile(const std::string& relative, const std::string& text) const
{
    if (root_.empty())
        return {}; // never into the working directory
    const fs::path path = root_ / relative;
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace testsupport
