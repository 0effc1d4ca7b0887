// ODBC functions that prepare and execute statements, bind and supply
// parameters, and report the row count and the cursor name.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>

#include "diag/errors.h"
#include "diag/log.h"
#include "exec/sql_parser.h"
#include "odbc/any_type.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/statement_call.h"

using odbc::address;
using odbc::beginStatementCall;
using odbc::statementOf;

namespace {

// The text to parse, or null after queuing error 23 for a bad length. A
// counted length stops at a NUL inside it.
const char* statementText(
    SqlParser* statement, const char* text, std::int32_t length, std::int32_t& counted)
{
    // A null text is parsed as an empty statement rather than rejected.
    if (text == nullptr)
        text = "";
    // With SQL_NTS the text is NUL-terminated and strlen measures it; any other negative length
    // falls to the error below, leaving counted as the caller set it.
    if (length == SQL_NTS) {
        counted = static_cast<std::int32_t>(std::strlen(text));
        return text;
    }
    if (length < 0) {
        statement->PrintError(ERR_BUFFER_LENGTH, "Invalid string or buffer length");
        return nullptr;
    }
    // A non-negative length is only an upper bound: with length 10 and a text whose first NUL is
    // its seventh byte, counted is 6; a length of 0 gives counted 0.
    counted = static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(length)));
    return text;
}

// Parses `counted` bytes of `text` (an empty text is parsed as such).
std::int32_t parse(SqlParser* statement, const char* text, std::int32_t counted)
{
    // A count of zero, from an empty text or a length of 0, reaches Parse as the literal "" with
    // -3 as its length; otherwise Parse gets the byte count, so the text need not end in a NUL.
    return counted == 0 ? statement->Parse("", -3) : statement->Parse(text, counted);
}

// The text is copied into a std::string because a counted text need not end in a NUL where
// counting stopped; a rejected (null) text is traced as empty quotes.
void traceText(const char* call, PObject* hstmt, const char* text, std::int32_t length,
    std::int32_t counted, std::int32_t result)
{
    if (!Trace.IsOn())
        return;
    Trace.Write("%s(0x%" PRIxPTR ",'", call, address(hstmt));
    if (text != nullptr && counted > 0)
        Trace.WriteNoFmt(std::string(text, static_cast<std::size_t>(counted)).c_str());
    Trace.Write("',%d)=%d\n", length, result);
}

// The default C type of a parameter's SQL type, or 0 when it has none.
std::int32_t defaultParamCType(std::int32_t sqlType)
{
    // Numeric and decimal map to 1 along with the character types; every unlisted SQL type falls
    // to 0, which SQLBindParameter turns into a not-implemented error.
    switch (sqlType) {
    case 1:  // SQL_CHAR
    case 2:  // SQL_NUMERIC
    case 3:  // SQL_DECIMAL
    case 12: // SQL_VARCHAR
    case -1: // SQL_LONGVARCHAR
        return 1;
    case 4: return 4;   // SQL_INTEGER: SQL_C_LONG
    case 5: return 5;   // SQL_SMALLINT: SQL_C_SHORT
    case 6:             // SQL_FLOAT
    case 8: return 8;   // SQL_DOUBLE: SQL_C_DOUBLE
    case 7: return 7;   // SQL_REAL: SQL_C_FLOAT
    case 11: return 11; // SQL_TIMESTAMP
    case -4:            // SQL_LONGVARBINARY
    case -3:            // SQL_VARBINARY
    case -2: return -2; // SQL_BINARY: SQL_C_BINARY
    default: return 0;
    }
}

} // namespace

// A bad handle returns SQL_INVALID_HANDLE before any trace is written, whereas SQLExecute traces
// that case.
std::int32_t SQLPrepare(PObject* hstmt, const char* szSqlStr, std::int32_t cbSqlStr)
{
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    std::int32_t counted = 0;
    const char* text = statementText(statement, szSqlStr, cbSqlStr, counted);
    // A rejected length has already queued its error inside statementText, so only SQL_ERROR
    // remains to return.
    const std::int32_t result = text == nullptr ? SQL_ERROR : parse(statement, text, counted);
    traceText("SQLPrepare", hstmt, text, cbSqlStr, counted, result);
    return result;
}

