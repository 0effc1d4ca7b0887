// orla-sql: a small SQL shell over orla-server. Connects to a data source,
// runs the statements given as arguments (or read from standard input) and
// prints their rows. Exit status: 0 success, 1 connect failure or a failed
// statement, 2 usage error.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/odbc_client.h"
#include "client/server_session.h"
#include "shell_options.h"
#include "sql_shell.h"
#include "statement_splitter.h"

namespace {

// `access` with `X_OK` tests execute permission using the real user and group IDs.
bool executable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// The orla-server installed beside this program, else the first one on PATH.
std::string defaultServerPath()
{
    char self[4096];
    // `readlink` does not add a terminator, so the length `n` is used directly. `n > 0` also
    // rejects the -1 failure.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<std::size_t>(n));
        // The directory is kept with its slash. For example, /usr/bin/orla-sql becomes
        // /usr/bin/orla-server.
        path = path.substr(0, path.rfind('/') + 1) + "orla-server";
        if (executable(path))
            return path;
    }
    if (const char* paths = std::getenv("PATH")) {
        std::string list = paths;
        std::size_t from = 0;
        // The `<=` test lets the entry after the last colon be tried, and empty entries (`to ==
        // from`) are skipped. For example, "/a::/b" tries /a and /b. A trailing colon yields one
        // empty entry and then ends the loop.
        while (from <= list.size()) {
            const std::size_t to = std::min(list.find(':', from), list.size());
            const std::string candidate = list.substr(from, to - from) + "/orla-server";
            if (to > from && executable(candidate))
                return candidate;
            from = to + 1;
        }
    }
    // If nothing is found, the bare name is left for the later spawn to resolve.
    return "orla-server";
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<ShellOptions> options = parseShellOptions(argc, argv, &error);
    if (!options) {
        std::cerr << "orla-sql: " << error << "\n" << shellUsage(argv[0]);
        // Usage errors exit with 2, unlike connection and statement failures, which exit with 1.
        return 2;
    }
    if (options->help) {
        std::cout << shellUsage(argv[0])
                  << "Runs each statement (arguments, else standard input: one per line or\n"
                     "';'-terminated) and prints its rows: an aligned table with the row count\n"
                     "and the elapsed time, or with --csv only the rows as CSV (NULL is an empty\n"
                     "field). The password is read from the first line of --password-file.\n";
        return 0;
    }
    std::string password;
    // Without a password file, the password stays empty.
    if (!options->passwordFile.empty() &&
        !readPasswordFile(options->passwordFile, &password, &error)) {
        std::cerr << "orla-sql: " << error << "\n";
        return 1;
    }

    ServerSession session;
    bool opened;
    // A TCP host takes precedence over spawning a local server.
    if (!options->tcpHost.empty()) {
        opened = session.connectTcp(options->tcpHost, options->tcpPort);
    } else {
        SpawnOptions spawn;
        spawn.program = options->serverPath.empty() ? defaultServerPath() : options->serverPath;
        opened = session.start(spawn);
    }
    if (!opened) {
        std::cerr << "orla-sql: cannot reach the server: " << session.lastFailure().message << "\n";
        return 1;
    }

    OdbcClient client(session);
    // The shell reads results ahead; --rowsets, else the data source's
    // "Rowsets" key, sets how far.
    if (options->rowsets)
        client.setRowsets(*options->rowsets);
    else
        client.setRowsets(OdbcClient::kDefaultRowsets, true);
    SqlShell shell(
        client, std::cout, std::cerr, options->csv ? OutputFormat::Csv : OutputFormat::Aligned);
    bool ok = shell.connect(options->dsn, options->user, password);
    // The password bytes are overwritten once they are no longer needed.
    password.assign(password.size(), '\0');
    if (ok) {
        if (!options->statements.empty()) {
            for (const std::string& argument : options->statements)
                for (const std::string& statement : StatementSplitter::split(argument))
                    ok = shell.run(statement) && ok;
        } else {
            StatementSplitter splitter;
            std::vector<std::string> statements;
            std::string line;
            while (std::getline(std::cin, line)) {
                // `getline` drops the newline, so it is put back for the splitter, which treats a
                // line end as the end of a statement.
                line.push_back('\n');
                splitter.feed(line, statements);
                for (const std::string& statement : statements)
                    ok = shell.run(statement) && ok;
                // The vector is cleared so the next `feed` does not hand back statements that have
                // already run.
                statements.clear();
            }
            // `finish` yields any trailing statement that has no terminator.
            splitter.finish(statements);
            for (const std::string& statement : statements)
                ok = shell.run(statement) && ok;
        }
    }
    // `finish` runs even when `connect` failed, and its result also decides the exit status.
    ok = shell.finish() && ok;
    return ok ? 0 : 1;
}
