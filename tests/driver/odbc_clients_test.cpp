// Real ODBC clients through the unixODBC driver manager and the Orla driver
// against the demo data source on a real brindle: isql runs a script whose
// output is compared, pyodbc runs a whole session (pyodbc_session.py), and the
// driver itself reaches a socket-activated server over TCP.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>

#include "loopback_listener.h"
#include "e2e/demo_source.h"
#include "support/brindle_process.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

class OdbcClientsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        demo_ = DemoSource::start(error).release();
        ASSERT_NE(demo_, nullptr) << error;
        const std::string home = demo_->home();
        // The driver manager's own trace is on: the tests read it for the password.
        std::ofstream(home + "/odbcinst.ini")
            << "[ODBC]\nTrace=Yes\nTraceFile=" << home
            << "/odbc-trace.log\n\n[Orla]\nDriver=" << ORLA_DRIVER_LIBRARY << "\n";
        std::ofstream(home + "/odbc.ini")
            << "[demo]\nDriver=Orla\nServerPath=" << programPath("orla-server") << "\n";
    }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }

    // Runs a shell command with the driver manager pointed at the test's
    // settings, bounded in time so that a hang fails instead of waiting.
    static CommandRun run(const std::string& command, const std::string& input = "/dev/null")
    {
        const std::string home = demo_->home();
        std::string env = "ODBCSYSINI=" + shellQuoted(home) +
            " ODBCINI=" + shellQuoted(home + "/odbc.ini") + " HOME=" + shellQuoted(home);
        // A sanitized driver needs the sanitizer's runtime loaded first in the
        // (uninstrumented) client; the clients' own leaks are not ours.
        if (std::string(ORLA_DRIVER_SANITIZER_RUNTIME) != "")
            env += " LD_PRELOAD=" + shellQuoted(ORLA_DRIVER_SANITIZER_RUNTIME) +
                " ASAN_OPTIONS=detect_leaks=0";
        const std::string err = home + "/stderr.txt";
        const std::string full =
            env + " timeout 120 " + command + " <" + shellQuoted(input) + " 2>" + shellQuoted(err);
        CommandRun result;
        FILE* pipe = popen(full.c_str(), "r");
        if (pipe == nullptr)
            return result;
        std::array<char, 4096> buffer;
        std::size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.out.append(buffer.data(), n);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = readFile(err);
        return result;
    }

    static DemoSource* demo_;
};

DemoSource* OdbcClientsTest::demo_ = nullptr;

TEST_F(OdbcClientsTest, IsqlRunsAScriptWithQueriesErrorsAndCatalog)
{
    const std::string source = ORLA_TEST_SOURCE_DIR "/tests/driver/";
    const CommandRun r = run(std::string("isql -b -v demo ") + e2e::kUser + " " + e2e::kPassword,
        source + "isql_session.sql");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, readFile(source + "isql_session.expected"));
    EXPECT_NE(r.err.find("Could not SQLPrepare"), std::string::npos) << r.err;
}

TEST_F(OdbcClientsTest, IsqlReportsARefusedLoginAndAnUnknownDataSource)
{
    CommandRun r = run(std::string("isql -b -v demo ") + e2e::kUser + " wrong-password");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("[08001]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cannot connect to Brindle File Server"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("wrong-password"), std::string::npos);

    r = run("isql -b -v nosuch alice x");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("IM002"), std::string::npos) << r.out;

    const std::string trace = readFile(demo_->home() + "/odbc-trace.log");
    EXPECT_NE(trace.find("SQLConnect"), std::string::npos);
    EXPECT_EQ(trace.find("wrong-password"), std::string::npos);
}

// The same session with rows read ahead (the default) and without.
TEST_F(OdbcClientsTest, PyodbcSession)
{
    for (const char* extra : {"", ";Rowsets=0"}) {
        SCOPED_TRACE(extra);
        const CommandRun r =
            run("/usr/bin/python3 " ORLA_TEST_SOURCE_DIR "/tests/driver/pyodbc_session.py " +
                shellQuoted(programPath("orla-server")) + " " + e2e::kUser + " " + e2e::kPassword +
                " " + shellQuoted(demo_->home() + "/odbc-trace.log") + " " + shellQuoted(extra));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "pyodbc session: ok\n") << r.err;
    }
}

// isql connecting with a connection string reads its script the same without
// reading ahead.
TEST_F(OdbcClientsTest, IsqlRunsTheScriptAlikeWithoutReadingAhead)
{
    const std::string source = ORLA_TEST_SOURCE_DIR "/tests/driver/";
    const CommandRun r = run(std::string("isql -b -v -k 'DSN=demo;UID=") + e2e::kUser +
            ";PWD=" + e2e::kPassword + ";Rowsets=0'",
        source + "isql_session.sql");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, readFile(source + "isql_session.expected"));
}

