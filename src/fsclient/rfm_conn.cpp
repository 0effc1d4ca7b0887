// The connection record, its status fields and their accessors.
#include "fsclient/rfm_conn.h"

#include "fsclient/rfm_login.h"

#include <cstdlib>
#include <cstring>

tRfmConn* rfm_conn_new()
{
    // calloc zero-fills the record: no target or invoke, status 0 with an empty message, batch
    // RFM_BATCH_UNKNOWN and writes 0.
    return static_cast<tRfmConn*>(std::calloc(1, sizeof(tRfmConn)));
}

int rfm_conn_delete(tRfmConn* connection)
{
    if (connection == nullptr)
        return 0;
    // The session is released while the record is still allocated; only then is the record itself
    // freed.
    rfm_login_release(connection);
    std::free(connection);
    return 1;
}

int rfm_conn_errno(const tRfmConn* connection)
{
    return connection == nullptr ? RFM_COMM_FAILURE : connection->errorNumber;
}

int rfm_conn_errio(const tRfmConn* connection)
{
    return connection == nullptr ? RFM_COMM_FAILURE : connection->errorIo;
}

const char* rfm_conn_errmsg(const tRfmConn* connection)
{
    return connection == nullptr ? "" : connection->errorMessage;
}

int rfm_errno(const tRfmFile* file)
{
    return file == nullptr ? RFM_NOT_OPEN : rfm_conn_errno(file->conn);
}

int rfm_errio(const tRfmFile* file)
{
    return file == nullptr ? RFM_NOT_OPEN : rfm_conn_errio(file->conn);
}

const char* rfm_errmsg(const tRfmFile* file)
{
    return file == nullptr ? "" : rfm_conn_errmsg(file->conn);
}

tRfmConn* rfm_conn(const tRfmFile* file)
{
    return file == nullptr ? nullptr : file->conn;
}

void rfm_set_status(tRfmConn* connection, int number, int io, const char* message)
{
    if (connection == nullptr)
        return;
    connection->errorNumber = number;
    connection->errorIo = io;
    // Example: a 300-character message keeps its first 255 characters with a NUL at index 255. A
    // null message, as finish passes, clears the text while still setting both numbers.
    std::size_t length = message == nullptr ? 0 : std::strlen(message);
    if (length > RFM_MESSAGE_SIZE - 1)
        length = RFM_MESSAGE_SIZE - 1;
    if (length > 0)
        std::memmove(
            connection->errorMessage, message, length); // message may be errorMessage itself
    connection->errorMessage[length] = '\0';
}
