// ShellOptions: parsing orla-sql's command line and reading the password file.
#include "shell_options.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string_view>

// The program name is put in front as given, and the rest lists every option that
// parseShellOptions accepts.
std::string shellUsage(const char* program)
{
    return std::string("usage: ") + program +
        " --dsn NAME [--user U] [--password-file F] [--server PATH] [--tcp HOST:PORT] "
        "[--csv] [--rowsets N] [STATEMENT...]\n";
}

namespace {

bool parsePort(std::string_view text, std::uint16_t* port)
{
    // Accepts only a whole decimal number from 1 to 65535. For example, "5432" passes, but "",
    // "+80" and "80x" fail in from_chars or at the end check, and "0" and "65536" fail the range
    // check.
    unsigned value = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
    if (done.ec != std::errc() || done.ptr != text.data() + text.size() || value == 0 ||
        value > 65535)
        return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

std::optional<ShellOptions> parseShellOptions(int argc, const char* const* argv, std::string* error)
{
    ShellOptions options;
    // Once "--" is seen, every later argument is a statement, even one that starts with "--".
    bool onlyStatements = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Any argument that does not start with "--" is a statement, so a lone "-" or "-x" is
        // taken as SQL text.
        if (onlyStatements || !argument.starts_with("--")) {
            options.statements.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyStatements = true;
            continue;
        }
        if (argument == "--csv") {
            options.csv = true;
            continue;
        }
        // --help drops everything parsed so far and returns at once, so no later argument is ever
        // looked at.
        if (argument == "--help") {
            ShellOptions help;
            help.help = true;
            return help;
        }
        std::string_view name = argument;
        std::optional<std::string_view> value;
        // Only the first '=' splits, so "--password-file=a=b" names the file "a=b". "--csv=1" is
        // reported as an unknown option, because the --csv and --help checks above compare the
        // whole argument.
        if (const auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // --password is refused whether or not it has a value.
        if (name == "--password") {
            *error = "the password is read from --password-file only";
            return std::nullopt;
        }
        std::string* target = nullptr;
        // --tcp and --rowsets go into these locals and are checked below. The other options are
        // stored as given, and a repeated option keeps its last value.
        std::string tcp, rowsets;
        if (name == "--dsn")
            target = &options.dsn;
        else if (name == "--user")
            target = &options.user;
        else if (name == "--password-file")
            target = &options.passwordFile;
        else if (name == "--server")
            target = &options.serverPath;
        else if (name == "--tcp")
            target = &tcp;
        else if (name == "--rowsets")
            target = &rowsets;
        else {
            *error = "unknown option " + std::string(name);
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= argc) {
                *error = "option " + std::string(name) + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, so "--user --csv" sets the user
            // to "--csv".
            value = argv[++i];
        }
        *target = std::string(*value);
        if (target == &tcp) {
            // The last colon splits host from port, so "::1:5432" gives host "::1" and port 5432.
            // A colon at the start means an empty host and is refused.
            const auto colon = tcp.rfind(':');
            if (colon == std::string::npos || colon == 0 ||
                !parsePort(std::string_view(tcp).substr(colon + 1), &options.tcpPort)) {
                *error = "--tcp needs HOST:PORT with a port from 1 to 65535";
                return std::nullopt;
            }
            options.tcpHost = tcp.substr(0, colon);
        }
        if (target == &rowsets) {
            unsigned rows = 0;
            const auto done =
                std::from_chars(rowsets.data(), rowsets.data() + rowsets.size(), rows);
            // The count must be a whole unsigned number, so "", "-1" and "12k" are refused, while
            // 0 is accepted.
            if (rowsets.empty() || done.ec != std::errc() ||
                done.ptr != rowsets.data() + rowsets.size()) {
                *error = "--rowsets needs a row count (0 fetches row by row)";
                return std::nullopt;
            }
            options.rowsets = rows;
        }
    }
    // Checked after the loop so that --dsn may come anywhere; an empty "--dsn=" counts as missing.
    if (options.dsn.empty()) {
        *error = "--dsn is required";
        return std::nullopt;
    }
    if (!options.tcpHost.empty() && !options.serverPath.empty()) {
        *error = "--server and --tcp exclude each other";
        return std::nullopt;
    }
    return options;
}

bool readPasswordFile(const std::string& path, std::string* password, std::string* error)
{
    // Binary mode keeps a CRLF line end whole, and the '\r' is stripped below.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    std::getline(in, line);
    // Only bad() is an error: an empty file sets just eof and fail, which gives an empty password
    // and true.
    if (in.bad()) {
        *error = "cannot read the password file " + path;
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = std::move(line);
    return true;
}