// The driver without the driver manager: Server=host:port reaches a server that
// a socket-activation service starts for the connection, and bound columns
// come back with the row.
TEST_F(OdbcClientsTest, DriverReachesASocketActivatedServerOverTcp)
{
    static void* const library = dlopen(ORLA_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto find = [](const char* name) { return dlsym(library, name); };
    const auto allocEnv = reinterpret_cast<decltype(&SQLAllocEnv)>(find("SQLAllocEnv"));
    const auto allocConnect = reinterpret_cast<decltype(&SQLAllocConnect)>(find("SQLAllocConnect"));
    const auto driverConnect =
        reinterpret_cast<decltype(&SQLDriverConnect)>(find("SQLDriverConnect"));
    const auto allocStmt = reinterpret_cast<decltype(&SQLAllocStmt)>(find("SQLAllocStmt"));
    const auto execDirect = reinterpret_cast<decltype(&SQLExecDirect)>(find("SQLExecDirect"));
    const auto bindCol = reinterpret_cast<decltype(&SQLBindCol)>(find("SQLBindCol"));
    const auto fetch = reinterpret_cast<decltype(&SQLFetch)>(find("SQLFetch"));
    const auto colAttributes =
        reinterpret_cast<decltype(&SQLColAttributes)>(find("SQLColAttributes"));
    const auto freeStmt = reinterpret_cast<decltype(&SQLFreeStmt)>(find("SQLFreeStmt"));
    const auto disconnect = reinterpret_cast<decltype(&SQLDisconnect)>(find("SQLDisconnect"));
    const auto freeConnect = reinterpret_cast<decltype(&SQLFreeConnect)>(find("SQLFreeConnect"));
    const auto freeEnv = reinterpret_cast<decltype(&SQLFreeEnv)>(find("SQLFreeEnv"));

    LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    pid_t server = -1;
    std::thread accept([&] { server = listener.serveOne(); });

    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    ASSERT_EQ(allocEnv(&env), SQL_SUCCESS);
    ASSERT_EQ(allocConnect(env, &dbc), SQL_SUCCESS);
    std::string text = "DSN=demo;Server=127.0.0.1:" + std::to_string(listener.port()) +
        ";UID=" + e2e::kUser + ";PWD=" + e2e::kPassword;
    SQLCHAR out[256] = {};
    SQLSMALLINT outLength = 0;
    const SQLRETURN connected = driverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
        SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    accept.join();
    ASSERT_EQ(connected, SQL_SUCCESS);
    const std::string completed = reinterpret_cast<char*>(out);
    EXPECT_EQ(
        completed, "DSN=demo;UID=alice;Server=127.0.0.1:" + std::to_string(listener.port()) + ";");

    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(allocStmt(dbc, &stmt), SQL_SUCCESS);
    std::string query = "SELECT CUST_NAME, CUST_ID FROM CUSTOMER WHERE CUST_ID < 10020";
    ASSERT_EQ(execDirect(stmt, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS), SQL_SUCCESS);
    // Column attributes as the driver manager asks them for SQLColAttribute:
    // a name cut to the buffer, and numbers.
    char label[5] = {};
    SQLSMALLINT labelLength = 0;
    SQLLEN number = -1;
    EXPECT_EQ(colAttributes(stmt, 1, SQL_COLUMN_LABEL, label, sizeof label, &labelLength, &number),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(label, "CUST");
    EXPECT_EQ(labelLength, 9);
    ASSERT_EQ(
        colAttributes(stmt, 1, SQL_COLUMN_DISPLAY_SIZE, nullptr, 0, nullptr, &number), SQL_SUCCESS);
    EXPECT_EQ(number, 30);
    ASSERT_EQ(
        colAttributes(stmt, 2, SQL_COLUMN_UNSIGNED, nullptr, 0, nullptr, &number), SQL_SUCCESS);
    EXPECT_TRUE(number == SQL_TRUE || number == SQL_FALSE) << number;

    char name[8] = {};
    SQLINTEGER id = 0;
    SQLLEN nameLength = 0, idLength = 0;
    ASSERT_EQ(bindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    ASSERT_EQ(bindCol(stmt, 2, SQL_C_LONG, &id, 0, &idLength), SQL_SUCCESS);
    // The name does not fit: the row comes with 01004 and the whole length.
    ASSERT_EQ(fetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(name, "O'Brien");
    EXPECT_EQ(nameLength, 19);
    EXPECT_EQ(id, 10007);
    ASSERT_EQ(fetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(name, "Doyle T");
    EXPECT_EQ(id, 10014);
    EXPECT_EQ(fetch(stmt), SQL_NO_DATA_FOUND);
    EXPECT_EQ(freeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(freeConnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(freeEnv(env), SQL_SUCCESS);
    // The server ended with the session.
    ASSERT_GT(server, 0);
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
