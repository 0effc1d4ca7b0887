// The process-wide diagnostic queue and the functions that add, test, read,
// move and delete its records. New records go to the end of the queue; they
// are read newest first. Searching functions match on the most specific
// handle given (statement, else connection, else environment; with none,
// every record). None of them fails visibly: an unknown error number becomes
// row 0 "Unknown error" (IM000).
#pragma once

#include <cstdint>

#include "base/typed_list.h"
#include "diag/db_error.h"
#include "diag/diag_handle.h"

// The queue; it owns its records.
DBErrorList& Errs();

// Queues a record made from the error number, the text (may be null) and the
// native value. Usually exactly one handle is given. Inside a class derived
// from DiagStatement the member PrintError hides these: call ::PrintError.
void PrintError(DiagEnvironment* environment, DiagConnection* connection, DiagStatement* statement,
    std::int32_t number, const char* text, std::int32_t native = 0);
void PrintError(DiagEnvironment* environment, DiagConnection* connection, DiagStatement* statement,
    std::int32_t number, const PString& text, std::int32_t native = 0);

// -1 when a matching record is an error (SQLSTATE not of class "01"), 1 when
// matching records are warnings only, 0 when none matches.
std::int32_t LookError(const DiagEnvironment* environment, const DiagConnection* connection,
    const DiagStatement* statement);

// Deletes every matching record.
void DelError(const DiagEnvironment* environment, const DiagConnection* connection,
    const DiagStatement* statement);

// Hands out the newest matching record and deletes it: the SQLSTATE into
// sqlState (6 bytes), -500 minus the error number into native, and the driver
// name followed by the message into `message` (messageMax bytes; cut to
// messageMax - 1 characters and a NUL when it does not fit, nothing copied
// when messageMax < 1), its length into messageLength. Output pointers may be
// null. Returns 0, or 100 (no data) with the outputs preset to "00000", 0, ""
// and 0 when nothing matches.
std::int32_t GetError(const DiagEnvironment* environment, const DiagConnection* connection,
    const DiagStatement* statement, char* sqlState, std::int32_t* native, char* message,
    std::int16_t messageMax, std::int16_t* messageLength);

// Every record of statement `from` now belongs to statement `to`.
void MoveStmtError(DiagStatement* to, DiagStatement* from);

// The ODBC entry behind "SQLError". Each handle may be null; a handle that is
// not of its kind gives -2 (invalid handle) and hands nothing out. Otherwise
// GetError's result. Writes the call to the SQL trace when tracing is on.
std::int32_t SQLError(PObject* henv, PObject* hdbc, PObject* hstmt, char* szSqlState,
    std::int32_t* pfNativeError, char* szErrorMsg, std::int16_t cbErrorMsgMax,
    std::int16_t* pcbErrorMsg);
