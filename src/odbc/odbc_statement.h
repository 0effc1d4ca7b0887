// The ODBC functions on a statement handle: preparing and executing SQL text,
// parameters and data at execution, describing the result, fetching and
// reading columns, the row count and the cursor name.
//
// Each one checks the class of its handle first and answers -2
// (SQL_INVALID_HANDLE) for an absent handle or one of another class, with
// nothing queued (SQLMoreResults does not look at the handle). Otherwise it deletes the outermost
// statement's diagnostics (except SQLPutData, SQLParamData and SQLNumParams, which keep them) and
// answers the statement's return code: 0, 1 (a warning queued), 99 (need data), 100 (no data) or -1
// (an error queued). Buffers belong to the caller; text outputs follow copyOutText
// (statement_call.h): cut with a NUL and warning 2 when too long, the full length reported, nothing
// written to an absent or empty buffer.
#pragma once

#include <cstdint>

class PObject;

// A length of -3 means a NUL-terminated text; another negative length is
// error 23. A length beyond the text's NUL is taken up to the NUL.
std::int32_t SQLPrepare(PObject* hstmt, const char* szSqlStr, std::int32_t cbSqlStr);
// Prepare, then execute; a warning of either step makes the result 1.
std::int32_t SQLExecDirect(PObject* hstmt, const char* szSqlStr, std::int32_t cbSqlStr);
std::int32_t SQLExecute(PObject* hstmt);

// The buffer length used is cbValueMax, or cbColDef when cbValueMax is 0 or
// -1. SQL_C_DEFAULT becomes the SQL type's default C type (error 31 when it
// has none). fParamType is not used.
std::int32_t SQLBindParameter(PObject* hstmt, std::uint16_t ipar, std::int16_t fParamType,
    std::int16_t fCType, std::int16_t fSqlType, std::uint32_t cbColDef, std::int16_t ibScale,
    void* rgbValue, std::int32_t cbValueMax, std::int32_t* pcbValue);
std::int32_t SQLNumParams(PObject* hstmt, std::int16_t* pcpar);
std::int32_t SQLPutData(PObject* hstmt, const void* rgbValue, std::int32_t cbValue);
std::int32_t SQLParamData(PObject* hstmt, void** prgbValue);

std::int32_t SQLNumResultCols(PObject* hstmt, std::int16_t* pccol);
// Fills every output that is given; a truncated name makes the result 1.
std::int32_t SQLDescribeCol(PObject* hstmt, std::uint16_t icol, char* szColName,
    std::int16_t cbColNameMax, std::int16_t* pcbColName, std::int16_t* pfSqlType,
    std::uint32_t* pcbColDef, std::int16_t* pibScale, std::int16_t* pfNullable);
// Descriptor types 0 to 18 (SQL_COLUMN_COUNT ... SQL_COLUMN_LABEL); above: error
// 24. Numeric attributes go to *pfDesc (skipped when it is absent), texts to
// rgbDesc.
std::int32_t SQLColAttributes(PObject* hstmt, std::uint16_t icol, std::uint16_t fDescType,
    void* rgbDesc, std::int16_t cbDescMax, std::int16_t* pcbDesc, std::int32_t* pfDesc);

std::int32_t SQLBindCol(PObject* hstmt, std::uint16_t icol, std::int16_t fCType, void* rgbValue,
    std::int32_t cbValueMax, std::int32_t* pcbValue);
std::int32_t SQLFetch(PObject* hstmt);
// rgfRowStatus must hold the statement's rowset size of elements.
std::int32_t SQLExtendedFetch(PObject* hstmt, std::uint16_t fFetchType, std::int32_t irow,
    std::uint32_t* pcrow, std::uint16_t* rgfRowStatus);
std::int32_t SQLGetData(PObject* hstmt, std::uint16_t icol, std::int16_t fCType, void* rgbValue,
    std::int32_t cbValueMax, std::int32_t* pcbValue);

// With a bad handle *pcrow keeps its value.
std::int32_t SQLRowCount(PObject* hstmt, std::int32_t* pcrow);
// Always 100: there is one result per statement.
std::int32_t SQLMoreResults(PObject* hstmt);
// Always 0; the name is not stored (the statement's own name stays).
std::int32_t SQLSetCursorName(PObject* hstmt, const char* szCursor, std::int16_t cbCursor);
std::int32_t SQLGetCursorName(
    PObject* hstmt, char* szCursor, std::int16_t cbCursorMax, std::int16_t* pcbCursor);
