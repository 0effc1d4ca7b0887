// Fuzz entry: connection strings as an application hands them to
// SQLDriverConnect, parsed and written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/connection_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto parsed = ConnectionString::parse(text, &error);
    if (!parsed)
        return 0;
    const ConnectSettings settings = settingsOf(*parsed, nullptr);
    // What the driver hands back reads as the same settings, less the password.
    const auto again = ConnectionString::parse(completedConnectionString(settings), &error);
    if (!again)
        __builtin_trap();
    const ConnectSettings back = settingsOf(*again, nullptr);
    if (back.dsn != settings.dsn || back.user != settings.user ||
        back.serverPath != settings.serverPath || back.server != settings.server ||
        back.rowsets != settings.rowsets || !back.password.empty())
        __builtin_trap();
    if (readAheadRows(settings.rowsets) > kMaxReadAhead)
        __builtin_trap();
    std::string host;
    std::uint16_t port = 0;
    splitHostPort(settings.server, &host, &port);
    return 0;
}
