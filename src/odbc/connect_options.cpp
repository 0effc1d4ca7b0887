// SQLGetConnectOption and SQLSetConnectOption: the access mode, auto-commit
// and quiet mode a connection keeps, and the fixed isolation level.
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "odbc/options.h"

namespace {

// Only a DataBase handle is used; for any other handle or null, the callers answer -2 without
// touching diagnostics.
DataBase* connectionOf(PObject* hdbc)
{
    return hdbc != nullptr && hdbc->IsA(DataBase::Class) ? static_cast<DataBase*>(hdbc) : nullptr;
}

std::int32_t notImplemented(DataBase& connection)
{
    ::PrintError(nullptr, &connection, nullptr, ERR_NOT_IMPLEMENTED, "");
    return -1;
}

// Writes one trace line when tracing is on, with the handle printed as a hexadecimal address.
void trace(const char* function, PObject* hdbc, std::uint16_t option, std::int64_t value,
    std::int32_t result)
{
    if (Trace.IsOn())
        Trace.Write("%s(0x%" PRIxPTR ",%d,%" PRId64 ")=%d\n", function,
            reinterpret_cast<std::uintptr_t>(hdbc), option, value, result);
}

} // namespace

std::int32_t SQLGetConnectOption(PObject* hdbc, std::uint16_t fOption, void* pvParam)
{
    DataBase* connection = connectionOf(hdbc);
    std::int32_t value = 0;
    std::int32_t result = -2;
    if (connection != nullptr) {
        // Earlier diagnostics of the connection are cleared before each call.
        DelError(nullptr, connection, nullptr);
        result = 0;
        switch (fOption) {
        case SQL_ACCESS_MODE: value = connection->accessMode; break;
        // Any nonzero autoCommit reads as 1.
        case SQL_AUTOCOMMIT: value = connection->autoCommit != 0 ? 1 : 0; break;
        // The isolation level is fixed and does not depend on anything set.
        case SQL_TXN_ISOLATION: value = SQL_TXN_READ_UNCOMMITTED; break;
        case SQL_QUIET_MODE: value = connection->quietMode; break;
        default: result = notImplemented(*connection); break;
        }
        // The answer is written as 32 bits, and only on success; an unknown option leaves pvParam
        // untouched.
        if (result == 0 && pvParam != nullptr)
            std::memcpy(pvParam, &value, sizeof value);
    }
    trace("SQLGetConnectOption", hdbc, fOption, value, result);
    return result;
}

std::int32_t SQLSetConnectOption(PObject* hdbc, std::uint16_t fOption, std::uint32_t vParam)
{
    DataBase* connection = connectionOf(hdbc);
    std::int32_t result = -2;
    if (connection != nullptr) {
        DelError(nullptr, connection, nullptr);
        result = 0;
        switch (fOption) {
        // The access mode is stored as given, without checking it.
        case SQL_ACCESS_MODE: connection->accessMode = static_cast<std::int32_t>(vParam); break;
        case SQL_AUTOCOMMIT:
            // Switching it on commits the open transaction at the file server.
            result = connection->SetAutoCommit(vParam == SQL_AUTOCOMMIT_ON);
            break;
        case SQL_MAX_ROWS: break; // a limit for all statements: accepted, not applied
        case SQL_QUIET_MODE: connection->quietMode = static_cast<std::int32_t>(vParam); break;
        default: result = notImplemented(*connection); break;
        }
    }
    // vParam is widened to 64 bits for the trace line.
    trace("SQLSetConnectOption", hdbc, fOption, vParam, result);
    return result;
}
