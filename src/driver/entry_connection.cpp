// The ODBC entry points of environments and connections: allocation,
// connecting (SQLConnect, SQLDriverConnect), disconnecting, transactions,
// diagnostics, connection options, and the answers given without the server
// (SQLGetInfo, SQLGetFunctions, the environment attributes).
#include <cstring>

#include <odbcinst.h>

#include "diag/errors.h"
#include "driver/driver_api.h"
#include "driver/driver_handles.h"
#include "driver/local_info.h"

using namespace driver;
// The rpc runtime has a Connection of its own.
using DriverConnection = driver::Connection;

namespace {

// Connection options the server keeps; set before it exists, they wait for it.
bool serverConnectOption(SQLUSMALLINT option)
{
    // When no server is connected, only these four options are kept in pendingOptions; every other
    // option except the login timeout is refused.
    return option == SQL_ACCESS_MODE || option == SQL_AUTOCOMMIT || option == SQL_QUIET_MODE ||
        option == SQL_MAX_ROWS;
}

std::string odbcIniValue(const std::string& dsn, const char* key)
{
    // The value is read from the DSN's section of odbc.ini with an empty default, so a missing key
    // and an empty value both give an empty string.
    char value[1024] = {};
    const int n = SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    return n > 0 ? std::string(value, std::strlen(value)) : std::string();
}

SQLRETURN openConnection(DriverConnection& connection, const ConnectSettings& settings)
{
    // A second connect on an open connection fails with 08002 and leaves the open one as it is.
    if (connection.connected()) {
        connection.post("08002", "Connection in use");
        return SQL_ERROR;
    }
    return connection.open(settings);
}

} // namespace

extern "C" {

// No diagnostic can be posted when the output pointer is null, because there is no handle yet to
// post it on.
SQLRETURN SQL_API SQLAllocEnv(SQLHENV* EnvironmentHandle)
{
    if (EnvironmentHandle == nullptr)
        return SQL_ERROR;
    *EnvironmentHandle = new (std::nothrow) Environment();
    return *EnvironmentHandle != nullptr ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN SQL_API SQLAllocConnect(SQLHENV EnvironmentHandle, SQLHDBC* ConnectionHandle)
{
    Environment* environment = environmentOf(EnvironmentHandle);
    if (environment == nullptr)
        return SQL_INVALID_HANDLE;
    environment->clearDiagnostics();
    if (ConnectionHandle == nullptr) {
        environment->post("S1009", "Invalid argument value");
        return SQL_ERROR;
    }
    // Each connection keeps its environment, which SQLFreeConnect uses to take the connection off
    // the environment's list.
    auto* connection = new (std::nothrow) DriverConnection(environment);
    if (connection == nullptr) {
        environment->postError(ERR_MEMORY);
        return SQL_ERROR;
    }
    // The list is changed only under the environment's mutex, which SQLFreeConnect, SQLFreeEnv and
    // SQLTransact also take.
    std::lock_guard lock(environment->mutex);
    environment->connections.push_back(connection);
    *ConnectionHandle = connection;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName, SQLSMALLINT NameLength1,
    SQLCHAR* UserName, SQLSMALLINT NameLength2, SQLCHAR* Authentication, SQLSMALLINT NameLength3)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    // All three arguments are converted before any of them is checked, so each bad length posts
    // its own diagnostic.
    const auto dsn = textArgument(ServerName, NameLength1, *connection);
    const auto user = textArgument(UserName, NameLength2, *connection);
    const auto password = textArgument(Authentication, NameLength3, *connection);
    if (!dsn || !user || !password)
        return SQL_ERROR;
    ConnectSettings settings;
    settings.dsn = *dsn;
    // An empty user name falls back to the DSN's UID entry; the password is taken only from the
    // argument.
    settings.user = !user->empty() ? *user : odbcIniValue(*dsn, "UID");
    settings.password = *password;
    // The server path, server, rowsets and pipeline settings come from odbc.ini alone.
    settings.serverPath = odbcIniValue(*dsn, "ServerPath");
    settings.server = odbcIniValue(*dsn, "Server");
    settings.rowsets = odbcIniValue(*dsn, "Rowsets");
    settings.pipeline = odbcIniValue(*dsn, "Pipeline");
    return openConnection(*connection, settings);
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn,
    SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
    SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT fDriverCompletion)
{
    (void)hwnd; // no dialog: every completion connects with what it is given
    DriverConnection* connection = connectionOf(hdbc);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    // Only the four standard completion values are accepted; hwnd is ignored for every one of
    // them.
    if (fDriverCompletion != SQL_DRIVER_NOPROMPT && fDriverCompletion != SQL_DRIVER_COMPLETE &&
        fDriverCompletion != SQL_DRIVER_PROMPT &&
        fDriverCompletion != SQL_DRIVER_COMPLETE_REQUIRED) {
        connection->postError(ERR_DRIVER_COMPLETION);
        return SQL_ERROR;
    }
    const auto text = textArgument(szConnStrIn, cbConnStrIn, *connection);
    if (!text)
        return SQL_ERROR;
    std::string error;
    // The parser's error text is added to the posted message.
    const auto attributes = ConnectionString::parse(*text, &error);
    if (!attributes) {
        connection->postError(ERR_CONNECTION, "invalid connection string: " + error);
        return SQL_ERROR;
    }
    // settingsOf gets odbcIniValue as its lookup for entries of the named DSN.
    const ConnectSettings settings = settingsOf(*attributes, odbcIniValue);
    // A connection string with no DSN is refused before anything is opened.
    if (settings.dsn.empty()) {
        connection->postError(ERR_NO_DSN, "the connection string names no DSN");
        return SQL_ERROR;
    }
    SQLRETURN rc = openConnection(*connection, settings);
    // The completed string is written only after a successful connect and only when the caller
    // asked for it; a truncated copy's code replaces rc, and a SQL_SUCCESS copy leaves an earlier
    // SQL_SUCCESS_WITH_INFO as it is.
    if (SQL_SUCCEEDED(rc) && (szConnStrOut != nullptr || pcbConnStrOut != nullptr)) {
        const SQLRETURN copied = copyText(completedConnectionString(settings), szConnStrOut,
            cbConnStrOutMax, pcbConnStrOut, *connection);
        if (copied != SQL_SUCCESS)
            rc = copied;
    }
    return rc;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    return connection->close();
}

// The connection's own mutex is not taken; the connection is taken off the environment's list
// under the environment's lock and then deleted.
SQLRETURN SQL_API SQLFreeConnect(SQLHDBC ConnectionHandle)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    Environment* environment = connection->environment;
    {
        std::lock_guard lock(environment->mutex);
        environment->connections.remove(connection);
    }
    delete connection;
    return SQL_SUCCESS;
}

