// ShellOptions: the command line of orla-sql.
//   orla-sql --dsn NAME [--user U] [--password-file F] [--server PATH]
//            [--tcp HOST:PORT] [--csv] [--rowsets N] [STATEMENT...]
// Each option takes its value as the next argument or after "=". The password
// is only ever read from a file, never taken from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ShellOptions {
    std::string dsn;
    std::string user;
    std::string passwordFile; // empty: no password
    std::string serverPath;   // empty: the orla-server next to orla-sql, else on PATH
    std::string tcpHost;      // empty: spawn the server
    std::uint16_t tcpPort = 0;
    std::vector<std::string> statements; // the remaining arguments; empty: read standard input
    bool help = false;                   // --help: print the usage and stop
    bool csv = false;                    // --csv: rows as CSV, nothing else on stdout
    // --rowsets N: rows read ahead per request (0 or 1: row by row); unset,
    // the data source's "Rowsets" key, else OdbcClient::kDefaultRowsets.
    std::optional<std::uint32_t> rowsets;
};

// The usage text (one line, with a line end).
std::string shellUsage(const char* program);

// Parses argv[1..]. nullopt with the reason in *error on a usage error; with
// --help anywhere before "--", only help is set.
std::optional<ShellOptions> parseShellOptions(
    int argc, const char* const* argv, std::string* error);

// Reads the password: the first line of the file without its line end.
// false with the reason in *error when the file cannot be read.
bool readPasswordFile(const std::string& path, std::string* password, std::string* error);
