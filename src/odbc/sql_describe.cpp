// ODBC functions that describe the result columns: SQLColAttributes and the
// two built on it, SQLNumResultCols and SQLDescribeCol.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "dict/data_base.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "exec/sql_parser.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/statement_call.h"
#include "values/cfield.h"

using odbc::address;
using odbc::beginStatementCall;

namespace {

// These are the attribute codes of SQLColAttributes. colAttributes relies on their order: it
// rejects anything above SQL_COLUMN_LABEL and treats SQL_COLUMN_TABLE_NAME and up as text.
enum : std::uint16_t {
    SQL_COLUMN_COUNT = 0,
    SQL_COLUMN_NAME = 1,
    SQL_COLUMN_TYPE = 2,
    SQL_COLUMN_LENGTH = 3,
    SQL_COLUMN_PRECISION = 4,
    SQL_COLUMN_SCALE = 5,
    SQL_COLUMN_DISPLAY_SIZE = 6,
    SQL_COLUMN_NULLABLE = 7,
    SQL_COLUMN_UNSIGNED = 8,
    SQL_COLUMN_MONEY = 9,
    SQL_COLUMN_UPDATABLE = 10,
    SQL_COLUMN_AUTO_INCREMENT = 11,
    SQL_COLUMN_CASE_SENSITIVE = 12,
    SQL_COLUMN_SEARCHABLE = 13,
    SQL_COLUMN_TYPE_NAME = 14,
    SQL_COLUMN_TABLE_NAME = 15,
    SQL_COLUMN_OWNER_NAME = 16,
    SQL_COLUMN_QUALIFIER_NAME = 17,
    SQL_COLUMN_LABEL = 18,
};

// Every column is reported nullable and searchable, whatever the statement knows of it.
constexpr std::int32_t SQL_NULLABLE = 1;
constexpr std::int32_t SQL_SEARCHABLE = 3;

// One attribute, without clearing diagnostics. A text result goes to `text`
// (valid until the statement changes), a number to `number`.
struct AttributeValue {
    // A value of 0 means success; any other value is returned to the caller as the function's
    // result.
    std::int32_t result = 0;
    bool isText = false;
    PString text;
    std::int32_t number = 0;
};

AttributeValue columnAttribute(SqlParser* statement, std::uint16_t icol, std::uint16_t fDescType)
{
    AttributeValue a;
    const std::int32_t column = icol;
    switch (fDescType) {
    case SQL_COLUMN_COUNT: a.result = statement->GetColNum(a.number); break;
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_LABEL:
        a.isText = true;
        a.result = statement->GetColName(column, a.text);
        break;
    case SQL_COLUMN_TYPE:
    case SQL_COLUMN_TYPE_NAME: {
        DataType type = T_UNKNOWN;
        SignType sign = SIGN_NONE;
        std::int32_t dateKind = 0;
        // Type and type name share one lookup; a failed lookup ends the case with its code and no
        // value.
        a.result = statement->GetColType(column, type, sign, dateKind);
        if (a.result != 0)
            break;
        if (fDescType == SQL_COLUMN_TYPE) {
            // Digits, scale and the connection's exactNumeric flag (false without a connection)
            // all shape the ODBC type number.
            std::int32_t digits = 0;
            std::int32_t scale = 0;
            statement->GetLength(column, digits);
            statement->GetColScale(column, scale);
            const bool exact = statement->dataBase != nullptr && statement->dataBase->exactNumeric;
            a.number = Int2OdbcType(type, sign, dateKind, digits, scale, exact);
        } else {
            a.isText = true;
            // The type name is built from the type and the date kind only; sign and digits do not
            // change it.
            a.text = Int2OdbcTypeStr(type, 0, dateKind);
        }
        break;
    }
    case SQL_COLUMN_LENGTH: a.result = statement->GetColLength(column, a.number); break;
    case SQL_COLUMN_PRECISION: a.result = statement->GetColPrecision(column, a.number); break;
    case SQL_COLUMN_SCALE: a.result = statement->GetColScale(column, a.number); break;
    case SQL_COLUMN_DISPLAY_SIZE: a.result = statement->GetColDisplaySize(column, a.number); break;
    case SQL_COLUMN_NULLABLE: a.number = SQL_NULLABLE; break;
    case SQL_COLUMN_UNSIGNED: {
        SignType sign = SIGN_NONE;
        a.result = statement->GetColSign(column, sign);
        // The result is 1 only when GetColSign leaves SIGN_NONE; any signed kind gives 0.
        a.number = sign == SIGN_NONE ? 1 : 0;
        break;
    }
    case SQL_COLUMN_MONEY:
    // No column is reported as money or auto-increment.
    case SQL_COLUMN_AUTO_INCREMENT: a.number = 0; break;
    case SQL_COLUMN_UPDATABLE: a.result = statement->GetUpdatable(column, a.number); break;
    case SQL_COLUMN_CASE_SENSITIVE: a.result = statement->GetIsChar(column, a.number); break;
    case SQL_COLUMN_SEARCHABLE: a.number = SQL_SEARCHABLE; break;
    // This is reached only for codes 15 to 17, since colAttributes rejects codes above 18; the
    // text stays empty.
    default: a.isText = true; break; // table, owner and qualifier names: empty
    }
    return a;
}

// Attribute `fDescType` into the outputs, diagnostics kept (see SQLColAttributes).
std::int32_t colAttributes(SqlParser* statement, std::uint16_t icol, std::uint16_t fDescType,
    void* rgbDesc, std::int16_t cbDescMax, std::int16_t* pcbDesc, std::int32_t* pfDesc,
    PString* shownText)
{
    // The outputs are emptied first, so every early return, errors included, leaves a zero length
    // and, when cbDescMax is above 0, an empty string.
    if (pcbDesc != nullptr)
        *pcbDesc = 0;
    if (rgbDesc != nullptr && cbDescMax > 0)
        static_cast<char*>(rgbDesc)[0] = '\0';
    // Codes above SQL_COLUMN_LABEL (18) post a diagnostic and fail before the statement is asked.
    if (fDescType > SQL_COLUMN_LABEL) {
        statement->PrintError(ERR_DESCRIPTOR_FIELD, "Invalid descriptor field identifier");
        return SQL_ERROR;
    }
    // Codes 0 and 2 to 13 are numeric; 1, 14 and 15 to 18 are text.
    const bool wantsNumber = fDescType != SQL_COLUMN_NAME && fDescType != SQL_COLUMN_LABEL &&
        fDescType != SQL_COLUMN_TYPE_NAME && fDescType < SQL_COLUMN_TABLE_NAME;
    // A numeric attribute with nowhere to go succeeds without asking the statement, so no column
    // diagnostic can arise.
    if (wantsNumber && pfDesc == nullptr)
        return SQL_SUCCESS;
    AttributeValue a = columnAttribute(statement, icol, fDescType);
    if (a.result != 0)
        return a.result;
    // Not-text matches wantsNumber code for code, so pfDesc is non-null here; the check above
    // returned otherwise.
    if (!a.isText) {
        *pfDesc = a.number;
        return SQL_SUCCESS;
    }
    if (pfDesc != nullptr)
        *pfDesc = 0;
    // The full attribute text goes to the trace, not the possibly truncated copy in rgbDesc.
    if (shownText != nullptr)
        *shownText = a.text;
    if (a.text.length() == 0)
        return SQL_SUCCESS;
    std::int32_t length = 0;
    // copyOutText fills rgbDesc within cbDescMax and sets length; its return code becomes the
    // result.
    const std::int32_t result = odbc::copyOutText(
        statement, a.text.gets(), a.text.length(), static_cast<char*>(rgbDesc), cbDescMax, &length);
    if (pcbDesc != nullptr)
        *pcbDesc = static_cast<std::int16_t>(std::min<std::int32_t>(length, INT16_MAX));
    return result;
}

} // namespace

