// Helpers of the driver's entry points.
#include "driver/driver_api.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "diag/errors.h"
#include "driver/driver_handles.h"

namespace driver {

namespace {

// The functions the driver exports, by SQL_API_ number; the driver manager maps
// the ODBC 3 and wide-character functions of applications onto them.
constexpr SQLUSMALLINT kExported[] = {
    SQL_API_SQLALLOCCONNECT,
    SQL_API_SQLALLOCENV,
    SQL_API_SQLALLOCSTMT,
    SQL_API_SQLBINDCOL,
    SQL_API_SQLCANCEL,
    SQL_API_SQLCOLATTRIBUTES,
    SQL_API_SQLCONNECT,
    SQL_API_SQLDESCRIBECOL,
    SQL_API_SQLDISCONNECT,
    SQL_API_SQLERROR,
    SQL_API_SQLEXECDIRECT,
    SQL_API_SQLEXECUTE,
    SQL_API_SQLFETCH,
    SQL_API_SQLFREECONNECT,
    SQL_API_SQLFREEENV,
    SQL_API_SQLFREESTMT,
    SQL_API_SQLGETCURSORNAME,
    SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLPREPARE,
    SQL_API_SQLROWCOUNT,
    SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLTRANSACT,
    SQL_API_SQLCOLUMNS,
    SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETDATA,
    SQL_API_SQLGETFUNCTIONS,
    SQL_API_SQLGETINFO,
    SQL_API_SQLGETSTMTOPTION,
    SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLPARAMDATA,
    SQL_API_SQLPUTDATA,
    SQL_API_SQLSETCONNECTOPTION,
    SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLSPECIALCOLUMNS,
    SQL_API_SQLSTATISTICS,
    SQL_API_SQLTABLES,
    SQL_API_SQLMORERESULTS,
    SQL_API_SQLNUMPARAMS,
    SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLGETENVATTR,
    SQL_API_SQLSETENVATTR,
    SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLPRIMARYKEYS,
    SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLPROCEDURES,
    SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLDESCRIBEPARAM,
    SQL_API_SQLNATIVESQL,
};

} // namespace

// A negative length other than SQL_NTS is rejected only when text is non-null. A null pointer
// gives an empty string whatever its length, and a length of 0 gives an empty string too.
std::optional<std::string> textArgument(const SQLCHAR* text, SQLINTEGER length, Handle& diagnostics)
{
    if (length < 0 && length != SQL_NTS && text != nullptr) {
        diagnostics.postError(ERR_BUFFER_LENGTH);
        return std::nullopt;
    }
    if (text == nullptr)
        return std::string();
    const char* chars = reinterpret_cast<const char*>(text);
    // Any negative length that reaches here is SQL_NTS, so the text runs to its NUL.
    return length == SQL_NTS || length < 0 ? std::string(chars)
                                           : std::string(chars, static_cast<std::size_t>(length));
}

// A null buffer returns SQL_SUCCESS with only the length set. For example, "abcdef" into 4 bytes
// becomes "abc" plus a NUL with 6 reported. A buffer length of 0 or less writes nothing yet still
// posts 01004.
template <typename Length>
SQLRETURN copyText(const std::string& text, SQLCHAR* buffer, SQLLEN bufferLength,
    Length* textLength, Handle& diagnostics)
{
    if (textLength != nullptr)
        *textLength = static_cast<Length>(text.size());
    if (buffer == nullptr)
        return SQL_SUCCESS;
    // The test is strictly less, leaving a byte for the NUL: three characters fit in four bytes,
    // but four do not.
    if (bufferLength > 0 && text.size() < static_cast<std::size_t>(bufferLength)) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return SQL_SUCCESS;
    }
    if (bufferLength > 0) {
        std::memcpy(buffer, text.data(), static_cast<std::size_t>(bufferLength - 1));
        buffer[bufferLength - 1] = '\0';
    }
    diagnostics.postError(ERR_DATA_TRUNCATED);
    return SQL_SUCCESS_WITH_INFO;
}

// These are explicit instantiations for the two length widths. The template body exists only in
// this file, so other length types would not link.
template SQLRETURN copyText<SQLSMALLINT>(
    const std::string&, SQLCHAR*, SQLLEN, SQLSMALLINT*, Handle&);
template SQLRETURN copyText<SQLINTEGER>(const std::string&, SQLCHAR*, SQLLEN, SQLINTEGER*, Handle&);

bool exportsFunction(SQLUSMALLINT function)
{
    return std::find(std::begin(kExported), std::end(kExported), function) != std::end(kExported);
}

// supported must hold 100 entries for SQL_API_ALL_FUNCTIONS and SQL_API_ODBC3_ALL_FUNCTIONS_SIZE
// entries for the ODBC 3 bitmap; any other number writes one flag.
bool functionsAnswer(SQLUSMALLINT function, SQLUSMALLINT* supported)
{
    if (function == SQL_API_ALL_FUNCTIONS) {
        std::fill(supported, supported + 100, SQL_FALSE);
        // Functions numbered 100 or above have no slot in the ODBC 2 array and are left out.
        for (SQLUSMALLINT f : kExported)
            if (f < 100)
                supported[f] = SQL_TRUE;
        return true;
    }
    if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
        std::fill(supported, supported + SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, 0);
        // In the bitmap, function f is bit f & 15 of word f >> 4, so number 53 is bit 5 of word 3.
        for (SQLUSMALLINT f : kExported)
            supported[f >> 4] |= static_cast<SQLUSMALLINT>(1u << (f & 0xF));
        return true;
    }
    // A number past the bitmap's last bit returns false and writes nothing.
    if (function >= SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16)
        return false;
    *supported = exportsFunction(function) ? SQL_TRUE : SQL_FALSE;
    return true;
}

} // namespace driver
