// Shared steps of the ODBC functions on a statement handle.
#include "odbc/statement_call.h"

#include <algorithm>
#include <cstring>

#include "diag/error_queue.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"

namespace odbc {

SqlParser* statementOf(PObject* handle)
{
    return handle != nullptr && handle->IsA(SqlParser::Class) ? static_cast<SqlParser*>(handle)
                                                              : nullptr;
}

SqlParser* beginStatementCall(PObject* handle)
{
    SqlParser* statement = statementOf(handle);
    // Clearing targets Outermost rather than the handle's own statement, and happens only for a
    // valid handle.
    if (statement != nullptr)
        DelError(nullptr, nullptr, statement->Outermost());
    return statement;
}

std::int32_t copyOutText(SqlParser* statement, const char* text, std::int32_t length, char* buffer,
    std::int32_t bufferMax, std::int32_t* fullLength)
{
    // A negative length counts as 0, and fullLength is set before the buffer checks so a caller
    // can learn the size by passing no buffer.
    length = std::max(length, 0);
    if (fullLength != nullptr)
        *fullLength = length;
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    // The NUL takes one byte: length 5 fits a bufferMax of 6, but length 6 with bufferMax 6 copies
    // 5 bytes, queues the truncation warning and returns 1.
    if (length < bufferMax) {
        std::memcpy(buffer, text, static_cast<std::size_t>(length));
        buffer[length] = '\0';
        return 0;
    }
    std::memcpy(buffer, text, static_cast<std::size_t>(bufferMax - 1));
    buffer[bufferMax - 1] = '\0';
    if (statement != nullptr)
        statement->PrintError(ERR_DATA_TRUNCATED, "");
    return 1;
}

} // namespace odbc
