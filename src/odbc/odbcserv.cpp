// Service methods of the handle lifecycle, connecting, transactions and
// diagnostics. Each turns the client's handle numbers into objects, calls
// the ODBC function and stores the return code and the out-values.
#include <cstdint>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "odbc/handle_table.h"
#include "odbc/odbc_api.h"
#include "odbc/odbcserv.h"
#include "odbc/serv_args.h"
#include "rpc/listener.h"
#include "rpc/operation_params.h"
#include "rpc/runtime_log.h"

using serv::finish;
using serv::handleArg;
using serv::in;
using serv::inString;
using serv::setOut;

namespace {

// Five SQLSTATE characters plus the terminating NUL.
constexpr std::int32_t kSqlStateBuffer = 6;

// Frees the numbers of a connection's statements before the connection
// deletes them, so that no number leads to a deleted object.
void freeStatementHandles(PObject* connection)
{
    // Only a DataBase keeps a statement list; a null handle or an object of another class has no
    // statement numbers to free.
    if (connection == nullptr || !connection->IsA(DataBase::Class))
        return;
    SqlParserList& statements = static_cast<DataBase*>(connection)->statements;
    // Each statement's number is freed while the list is still intact, which is why callers run
    // this before SQLDisconnect or SQLFreeConnect.
    for (PListItem* node = statements.FirstItem(); node != nullptr; node = node->next)
        freeHandlesOf(node->object);
}

} // namespace

void i_SQLAllocEnv(void** args)
{
    PObject* environment = nullptr;
    const std::int32_t rc = SQLAllocEnv(&environment);
    // The handle number is stored before finish, because finish only fills out-slots that are
    // still empty.
    setOut(args, SQLAllocEnv_params, 1, putHandle(environment));
    finish(args, SQLAllocEnv_params, rc);
}

void i_SQLAllocConnect(void** args)
{
    PObject* connection = nullptr;
    const std::int32_t rc = SQLAllocConnect(handleArg(args, 1), &connection);
    const std::uint32_t hdbc = putHandle(connection);
    setOut(args, SQLAllocConnect_params, 2, hdbc);
    finish(args, SQLAllocConnect_params, rc);
    // Logged after finish, so the reply values are already complete; the environment number is
    // read again from its in-slot.
    RPC_LOG("AllocConnect rc=%d, henv=%u, hdbc=%u", rc, in<std::uint32_t>(args, 1), hdbc);
}

void i_SQLAllocStmt(void** args)
{
    PObject* statement = nullptr;
    const std::int32_t rc = SQLAllocStmt(handleArg(args, 1), &statement);
    setOut(args, SQLAllocStmt_params, 2, putHandle(statement));
    finish(args, SQLAllocStmt_params, rc);
}

void i_SQLConnect(void** args)
{
    const std::int32_t rc = SQLConnect(handleArg(args, 1), inString(args, 2),
        in<std::int16_t>(args, 3), inString(args, 4), in<std::int16_t>(args, 5), inString(args, 6),
        in<std::int16_t>(args, 7));
    finish(args, SQLConnect_params, rc);
    RPC_LOG("SQLConnect rc=%d, hdbc=%u", rc, in<std::uint32_t>(args, 1));
}

void i_SQLDisconnect(void** args)
{
    PObject* connection = handleArg(args, 1);
    // The connection's own number stays registered; only i_SQLFreeConnect gives it back.
    freeStatementHandles(connection);
    finish(args, SQLDisconnect_params, SQLDisconnect(connection));
}

void i_SQLFreeConnect(void** args)
{
    const std::uint32_t hdbc = in<std::uint32_t>(args, 1);
    // The number is read directly rather than through handleArg because it is needed again for
    // freeHandle.
    PObject* connection = getHandle(hdbc);
    freeStatementHandles(connection);
    const std::int32_t rc = SQLFreeConnect(connection);
    // Only a deleted connection gives its number back: another object named
    // by a wrong number stays reachable through its own.
    if (rc == SQL_SUCCESS)
        freeHandle(hdbc);
    finish(args, SQLFreeConnect_params, rc);
    // Set whatever the return code is, after the reply values are complete.
    CORBA_shutdown = 1;
}

void i_SQLFreeEnv(void** args)
{
    const std::uint32_t henv = in<std::uint32_t>(args, 1);
    const std::int32_t rc = SQLFreeEnv(getHandle(henv));
    // On failure the environment still exists, so its number must stay valid.
    if (rc == SQL_SUCCESS)
        freeHandle(henv);
    finish(args, SQLFreeEnv_params, rc);
}

void i_SQLFreeStmt(void** args)
{
    const std::uint32_t hstmt = in<std::uint32_t>(args, 1);
    const std::uint16_t option = in<std::uint16_t>(args, 2);
    const std::int32_t rc = SQLFreeStmt(getHandle(hstmt), option);
    // Only SQL_DROP deletes the statement; any other option keeps the object and its number
    // usable.
    if (rc == SQL_SUCCESS && option == SQL_DROP)
        freeHandle(hstmt);
    finish(args, SQLFreeStmt_params, rc);
}

void i_SQLTransact(void** args)
{
    // Environment handle, connection handle and completion type are passed in the order
    // SQLTransact takes them.
    finish(args, SQLTransact_params,
        SQLTransact(handleArg(args, 1), handleArg(args, 2), in<std::uint16_t>(args, 3)));
}

void i_SQLCancel(void** args)
{
    finish(args, SQLCancel_params, SQLCancel(handleArg(args, 1)));
}

void i_SQLError(void** args)
{
    // The same value sizes the message buffer and is passed as its length, so the function cannot
    // write past what newOut allocated.
    const std::int16_t messageMax = in<std::int16_t>(args, 7);
    auto* state = static_cast<char*>(serv::newOut(args, SQLError_params, 4, kSqlStateBuffer));
    // newOut raises a string size below 1 to 1, so the slot always holds a buffer, but a length of
    // 0 or less passes null and no text is written.
    auto* message = static_cast<char*>(serv::newOut(args, SQLError_params, 6, messageMax));
    // The native code and message length are zero-filled numbers, written by SQLError through
    // these pointers.
    auto* native = static_cast<std::int32_t*>(serv::newOut(args, SQLError_params, 5));
    auto* messageLength = static_cast<std::int16_t*>(serv::newOut(args, SQLError_params, 8));
    const std::int32_t rc = SQLError(handleArg(args, 1), handleArg(args, 2), handleArg(args, 3),
        state, native, messageMax > 0 ? message : nullptr, messageMax, messageLength);
    // Every out-slot is already allocated here, so finish only adds the return code.
    finish(args, SQLError_params, rc);
}
