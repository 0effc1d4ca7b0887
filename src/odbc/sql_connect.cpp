// SQLConnect and SQLDisconnect: the data source's settings, the file-server
// login and the connected data source.
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "dict/data_base.h"
#include "dict/envir_ini.h"
#include "exec/view_files.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"
#include "odbc/odbc_api.h"

namespace {

constexpr const char* kIniBase = "ODBC.INI";
constexpr std::int32_t kValueBuffer = 129; // values of up to 128 characters
constexpr std::int32_t kPortBuffer = 6;    // up to 5 digits
constexpr std::int32_t kTraceBuffer = 4;   // up to 3 characters

std::uintptr_t address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// A negative length is only allowed as SQL_NTS, or for an absent string.
bool badLength(const char* text, std::int16_t length)
{
    return length < 0 && length != SQL_NTS && text != nullptr;
}

// The argument as a string: up to its NUL for a negative length, else at most
// `length` characters. The copy never reads past the argument's NUL, whatever
// length the caller claims.
std::string copyArgument(const char* text, std::int16_t length)
{
    if (text == nullptr)
        return std::string();
    if (length < 0)
        return std::string(text);
    return std::string(text, ::strnlen(text, static_cast<std::size_t>(length)));
}

// Overwrites a secret before its memory is released.
void wipe(std::string& secret)
{
    if (!secret.empty())
        ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

std::int32_t decimal(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Logs in to the file server named by the data source's "Host" and "Port"
// and hands the dictionary directory to the connection.
std::int32_t connectDataSource(DataBase& connection, EnvirIni& ini, const std::string& dsn,
    const std::string& directory, const std::string& user, const std::string& password)
{
    const std::string host = ini.Read(dsn.c_str(), "Host", kValueBuffer, kIniBase);
    const int port = decimal(ini.Read(dsn.c_str(), "Port", kPortBuffer, kIniBase));
    tRfmConn* fileServer = rfm_conn_new();
    if (fileServer == nullptr) {
        ::PrintError(nullptr, &connection, nullptr, ERR_MEMORY, "");
        return SQL_ERROR;
    }
    if (!rfm_login(fileServer, host.c_str(), port, user.c_str(), password.c_str())) {
        std::string text = "Cannot connect to Brindle File Server: error #";
        text += std::to_string(rfm_conn_errno(fileServer));
        text += ". ";
        text += rfm_conn_errmsg(fileServer);
        rfm_conn_delete(fileServer);
        ::PrintError(nullptr, &connection, nullptr, ERR_CONNECTION, text.c_str());
        return SQL_ERROR;
    }
    connection.dsn.puts(dsn.c_str());
    connection.userId.puts(user.c_str());
    const std::int32_t result = connection.Connect(directory.c_str(), fileServer);
    return result < 0 ? result : RunViewFiles(connection);
}

} // namespace

std::int32_t SQLConnect(PObject* hdbc, const char* szDSN, std::int16_t cbDSN, const char* szUID,
    std::int16_t cbUID, const char* szAuthStr, std::int16_t cbAuthStr)
{
    if (hdbc == nullptr || !hdbc->IsA(DataBase::Class))
        return SQL_INVALID_HANDLE;
    auto& connection = *static_cast<DataBase*>(hdbc);
    if (badLength(szDSN, cbDSN) || badLength(szUID, cbUID) || badLength(szAuthStr, cbAuthStr)) {
        ::PrintError(nullptr, &connection, nullptr, ERR_BUFFER_LENGTH, "");
        return SQL_ERROR;
    }
    DelError(nullptr, &connection, nullptr);

    const std::string dsn = copyArgument(szDSN, cbDSN);
    const std::string user = copyArgument(szUID, cbUID);
    std::string password = copyArgument(szAuthStr, cbAuthStr);
    const std::int32_t passwordLength = static_cast<std::int32_t>(password.size());

    EnvirIni ini;
    std::string charSet = ini.Read(dsn.c_str(), "CharSet", kValueBuffer, kIniBase);
    for (char& c : charSet)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Both take their value or their default at every connect: a handle
    // connected again keeps nothing of the data source it had before.
    connection.oem = charSet == "OEM" || charSet == "2";
    const std::string cache = ini.Read(dsn.c_str(), "MaxOpenCache", kValueBuffer, kIniBase);
    connection.maxOpenCache = cache.empty() ? kDefaultMaxOpenCache : decimal(cache);

    std::int32_t result = SQL_ERROR;
    const std::string directory = ini.Read(dsn.c_str(), "EfdDirectory", kValueBuffer, kIniBase);
    if (directory.empty())
        ::PrintError(nullptr, &connection, nullptr, ERR_DSN_NOT_FOUND, "");
    else
        result = connectDataSource(connection, ini, dsn, directory, user, password);
    wipe(password);

    const std::string trace = ini.Read(dsn.c_str(), "SqlTrace", kTraceBuffer, kIniBase);
    if (!trace.empty() && trace[0] == 'Y')
        Trace.Open();
    if (Trace.IsOn())
        Trace.Write("SQLConnect(0x%" PRIxPTR ",'%s',%d,'%s',%d,'%s',%d)=%d\n", address(hdbc),
            dsn.c_str(), static_cast<int>(dsn.size()), user.c_str(), static_cast<int>(user.size()),
            "", passwordLength, result);
    return result;
}

std::int32_t SQLDisconnect(PObject* hdbc)
{
    std::int32_t result = SQL_INVALID_HANDLE;
    if (hdbc != nullptr && hdbc->IsA(DataBase::Class)) {
        static_cast<DataBase*>(hdbc)->Clear();
        result = SQL_SUCCESS;
    }
    if (Trace.IsOn())
        Trace.Write("SQLDisconnect(0x%" PRIxPTR ")=%d\n", address(hdbc), result);
    Trace.Close();
    return result;
}
