// A temporary HOME for tests: a fresh folder under the system's temporary
// directory that is HOME while the object lives, so that the settings file
// ".orla.ini" the code under test reads is the test's own. The destructor puts
// HOME back as it was (unset when it was unset) and removes the folder with
// everything in it.
//
// Use: construct (HOME now points at root()), write the settings and any other
// files, run the code, destroy. HOME is process-wide: objects may nest (each
// puts back what it found), but they must be destroyed in reverse order.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempHome {
public:
    // Makes the folder "orla-<tag>-XXXXXX" (a unique name; "/" in the tag
    // becomes "-") and points HOME at it. When the folder cannot be made, root() is empty and HOME
    // is left alone.
    explicit TempHome(const std::string& tag);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // root() as a string ("" when the folder could not be made).
    std::string path() const { return root_.string(); }
    bool ok() const { return !root_.empty(); }

    // Writes the user's settings file, root()/.orla.ini.
    void WriteIni(const std::string& text) const;
    // Writes a file below the root (folders made as needed) and returns its
    // path; writes nothing and returns an empty path when there is no root.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& text) const;
    // A file name below the root that nothing writes: given to the settings
    // reader as the system settings file, it keeps the machine's own out.
    std::string systemSettingsFile() const { return (root_ / "etc-orla.ini").string(); }

private:
    std::filesystem::path root_;
    bool hadHome_ = false;
    std::string oldHome_;
};

} // namespace testsupport
