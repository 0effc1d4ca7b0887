// Service methods that fetch rows and carry column data back as Any values:
// SQLFetch and SQLExtendedFetch with the column count, SQLGetData, and the
// composite operations that fetch and read in one round trip.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exec/sql_parser.h"
#include "odbc/any_type.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/odbcserv.h"
#include "odbc/serv_args.h"
#include "odbc/serv_rowset.h"
#include "odbc/serv_values.h"
#include "odbc/statement_call.h"
#include "rpc/corba.h"
#include "rpc/operation_params.h"

using serv::finish;
using serv::handleArg;
using serv::in;
using serv::setOut;

namespace {

// Field identifiers passed to SQLColAttributes: the column count, and each column's precision and
// scale.
constexpr std::uint16_t kColumnCount = 0;
constexpr std::uint16_t kColumnPrecision = 4;
constexpr std::uint16_t kColumnScale = 5;
// What one composite reply may allocate for column values in all.
constexpr std::int64_t kMaxRowBuffers = std::int64_t {64} << 20;
// The scratch buffer of SQLGetAllData.
constexpr std::int32_t kScratch = 32768;
// Rowsets larger than this are not carried over the wire.
constexpr std::uint32_t kMaxWireRowset = 1 << 16;

std::int32_t columnCount(PObject* statement, std::int32_t& count)
{
    // Zeroed first so a failed call reports 0 columns; column 0 is passed with the count
    // identifier and the number comes back in the last argument.
    count = 0;
    return SQLColAttributes(statement, 0, kColumnCount, nullptr, 0, nullptr, &count);
}

std::int32_t columnNumber(PObject* statement, std::uint16_t column, std::uint16_t type)
{
    std::int32_t value = 0;
    // The return code is ignored; a failed call leaves the value at 0.
    SQLColAttributes(statement, column, type, nullptr, 0, nullptr, &value);
    return value;
}

// Reads the bound columns of the current row into `out` (one BindColOut per
// BindColIn, made here). Columns above `count` stay zero. 1 when any read
// was cut, -1 when one failed, else `rc`.
std::int32_t readBoundColumns(
    PObject* statement, const Sequence* in, Sequence* out, std::int32_t count, std::int32_t rc)
{
    if (in == nullptr || in->buffer == nullptr || out == nullptr || out->buffer == nullptr)
        return rc;
    auto* const* ins = static_cast<void* const*>(in->buffer);
    auto* const* outs = static_cast<void* const*>(out->buffer);
    bool cut = false;
    // Stops at the shorter list, so extra in-records are never read.
    for (std::uint32_t i = 0; i < in->count && i < out->count; ++i) {
        const auto* column = static_cast<const BindColIn*>(ins[i]);
        auto* value = static_cast<BindColOut*>(outs[i]);
        // Example: with 3 result columns a request for column 5 is skipped, and its value keeps
        // the zeroes it was allocated with.
        if (column == nullptr || value == nullptr || value->value == nullptr ||
            column->column > count)
            continue;
        // A binary value keeps its octets behind the Principal's data pointer; any other kind is
        // written into the Any's own storage.
        void* data = value->value->type->kind == tk_Principal
            ? static_cast<Principal*>(value->value->value)->data
            : value->value->value;
        const std::int32_t read = SQLGetData(statement, column->column, column->cType, data,
            column->bufferLength, &value->indicator);
        // The first failing column ends the loop, so later columns are not read.
        if (read == -1)
            return -1;
        // A read returning 1 (data cut) turns the final result into 1, even over a success from
        // the fetch.
        cut = cut || read == 1;
    }
    return cut ? 1 : rc;
}

// The output values of a bind-column list, sized by each column's buffer
// length (with the total bounded); SQL_C_DEFAULT is resolved in place.
Sequence* makeBoundValues(
    void** args, const ParamDesc* params, int index, PObject* statement, Sequence* in)
{
    // An absent list gives an empty output sequence.
    const std::uint32_t n = in != nullptr && in->buffer != nullptr ? in->count : 0;
    auto* out =
        static_cast<Sequence*>(serv::newOut(args, params, index, static_cast<std::int32_t>(n)));
    if (out == nullptr || out->buffer == nullptr)
        return out;
    auto* const* ins = static_cast<void* const*>(in->buffer);
    auto* const* outs = static_cast<void* const*>(out->buffer);
    // Example: with the full 64 MiB budget a column asking for 100 bytes keeps 100, and the budget
    // drops by 101 for its terminator; one column can never exceed kMaxColumnBuffer.
    std::int64_t budget = kMaxRowBuffers;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto* column = static_cast<BindColIn*>(ins[i]);
        auto* value = static_cast<BindColOut*>(outs[i]);
        if (column == nullptr || value == nullptr)
            continue;
        std::int32_t cType = column->cType;
        // anyType may replace SQL_C_DEFAULT with a concrete C type; writing it and the clamped
        // length back into the in-record makes readBoundColumns read with the same type and size
        // that sized the storage.
        const CORBA_TCKindDesc* type = serv::anyType(statement, column->column, cType);
        column->cType = static_cast<std::int16_t>(cType);
        column->bufferLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            column->bufferLength, 0, std::min<std::int64_t>(budget, serv::kMaxColumnBuffer)));
        budget -= column->bufferLength + 1;
        void* data = nullptr;
        // The data pointer is not kept; readBoundColumns finds the storage again through the Any.
        value->value = serv::newColumnAny(type, column->bufferLength, data);
    }
    return out;
}

} // namespace

