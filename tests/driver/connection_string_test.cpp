// Connection strings: parsing, the settings a connection takes from them and
// from odbc.ini, the completed string handed back, and Server=host:port.
#include <gtest/gtest.h>

#include "driver/connection_string.h"

namespace {

// One parse case; when ok is false, expected stays empty and only a non-empty error is required.
struct ParseCase {
    const char* text;
    std::vector<std::pair<const char*, const char*>> expected; // empty with ok=false
    bool ok;
};

TEST(ConnectionStringTest, ParsesAttributesAndRefusesMalformedText)
{
    // Whitespace is trimmed around keys and values but kept inside them; empty entries are
    // skipped; braces quote a value and "}}" inside stands for '}'; a repeated key, in any case,
    // keeps its first value.
    const ParseCase cases[] = {
        {"DSN=demo;UID=alice;PWD=secret", {{"DSN", "demo"}, {"UID", "alice"}, {"PWD", "secret"}},
            true},
        {" dsn = demo ;; uid=al ice ;", {{"dsn", "demo"}, {"uid", "al ice"}}, true},
        {"PWD={a;b=c}}d};DSN=x", {{"PWD", "a;b=c}d"}, {"DSN", "x"}}, true},
        {"PWD= {x} ;DSN=y", {{"PWD", "x"}, {"DSN", "y"}}, true},
        {"DSN=first;dsn=second", {{"DSN", "first"}}, true},
        {"DSN=", {{"DSN", ""}}, true},
        {"", {}, true},
        {"DSN", {}, false},
        {"=demo", {}, false},
        {"PWD={open", {}, false},
        {"PWD={a}b;DSN=x", {}, false},
        {"PWD={a}}", {}, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto parsed = ConnectionString::parse(c.text, &error);
        ASSERT_EQ(parsed.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_EQ(parsed->attributes().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(parsed->attributes()[i].key, c.expected[i].first);
            EXPECT_EQ(parsed->attributes()[i].value, c.expected[i].second);
        }
    }
}

// find() matches keys case-insensitively and returns nullptr when the key is absent.
TEST(ConnectionStringTest, KeysAreFoundWithoutRegardToCase)
{
    std::string error;
    const auto parsed = ConnectionString::parse("ServerPath=/x;uid=bob", &error);
    ASSERT_TRUE(parsed);
    ASSERT_NE(parsed->find("SERVERPATH"), nullptr);
    EXPECT_EQ(*parsed->find("serverpath"), "/x");
    EXPECT_EQ(*parsed->find("UID"), "bob");
    EXPECT_EQ(parsed->find("PWD"), nullptr);
}

// The profile records every lookup, so the test can show which keys were asked of odbc.ini.
TEST(ConnectionStringTest, SettingsTakeTheStringFirstThenOdbcIniButNeverAPasswordFromIt)
{
    std::vector<std::string> asked;
    const ProfileReader profile = [&](const std::string& dsn, const char* key) -> std::string {
        asked.push_back(dsn + "/" + key);
        const std::string k = key;
        if (k == "UID")
            return "ini-user";
        if (k == "ServerPath")
            return "/ini/orla-server";
        if (k == "Rowsets")
            return "64";
        if (k == "Pipeline")
            return "0";
        if (k == "PWD" || k == "Password")
            return "ini-password";
        return "";
    };
    std::string error;
    auto given = ConnectionString::parse("DSN=demo;PWD=pw;Server=h:1", &error);
    ASSERT_TRUE(given);
    // Given keys win (DSN, PWD, Server); the others come from the profile; the password never
    // comes from it, and no lookup asks for "PWD".
    const ConnectSettings s = settingsOf(*given, profile);
    EXPECT_EQ(s.dsn, "demo");
    EXPECT_EQ(s.user, "ini-user");
    EXPECT_EQ(s.password, "pw");
    EXPECT_EQ(s.serverPath, "/ini/orla-server");
    EXPECT_EQ(s.server, "h:1");
    EXPECT_EQ(s.rowsets, "64");
    EXPECT_EQ(s.pipeline, "0");
    for (const std::string& key : asked)
        EXPECT_EQ(key.find("PWD"), std::string::npos) << key;

    // Keys in the string match in any case, and their values pass through unchanged; without PWD
    // the password stays empty.
    auto noPassword = ConnectionString::parse("DSN=demo;UID=me;ROWSETS=off;pipeline=on", &error);
    ASSERT_TRUE(noPassword);
    const ConnectSettings t = settingsOf(*noPassword, profile);
    EXPECT_EQ(t.user, "me");
    EXPECT_EQ(t.rowsets, "off");
    EXPECT_EQ(t.pipeline, "on");
    EXPECT_EQ(t.password, "");

    // Without a DSN there is no odbc.ini entry to read.
    asked.clear();
    // With no DSN the profile is never called.
    auto noDsn = ConnectionString::parse("UID=me", &error);
    ASSERT_TRUE(noDsn);
    settingsOf(*noDsn, profile);
    EXPECT_TRUE(asked.empty());
}

// The completed string leaves out the password and wraps values holding ';' or braces in braces,
// doubling '}': "/opt/orla {1}/orla-server" becomes "{/opt/orla {1}}/orla-server}".
TEST(ConnectionStringTest, CompletedStringLeavesThePasswordOutAndQuotesWhatNeedsIt)
{
    ConnectSettings s;
    s.dsn = "demo";
    s.user = "a;b";
    s.password = "secret";
    s.serverPath = "/opt/orla {1}/orla-server";
    const std::string out = completedConnectionString(s);
    EXPECT_EQ(out, "DSN=demo;UID={a;b};ServerPath={/opt/orla {1}}/orla-server};");
    EXPECT_EQ(out.find("secret"), std::string::npos);
    std::string error;
    // Parsing the completed string again must give back the original values.
    const auto back = ConnectionString::parse(out, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back->find("UID"), "a;b");
    EXPECT_EQ(*back->find("ServerPath"), s.serverPath);
}

// Empty, negative, non-numeric or oversized values give kMaxReadAhead; "0", "no", "off" and
// "false", in any case and trimmed, give 0; numbers in range such as 250 are kept.
TEST(ConnectionStringTest, RowsetsKeyGivesTheRowsReadAheadAtMost)
{
    const struct {
        const char* value;
        std::uint32_t rows;
    } cases[] = {
        {"", kMaxReadAhead},
        {"0", 0},
        {" No ", 0},
        {"off", 0},
        {"FALSE", 0},
        {"1", 1},
        {"250", 250},
        {"100000", kMaxReadAhead},
        {"99999999999", kMaxReadAhead},
        {"-5", kMaxReadAhead},
        {"lots", kMaxReadAhead},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAheadRows(c.value), c.rows) << '"' << c.value << '"';
}

// Only "0", "no", "off" and "false", in any case and trimmed, turn pipelining off; empty and any
// other value leave it on.
TEST(ConnectionStringTest, PipelineKeyTurnsPipelinedRowsetsOff)
{
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"", true}, {"1", true}, {"yes", true}, {"0", false}, {" Off", false},
        {"NO", false}, {"false", false}};
    for (const auto& c : cases)
        EXPECT_EQ(pipelinesRowsets(c.value), c.on) << '"' << c.value << '"';
}

// The host must be non-empty and the port all digits between 1 and 65535; on refusal, host and
// port are not checked.
TEST(ConnectionStringTest, ServerIsHostColonPort)
{
    const struct {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"localhost:10998", true, "localhost", 10998},
        {"127.0.0.1:1", true, "127.0.0.1", 1},
        {"host:65535", true, "host", 65535},
        {"host:65536", false, "", 0},
        {"host:0", false, "", 0},
        {"host:", false, "", 0},
        {":80", false, "", 0},
        {"host", false, "", 0},
        {"host:80x", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        std::uint16_t port = 0;
        ASSERT_EQ(splitHostPort(c.text, &host, &port), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

} // namespace