std::int32_t SQLExecDirect(PObject* hstmt, const char* szSqlStr, std::int32_t cbSqlStr)
{
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    std::int32_t counted = 0;
    const char* text = statementText(statement, szSqlStr, cbSqlStr, counted);
    std::int32_t result = text == nullptr ? SQL_ERROR : parse(statement, text, counted);
    // Exec runs only after a parse result of 0 or 1. A parse result of 1 survives a successful
    // Exec: parse 1 then Exec 0 returns 1, while parse 1 then Exec -1 returns -1.
    if (result == 0 || result == 1) {
        const std::int32_t parsed = result;
        result = statement->Exec();
        if (result == 0 && parsed == 1)
            result = 1;
    }
    traceText("SQLExecDirect", hstmt, text, cbSqlStr, counted, result);
    return result;
}

std::int32_t SQLExecute(PObject* hstmt)
{
    SqlParser* statement = beginStatementCall(hstmt);
    const std::int32_t result = statement == nullptr ? SQL_INVALID_HANDLE : statement->Exec();
    if (Trace.IsOn())
        Trace.Write("SQLExecute(0x%" PRIxPTR ")=%d\n", address(hstmt), result);
    return result;
}

std::int32_t SQLBindParameter(PObject* hstmt, std::uint16_t ipar, std::int16_t fParamType,
    std::int16_t fCType, std::int16_t fSqlType, std::uint32_t cbColDef, std::int16_t ibScale,
    void* rgbValue, std::int32_t cbValueMax, std::int32_t* pcbValue)
{
    (void)fParamType;
    SqlParser* statement = beginStatementCall(hstmt);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    // A cbValueMax of 0 or -1 takes the column size as the buffer length: cbValueMax 0 with
    // cbColDef 20 gives 20, while cbValueMax 50 gives 50 whatever cbColDef is.
    const std::int32_t bufferLength =
        (cbValueMax == 0 || cbValueMax == -1) ? static_cast<std::int32_t>(cbColDef) : cbValueMax;
    std::int32_t cType = fCType;
    std::int32_t result = 0;
    // Only SQL_C_DEFAULT is resolved from the SQL type; an explicit C type goes to SetParam as
    // given. When no default exists, SetParam is skipped and the error result is still traced.
    if (cType == SQL_C_DEFAULT) {
        cType = defaultParamCType(fSqlType);
        if (cType == 0) {
            statement->PrintError(ERR_NOT_IMPLEMENTED, "Optional feature not implemented");
            result = SQL_ERROR;
        }
    }
    if (result == 0)
        result = statement->SetParam(
            ipar, cType, fSqlType, bufferLength, rgbValue, pcbValue, cbColDef, ibScale);
    if (Trace.IsOn()) {
        if (pcbValue != nullptr)
            Trace.Write("SQLBindParameter(0x%" PRIxPTR ",%d,%d,%d,%u,%d,'...',%d,%d)=%d\n",
                address(hstmt), ipar, fCType, fSqlType, cbColDef, ibScale, bufferLength, *pcbValue,
                result);
        else
            Trace.Write("SQLBindParam(0x%" PRIxPTR ",%d,%d,%d,%u,%d,'...',%d,(null))=%d\n",
                address(hstmt), ipar, fCType, fSqlType, cbColDef, ibScale, bufferLength, result);
    }
    return result;
}