void i_SQLFetch(void** args)
{
    PObject* statement = handleArg(args, 1);
    std::int32_t rc = SQLFetch(statement);
    // The column count is asked for only after a plain success, and its return code replaces the
    // fetch's.
    if (rc == 0) {
        std::int32_t count = 0;
        rc = columnCount(statement, count);
        setOut(args, SQLFetch_params, 2, count);
    }
    finish(args, SQLFetch_params, rc);
}

void i_SQLExtendedFetch(void** args)
{
    PObject* handle = handleArg(args, 1);
    SqlParser* statement = odbc::statementOf(handle);
    // The rowset size comes from the statement's options, set through SQLSetStmtOption.
    std::uint32_t rowset = statement != nullptr ? statement->options.rowsetSize : 0;
    std::int32_t rc = -1;
    if (statement == nullptr) {
        // A handle that is no statement goes to SQLExtendedFetch unchanged, which produces its
        // return code.
        rc = SQLExtendedFetch(
            handle, in<std::uint16_t>(args, 2), in<std::int32_t>(args, 3), nullptr, nullptr);
    } else if (rowset == 0 || rowset > kMaxWireRowset) {
        statement->PrintError(22, "Rowset size too large for one reply");
    } else {
        // The status sequence has one entry per rowset row and its buffer is handed to
        // SQLExtendedFetch to fill in place.
        auto* status = static_cast<Sequence*>(
            serv::newOut(args, SQLExtendedFetch_params, 5, static_cast<std::int32_t>(rowset)));
        std::uint32_t rows = 0;
        if (status != nullptr && status->buffer != nullptr) {
            rc = SQLExtendedFetch(handle, in<std::uint16_t>(args, 2), in<std::int32_t>(args, 3),
                &rows, static_cast<std::uint16_t*>(status->buffer));
            setOut(args, SQLExtendedFetch_params, 4, rows);
        }
        if (rc == 0) {
            std::int32_t count = 0;
            rc = columnCount(handle, count);
            setOut(args, SQLExtendedFetch_params, 6, count);
        }
    }
    finish(args, SQLExtendedFetch_params, rc);
}

void i_SQLFetchBindCol(void** args)
{
    PObject* statement = handleArg(args, 1);
    auto* columns = static_cast<Sequence*>(args[2]);
    // Storage is made before the fetch, which also resolves the column types and lengths used by
    // readBoundColumns.
    Sequence* values = makeBoundValues(args, SQLFetchBindCol_params, 3, statement, columns);
    std::int32_t rc = SQLFetch(statement);
    if (rc == 0) {
        std::int32_t count = 0;
        rc = columnCount(statement, count);
        // columnCount's return code becomes the result readBoundColumns falls back on when no
        // column is cut or fails.
        rc = readBoundColumns(statement, columns, values, count, rc);
    }
    finish(args, SQLFetchBindCol_params, rc);
}

