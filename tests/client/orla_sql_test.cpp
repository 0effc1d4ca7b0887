// orla-sql: the shell's output over canned replies, and the program itself —
// its command line, exit statuses, and that the password never shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "loopback_listener.h"
#include "rpc/corba.h"
#include "server_paths.h"
#include "support/temp_home.h"
#include "sql_shell.h"
#include "wire_fixture.h"

extern char** environ;

namespace {

Any* textAny(const char* text)
{
    // The Any and its string are allocated with calloc and strdup. They are freed with
    // CORBA_Object_delete once the replies are joined into bytes.
    auto* any = static_cast<Any*>(std::calloc(1, sizeof(Any)));
    any->type = &TCD_string;
    any->value = strdup(text);
    return any;
}

Bytes describeReply(std::uint32_t id, const char* name)
{
    const std::int32_t rc = 0;
    const auto length = static_cast<std::int16_t>(std::strlen(name));
    const std::int16_t type = 1, scale = 0, nullable = 1;
    const std::uint32_t size = 30;
    // The fields, in the order the reply carries them: rc, the name and its length, type 1, size
    // 30, scale 0 and nullable 1.
    return okReply(
        ClientOp::DescribeCol, id, {&rc, name, &length, &type, &size, &scale, &nullable});
}

Bytes handleReply(ClientOp op, std::uint32_t id, std::uint32_t handle)
{
    const std::int32_t rc = 0;
    // A successful reply that carries the new handle.
    return okReply(op, id, {&rc, &handle});
}

Bytes errorReply(
    std::uint32_t id, std::int32_t rc, const char* state, std::int32_t native, const char* message)
{
    const auto length = static_cast<std::int16_t>(std::strlen(message));
    // An rc of 100 makes the reply mark the end of the diagnostics.
    return okReply(ClientOp::Error, id, {&rc, state, &native, message, &length});
}

TEST(SqlShell, PrintsRowsAndDiagnosticsAsTheServerHandsThemOut)
{
    Any* row[] = {textAny("Smith"), nullptr};
    row[1] = static_cast<Any*>(std::calloc(1, sizeof(Any)));
    row[1]->type = &TCD_null;
    CommAttr attrs[] = {{5, 1, 30, 0}, {-1, 1, 10, 2}};
    void* attrPointers[] = {&attrs[0], &attrs[1]};
    Sequence anySeq {2, row}, attrSeq {2, attrPointers};
    const std::int32_t ok = 0, two = 2, noData = 100;
    const std::int16_t columns = 2;
    // The replies are read in order, ids 0 to 18, one for each call the shell makes. Fetch with
    // 100 ends the rows, ExecDirect with -1 fails the second query, and the third Error reply ends
    // its diagnostics.
    Bytes replies = join({handleReply(ClientOp::AllocEnv, 0, 1),
        handleReply(ClientOp::AllocConnect, 1, 2), zeroReply(ClientOp::Connect, 2, 0),
        handleReply(ClientOp::AllocStmt, 3, 3), zeroReply(ClientOp::ExecDirect, 4, 0),
        okReply(ClientOp::NumResultCols, 5, {&ok, &columns}), describeReply(6, "NAME"),
        describeReply(7, "BALANCE"), okReply(ClientOp::Fetch, 8, {&ok, &two}),
        okReply(ClientOp::GetAllData, 9, {&ok, &anySeq, &attrSeq}),
        okReply(ClientOp::Fetch, 10, {&noData, &two}), zeroReply(ClientOp::FreeStmt, 11, 0),
        zeroReply(ClientOp::ExecDirect, 12, -1),
        errorReply(13, 0, "S0022", -515, "[Calvora][CalvoraORLA driver]Column not found: X"),
        errorReply(14, 0, "37000", -512, "[Calvora][CalvoraORLA driver]Syntax error"),
        errorReply(15, 100, "00000", 0, ""), zeroReply(ClientOp::FreeStmt, 16, 0),
        zeroReply(ClientOp::Disconnect, 17, 0), zeroReply(ClientOp::FreeConnect, 18, 0)});
    // The reply bytes were already built by join, so the row values are no longer needed.
    for (Any* a : row)
        CORBA_Object_delete(a, &TCD_any);

    MemorySession s(std::move(replies));
    std::ostringstream out, err;
    double now = 10.0;
    // Each clock reading adds 0.125, so the readings before and after a query differ by 0.125.
    // That difference is printed as "0.125 s".
    SqlShell shell(s.client, out, err, OutputFormat::Aligned, [&now] { return now += 0.125; });
    ASSERT_TRUE(shell.connect("demo", "me", "s3cret")) << err.str();
    EXPECT_TRUE(shell.run("SELECT NAME, BALANCE FROM CUSTOMER"));
    // run returns false when the statement answers SQL_ERROR.
    EXPECT_FALSE(shell.run("SELECT X FROM CUSTOMER"));
    EXPECT_TRUE(shell.finish()) << err.str();

    // Each column is as wide as its widest entry: NAME (4) against Smith (5) gives 5, and BALANCE
    // (7) against NULL gives 7. The last column is not padded.
    EXPECT_EQ(out.str(),
        "NAME  | BALANCE\n"
        "------+--------\n"
        "Smith | NULL\n"
        "(1 row, 0.125 s)\n");
    EXPECT_EQ(err.str(),
        "orla-sql: connected to demo\n"
        "orla-sql: SQLExecDirect answered SQL_ERROR\n"
        "orla-sql: S0022 (-515) [Calvora][CalvoraORLA driver]Column not found: X\n"
        "orla-sql: 37000 (-512) [Calvora][CalvoraORLA driver]Syntax error\n");
    const auto sent = s.sent();
    // There is one request for each of the 19 replies. The first SQLError request, sent[13],
    // carries statement handle 3 as its third argument.
    ASSERT_EQ(sent.size(), 19u);
    EXPECT_EQ(sent[4]->operation, "SQLExecDirect");
    EXPECT_STREQ(sent[4]->text(2), "SELECT NAME, BALANCE FROM CUSTOMER");
    EXPECT_EQ(sent[13]->in<std::uint32_t>(3), 3u); // diagnostics asked of the statement
    EXPECT_EQ(sent[18]->operation, "SQLFreeConnect");
    // After SQLFreeConnect the session counts as ended.
    EXPECT_EQ(s.session.state(), ServerSession::State::Ended);
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s)
{
    // Single-quotes the text for the shell. An embedded quote becomes '\'', so it's becomes
    // 'it'\''s'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OrlaSqlProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tempHome_.ok()); }

    RunResult run(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        const std::string in = home_ + "/stdin", out = home_ + "/stdout", err = home_ + "/stderr";
        std::ofstream(in) << input;
        std::string command = quoted(orlaSqlPath());
        for (const std::string& a : arguments)
            command += " " + quoted(a);
        command += " <" + quoted(in) + " >" + quoted(out) + " 2>" + quoted(err);
        // Standard input, output and error go through files under home_. An exit by signal shows
        // as status -1.
        const int status = std::system(command.c_str());
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }
    std::string passwordFile(const std::string& password)
    {
        const std::string path = home_ + "/password";
        std::ofstream(path) << password << "\nsecond line\n";
        return path;
    }

    testsupport::TempHome tempHome_ {"client"};
    // This must be declared after tempHome_, because members are initialized in declaration order.
    const std::string home_ = tempHome_.path();
};

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.name));
}