std::int32_t SQLNumParams(PObject* hstmt, std::int16_t* pcpar)
{
    // statementOf rather than beginStatementCall: diagnostics already queued on the statement stay
    // in place, as in SQLPutData and SQLParamData.
    SqlParser* statement = statementOf(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    std::int16_t count = 0;
    if (statement != nullptr) {
        result = statement->GetNumParams(count);
        if (pcpar != nullptr)
            *pcpar = count;
    }
    if (Trace.IsOn()) {
        if (pcpar != nullptr)
            Trace.Write("SQLNumParams(0x%" PRIxPTR ",%d)=%d\n", address(hstmt), count, result);
        else
            Trace.Write("SQLNumParams(0x%" PRIxPTR ",NULL)=%d\n", address(hstmt), result);
    }
    return result;
}

std::int32_t SQLPutData(PObject* hstmt, const void* rgbValue, std::int32_t cbValue)
{
    SqlParser* statement = statementOf(hstmt);
    const std::int32_t result =
        statement == nullptr ? SQL_INVALID_HANDLE : statement->PutData(rgbValue, cbValue);
    if (Trace.IsOn())
        Trace.Write("SQLPutData Sql(0x%" PRIxPTR ",%" PRIxPTR ",%d)=%d\n", address(hstmt),
            address(rgbValue), cbValue, result);
    return result;
}

std::int32_t SQLParamData(PObject* hstmt, void** prgbValue)
{
    SqlParser* statement = statementOf(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    if (statement != nullptr) {
        void* token = nullptr;
        // The token is handed out only through prgbValue; a null prgbValue does not stop the call.
        result = statement->ParamData(token);
        if (prgbValue != nullptr)
            *prgbValue = token;
    }
    if (Trace.IsOn())
        Trace.Write("SQLParamData Sql(0x%" PRIxPTR ",)=%d\n", address(hstmt), result);
    return result;
}

std::int32_t SQLRowCount(PObject* hstmt, std::int32_t* pcrow)
{
    SqlParser* statement = beginStatementCall(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    std::int32_t count = 0;
    if (statement != nullptr) {
        result = statement->GetRowCount(count);
        if (pcrow != nullptr)
            *pcrow = count;
    }
    if (Trace.IsOn())
        Trace.Write("SQLRowCount(0x%" PRIxPTR ",%d)=%d\n", address(hstmt), count, result);
    return result;
}

std::int32_t SQLMoreResults(PObject* hstmt)
{
    // Answers 100 for any handle, even a null or invalid one, without consulting a statement or
    // clearing diagnostics.
    if (Trace.IsOn())
        Trace.Write("SQLMoreResults(0x%" PRIxPTR ")=%d\n", address(hstmt), 100);
    return 100;
}

std::int32_t SQLSetCursorName(PObject* hstmt, const char* szCursor, std::int16_t cbCursor)
{
    SqlParser* statement = beginStatementCall(hstmt);
    const std::int32_t result =
        statement == nullptr ? SQL_INVALID_HANDLE : statement->SetCursorName(szCursor, cbCursor);
    if (Trace.IsOn()) {
        // A non-negative cbCursor bounds the traced length (cbCursor 3 with a longer name shows
        // its first three bytes), a negative one measures to the NUL, and %.* prints exactly those
        // n bytes.
        const std::size_t n = szCursor == nullptr ? 0
            : cbCursor >= 0 ? strnlen(szCursor, static_cast<std::size_t>(cbCursor))
                            : std::strlen(szCursor);
        Trace.Write("SQLSetCursorName(0x%" PRIxPTR ",'%.*s',%d)=%d\n", address(hstmt),
            static_cast<int>(n), szCursor == nullptr ? "" : szCursor, cbCursor, result);
    }
    return result;
}

std::int32_t SQLGetCursorName(
    PObject* hstmt, char* szCursor, std::int16_t cbCursorMax, std::int16_t* pcbCursor)
{
    SqlParser* statement = beginStatementCall(hstmt);
    std::int32_t result = SQL_INVALID_HANDLE;
    // name lives outside the if so the trace can print it; it stays empty when the handle is
    // invalid.
    PString name;
    if (statement != nullptr) {
        result = statement->GetCursorName(name);
        // Only a successful GetCursorName is copied out; copyOutText then returns 0, or 1 when the
        // name was cut to fit szCursor.
        if (result == 0) {
            std::int32_t length = 0;
            result = odbc::copyOutText(
                statement, name.gets(), name.length(), szCursor, cbCursorMax, &length);
            if (pcbCursor != nullptr)
                *pcbCursor = static_cast<std::int16_t>(std::min<std::int32_t>(length, INT16_MAX));
        }
    }
    if (Trace.IsOn())
        Trace.Write("SQLGetCursorName(0x%" PRIxPTR ",'%s',%d,%d)=%d\n", address(hstmt), name.gets(),
            cbCursorMax, pcbCursor != nullptr ? *pcbCursor : 0, result);
    return result;
}