// A rowset forward (fetch type 1 with irow > 1, or kFetchNextCompact for the
// compact form; see serv_rowset.h), or one
// row fetched in the given direction (1 next, 2 first, 3 last, 4 prior, as
// SQLExtendedFetch names them) with its bound columns read; then the row count
// is 1 or 0 and the row status that of the row.
void i_SQLExtendedFetchBindCol(void** args)
{
    PObject* handle = handleArg(args, 1);
    SqlParser* statement = odbc::beginStatementCall(handle);
    auto* columns = static_cast<Sequence*>(args[6]);
    const std::uint16_t type = in<std::uint16_t>(args, 2);
    const std::int32_t wanted = in<std::int32_t>(args, 3);
    const bool compact = type == serv::kFetchNextCompact;
    // The forward rowset path: fetch type 1 with more than one row wanted, or the compact form.
    if ((type == 1 && wanted > 1) || compact) {
        auto* values =
            static_cast<Sequence*>(serv::newOut(args, SQLExtendedFetchBindCol_params, 7));
        std::uint32_t rows = 0;
        std::uint16_t status = 3;
        // A handle that is not a statement answers invalid handle; a failed allocation leaves -1.
        std::int32_t rc = statement == nullptr ? SQL_INVALID_HANDLE : -1;
        if (values != nullptr && statement != nullptr) {
            // A cursor that locks its rows never reads ahead of the application.
            const std::uint32_t most = statement->forUpdate
                ? 1
                : std::clamp(
                      static_cast<std::uint32_t>(std::max(wanted, 1)), 1u, serv::kMaxRowsetRows);
            // Example for the clamp above: wanted 0 or a negative count becomes 1, and 500 becomes
            // at most kMaxRowsetRows.
            rc = serv::fetchRowset(handle, statement, most, columns, values, &rows, &status,
                compact ? serv::RowsetForm::Compact : serv::RowsetForm::PerValue);
        }
        setOut(args, SQLExtendedFetchBindCol_params, 4, rows);
        setOut(args, SQLExtendedFetchBindCol_params, 5, status);
        finish(args, SQLExtendedFetchBindCol_params, rc);
        return;
    }
    // The single-row path: one row in the requested direction, read into freshly made bound
    // values.
    Sequence* values = makeBoundValues(args, SQLExtendedFetchBindCol_params, 7, handle, columns);
    std::int32_t rc = SQL_INVALID_HANDLE;
    std::uint32_t rows = 0;
    std::uint16_t status = 3; // SQL_ROW_NOROW
    if (statement != nullptr) {
        // Maps fetch types 1 to 4 onto the direction argument Fetch takes; index 0 is never used
        // because type 0 is rejected below.
        static const std::int32_t direction[] = {-1, 0, 2, 3, 1};
        // Types 0 and above 4 queue error 29 and fetch nothing.
        if (type < 1 || type > 4) {
            statement->PrintError(29, "");
            rc = -1;
        } else {
            rc = statement->Fetch(direction[type], 0);
        }
        if (rc == 0 || rc == 1) {
            rows = 1;
            status = 0;
            std::int32_t count = 0;
            const std::int32_t counted = columnCount(handle, count);
            // A failed column count replaces the fetch code; otherwise the fetch code is kept, so
            // a warning of 1 survives unless a read fails.
            rc = readBoundColumns(handle, columns, values, count, counted == 0 ? rc : counted);
        } else if (rc == -1) {
            status = 5; // SQL_ROW_ERROR
        }
    }
    setOut(args, SQLExtendedFetchBindCol_params, 4, rows);
    setOut(args, SQLExtendedFetchBindCol_params, 5, status);
    finish(args, SQLExtendedFetchBindCol_params, rc);
}

void i_SQLGetData(void** args)
{
    PObject* statement = handleArg(args, 1);
    const auto column = in<std::uint16_t>(args, 2);
    std::int32_t cType = in<std::int16_t>(args, 3);
    // A negative length becomes 0, and a larger one is cut to kMaxColumnBuffer.
    const std::int32_t bufferLength =
        std::clamp(in<std::int32_t>(args, 5), 0, serv::kMaxColumnBuffer);
    // cType may be changed from SQL_C_DEFAULT to the resolved type here, and that type is then
    // passed to SQLGetData.
    const CORBA_TCKindDesc* type = serv::anyType(statement, column, cType);
    void* data = nullptr;
    Any* value = serv::newColumnAny(type, bufferLength, data);
    // The slot is replaced directly with the new Any, deleting any earlier value as an Any.
    CORBA_Object_delete(args[4], &TCD_any);
    args[4] = value;
    std::int32_t length = 0;
    const std::int32_t rc = SQLGetData(
        statement, column, static_cast<std::int16_t>(cType), data, bufferLength, &length);
    setOut(args, SQLGetData_params, 6, length);
    finish(args, SQLGetData_params, rc);
}