// An environment that still has connections is refused; the scoped lock is released before delete,
// because the mutex belongs to the environment being freed.
SQLRETURN SQL_API SQLFreeEnv(SQLHENV EnvironmentHandle)
{
    Environment* environment = environmentOf(EnvironmentHandle);
    if (environment == nullptr)
        return SQL_INVALID_HANDLE;
    environment->clearDiagnostics();
    {
        std::lock_guard lock(environment->mutex);
        if (!environment->connections.empty()) {
            environment->postError(ERR_SEQUENCE, "the environment still has connections");
            return SQL_ERROR;
        }
    }
    delete environment;
    return SQL_SUCCESS;
}

// One diagnostic record is returned from the most specific handle given: a statement before a
// connection before an environment.
SQLRETURN SQL_API SQLError(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
    SQLHSTMT StatementHandle, SQLCHAR* Sqlstate, SQLINTEGER* NativeError, SQLCHAR* MessageText,
    SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    Handle* handle = nullptr;
    std::recursive_mutex* mutex = nullptr;
    if (StatementHandle != SQL_NULL_HSTMT) {
        Statement* statement = statementOf(StatementHandle);
        if (statement == nullptr)
            return SQL_INVALID_HANDLE;
        handle = statement;
        // A statement's diagnostics are guarded by its connection's mutex; the environment branch
        // locks nothing.
        mutex = &statement->connection->mutex;
    } else if (ConnectionHandle != SQL_NULL_HDBC) {
        DriverConnection* connection = connectionOf(ConnectionHandle);
        if (connection == nullptr)
            return SQL_INVALID_HANDLE;
        handle = connection;
        mutex = &connection->mutex;
    } else {
        handle = environmentOf(EnvironmentHandle);
        if (handle == nullptr)
            return SQL_INVALID_HANDLE;
    }
    std::unique_lock<std::recursive_mutex> lock;
    if (mutex != nullptr)
        lock = std::unique_lock(*mutex);
    Diagnostic record;
    // Each call takes one record, so repeated calls go through the queue; when it is empty, the
    // state is "00000" and the call answers SQL_NO_DATA_FOUND.
    if (!handle->takeDiagnostic(&record)) {
        if (Sqlstate != nullptr)
            std::memcpy(Sqlstate, "00000", 6);
        if (NativeError != nullptr)
            *NativeError = 0;
        if (MessageText != nullptr && BufferLength > 0)
            MessageText[0] = '\0';
        if (TextLength != nullptr)
            *TextLength = 0;
        return SQL_NO_DATA_FOUND;
    }
    if (Sqlstate != nullptr) {
        // The buffer is zeroed first, so a state shorter than five characters still ends in a
        // terminator.
        std::memset(Sqlstate, 0, 6);
        std::memcpy(
            Sqlstate, record.sqlState.data(), std::min<std::size_t>(5, record.sqlState.size()));
    }
    if (NativeError != nullptr)
        *NativeError = record.native;
    // TextLength is the full message length, capped to what SQLSMALLINT holds, even when the text
    // is cut.
    if (TextLength != nullptr)
        *TextLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(record.message.size(), 32767));
    if (MessageText == nullptr)
        return SQL_SUCCESS;
    // The message fits only if it is shorter than the buffer: a 10-character message fits in 11
    // bytes; with 10 bytes, 9 characters and a terminator are written and SQL_SUCCESS_WITH_INFO is
    // returned.
    if (BufferLength > 0 && record.message.size() < static_cast<std::size_t>(BufferLength)) {
        std::memcpy(MessageText, record.message.c_str(), record.message.size() + 1);
        return SQL_SUCCESS;
    }
    // With a buffer length of zero or less nothing is written, but the call still reports
    // truncation.
    if (BufferLength > 0) {
        std::memcpy(MessageText, record.message.data(), static_cast<std::size_t>(BufferLength - 1));
        MessageText[BufferLength - 1] = '\0';
    }
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLTransact(
    SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle, SQLUSMALLINT CompletionType)
{
    // Each connection is locked and checked on its own; a connection that is not open fails with
    // 08003 on its own handle.
    const auto transact = [&](DriverConnection& connection) -> SQLRETURN {
        std::lock_guard lock(connection.mutex);
        connection.clearDiagnostics();
        if (!connection.connected()) {
            connection.post("08003", "Connection not open");
            return SQL_ERROR;
        }
        return connection.finish(connection,
            connection.client().transact(
                connection.serverEnvironment(), connection.serverConnection(), CompletionType),
            0);
    };
    // A connection handle takes precedence over the environment handle, as ODBC requires.
    if (ConnectionHandle != SQL_NULL_HDBC) {
        DriverConnection* connection = connectionOf(ConnectionHandle);
        return connection != nullptr ? transact(*connection) : SQL_INVALID_HANDLE;
    }
    Environment* environment = environmentOf(EnvironmentHandle);
    if (environment == nullptr)
        return SQL_INVALID_HANDLE;
    environment->clearDiagnostics();
    // The environment lock is held while going through the list, so connections cannot be added or
    // freed during the loop.
    std::lock_guard lock(environment->mutex);
    SQLRETURN result = SQL_SUCCESS;
    for (DriverConnection* connection : environment->connections) {
        if (!connection->connected())
            continue;
        // Connections that are not open are skipped. Any error makes the result SQL_ERROR;
        // otherwise the first non-success code stays, so SUCCESS, WITH_INFO, SUCCESS gives
        // SQL_SUCCESS_WITH_INFO.
        const SQLRETURN rc = transact(*connection);
        if (rc == SQL_ERROR)
            result = SQL_ERROR;
        else if (rc != SQL_SUCCESS && result == SQL_SUCCESS)
            result = rc;
    }
    if (result == SQL_ERROR)
        environment->postError(ERR_GENERAL, "the transaction of a connection failed");
    return result;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
    SQLSMALLINT BufferLength, SQLSMALLINT* StringLength)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    // SQLGetInfo is answered without the server, from the data source name; a posted error does
    // not replace the code localInfo returns.
    const LocalInfo outcome = localInfo(
        InfoType, connection->dataSourceName().c_str(), InfoValue, BufferLength, StringLength);
    if (outcome.error != 0)
        connection->postError(outcome.error);
    return static_cast<SQLRETURN>(outcome.result);
}

