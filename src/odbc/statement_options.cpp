// SQLGetStmtOption and SQLSetStmtOption: the row limit, rowset size and row
// number a statement keeps (StmtOptions), and the fixed answers for the
// options whose value never changes (no time-out, scanning on, no length
// limit, forward-only read-only cursor).
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "diag/error_queue.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "exec/sql_parser.h"
#include "odbc/options.h"

namespace {

SqlParser* statementOf(PObject* hstmt)
{
    return hstmt != nullptr && hstmt->IsA(SqlParser::Class) ? static_cast<SqlParser*>(hstmt)
                                                            : nullptr;
}

std::int32_t report(SqlParser& statement, std::int32_t number, std::int32_t result)
{
    statement.PrintError(number, "");
    return result;
}

void trace(const char* function, PObject* hstmt, std::uint16_t option, std::uint32_t value,
    std::int32_t result)
{
    if (Trace.IsOn())
        Trace.Write("%s(0x%" PRIxPTR ",%d,%" PRIu32 ")=%d\n", function,
            reinterpret_cast<std::uintptr_t>(hstmt), option, value, result);
}

// A value that cannot change: 0 when the caller asks for it, else warning 3.
std::int32_t fixedValue(SqlParser& statement, std::uint32_t asked, std::uint32_t kept)
{
    return asked == kept ? 0 : report(statement, ERR_OPTION_CHANGED, 1);
}

} // namespace

std::int32_t SQLGetStmtOption(PObject* hstmt, std::uint16_t fOption, void* pvParam)
{
    SqlParser* statement = statementOf(hstmt);
    std::uint32_t value = 0;
    std::int32_t result = -2;
    if (statement != nullptr) {
        DelError(nullptr, nullptr, statement->Outermost());
        const StmtOptions& options = statement->options;
        result = 0;
        switch (fOption) {
        case SQL_QUERY_TIMEOUT:
        case SQL_NOSCAN:
        case SQL_MAX_LENGTH:
        case SQL_CURSOR_TYPE: value = 0; break;
        case SQL_MAX_ROWS: value = options.maxRows; break;
        case SQL_CONCURRENCY: value = SQL_CONCUR_READ_ONLY; break;
        case SQL_ROWSET_SIZE: value = options.rowsetSize; break;
        case SQL_ROW_NUMBER: value = options.rowNumber; break;
        default: result = report(*statement, ERR_NOT_IMPLEMENTED, -1); break;
        }
        if (result == 0 && pvParam != nullptr)
            std::memcpy(pvParam, &value, sizeof value);
    }
    trace("SQLGetStmtOption", hstmt, fOption, value, result);
    return result;
}

std::int32_t SQLSetStmtOption(PObject* hstmt, std::uint16_t fOption, std::uint32_t vParam)
{
    SqlParser* statement = statementOf(hstmt);
    std::int32_t result = -2;
    if (statement != nullptr) {
        DelError(nullptr, nullptr, statement->Outermost());
        StmtOptions& options = statement->options;
        result = 0;
        switch (fOption) {
        case SQL_QUERY_TIMEOUT:
            if (vParam != 0)
                result = report(*statement, ERR_NOT_IMPLEMENTED, -1);
            break;
        case SQL_MAX_ROWS: options.maxRows = vParam; break;
        case SQL_NOSCAN:
        case SQL_MAX_LENGTH:
        case SQL_CURSOR_TYPE: result = fixedValue(*statement, vParam, 0); break;
        case SQL_CONCURRENCY: result = fixedValue(*statement, vParam, SQL_CONCUR_READ_ONLY); break;
        case SQL_ROWSET_SIZE:
            // A rowset holds at least one row; a size of 0 would leave the
            // fetch with no row-status element to fill.
            if (vParam == 0) {
                result = report(*statement, ERR_ATTRIBUTE_VALUE, -1);
            } else if (vParam > StmtOptions::kMaxRowsetSize) {
                options.rowsetSize = StmtOptions::kMaxRowsetSize;
                result = report(*statement, ERR_OPTION_CHANGED, 1);
            } else {
                options.rowsetSize = vParam;
            }
            break;
        default: result = report(*statement, ERR_NOT_IMPLEMENTED, -1); break;
        }
    }
    trace("SQLSetStmtOption", hstmt, fOption, vParam, result);
    return result;
}
