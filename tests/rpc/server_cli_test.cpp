// The orla-server program: command line, exit statuses, printing the reference,
// the runtime log, and a session over real pipes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "request_builder.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"

namespace {

struct ServerRun {
    // A process killed by a signal gets 128 plus the signal's number, as in a shell; SIGSEGV (11)
    // gives 139.
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string serverPath()
{
    // With ORLA_BUILD_DIR unset, the binary is looked for under bin in the current folder.
    const char* dir = std::getenv("ORLA_BUILD_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/bin/orla-server";
}

// Reads until end of file or an error, then closes the descriptor. It blocks until every write end
// of the pipe is closed.
std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs orla-server with the arguments, feeding input on standard input; with
// closeOutput the reading end of its standard output is closed at once.
ServerRun runServer(const std::vector<std::string>& args, const Bytes& input = {},
    bool closeOutput = false, const std::string& dir = "")
{
    int in[2], out[2], err[2];
    // If any pipe call fails, a run with status -1 and empty texts is returned.
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The originals are closed after dup2. Otherwise the child would hold a write end of its
        // own input pipe and its reads would never meet end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // Status 99 marks a failed chdir and 127 a failed execv; the usage and reference tests
        // expect neither.
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(99);
        std::vector<std::string> all {serverPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops the child's ends, so drain sees end of file once the child exits or closes
    // them.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // With no reader left, the server's writes to standard output fail; this is the client that
    // stopped reading.
    if (closeOutput)
        close(out[0]);
    // Ignored so that writing to a server that has already exited fails with an error instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        // The server may already have ended; its status tells the rest.
    }
    // Closing standard input gives the server end of file after the last request.
    close(in[1]);
    ServerRun run;
    if (!closeOutput)
        run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    // Waits only after both pipes are drained, so the child is reaped once it has closed its
    // output.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ServerCommandLine, UsageErrorsExitWithTwo)
{
    // The usage text names the path the server was started by, which is serverPath().
    const std::string usage = "usage: " + serverPath() + " [-d -r -l logfile ] port\n";
    // Usage errors: no port, a port of 0, a non-numeric port, -l with no file, unknown options
    // alone or bundled, and two ports.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-r"},
        {"-d", "-r"},
        {"0"},
        {"abc"},
        {"-l"},
        {"4000", "-l"},
        {"-x", "4000"},
        {"-rx", "4000"},
        {"4000", "5000"},
        {"-", "0"},
    };
    for (const auto& args : cases) {
        const ServerRun run = runServer(args);
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_EQ(run.status, 2) << joined;
        // Only the tail is compared, so a message may come before the usage line. If err is
        // shorter than the usage text, all of it is compared and the check fails.
        EXPECT_EQ(
            run.err.substr(run.err.size() >= usage.size() ? run.err.size() - usage.size() : 0),
            usage)
            << joined;
        EXPECT_EQ(run.out, "") << joined;
    }
}

TEST(ServerCommandLine, PrintsTheReference)
{
    // Runs in the temp folder, so the relative log name is created there.
    const std::string dir = ::testing::TempDir();
    const std::string log = "orla_cli_" + std::to_string(getpid()) + ".log";
    struct Case {
        std::vector<std::string> args;
        bool logged;
        std::string err;
    } cases[] = {
        {{"-r", "4000"}, false, ""},
        {{"4000", "-r"}, false, ""},
        {{"-d", "-r", "4000"}, false, "not supported yet!\n"},
        {{"-rl", log, "4000"}, true, ""},
        {{"-l" + log, "-r", "4000"}, true, ""},
        {{"-r", "4000x", "-", "-l", log}, true, ""},
    };
    std::string first;
    // Option order, bundled "-rl", the attached "-lfile", a lone "-" and the port "4000x" are all
    // accepted. Each gives the reference of port 4000, and -d also prints a notice on standard
    // error.
    for (const auto& c : cases) {
        // Removed first, so a case without -l must leave no log. readFile gives "" for a missing
        // file as well as an empty one.
        std::remove((dir + "/" + log).c_str());
        const ServerRun run = runServer(c.args, {}, false, dir);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
        ASSERT_GT(run.out.size(), 6u);
        EXPECT_EQ(run.out.rfind("IOR:01", 0), 0u);
        EXPECT_EQ(run.out.back(), '\n');
        if (first.empty())
            first = run.out;
        EXPECT_EQ(run.out, first); // the same port gives the same reference
        const std::string logged = readFile(dir + "/" + log);
        if (c.logged)
            EXPECT_NE(
                logged.find("," + run.out.substr(0, run.out.size() - 1) + "\n"), std::string::npos)
                << logged;
        else
            EXPECT_EQ(logged, "");
    }
    std::remove((dir + "/" + log).c_str());
}

TEST(ServerSession, ServesUntilFreeConnectAndLogs)
{
    const std::string log =
        ::testing::TempDir() + "/orla_session_" + std::to_string(getpid()) + ".log";
    RequestSpec alloc;
    alloc.operation = "SQLAllocEnv";
    alloc.requestId = 3;
    RequestSpec unknown;
    unknown.operation = "Nope";
    unknown.requestId = 4;
    RequestSpec freeConnect;
    freeConnect.operation = "SQLFreeConnect";
    freeConnect.requestId = 5;
    freeConnect.args = [](WireWriter& w) { w.u32(2); };
    // The loop stops after SQLFreeConnect, so the fourth request is never answered.
    const Bytes input = concat({buildRequest(alloc), buildRequest(unknown),
        buildRequest(freeConnect), buildRequest(alloc)});
    const ServerRun run = runServer({"-l", log, "4000"}, input);
    EXPECT_EQ(run.status, 0);
    // Three replies (SQLAllocEnv, BAD_OPERATION, SQLFreeConnect); the request
    // after SQLFreeConnect is never answered.
    const Bytes out(run.out.begin(), run.out.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> replies; // request id, status
    // Each reply starts at the previous offset plus 12 and its bodySize. Parsing stops when fewer
    // than 12 bytes remain.
    for (std::size_t at = 0; at + 12 <= out.size();) {
        Message* m =
            messageWith(Bytes(out.begin() + static_cast<std::ptrdiff_t>(at), out.end()), 1);
        GiopHeaderInfo info {};
        ASSERT_TRUE(GiopCheckHeader(&info, m));
        EXPECT_EQ(info.type, GIOP_Reply);
        std::uint32_t id = 0, status = 0;
        // The first long is the service context count and is skipped. Request id and reply status
        // follow.
        Message_getLong(m, nullptr);
        Message_getLong(m, &id);
        Message_getLong(m, &status);
        replies.emplace_back(id, status);
        at += 12 + info.bodySize;
        Message_delete(m);
    }
    using Reply = std::pair<std::uint32_t, std::uint32_t>;
    // Status 2 is GIOP's system-exception reply, given here for the unknown operation "Nope".
    EXPECT_EQ(replies, (std::vector<Reply> {{3, 0}, {4, 2}, {5, 0}}));
    const std::string logged = readFile(log);
    EXPECT_NE(logged.find("listener.cpp:"), std::string::npos);
    EXPECT_NE(logged.find(",operation = [SQLAllocEnv]\n"), std::string::npos);
    // The key is logged with its length, 8, before its bytes.
    EXPECT_NE(logged.find(",key       = 8,[quilRPC"), std::string::npos);
    std::remove(log.c_str());
}

TEST(ServerSession, EndsWithStatusZeroOnBrokenInputOrAGoneClient)
{
    RequestSpec alloc;
    alloc.operation = "SQLAllocEnv";
    const Bytes request = buildRequest(alloc);
    struct Case {
        const char* name;
        Bytes input;
        bool closeOutput;
    } cases[] = {
        {"no input", {}, false},
        {"truncated body", Bytes(request.begin(), request.end() - 2), false},
        {"garbage header", Bytes(12, 'x'), false},
        {"client stopped reading", concat({request, request}), true},
    };
    for (const auto& c : cases) {
        // Each case must end quietly with exit 0 and nothing on standard error: no input, a body
        // cut short, a bad header, or replies that cannot be written.
        const ServerRun run = runServer({"4000"}, c.input, c.closeOutput);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

} // namespace
