// The connected data source's steps as far as the data source offers them.
#include "odbc/connected_source.h"

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"

namespace {

// Records error ERR_NO_FUNCTION with `what` as its text and answers -1.
std::int32_t notAvailable(DataBase& connection, const char* what)
{
    ::PrintError(nullptr, &connection, nullptr, ERR_NO_FUNCTION, what);
    return -1;
}

std::int32_t endTransaction(DataBase& connection)
{
    // With auto-commit on or no transaction open there is nothing to end, so the answer is 0.
    if (connection.autoCommit != 0 || !connection.inTransaction)
        return 0;
    return notAvailable(connection, "transactions are not available yet");
}

} // namespace

std::int32_t ConnectSource(DataBase& connection, const char* /*directory*/, tRfmConn* fileServer)
{
    // The session is ended and the record freed before answering, whatever rfm_exit returns, so
    // the caller must not use fileServer afterwards.
    rfm_exit(fileServer);
    rfm_conn_delete(fileServer);
    return notAvailable(connection, "reading the data source's dictionaries is not available yet");
}

std::int32_t ClearSource(DataBase& connection)
{
    // Diagnostics are cleared first; the statements are then deleted one by one until the list is
    // empty.
    DelError(nullptr, &connection, nullptr);
    // Statements take themselves out of the list when deleted.
    while (SqlParser* statement = connection.statements.GetFirst())
        delete statement;
    return 0;
}

std::int32_t CommitSource(DataBase& connection)
{
    return endTransaction(connection);
}

std::int32_t RollbackSource(DataBase& connection)
{
    return endTransaction(connection);
}
