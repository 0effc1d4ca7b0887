// ConnectionString: parsing connection strings and resolving a connection's
// settings from them and from odbc.ini.
#include "driver/connection_string.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Compares ASCII letters without regard to case. The cast to unsigned char keeps std::tolower
// defined for bytes above 127. The size test comes first so std::equal never reads past the end of
// b.
bool sameKey(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
            std::tolower(static_cast<unsigned char>(y));
    });
}

// Strips only spaces and tabs from both ends. The result views the same characters, so it must not
// outlive the text it came from.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Each pass starts at one attribute and moves to just after its ';', or to the end. For example
// "DSN=demo;;PWD={a;b}}c}" yields DSN=demo and PWD=a;b}c, skipping the empty attribute.
std::optional<ConnectionString> ConnectionString::parse(std::string_view text, std::string* error)
{
    ConnectionString result;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ';') {
            ++at;
            continue;
        }
        const std::size_t equals = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        // A piece with no '=' before the next ';' is allowed only when it is blank, as in "DSN=x;
        // ;"; otherwise the whole string fails. With no ';' left, substr runs to the end.
        if (equals == std::string_view::npos || equals > semicolon) {
            if (!trimmed(text.substr(at, semicolon - at)).empty()) {
                *error = "an attribute has no '='";
                return std::nullopt;
            }
            at = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        const std::string_view key = trimmed(text.substr(at, equals - at));
        if (key.empty()) {
            *error = "an attribute has an empty key";
            return std::nullopt;
        }
        // Blanks after '=' are skipped before the brace test, so "PWD= {x}" is still a braced
        // value.
        std::size_t valueAt = equals + 1;
        while (valueAt < text.size() && (text[valueAt] == ' ' || text[valueAt] == '\t'))
            ++valueAt;
        std::string value;
        if (valueAt < text.size() && text[valueAt] == '{') {
            std::size_t i = valueAt + 1;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        value += '}';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                *error = "the value of " + std::string(key) + " has no closing '}'";
                return std::nullopt;
            }
            // Only blanks may stand between the closing '}' and the next ';', so "PWD={x}y" fails.
            const std::size_t end = text.find(';', i);
            if (!trimmed(text.substr(i, end - i)).empty()) {
                *error = "text follows the closing '}' of " + std::string(key);
                return std::nullopt;
            }
            at = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(';', valueAt);
            // An unbraced value runs to the next ';' and may hold '=': "A=b=c" gives A the value
            // b=c.
            value = std::string(trimmed(text.substr(valueAt, end - valueAt)));
            at = end == std::string_view::npos ? text.size() : end + 1;
        }
        // A repeated key, in any case, is still checked for syntax but then dropped, so the first
        // occurrence wins.
        if (result.find(key) == nullptr)
            result.attributes_.push_back({std::string(key), std::move(value)});
    }
    return result;
}

const std::string* ConnectionString::find(std::string_view key) const
{
    for (const Attribute& attribute : attributes_)
        if (sameKey(attribute.key, key))
            return &attribute.value;
    return nullptr;
}

// Blanks force braces too, because parse trims unbraced values. Inside braces each '}' is doubled,
// so "a}b" becomes "{a}}b}" and parses back to a}b.
std::string connectionStringValue(const std::string& value)
{
    if (value.find_first_of(";{}= \t") == std::string::npos)
        return value;
    std::string braced = "{";
    for (char c : value) {
        braced += c;
        if (c == '}')
            braced += '}';
    }
    return braced + "}";
}

ConnectSettings settingsOf(const ConnectionString& attributes, const ProfileReader& profile)
{
    ConnectSettings settings;
    // Copies the value when the key is present. A key given empty, as in "UID=;", still counts as
    // given and so blocks the odbc.ini lookup.
    const auto given = [&](const char* key, std::string* into) {
        const std::string* value = attributes.find(key);
        if (value != nullptr)
            *into = *value;
        return value != nullptr;
    };
    // DSN is read first because every profile lookup below needs it; PWD is never taken from the
    // profile.
    given("DSN", &settings.dsn);
    given("PWD", &settings.password);
    // The odbc.ini entry is read only for a key the string lacks, only once a DSN is known, and
    // only when a reader was supplied.
    const auto fromProfile = [&](const char* key, std::string* into) {
        if (!given(key, into) && !settings.dsn.empty() && profile)
            *into = profile(settings.dsn, key);
    };
    fromProfile("UID", &settings.user);
    fromProfile("ServerPath", &settings.serverPath);
    fromProfile("Server", &settings.server);
    fromProfile("Rowsets", &settings.rowsets);
    fromProfile("Pipeline", &settings.pipeline);
    return settings;
}

namespace {

// The value without blanks, in lower case.
std::string keyWord(const std::string& value)
{
    std::string word;
    for (char c : value)
        if (c != ' ' && c != '\t')
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

bool saysOff(const std::string& word)
{
    return word == "0" || word == "no" || word == "n" || word == "off" || word == "false";
}

} // namespace

// Blanks and case are ignored. For example " 100 " gives 100, "5000" is capped to 4096, "off"
// gives 0, and "", "-5" or "abc" give kMaxReadAhead.
std::uint32_t readAheadRows(const std::string& value)
{
    const std::string word = keyWord(value);
    if (saysOff(word))
        return 0;
    // At most nine digits keeps std::stoul in range and the value within 32 bits before the cap.
    if (word.empty() || word.size() > 9 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return kMaxReadAhead;
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(std::stoul(word)), kMaxReadAhead);
}

bool pipelinesRowsets(const std::string& value)
{
    return !saysOff(keyWord(value));
}

// Each set value is written as KEY=value; in a fixed order and braced when needed, so parse reads
// the same values back.
std::string completedConnectionString(const ConnectSettings& settings)
{
    std::string out;
    const auto add = [&](const char* key, const std::string& value) {
        if (!value.empty())
            out += std::string(key) + "=" + connectionStringValue(value) + ";";
    };
    add("DSN", settings.dsn);
    add("UID", settings.user);
    add("ServerPath", settings.serverPath);
    add("Server", settings.server);
    add("Rowsets", settings.rowsets);
    add("Pipeline", settings.pipeline);
    return out;
}

// The last ':' splits the text, so "db:5432" gives host db and port 5432. A leading ':' (empty
// host) or a trailing one (empty port) fails, and on failure *host and *port are left untouched.
bool splitHostPort(const std::string& text, std::string* host, std::uint16_t* port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    unsigned value = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars must consume every character after the colon, so "+80" or "80x" fails while "080"
    // gives 80.
    if (ec != std::errc() || end != last || value == 0 || value > 65535)
        return false;
    *host = text.substr(0, colon);
    *port = static_cast<std::uint16_t>(value);
    return true;
}