void i_SQLGetAllData(void** args)
{
    PObject* statement = handleArg(args, 1);
    std::int16_t n16 = 0;
    // Only an invalid handle returns at once, with nothing but the return code.
    const std::int32_t counted = SQLNumResultCols(statement, &n16);
    if (counted == SQL_INVALID_HANDLE) {
        finish(args, SQLGetAllData_params, counted);
        return;
    }
    // An error still gives one value slot, so column 1 is attempted and its failure becomes the
    // return code.
    std::int32_t n = counted == -1 ? 1 : n16;
    auto* values = static_cast<Sequence*>(serv::newOut(args, SQLGetAllData_params, 2, n));
    auto* attributes = static_cast<Sequence*>(serv::newOut(args, SQLGetAllData_params, 3, n));
    std::vector<char> scratch(kScratch);
    std::int32_t rc = 0;
    bool stopped = false;
    // When either sequence could not be allocated, no column is read.
    if (values == nullptr || values->buffer == nullptr || attributes == nullptr ||
        attributes->buffer == nullptr)
        n = 0;
    for (std::int32_t c = 1; c <= n; ++c) {
        auto* any = static_cast<Any*>(static_cast<void**>(values->buffer)[c - 1]);
        auto* attr = static_cast<CommAttr*>(static_cast<void**>(attributes->buffer)[c - 1]);
        if (any == nullptr || attr == nullptr)
            continue;
        // Each value starts as null, and stays null for columns skipped, failed or read as null
        // data.
        any->type = &TCD_null;
        // After a failed read the remaining columns are left null without being read.
        if (stopped)
            continue;
        std::int32_t cType = SQL_C_DEFAULT;
        const CORBA_TCKindDesc* type = serv::anyType(statement, c, cType);
        attr->cType = cType;
        std::int32_t length = 0;
        // At most kScratch - 1 bytes are read, while length reports the full size of the value.
        rc = SQLGetData(statement, static_cast<std::uint16_t>(c), static_cast<std::int16_t>(cType),
            scratch.data(), kScratch - 1, &length);
        attr->length = length;
        // A negative length (null data) leaves the value null without stopping; only a return code
        // of -1 stops the loop.
        if (rc == -1 || length < 0) {
            stopped = rc == -1;
            continue;
        }
        // held is what actually sits in the scratch buffer: a value of 40000 bytes gives 32767.
        const std::int32_t held = std::min(length, kScratch - 1);
        if (type->kind == tk_Principal) {
            auto* octets =
                static_cast<Principal*>(CORBA_Object_new(&TCD_Principal, std::max(length, 1)));
            if (octets == nullptr)
                continue;
            std::memcpy(octets->data, scratch.data(), static_cast<std::size_t>(held));
            // Binary data is allocated at full length and the rest read in a second call: for
            // 40000 bytes, 7233 more land at offset 32767.
            if (rc == 1 && length > held) {
                std::int32_t rest = 0;
                rc = SQLGetData(statement, static_cast<std::uint16_t>(c),
                    static_cast<std::int16_t>(cType), octets->data + held, length - held, &rest);
            }
            octets->length = static_cast<std::uint32_t>(length);
            any->type = type;
            any->value = octets;
        } else {
            const std::int32_t size =
                type->kind == tk_string ? held + 1 : std::max(CORBA_Object_calcSize(type, 0), 1);
            void* copy = CORBA_Object_new(type, size);
            if (copy == nullptr)
                continue;
            // The copy never reads past the scratch buffer, however large the type's size is.
            std::memcpy(copy, scratch.data(), static_cast<std::size_t>(std::min(size, kScratch)));
            if (type->kind == tk_string)
                static_cast<char*>(copy)[held] = '\0';
            any->type = type;
            any->value = copy;
        }
        // Precision and scale are asked for only for columns that got a value.
        attr->precision = columnNumber(statement, static_cast<std::uint16_t>(c), kColumnPrecision);
        attr->scale = columnNumber(statement, static_cast<std::uint16_t>(c), kColumnScale);
    }
    // The reply carries the last column's read code.
    finish(args, SQLGetAllData_params, rc);
}