std::int32_t SQLColAttributes(PObject* hstmt, std::uint16_t icol, std::uint16_t fDescType,
    void* rgbDesc, std::int16_t cbDescMax, std::int16_t* pcbDesc, std::int32_t* pfDesc)
{
    SqlParser* statement = beginStatementCall(hstmt);
    // This stays empty for an invalid handle or a numeric attribute, so the trace shows ''.
    PString shown;
    const std::int32_t result = statement == nullptr
        ? SQL_INVALID_HANDLE
        : colAttributes(statement, icol, fDescType, rgbDesc, cbDescMax, pcbDesc, pfDesc, &shown);
    if (Trace.IsOn())
        Trace.Write("SQLColAttributes(0x%" PRIxPTR ",%d,%d,'%s',%d, ... )=%d\n", address(hstmt),
            icol, fDescType, shown.gets(), cbDescMax, result);
    return result;
}

std::int32_t SQLNumResultCols(PObject* hstmt, std::int16_t* pccol)
{
    SqlParser* statement = beginStatementCall(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    std::int32_t count = 0;
    if (statement != nullptr) {
        // The column count is the SQL_COLUMN_COUNT attribute; icol plays no part in it.
        result =
            colAttributes(statement, 0, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &count, nullptr);
        // This is written whatever the result. count starts at 0 and is clamped to 0..32767, so -1
        // gives 0 and 70000 gives 32767.
        if (pccol != nullptr)
            *pccol = static_cast<std::int16_t>(std::clamp<std::int32_t>(count, 0, INT16_MAX));
    }
    if (Trace.IsOn()) {
        if (pccol != nullptr)
            Trace.Write("SQLNumResultCols(0x%" PRIxPTR ",%d)=%d(SQLColAttributes)\n",
                address(hstmt), *pccol, result);
        else
            Trace.Write("SQLNumResultCols(0x%" PRIxPTR ",(null))=%d(SQLColAttributes)\n",
                address(hstmt), result);
    }
    return result;
}

std::int32_t SQLDescribeCol(PObject* hstmt, std::uint16_t icol, char* szColName,
    std::int16_t cbColNameMax, std::int16_t* pcbColName, std::int16_t* pfSqlType,
    std::uint32_t* pcbColDef, std::int16_t* pibScale, std::int16_t* pfNullable)
{
    SqlParser* statement = beginStatementCall(hstmt);
    // An invalid handle still writes a trace line, with an empty name.
    if (statement == nullptr) {
        if (Trace.IsOn())
            Trace.Write("SQLDescribeCol(0x%" PRIxPTR ",%d,'%s',%d, ... )=%d(SQLColAttributes)\n",
                address(hstmt), icol, "", cbColNameMax, SQL_INVALID_HANDLE);
        return SQL_INVALID_HANDLE;
    }
    // Every output that is given is filled; a truncated name only makes the
    // result 1, an error stops at once.
    std::int32_t result = SQL_SUCCESS;
    // The name is asked for only if a buffer or a length pointer is given; its code seeds the
    // result.
    if (szColName != nullptr || pcbColName != nullptr)
        result = colAttributes(statement, icol, SQL_COLUMN_NAME, szColName, cbColNameMax,
            pcbColName, nullptr, nullptr);
    // The four numeric outputs are filled in this order, each only if its pointer is given.
    const struct {
        std::uint16_t type;
        bool given;
    } numbers[] = {{SQL_COLUMN_TYPE, pfSqlType != nullptr},
        {SQL_COLUMN_PRECISION, pcbColDef != nullptr}, {SQL_COLUMN_SCALE, pibScale != nullptr},
        {SQL_COLUMN_NULLABLE, pfNullable != nullptr}};
    for (const auto& n : numbers) {
        // An error from the name stops every number; a result of 1 from it lets the numbers run.
        if (result == SQL_ERROR)
            break;
        if (!n.given)
            continue;
        std::int32_t value = 0;
        const std::int32_t rc =
            colAttributes(statement, icol, n.type, nullptr, 0, nullptr, &value, nullptr);
        // Any code other than SQL_SUCCESS, a warning included, replaces the result and stops the
        // remaining numbers.
        if (rc != SQL_SUCCESS) {
            result = rc;
            break;
        }
        switch (n.type) {
        case SQL_COLUMN_TYPE: *pfSqlType = static_cast<std::int16_t>(value); break;
        case SQL_COLUMN_PRECISION: *pcbColDef = static_cast<std::uint32_t>(value); break;
        case SQL_COLUMN_SCALE: *pibScale = static_cast<std::int16_t>(value); break;
        // Only SQL_COLUMN_NULLABLE reaches the default, so it always writes 1.
        default: *pfNullable = static_cast<std::int16_t>(value); break;
        }
    }
    if (Trace.IsOn())
        Trace.Write("SQLDescribeCol(0x%" PRIxPTR ",%d,'%s',%d, ... )=%d(SQLColAttributes)\n",
            address(hstmt), icol, szColName != nullptr && cbColNameMax > 0 ? szColName : "",
            cbColNameMax, result);
    return result;
}
