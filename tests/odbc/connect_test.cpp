// SQLConnect in process, up to the file-server login: argument checks, the
// data source's settings, a file server that cannot be reached, and the trace
// line that never shows the password.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "dict/data_base.h"
#include "dict/registry.h"
#include "diag/error_queue.h"
#include "diag/log.h"
#include "odbc/odbc_api.h"
#include "support/brindle_process.h"
#include "support/settings_home.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, because the
// stream state is not checked.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh settings home and a newly allocated environment and connection. The error
// queue is emptied before and after each test, so one test's diagnostics never reach another.
// TearDown also closes the trace, turns it off and deletes the log file, because one test switches
// tracing on.
class OdbcConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tempHome.ok());
        home = tempHome.path();
        DelError(nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override
    {
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        DelError(nullptr, nullptr, nullptr);
        Trace.Close();
        Trace.SetOn(false);
        std::filesystem::remove(Log::FileName());
    }

    void settings(const std::string& text) { tempHome.WriteIni(text); }

    // Each call takes the next diagnostic on the connection, so a second call after a single error
    // returns "none". A nonzero SQLError return means nothing is left, and the optional message
    // receives the diagnostic's text.
    std::string nextState(std::string* message = nullptr)
    {
        char state[6] = {};
        char text[512] = {};
        std::int32_t native = 0;
        std::int16_t length = 0;
        if (SQLError(nullptr, dbc, nullptr, state, &native, text, sizeof text, &length) != 0)
            return "none";
        if (message != nullptr)
            *message = text;
        return state;
    }

    // The connection handle is the driver's DataBase object, so tests read the settings SQLConnect
    // stored on it directly, even when the connect fails.
    DataBase& connection() { return *static_cast<DataBase*>(dbc); }

    testsupport::SettingsHome tempHome {"odbc"};
    std::string home;
    PObject* env = nullptr;
    PObject* dbc = nullptr;
};

TEST_F(OdbcConnect, ADataSourceWithoutSettingsIsNotFound)
{
    EXPECT_EQ(SQLConnect(dbc, "nosuch", SQL_NTS, "alice", SQL_NTS, "pw", SQL_NTS), SQL_ERROR);
    std::string message;
    EXPECT_EQ(nextState(&message), "IM002");
    EXPECT_EQ(message,
        "[Calvora][CalvoraORLA driver]Data source name not found and no default driver specified");
    EXPECT_EQ(nextState(), "none");
}

TEST_F(OdbcConnect, NegativeLengthsOtherThanNtsAreRefusedForPresentStrings)
{
    struct Case {
        const char* user;
        std::int16_t dsnLength, userLength, passwordLength;
        const char* state;
    };
    // Only negative lengths other than SQL_NTS are refused, with S1090. Every accepted case goes
    // on to the data-source lookup and fails there with IM002, which shows that the length check
    // passed. An absent user string skips the check, and lengths 2, 0 and 1 are taken as given.
    const Case cases[] = {
        {"alice", SQL_NTS, SQL_NTS, SQL_NTS, "IM002"},
        {"alice", SQL_NTS, -1, SQL_NTS, "S1090"},
        {"alice", -2, SQL_NTS, SQL_NTS, "S1090"},
        {"alice", SQL_NTS, SQL_NTS, -100, "S1090"},
        {nullptr, SQL_NTS, -1, SQL_NTS, "IM002"}, // an absent string may have any length
        {"alice", 2, 0, 1, "IM002"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLConnect(dbc, "ds", c.dsnLength, c.user, c.userLength, "pw", c.passwordLength),
            SQL_ERROR);
        EXPECT_EQ(nextState(), c.state) << (c.user ? c.user : "null") << " " << c.dsnLength << " "
                                        << c.userLength << " " << c.passwordLength;
        DelError(nullptr, nullptr, nullptr);
    }
}

TEST_F(OdbcConnect, LengthsPickTheDataSourceNameAndNeverReadPastItsEnd)
{
    settings("[abc]\nCharSet=OEM\n");
    // Three characters of a longer name, then a length far beyond a short one.
    EXPECT_EQ(SQLConnect(dbc, "abcdef", 3, "", SQL_NTS, "", SQL_NTS), SQL_ERROR);
    // The settings section is named only by the first three characters, so oem turning true shows
    // that the explicit length was honoured.
    EXPECT_TRUE(connection().oem);
    // The flag is reset so that the second connect must set it again.
    connection().oem = false;
    const char shortName[] = "abc";
    // The length of 3000 runs far past the 4-byte array, yet the name still resolves to "abc", so
    // reading stops at the terminating NUL.
    EXPECT_EQ(SQLConnect(dbc, shortName, 3000, "", SQL_NTS, "", SQL_NTS), SQL_ERROR);
    EXPECT_TRUE(connection().oem);
}

