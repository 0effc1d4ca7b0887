// Allocation and freeing of environments, connections and statements, and
// cancelling a statement.
#include <cinttypes>
#include <cstdint>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "exec/sql_parser.h"
#include "odbc/environment.h"
#include "odbc/odbc_api.h"

namespace {

// Gives a pointer as an integer for the PRIxPTR trace format.
std::uintptr_t address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// A null pointer for an absent handle or one of another class; the functions below turn that into
// their own answer.
template <class T>
T* handleAs(PObject* handle)
{
    return handle != nullptr && handle->IsA(T::Class) ? static_cast<T*>(handle) : nullptr;
}

} // namespace

std::int32_t SQLAllocEnv(PObject** phenv)
{
    auto* environment = new Environment();
    // With no place to put it, the new environment is deleted at once, and the call still
    // succeeds.
    if (phenv != nullptr)
        *phenv = environment;
    else
        delete environment;
    return SQL_SUCCESS;
}

std::int32_t SQLAllocConnect(PObject* henv, PObject** phdbc)
{
    // A null output gets nothing and creates nothing, and the call still succeeds.
    if (phdbc == nullptr)
        return SQL_SUCCESS;
    *phdbc = nullptr;
    auto* environment = handleAs<Environment>(henv);
    // A bad environment also gives success, but with *phdbc null and nothing queued.
    if (environment == nullptr)
        return SQL_SUCCESS;
    auto* connection = new DataBase(environment);
    // The list lets SQLSetEnvAttr refuse a version change. It also lets the environment's
    // destructor clear this connection's pointer back to it.
    environment->AddConnection(connection);
    *phdbc = connection;
    return SQL_SUCCESS;
}

std::int32_t SQLAllocStmt(PObject* hdbc, PObject** phstmt)
{
    auto* connection = handleAs<DataBase>(hdbc);
    SqlParser* statement = nullptr;
    std::int32_t result = SQL_INVALID_HANDLE;
    if (connection != nullptr) {
        statement = new SqlParser(connection);
        result = SQL_SUCCESS;
    }
    // *phstmt is written even on failure, as null.
    if (phstmt != nullptr)
        *phstmt = statement;
    if (Trace.IsOn())
        Trace.Write("SQLAllocStmt(0x%" PRIxPTR ",0x%" PRIxPTR ")=%d\n", address(hdbc),
            address(statement), result);
    return result;
}

std::int32_t SQLFreeStmt(PObject* hstmt, std::uint16_t fOption)
{
    auto* statement = handleAs<SqlParser>(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    if (statement != nullptr) {
        // The diagnostics of the outermost statement are cleared before any option acts, so only a
        // diagnostic from this call remains.
        DelError(nullptr, nullptr, statement->Outermost());
        switch (fOption) {
        case SQL_CLOSE: result = statement->ClearExec(); break;
        case SQL_DROP:
            // The statement is not touched after the delete. The trace below prints only the
            // address of hstmt.
            delete statement;
            result = SQL_SUCCESS;
            break;
        case SQL_UNBIND: result = statement->Unbind(); break;
        case SQL_RESET_PARAMS: result = statement->ResetParams(); break;
        default:
            // For an unknown option, the statement stays and keeps its state.
            statement->PrintError(ERR_OPTION_IDENTIFIER, "");
            result = SQL_ERROR;
            break;
        }
    }
    if (Trace.IsOn())
        Trace.Write("SQLFreeStmt(0x%" PRIxPTR ",%d)=%d\n", address(hstmt), fOption, result);
    return result;
}

std::int32_t SQLCancel(PObject* hstmt)
{
    // Cancelling is closing: the result is that of ClearExec, or -2 for a bad handle.
    const std::int32_t result = SQLFreeStmt(hstmt, SQL_CLOSE);
    if (Trace.IsOn())
        Trace.Write("SQLCancel Sql(0x%" PRIxPTR ")=%d\n", address(hstmt), result);
    return result;
}

std::int32_t SQLFreeConnect(PObject* hdbc)
{
    auto* connection = handleAs<DataBase>(hdbc);
    if (connection == nullptr)
        return SQL_INVALID_HANDLE;
    // After SQLFreeEnv the connection's environment is null, so handleAs gives null and the
    // removal is skipped.
    if (auto* environment = handleAs<Environment>(connection->environment))
        environment->RemoveConnection(connection);
    // The connection deletes its statements and ends its file-server session.
    delete connection;
    return SQL_SUCCESS;
}

std::int32_t SQLFreeEnv(PObject* henv)
{
    auto* environment = handleAs<Environment>(henv);
    if (environment == nullptr)
        return SQL_INVALID_HANDLE;
    // The destructor clears each listed connection's pointer back to it. The connections must
    // still be freed one by one.
    delete environment;
    return SQL_SUCCESS;
}

std::int32_t SQLAllocHandle(std::int16_t type, PObject* input, PObject** output)
{
    switch (type) {
    case SQL_HANDLE_ENV: return SQLAllocEnv(output);
    case SQL_HANDLE_DBC: return SQLAllocConnect(input, output);
    case SQL_HANDLE_STMT: return SQLAllocStmt(input, output);
    // An unknown type gives -1 with nothing queued, since there is no handle to queue it on.
    default: return SQL_ERROR;
    }
}

std::int32_t SQLFreeHandle(std::int16_t type, PObject* handle)
{
    switch (type) {
    case SQL_HANDLE_ENV: return SQLFreeEnv(handle);
    case SQL_HANDLE_DBC: return SQLFreeConnect(handle);
    // A statement freed through the ODBC 3 form is always dropped, which deletes it.
    case SQL_HANDLE_STMT: return SQLFreeStmt(handle, SQL_DROP);
    default: return SQL_ERROR;
    }
}
