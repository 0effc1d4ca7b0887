// Service methods of the statement functions: preparing and executing,
// parameters (one at a time or as a list with the statement), data at
// execution, the description of the result, the row count and the cursor
// name; and "SQLExecuteFetch", which executes a prepared statement and
// brings its first rowset back in the same reply.
//
// A parameter value arrives in the request, whose values are freed after the
// reply; the statement keeps a copy of it (and of its length word) for as
// long as the binding lasts, and the binding points at that copy.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "exec/sql_parser.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/odbcserv.h"
#include "odbc/serv_args.h"
#include "odbc/serv_rowset.h"
#include "odbc/serv_values.h"
#include "odbc/statement_call.h"
#include "rpc/corba.h"
#include "rpc/operation_params.h"
#include "rpc/runtime_log.h"

using serv::finish;
using serv::handleArg;
using serv::in;
using serv::inString;
using serv::setOut;

namespace {

// Room for the widest fixed-size C value (a timestamp record), so that a
// value that arrived shorter than its C type is never read past.
constexpr std::size_t kMinHeldBytes = 64;
constexpr std::int32_t kLengthDataAtExec = -2;
// Flags of "SQLExecuteFetch": the cursor is closed first, as SQLFreeStmt with
// SQL_CLOSE closes it.
constexpr std::uint16_t kCloseFirst = 1;

// Binds parameter `number` to a held copy of the Any's data. The buffer length
// and a non-negative length word are cut to the data that arrived.
std::int32_t bindHeldParam(PObject* hstmt, std::uint16_t number, std::int16_t paramType,
    std::int16_t cType, std::int16_t sqlType, std::uint32_t columnSize, std::int16_t scale,
    const Any* value, std::int32_t bufferLength, std::int32_t length)
{
    SqlParser* statement = odbc::statementOf(hstmt);
    if (statement == nullptr || number == 0)
        return SQLBindParameter(hstmt, number, paramType, cType, sqlType, columnSize, scale,
            nullptr, bufferLength, nullptr);
    std::int32_t size = 0;
    const void* data = serv::anyData(value, size);
    SqlParser::HeldParam& held = statement->holdParam(number);
    held.bytes.assign(std::max(static_cast<std::size_t>(size) + 1, kMinHeldBytes), 0);
    if (data != nullptr && size > 0)
        std::memcpy(held.bytes.data(), data, static_cast<std::size_t>(size));
    const bool isText = value != nullptr && value->type != nullptr &&
        (value->type->kind == tk_string || value->type->kind == tk_Principal);
    if (isText && bufferLength > size)
        bufferLength = size;
    if (isText && length > size)
        length = size;
    if (value == nullptr || value->type == nullptr || value->type->kind == tk_null) {
        if (length != kLengthDataAtExec && length > -100)
            length = -1; // SQL_NULL_DATA
    }
    held.length = length;
    return SQLBindParameter(hstmt, number, paramType, cType, sqlType, columnSize, scale,
        held.bytes.data(), bufferLength, &held.length);
}

// Binds each Param of the list in order; the first bind that does not
// succeed ends with its code. `directLengths` is the rule of
// "SQLExecDirectParams": the element's length word, when not 0, is the buffer
// length.
std::int32_t bindParamList(PObject* hstmt, const Sequence* params, bool directLengths)
{
    if (params == nullptr || params->buffer == nullptr)
        return 0;
    auto* const* items = static_cast<void* const*>(params->buffer);
    RPC_LOG("SQLExecuteParam n_params=%u", params->count);
    for (std::uint32_t i = 0; i < params->count; ++i) {
        auto* p = static_cast<Param*>(items[i]);
        if (p == nullptr)
            continue;
        RPC_LOG("SQLExecuteParam i=%u", i);
        std::int32_t bufferLength = p->bufferLength;
        if (directLengths && p->indicator != 0) {
            bufferLength = p->indicator;
            p->bufferLength = p->indicator;
        }
        const std::uint16_t number = i + 1 > 0xFFFF ? 0 : static_cast<std::uint16_t>(i + 1);
        const std::int32_t rc = bindHeldParam(hstmt, number, p->paramType, p->cType, p->sqlType,
            p->columnSize, p->scale, p->value, bufferLength, p->indicator);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// A statement text that arrived as a string: a length beyond its NUL is cut
// to what arrived.
std::int32_t textLength(const char* text, std::int32_t length)
{
    if (text == nullptr || length < 0)
        return length;
    return static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(length)));
}

} // namespace

void i_SQLPrepare(void** args)
{
    const char* text = inString(args, 2);
    finish(args, SQLPrepare_params,
        SQLPrepare(handleArg(args, 1), text, textLength(text, in<std::int32_t>(args, 3))));
}

