// ODBC functions that fetch rows and read their columns.
#include <cinttypes>

#include "diag/log.h"
#include "exec/sql_parser.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/statement_call.h"

using odbc::address;
using odbc::beginStatementCall;

// Each statement function here starts with beginStatementCall, which clears earlier diagnostics
// before this call can queue new ones. A handle that is not a statement gives SQL_INVALID_HANDLE
// and is still traced, with the buffer arguments shown as '...'.
std::int32_t SQLBindCol(PObject* hstmt, std::uint16_t icol, std::int16_t fCType, void* rgbValue,
    std::int32_t cbValueMax, std::int32_t* pcbValue)
{
    SqlParser* statement = beginStatementCall(hstmt);
    const std::int32_t result = statement == nullptr
        ? SQL_INVALID_HANDLE
        : statement->Bind(icol, fCType, rgbValue, cbValueMax, pcbValue);
    if (Trace.IsOn())
        Trace.Write("SQLBindCol(0x%" PRIxPTR ",%d,%d,'...',%d,'...')=%d\n", address(hstmt), icol,
            fCType, cbValueMax, result);
    return result;
}

std::int32_t SQLFetch(PObject* hstmt)
{
    SqlParser* statement = beginStatementCall(hstmt);
    const std::int32_t result = statement == nullptr ? SQL_INVALID_HANDLE : statement->Fetch(0, 0);
    if (Trace.IsOn())
        Trace.Write("SQLFetch(0x%" PRIxPTR ")=%d\n", address(hstmt), result);
    return result;
}

std::int32_t SQLExtendedFetch(PObject* hstmt, std::uint16_t fFetchType, std::int32_t irow,
    std::uint32_t* pcrow, std::uint16_t* rgfRowStatus)
{
    SqlParser* statement = beginStatementCall(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    // The count lands in this local, so ExtendedFetch always has a place to write it even when
    // pcrow is null; the caller sees it only through pcrow.
    std::uint32_t rows = 0;
    if (statement != nullptr) {
        result = statement->ExtendedFetch(fFetchType, rows, rgfRowStatus);
        if (pcrow != nullptr)
            *pcrow = rows;
    }
    if (Trace.IsOn()) {
        if (pcrow != nullptr)
            Trace.Write("SQLExtendedFetch(0x%" PRIxPTR ",%d,%d,...,%u)=%d\n", address(hstmt),
                fFetchType, irow, rows, result);
        else
            Trace.Write("SQLExtendedFetch(0x%" PRIxPTR ",%d,(null),...,%d)=%d\n", address(hstmt),
                fFetchType, irow, result);
    }
    return result;
}

std::int32_t SQLGetData(PObject* hstmt, std::uint16_t icol, std::int16_t fCType, void* rgbValue,
    std::int32_t cbValueMax, std::int32_t* pcbValue)
{
    SqlParser* statement = beginStatementCall(hstmt);
    // GetData always writes its length into this local. The value reaches the caller only when the
    // statement exists and pcbValue is non-null; with an invalid handle, *pcbValue is left
    // unchanged.
    std::int32_t length = 0;
    const std::int32_t result = statement == nullptr
        ? SQL_INVALID_HANDLE
        : statement->GetData(icol, fCType, rgbValue, cbValueMax, &length);
    if (statement != nullptr && pcbValue != nullptr)
        *pcbValue = length;
    if (Trace.IsOn())
        Trace.Write("SQLGetData(0x%" PRIxPTR ",%d,%d,'...',%d,'...')=%d\n", address(hstmt), icol,
            fCType, cbValueMax, result);
    return result;
}
