// ConnectionString: the attributes of an ODBC connection string
// ("DSN=demo;UID=alice;PWD={a;b}"), and the settings of a connection that the
// driver takes from it and from the data source's entry in odbc.ini.
//
// Grammar: attributes separated by ';'; each is KEY=VALUE. A value that starts
// with '{' runs to the matching '}', where "}}" stands for one '}', and may
// hold ';' and '='. Keys are compared without regard to case and trimmed of
// blanks, as are values not in braces. The first occurrence of a key wins.
// Empty attributes (";;") are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ConnectionString {
public:
    struct Attribute {
        std::string key;
        std::string value;
    };

    // The attributes of text; nullopt with a reason in *error when it is malformed
    // (an attribute without '=', an empty key, an unterminated brace, text after
    // a closing brace).
    static std::optional<ConnectionString> parse(std::string_view text, std::string* error);

    // The value of key, or null when absent.
    const std::string* find(std::string_view key) const;
    const std::vector<Attribute>& attributes() const { return attributes_; }

private:
    std::vector<Attribute> attributes_;
};

// A value written back into a connection string: in braces when it holds a
// character that would otherwise end or split it.
std::string connectionStringValue(const std::string& value);

// Everything a connection needs to reach its server and data source.
struct ConnectSettings {
    std::string dsn;        // section of orla.ini the server reads
    std::string user;       // login of the file server
    std::string password;   // never written anywhere but to the server's stream
    std::string serverPath; // orla-server to start; empty: the installed one
    std::string server;     // "host:port" of a socket-activated server; empty: start one
    std::string rowsets;    // "Rowsets": rows read ahead at most; "0" turns reading ahead off
    std::string pipeline;   // "Pipeline": "0" asks for each rowset only when it is needed
};

// The rows a connection reads ahead at most for its forward-only, read-only
// cursors, from the Rowsets key: 0 for "0", "no", "off" or "false" (each
// fetch one round trip), a number up to kMaxReadAhead, else the default
// kMaxReadAhead.
inline constexpr std::uint32_t kMaxReadAhead = 4096;
std::uint32_t readAheadRows(const std::string& value);

// Whether a cursor that reads ahead asks for its next rowset as soon as the
// last one arrives, from the Pipeline key: false for "0", "no", "off" or
// "false" (each rowset asked for when its rows are needed), else true.
bool pipelinesRowsets(const std::string& value);

// Reads a key of a data source's entry in odbc.ini ("" when absent).
using ProfileReader = std::function<std::string(const std::string& dsn, const char* key)>;

// The settings of a connection string: its own keys (DSN, UID, PWD,
// ServerPath, Server, Rowsets, Pipeline) first, then the data source's odbc.ini entry for the
// keys it does not give (never the password: odbc.ini holds none).
ConnectSettings settingsOf(const ConnectionString& attributes, const ProfileReader& profile);

// The output connection string of a connection: DSN, UID and the driver's keys
// that are set; never the password.
std::string completedConnectionString(const ConnectSettings& settings);

// "host:port" split into its parts; false when the port is not 1 to 65535 or the
// host is empty.
bool splitHostPort(const std::string& text, std::string* host, std::uint16_t* port);