void i_SQLExecDirect(void** args)
{
    const char* text = inString(args, 2);
    finish(args, SQLExecDirect_params,
        SQLExecDirect(handleArg(args, 1), text, textLength(text, in<std::int32_t>(args, 3))));
}

void i_SQLExecute(void** args)
{
    finish(args, SQLExecute_params, SQLExecute(handleArg(args, 1)));
}

void i_SQLBindParameter(void** args)
{
    const auto number = in<std::uint16_t>(args, 2);
    const auto paramType = in<std::int16_t>(args, 3);
    const auto cType = in<std::int16_t>(args, 4);
    const auto sqlType = in<std::int16_t>(args, 5);
    const auto columnSize = in<std::uint32_t>(args, 6);
    const auto scale = in<std::int16_t>(args, 7);
    const auto bufferLength = in<std::int32_t>(args, 9);
    const auto length = in<std::int32_t>(args, 10);
    RPC_LOG("in BindParameter #2 [%d]", number);
    RPC_LOG("in BindParameter #3 [%d]", paramType);
    RPC_LOG("in BindParameter #4 [%d]", cType);
    RPC_LOG("in BindParameter #5 [%d]", sqlType);
    RPC_LOG("in BindParameter #6 [%u]", columnSize);
    RPC_LOG("in BindParameter #7 [%d]", scale);
    RPC_LOG("in BindParameter #9 [%d]", bufferLength);
    RPC_LOG("in BindParameter #10[%d]", length);
    finish(args, SQLBindParameter_params,
        bindHeldParam(handleArg(args, 1), number, paramType, cType, sqlType, columnSize, scale,
            static_cast<const Any*>(args[8]), bufferLength, length));
}

void i_SQLExecuteParams(void** args)
{
    PObject* statement = handleArg(args, 1);
    std::int32_t rc = bindParamList(statement, static_cast<const Sequence*>(args[2]), false);
    if (rc == 0)
        rc = SQLExecute(statement);
    finish(args, SQLExecuteParams_params, rc);
}

// "SQLExecuteFetch" (out rc; in hstmt; in flags; in params; in irow; in
// columns; out fetched; out fetchRc; out pcrow; out status; out values; out
// columnCount; out rowCount): closes the cursor first when flags ask for it
// (an error of that close is the answer), binds the parameters and executes,
// as "SQLExecuteParams" does; rc is the execute's. When the execute succeeded
// without a warning, columnCount and rowCount are what SQLNumResultCols and
// SQLRowCount give right after it (columnCount -1 when they failed). When
// irow > 0 and the statement has result columns and no FOR UPDATE, its first
// rowset of up to irow rows of the columns follows, exactly as
// "SQLExtendedFetchBindCol" with the compact fetch type would give it
// (fetchRc, pcrow, status, values; the diagnostics of the fetch are left on
// the statement); fetched is then 1, else 0 and the cursor has not moved.
void i_SQLExecuteFetch(void** args)
{
    PObject* handle = handleArg(args, 1);
    std::int32_t rc = 0;
    if ((in<std::uint16_t>(args, 2) & kCloseFirst) != 0)
        rc = SQLFreeStmt(handle, SQL_CLOSE);
    if (rc == 0)
        rc = bindParamList(handle, static_cast<const Sequence*>(args[3]), false);
    if (rc == 0)
        rc = SQLExecute(handle);
    std::uint16_t fetched = 0;
    if (rc == 0) {
        std::int16_t count = 0;
        std::int32_t rows = 0;
        const bool counted =
            SQLNumResultCols(handle, &count) == 0 && SQLRowCount(handle, &rows) == 0;
        setOut(args, SQLExecuteFetch_params, 11, counted ? count : std::int16_t {-1});
        setOut(args, SQLExecuteFetch_params, 12, counted ? rows : 0);
        const std::int32_t wanted = in<std::int32_t>(args, 4);
        SqlParser* statement =
            counted && count > 0 && wanted > 0 ? odbc::beginStatementCall(handle) : nullptr;
        auto* values = statement != nullptr && !statement->forUpdate
            ? static_cast<Sequence*>(serv::newOut(args, SQLExecuteFetch_params, 10))
            : nullptr;
        if (values != nullptr) {
            std::uint32_t got = 0;
            std::uint16_t status = 3;
            const std::int32_t fetchRc = serv::fetchRowset(handle, statement,
                std::min(static_cast<std::uint32_t>(wanted), serv::kMaxRowsetRows),
                static_cast<const Sequence*>(args[5]), values, &got, &status,
                serv::RowsetForm::Compact);
            fetched = 1;
            setOut(args, SQLExecuteFetch_params, 7, fetchRc);
            setOut(args, SQLExecuteFetch_params, 8, got);
            setOut(args, SQLExecuteFetch_params, 9, status);
        }
    }
    setOut(args, SQLExecuteFetch_params, 6, fetched);
    finish(args, SQLExecuteFetch_params, rc);
}