class OrlaSqlUsage : public OrlaSqlProgram, public ::testing::WithParamInterface<UsageCase> { };

TEST_P(OrlaSqlUsage, ExitsWithStatusTwoAndSaysWhy)
{
    const RunResult r = run(GetParam().arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: "), std::string::npos);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Shell, OrlaSqlUsage,
    ::testing::Values(UsageCase {"NoArguments", {}, "--dsn is required"},
        UsageCase {"NoDsn", {"--user", "u", "select 1"}, "--dsn is required"},
        UsageCase {"PasswordOnCommandLine", {"--dsn", "d", "--password", "hunter2"},
            "--password-file only"},
        UsageCase {
            "PasswordWithEquals", {"--dsn", "d", "--password=hunter2"}, "--password-file only"},
        UsageCase {"UnknownOption", {"--dsn", "d", "--bogus"}, "unknown option --bogus"},
        UsageCase {"MissingValue", {"--dsn"}, "--dsn needs a value"},
        UsageCase {"TcpWithoutPort", {"--dsn", "d", "--tcp", "localhost"}, "HOST:PORT"},
        UsageCase {"TcpWithoutHost", {"--dsn", "d", "--tcp", ":4000"}, "HOST:PORT"},
        UsageCase {"TcpPortZero", {"--dsn", "d", "--tcp", "h:0"}, "HOST:PORT"},
        UsageCase {"TcpPortTooBig", {"--dsn", "d", "--tcp=h:65536"}, "HOST:PORT"},
        UsageCase {"RowsetsNotACount", {"--dsn", "d", "--rowsets", "many"}, "--rowsets needs"},
        UsageCase {
            "ServerAndTcp", {"--dsn", "d", "--server", "x", "--tcp", "h:1"}, "exclude each other"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(OrlaSqlProgram, FailedConnectExitsOneWithDiagnosticsAndNeverShowsThePassword)
{
    const std::string secret = "Pa55-word-that-must-not-show";
    // The data source does not exist, so the server answers the connect with an error.
    const RunResult r = run({"--dsn", "nosuchdsn", "--user", "me", "--password-file",
        passwordFile(secret), "--server", orlaServerPath(), "SELECT 1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("answered SQL_ERROR"), std::string::npos) << r.err;
    // The password must not show on either output stream.
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
    // The session still ended cleanly, and the server with it.
    EXPECT_EQ(r.err.find("the server exited"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not complete"), std::string::npos) << r.err;
}

TEST_F(OrlaSqlProgram, ReachesASocketActivatedServerOverTcp)
{
    LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string err = home_ + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = orlaSqlPath(), tcp = "127.0.0.1:" + std::to_string(listener.port());
    const char* argv[] = {program.c_str(), "--dsn", "nosuchdsn", "--tcp", tcp.c_str(), nullptr};
    pid_t shell = -1;
    // The shell is spawned first, because serveOne blocks in accept until the shell connects.
    // Standard input is /dev/null, standard error goes to the file, and standard output is
    // inherited.
    ASSERT_EQ(
        posix_spawn(&shell, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ),
        0);
    posix_spawn_file_actions_destroy(&actions);
    const pid_t server = listener.serveOne();
    ASSERT_GT(server, 0);
    int shellStatus = 0, serverStatus = 0;
    ASSERT_EQ(waitpid(shell, &shellStatus, 0), shell);
    // The server must exit with status 0 after the shell has ended its session.
    ASSERT_EQ(waitpid(server, &serverStatus, 0), server);
    const std::string messages = readFile(err);
    // The data source does not exist: the shell got the server's answer and said so.
    EXPECT_TRUE(WIFEXITED(shellStatus) && WEXITSTATUS(shellStatus) == 1) << messages;
    EXPECT_NE(messages.find("answered SQL_ERROR"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("did not complete"), std::string::npos) << messages;
    EXPECT_TRUE(WIFEXITED(serverStatus) && WEXITSTATUS(serverStatus) == 0);
}

TEST_F(OrlaSqlProgram, HelpPrintsTheUsageAndExitsZero)
{
    const RunResult r = run({"--dsn", "d", "--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 checks that the output starts with "usage: ".
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(OrlaSqlProgram, UnreadablePasswordFileOrServerExitsOne)
{
    RunResult r = run({"--dsn", "d", "--password-file", home_ + "/none"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read the password file"), std::string::npos) << r.err;
    // The same result is reused for the second run, with a server path that does not exist.
    r = run({"--dsn", "d", "--server", home_ + "/no-server"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot reach the server"), std::string::npos) << r.err;
}

} // namespace
