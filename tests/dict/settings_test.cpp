// The settings reader: file lookup order, ini syntax, truncation, and the
// directory search used to list dictionaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "dates/julian.h"
#include "dict/data_base.h"
#include "dict/dir_search.h"
#include "dict/envir_ini.h"
#include "dict/registry.h"
#include "support/settings_home.h"

namespace fs = std::filesystem;

namespace {

// A temporary HOME and a temporary system settings file, restored afterwards.
class SettingsFiles : public ::testing::Test {
protected:
    // The running test's name is passed to SettingsHome, so each test gets its own labelled home,
    // and the user and system files it writes do not carry over to the next test.
    SettingsFiles() : home("settings-" + std::string(TestName())) { }
    // This is static because the member initializer calls it before the fixture body runs; gtest
    // already has a current test while a TEST_F fixture is being constructed.
    static const char* TestName()
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void WriteUser(const std::string& text) { home.WriteIni(text); }
    void WriteSystem(const std::string& text) { home.WriteSystemIni(text); }
    fs::path UserFile() const { return home.root() / ".orla.ini"; }

    testsupport::SettingsHome home;
};

TEST_F(SettingsFiles, SyntaxOfSectionsAndKeys)
{
    // One file holds a key before any header, a decoy section, a header with trailing text, a
    // comment, and blank, padded and CRLF lines, so each row below checks one parsing rule against
    // the same text. "PortNumber=1" also shows that a key followed by more letters is not a match
    // for "Port".
    WriteUser("Host=outside\n"
              "[other]\n"
              "Host=wrong\n"
              "[demo] trailing text is ignored\n"
              "; a comment\n"
              "\n"
              "hOsT=first\n"
              "Host=second\n"
              "Port =10997\n"
              "PortNumber=1\n"
              " SqlTrace=Y\n"
              "Empty=\n"
              "Crlf=YES\r\n"
              "Spaces=  a b  \n"
              "Equals=a=b\n"
              "x[demo]\n"
              "InSection=yes\n"
              "[next]\n"
              "After=no\n");
    EnvirIni ini;
    // A null value means the read must fail: it returns 0, leaves the buffer alone and sets
    // kRegNotFound. Otherwise it returns the value's length.
    struct Case {
        const char* key;
        const char* value; // null: absent
    } cases[] = {
        {"Host", "first"},     // case-insensitive key, first occurrence wins
        {"Port", nullptr},     // blank before "=" does not match
        {"SqlTrace", nullptr}, // the key must start in the first column
        {"Empty", ""},         // an empty value reads as 0 characters
        {"Crlf", "YES\r"},     // only the newline is removed
        {"Spaces", "  a b  "}, // nothing else is trimmed
        {"Equals", "a=b"},     // the value starts after the first "="
        {"InSection", "yes"},  // a line not starting with "[" is no header
        {"After", nullptr},    // the section ends at the next header
        {"Missing", nullptr},
    };
    for (const auto& c : cases) {
        // The sentinel text shows whether a failed lookup wrote to the buffer.
        char buffer[64] = "untouched";
        // The section is asked for as "DEMO" while the file says "[demo]", so section names must
        // also match regardless of case.
        const std::int32_t n = ini.Read("DEMO", c.key, buffer, sizeof buffer, "ODBC.INI");
        if (c.value == nullptr) {
            EXPECT_EQ(n, 0) << c.key;
            EXPECT_STREQ(buffer, "untouched") << "buffer written only on success: " << c.key;
            EXPECT_EQ(ini.GetLastRetCode(), kRegNotFound) << c.key;
        } else {
            EXPECT_EQ(n, static_cast<std::int32_t>(std::strlen(c.value))) << c.key;
            EXPECT_STREQ(buffer, c.value) << c.key;
            EXPECT_EQ(ini.GetLastRetCode(), kRegSuccess) << c.key;
        }
    }
}

TEST_F(SettingsFiles, UserFileFirstThenSystemFileAsAWhole)
{
    WriteUser("[mine]\nHost=user\n");
    WriteSystem("[mine]\nHost=system\nPort=1\n[theirs]\nHost=etc\n");
    EnvirIni ini;
    // This overload takes a maximum length instead of a buffer and returns the value as a string,
    // or an empty string when it is absent.
    EXPECT_EQ(ini.Read("mine", "Host", 32, "ODBC.INI"), "user");
    // The user's file holds the section, so the system file is not asked.
    EXPECT_EQ(ini.Read("mine", "Port", 32, "ODBC.INI"), "");
    // "theirs" is not in the user file, so the lookup falls through to the system file, even
    // though the last argument differs from the other reads.
    EXPECT_EQ(ini.Read("theirs", "Host", 32, "ORLA"), "etc");
    // A section found in neither file gives an empty result and leaves kRegNotFound as the last
    // return code.
    EXPECT_EQ(ini.Read("nowhere", "Host", 32, "ODBC.INI"), "");
    EXPECT_EQ(ini.GetLastRetCode(), kRegNotFound);
    // A failed open is retried by the next read.
    WriteUser("[mine]\nHost=user\n[nowhere]\nHost=late\n");
    // The earlier miss is not remembered: the rewritten user file is opened again and the new
    // section is found.
    EXPECT_EQ(ini.Read("nowhere", "Host", 32, "ODBC.INI"), "late");
}

TEST_F(SettingsFiles, NoFilesAtAll)
{
    EnvirIni ini;
    char buffer[8] = "x";
    // With neither file present, the read returns 0 and the buffer keeps its "x".
    EXPECT_EQ(ini.Read("demo", "Host", buffer, sizeof buffer, "ODBC.INI"), 0);
    EXPECT_STREQ(buffer, "x");
    ::unsetenv("HOME");
    EXPECT_EQ(UserSettingsPath(), "/.orla.ini");
    EXPECT_EQ(ini.Read("demo", "Host", buffer, sizeof buffer, "ODBC.INI"), 0);
}

TEST_F(SettingsFiles, SameSectionIsOpenedOnce)
{
    WriteUser("[demo]\nHost=one\nPort=2\n");
    EnvirIni ini;
    // The first read opens the user file and keeps it open for later reads of the same section.
    EXPECT_EQ(ini.Read("demo", "Host", 32, "ODBC.INI"), "one");
    // The open file stays readable after its name is gone: no second open.
    fs::remove(UserFile());
    EXPECT_EQ(ini.Read("demo", "Port", 32, "ODBC.INI"), "2");
    // Close drops the open file, so the next read has to open it by name again and now finds
    // nothing.
    ini.Close();
    EXPECT_EQ(ini.Read("demo", "Port", 32, "ODBC.INI"), "");
}

TEST_F(SettingsFiles, TruncationAndLongLines)
{
    // The line "Long=" plus 300 characters is longer than one 254-character piece. The first piece
    // holds 5 key characters and 249 value characters; the other 51 'v's form a line with no "=".
    const std::string longValue(300, 'v');
    WriteUser("[demo]\n"
              "Short=abcdefgh\n"
              "Long=" +
        longValue +
        "\n"
        "Fits=" +
        std::string(249, 'w') +
        "\n"
        "Last=no newline at the end");
    EnvirIni ini;
    char small[5];
    // A 5-byte buffer holds 4 characters and a terminator. The return is the number copied, 4, not
    // the value's full length of 8.
    EXPECT_EQ(ini.Read("demo", "Short", small, sizeof small, "ODBC.INI"), 4);
    EXPECT_STREQ(small, "abcd");
    // A line is read in pieces of 254 characters: the value is cut there and
    // the rest of the line is seen as a line of its own.
    EXPECT_EQ(ini.Read("demo", "Long", 4096, "ODBC.INI"), std::string(249, 'v'));
    // "Fits=" plus 249 characters is exactly 254, so the value fills one piece and comes back
    // whole.
    EXPECT_EQ(ini.Read("demo", "Fits", 4096, "ODBC.INI"), std::string(249, 'w'));
    // The last line has no newline and is still read whole.
    EXPECT_EQ(ini.Read("demo", "Last", 4096, "ODBC.INI"), "no newline at the end");
    char none[1] = {'z'};
    // With a size of 0, nothing is written, not even a terminator, and the read returns 0.
    EXPECT_EQ(ini.Read("demo", "Short", none, 0, "ODBC.INI"), 0);
    EXPECT_EQ(none[0], 'z');
}

TEST_F(SettingsFiles, TwoReadersOnOneFile)
{
    WriteUser("[dsn]\nSubDSN=sub\n[sub]\nFilePrefix=/data\n");
    EnvirIni dsn;
    EnvirIni sub;
    // The first reader's result names the section for the second reader, as a sub section lookup
    // would.
    const std::string subName = dsn.Read("dsn", "SubDSN", 33, "ODBC.INI");
    EXPECT_EQ(sub.Read(subName.c_str(), "FilePrefix", 4096, "ORLA"), "/data");
    // Reading through the second reader leaves the first one's state alone, and its next read
    // still succeeds.
    EXPECT_EQ(dsn.Read("dsn", "SubDSN", 33, "ODBC.INI"), "sub");
}

TEST_F(SettingsFiles, ConnectionSettings)
{
    WriteUser("[demo]\n"
              "SubDSN=shop\n"
              "Replace=$ROOT=/srv/shop $OLD=/old\n"
              "FileSuffix=read from the SUB section only\n"
              "[shop]\n"
              "Font=oem\n"
              "CblFlags=-x -Dcn -Dcm\n"
              "SignedIndex=yes\n"
              "StringsNotNull=YES\r\n"
              "FilePrefix=$ROOT/data \"/my files\"\n"
              "FileSuffix=dat\n"
              "FileCase=2\n"
              "ReadOnly=no\n"
              "JulianBaseDate=1900/01/01\n"
              "MaxOpenCache=3\n");
    EnvirIni ini;
    DataBase db;
    db.dsn.puts("demo");
    // From the dsn section, ReadSettings takes SubDSN and the Replace pairs. The connection values
    // come from the sub section named there.
    const CatalogSettings settings = db.ReadSettings(ini);
    EXPECT_STREQ(settings.subSection.gets(), "shop");
    EXPECT_EQ(settings.fileCase, 2);
    EXPECT_FALSE(settings.readOnlyDefault);
    EXPECT_TRUE(db.oem);
    EXPECT_TRUE(db.cblFlags);
    EXPECT_TRUE(db.cblFlagsM) << "-Dcm is looked for first";
    EXPECT_FALSE(db.cblFlagsN);
    EXPECT_TRUE(db.signedIndex);
    EXPECT_FALSE(db.stringsNotNull) << "the carriage return stays in the value";
    ASSERT_EQ(db.filePrefixes.Count(), 2);
    // "$ROOT" was replaced by its value from the Replace line, and the quoted prefix keeps its
    // blank.
    EXPECT_STREQ(db.filePrefixes.GetAt(0)->gets(), "/srv/shop/data");
    EXPECT_STREQ(db.filePrefixes.GetAt(1)->gets(), "/my files");
    EXPECT_STREQ(db.fileSuffix.gets(), "dat");
    // The slash-separated date in the file must give the same base as the dash-separated text
    // passed here.
    EXPECT_EQ(db.julianBase, JulianBaseFromText("1900-01-01"));
    EXPECT_EQ(db.maxOpenCache, 3);
}

TEST_F(SettingsFiles, ConnectionSettingDefaults)
{
    WriteSystem("[other]\nCblFlags=-Dci\n[demo]\nCblFlags=-Dci\nMaxOpenCache=99999999999\n");
    EnvirIni ini;
    DataBase db;
    db.dsn.puts("demo");
    const CatalogSettings settings = db.ReadSettings(ini);
    // Without SubDSN, the sub section is the dsn section itself.
    EXPECT_STREQ(settings.subSection.gets(), "demo");
    EXPECT_EQ(settings.fileCase, 0);
    EXPECT_TRUE(settings.readOnlyDefault);
    // "-Dci" sets the general flag but neither the M nor the N variant.
    EXPECT_TRUE(db.cblFlags);
    EXPECT_FALSE(db.cblFlagsM);
    EXPECT_FALSE(db.cblFlagsN);
    EXPECT_FALSE(db.oem);
    ASSERT_EQ(db.filePrefixes.Count(), 1);
    // With no FilePrefix, the single prefix is ".".
    EXPECT_STREQ(db.filePrefixes.GetAt(0)->gets(), ".");
    // 6 is the value a new DataBase starts with, so an absent JulianBaseDate leaves it unchanged.
    EXPECT_EQ(db.julianBase, 6);
    // A MaxOpenCache too large for 32 bits is read as INT32_MAX.
    EXPECT_EQ(db.maxOpenCache, INT32_MAX);
}

TEST(RegistryFunctions, HeaderAndHandle)
{
    // A header must start in the first column and name the section in full, ignoring case, with a
    // closing bracket. Text after "]" is allowed.
    EXPECT_TRUE(FindSec("demo", "[DEMO]\n"));
    EXPECT_TRUE(FindSec("demo", "[demo]x"));
    EXPECT_FALSE(FindSec("demo", "[demos]"));
    EXPECT_FALSE(FindSec("demo", " [demo]"));
    EXPECT_FALSE(FindSec("demo", "[dem"));
    // The nonzero starting value shows that a failed open writes null into the handle.
    HKEY key = reinterpret_cast<HKEY>(0x1);
    EXPECT_EQ(RegOpenKeyEx(SettingsRoot::System, nullptr, 0, 0, &key), kRegNotFound);
    EXPECT_EQ(key, nullptr);
    std::int32_t length = 10;
    char buffer[10];
    // Querying a null handle reports not found instead of success.
    EXPECT_EQ(RegQueryValueEx(nullptr, "Host", nullptr, nullptr, buffer, &length), kRegNotFound);
    // Closing a null handle succeeds.
    EXPECT_EQ(RegCloseKey(nullptr), kRegSuccess);
}

TEST(DirSearch, Patterns)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.???", "A.XFD", true},
        {"*.???", "b.xml", true},
        {"*.???", "README", false},
        {"*.???", "x.json", false},
        {"*.???", "x.js", false},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"?", "ab", false},
        {"\\*x", "*x", true},
        {"\\*x", "ax", false},
        {"ABC", "abc", false},
        {"abc  ", "abc", true},
        {"abc", "abc   ", true},
        {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    // Per the table: "?" is exactly one character, "*" is any run including none, letters are
    // compared with case, "\\*" is a literal star, and trailing blanks on either side are ignored.
    // The last row has many stars and a name with no 'b', so every way of placing the stars must
    // be ruled out before it returns false.
    for (const auto& c : cases)
        EXPECT_EQ(MatchFileName(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(DirSearch, ListsMatchingEntries)
{
    // The process id in the name keeps concurrent test processes apart.
    const fs::path dir = fs::temp_directory_path() / ("orla-dir-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"A.XFD", "b.xml", "c", "d.long", "e.x"})
        std::ofstream(dir / name) << "x";
    std::set<std::string> found;
    find_t rec;
    const std::string pattern = dir.string() + "/*.???";
    // _dos_findfirst returns 0 and fills rec on a match. _dos_findnext keeps using the same record
    // until it returns nonzero.
    for (int rc = _dos_findfirst(pattern.c_str(), 0, &rec); rc == 0; rc = _dos_findnext(&rec))
        found.insert(rec.name);
    EXPECT_EQ(found, (std::set<std::string> {"A.XFD", "b.xml"}));
    // When the search runs out, the record's name and directory are reset to null.
    EXPECT_EQ(rec.name, nullptr);
    EXPECT_EQ(rec.dir, nullptr);

    // A search may stop early; the record releases the directory itself.
    {
        find_t early;
        EXPECT_EQ(_dos_findfirst(pattern.c_str(), 0, &early), 0);
    }
    // A directory that does not exist makes the first call fail.
    EXPECT_NE(_dos_findfirst((dir / "missing" / "*").c_str(), 0, &rec), 0);

    // A pattern without a slash searches the current directory.
    const fs::path cwd = fs::current_path();
    // The working directory is process-wide, so it is restored before the folder is removed.
    fs::current_path(dir);
    EXPECT_EQ(_dos_findfirst("A.XFD", 0, &rec), 0);
    EXPECT_STREQ(rec.name, "A.XFD");
    fs::current_path(cwd);
    fs::remove_all(dir);
}

} // namespace