TEST_F(OdbcConnect, CharSetAndOpenFileCacheSettings)
{
    struct Case {
        const char* charSet;
        bool oem;
    };
    // CharSet matches "oem" in any letter case or the value "2". A longer word, another name or an
    // empty value leaves oem false.
    const Case cases[] = {
        {"oem", true}, {"OEM", true}, {"2", true}, {"OEMX", false}, {"ANSI", false}, {"", false}};
    for (const Case& c : cases) {
        settings(std::string("[ds]\nCharSet=") + c.charSet + "\nMaxOpenCache=25\n");
        // Both fields are preset to other values, so each case proves that SQLConnect wrote them
        // before the connection failed.
        connection().oem = false;
        connection().maxOpenCache = 10;
        EXPECT_EQ(SQLConnect(dbc, "ds", SQL_NTS, "", SQL_NTS, "", SQL_NTS), SQL_ERROR);
        EXPECT_EQ(connection().oem, c.oem) << c.charSet;
        EXPECT_EQ(connection().maxOpenCache, 25) << c.charSet;
    }
}

TEST_F(OdbcConnect, ConnectingToAnotherSourceTakesItsDefaults)
{
    settings("[first]\nCharSet=OEM\nMaxOpenCache=25\n[second]\nHost=nowhere\n");
    EXPECT_EQ(SQLConnect(dbc, "first", SQL_NTS, "", SQL_NTS, "", SQL_NTS), SQL_ERROR);
    EXPECT_TRUE(connection().oem);
    EXPECT_EQ(connection().maxOpenCache, 25);
    // After a disconnect, a source without CharSet or MaxOpenCache returns these to false and 10
    // rather than keeping the first source's values.
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLConnect(dbc, "second", SQL_NTS, "", SQL_NTS, "", SQL_NTS), SQL_ERROR);
    EXPECT_FALSE(connection().oem);
    EXPECT_EQ(connection().maxOpenCache, 10);
}

TEST_F(OdbcConnect, AFileServerThatCannotBeReached)
{
    // The test relies on nothing answering at the port from e2e::free_port, so the login fails
    // after the settings are read.
    settings("[ds]\nEfdDirectory=" + home +
        "\nHost=127.0.0.1\nPort=" + std::to_string(e2e::free_port()) + "\n");
    EXPECT_EQ(SQLConnect(dbc, "ds", SQL_NTS, "alice", SQL_NTS, "pw", SQL_NTS), SQL_ERROR);
    std::string message;
    EXPECT_EQ(nextState(&message), "08001");
    const std::string expected = "[Calvora][CalvoraORLA driver]Unable to establish connection: "
                                 "Cannot connect to Brindle File Server: error #147. ";
    // Only the prefix is compared, because the text that follows comes from the connection failure
    // and is only required to be non-empty.
    EXPECT_EQ(message.substr(0, expected.size()), expected);
    EXPECT_GT(message.size(), expected.size()) << "the connection failure text follows";
    EXPECT_EQ(connection().dsn.length(), 0) << "a failed login leaves the connection unconnected";
}

TEST_F(OdbcConnect, TheTraceLineShowsAnEmptyPassword)
{
    struct Case {
        const char* value;
        bool traced;
    };
    // Only the exact value "Yes" turns tracing on. Lowercase "yes" does not, unlike CharSet, which
    // ignores letter case.
    const Case cases[] = {{"No", false}, {"", false}, {"yes", false}, {"Yes", true}};
    const std::string secret = "s3cr3t-pass";
    for (const Case& c : cases) {
        settings(std::string("[ds]\nSqlTrace=") + c.value + "\n");
        EXPECT_EQ(
            SQLConnect(dbc, "ds", SQL_NTS, "alice", SQL_NTS, secret.c_str(), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(Trace.IsOn(), c.traced) << c.value;
    }
    // Only the "Yes" case writes a trace line. In it, the data source name and user appear with
    // their lengths 2 and 5, the password appears as '' while its real length of 11 is still
    // given, and the call returns -1.
    const std::string trace = readFile(Log::FileName());
    const std::string line = "SQLConnect(0x";
    const std::string tail = ",'ds',2,'alice',5,''," + std::to_string(secret.size()) + ")=-1\n";
    EXPECT_NE(trace.find(line), std::string::npos) << trace;
    EXPECT_NE(trace.find(tail), std::string::npos) << trace;
    // The password text must appear nowhere in the log, not just on the SQLConnect line.
    EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
}

} // namespace