void i_SQLExecDirectParams(void** args)
{
    PObject* statement = handleArg(args, 1);
    const char* text = inString(args, 2);
    std::int32_t rc = bindParamList(statement, static_cast<const Sequence*>(args[4]), true);
    if (rc == 0)
        rc = SQLExecDirect(statement, text, textLength(text, in<std::int32_t>(args, 3)));
    finish(args, SQLExecDirectParams_params, rc);
}

void i_SQLNumParams(void** args)
{
    std::int16_t count = 0;
    const std::int32_t rc = SQLNumParams(handleArg(args, 1), &count);
    setOut(args, SQLNumParams_params, 2, count);
    finish(args, SQLNumParams_params, rc);
}

void i_SQLPutData(void** args)
{
    const auto* octets = static_cast<const Principal*>(args[2]);
    const void* data = octets != nullptr ? octets->data : nullptr;
    const auto available = static_cast<std::int32_t>(
        octets != nullptr ? std::min<std::uint32_t>(octets->length, INT32_MAX) : 0);
    std::int32_t length = in<std::int32_t>(args, 3);
    // Never more than arrived; a NUL-terminated length is counted inside it.
    if (length == -3 && data != nullptr)
        length = static_cast<std::int32_t>(
            strnlen(static_cast<const char*>(data), static_cast<std::size_t>(available)));
    else if (length > available)
        length = available;
    finish(args, SQLPutData_params, SQLPutData(handleArg(args, 1), data, length));
}

void i_SQLNumResultCols(void** args)
{
    std::int16_t count = 0;
    const std::int32_t rc = SQLNumResultCols(handleArg(args, 1), &count);
    setOut(args, SQLNumResultCols_params, 2, count);
    finish(args, SQLNumResultCols_params, rc);
}

void i_SQLDescribeCol(void** args)
{
    const auto nameMax = in<std::int16_t>(args, 4);
    auto* name =
        static_cast<char*>(serv::newOut(args, SQLDescribeCol_params, 3, std::max<int>(nameMax, 1)));
    std::int16_t nameLength = 0, sqlType = 0, scale = 0, nullable = 0;
    std::uint32_t columnSize = 0;
    const std::int32_t rc =
        SQLDescribeCol(handleArg(args, 1), in<std::uint16_t>(args, 2), nameMax > 0 ? name : nullptr,
            nameMax, &nameLength, &sqlType, &columnSize, &scale, &nullable);
    setOut(args, SQLDescribeCol_params, 5, nameLength);
    setOut(args, SQLDescribeCol_params, 6, sqlType);
    setOut(args, SQLDescribeCol_params, 7, columnSize);
    setOut(args, SQLDescribeCol_params, 8, scale);
    setOut(args, SQLDescribeCol_params, 9, nullable);
    finish(args, SQLDescribeCol_params, rc);
}

void i_SQLColAttributes(void** args)
{
    const auto descMax = in<std::int16_t>(args, 5);
    auto* desc = static_cast<Principal*>(
        serv::newOut(args, SQLColAttributes_params, 4, std::max<int>(descMax, 0)));
    std::int16_t descLength = 0;
    std::int32_t number = 0;
    const std::int32_t rc =
        SQLColAttributes(handleArg(args, 1), in<std::uint16_t>(args, 2), in<std::uint16_t>(args, 3),
            desc != nullptr && descMax > 0 ? desc->data : nullptr, descMax, &descLength, &number);
    setOut(args, SQLColAttributes_params, 6, descLength);
    setOut(args, SQLColAttributes_params, 7, number);
    finish(args, SQLColAttributes_params, rc);
}

void i_SQLRowCount(void** args)
{
    std::int32_t count = 0;
    const std::int32_t rc = SQLRowCount(handleArg(args, 1), &count);
    setOut(args, SQLRowCount_params, 2, count);
    finish(args, SQLRowCount_params, rc);
}

void i_SQLMoreResults(void** args)
{
    finish(args, SQLMoreResults_params, SQLMoreResults(handleArg(args, 1)));
}

void i_SQLGetCursorName(void** args)
{
    const auto nameMax = in<std::int16_t>(args, 3);
    auto* name = static_cast<char*>(
        serv::newOut(args, SQLGetCursorName_params, 2, std::max<int>(nameMax, 1)));
    std::int16_t nameLength = 0;
    const std::int32_t rc =
        SQLGetCursorName(handleArg(args, 1), nameMax > 0 ? name : nullptr, nameMax, &nameLength);
    setOut(args, SQLGetCursorName_params, 4, nameLength);
    finish(args, SQLGetCursorName_params, rc);
}

void i_SQLSetCursorName(void** args)
{
    finish(args, SQLSetCursorName_params,
        SQLSetCursorName(handleArg(args, 1), inString(args, 2), in<std::int16_t>(args, 3)));
}