SQLRETURN SQL_API SQLGetFunctions(
    SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT* Supported)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    if (Supported == nullptr) {
        connection->post("S1009", "Invalid argument value");
        return SQL_ERROR;
    }
    // functionsAnswer fills Supported; an id it does not know fails with S1095.
    if (!functionsAnswer(FunctionId, Supported)) {
        connection->post("S1095", "Function type out of range");
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
    SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    (void)BufferLength; // both attributes are 32-bit numbers
    Environment* environment = environmentOf(EnvironmentHandle);
    if (environment == nullptr)
        return SQL_INVALID_HANDLE;
    environment->clearDiagnostics();
    std::int32_t number = 0;
    // Only two attributes are known, and SQL_ATTR_OUTPUT_NTS always reads as SQL_TRUE.
    if (Attribute == SQL_ATTR_ODBC_VERSION) {
        number = environment->odbcVersion;
    } else if (Attribute == SQL_ATTR_OUTPUT_NTS) {
        number = SQL_TRUE;
    } else {
        environment->postError(ERR_NOT_IMPLEMENTED);
        return SQL_ERROR;
    }
    // Four bytes are written, whatever the buffer length.
    if (Value != nullptr)
        std::memcpy(Value, &number, sizeof number);
    if (StringLength != nullptr)
        *StringLength = sizeof number;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(
    SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength)
{
    (void)StringLength;
    Environment* environment = environmentOf(EnvironmentHandle);
    if (environment == nullptr)
        return SQL_INVALID_HANDLE;
    environment->clearDiagnostics();
    // The attribute value arrives in the pointer itself, not behind it.
    const auto value = reinterpret_cast<std::intptr_t>(Value);
    if (Attribute == SQL_ATTR_ODBC_VERSION) {
        if (value != SQL_OV_ODBC2 && value != SQL_OV_ODBC3) {
            environment->postError(ERR_ATTRIBUTE_VALUE);
            return SQL_ERROR;
        }
        std::lock_guard lock(environment->mutex);
        // The version can change only while the environment has no connections.
        if (!environment->connections.empty()) {
            environment->postError(ERR_ATTRIBUTE_NOW);
            return SQL_ERROR;
        }
        environment->odbcVersion = static_cast<std::int32_t>(value);
        return SQL_SUCCESS;
    }
    // SQL_ATTR_OUTPUT_NTS accepts only SQL_TRUE, the one value the driver supports.
    if (Attribute != SQL_ATTR_OUTPUT_NTS || value != SQL_TRUE) {
        environment->postError(ERR_NOT_IMPLEMENTED);
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option, SQLULEN Value)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    // The option value is cut to 32 bits before it is stored or sent.
    const auto value = static_cast<std::int32_t>(Value);
    // On an open connection every option is passed to the server, and its answer is returned.
    if (connection->connected())
        return connection->finish(*connection,
            connection->client().setConnectOption(connection->serverConnection(), Option, value),
            0);
    if (serverConnectOption(Option)) {
        // A later call for the same option replaces the waiting value.
        connection->pendingOptions[Option] = value;
        return SQL_SUCCESS;
    }
    if (Option == SQL_LOGIN_TIMEOUT)
        return SQL_SUCCESS; // starting a server has no login wait to bound
    connection->postError(ERR_NOT_IMPLEMENTED);
    return SQL_ERROR;
}

SQLRETURN SQL_API SQLGetConnectOption(
    SQLHDBC ConnectionHandle, SQLUSMALLINT Option, SQLPOINTER Value)
{
    DriverConnection* connection = connectionOf(ConnectionHandle);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard lock(connection->mutex);
    connection->clearDiagnostics();
    std::int32_t number = 0;
    // The value is read from the server when connected, else from pendingOptions; unconnected
    // SQL_AUTOCOMMIT defaults to on, and any other option fails with 08003.
    if (connection->connected()) {
        const Outcome<OptionValue> got =
            connection->client().getConnectOption(connection->serverConnection(), Option);
        const SQLRETURN rc = connection->finish(*connection, got.rc, 0);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        number = got.value.number;
    } else if (const auto pending = connection->pendingOptions.find(Option);
               pending != connection->pendingOptions.end()) {
        number = pending->second;
    } else if (Option == SQL_AUTOCOMMIT) {
        number = SQL_AUTOCOMMIT_ON;
    } else {
        connection->post("08003", "Connection not open");
        return SQL_ERROR;
    }
    // Four bytes are written whatever the option, so the caller's buffer must hold at least that.
    if (Value != nullptr)
        std::memcpy(Value, &number, sizeof number);
    return SQL_SUCCESS;
}

} // extern "C"
