// DBError: one queued diagnostic record, tagged with the handle it belongs to.
// The message is composed when the record is made: the row's message, then
// ": " and the raiser's text when there is one, then " (errno =" native ")"
// when the native value is not 0. The SQLSTATE form (ODBC 2 or 3) is chosen
// from the environment reached through the handles.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"
#include "diag/diag_handle.h"

class DBError : public PObject {
    P_CLASS_IDENTITY(DBError, PObject)

public:
    // `text` may be null or empty. Handles are not owned.
    DBError(DiagEnvironment* environment, DiagConnection* connection, DiagStatement* statement,
        std::int32_t number, const char* text, std::int32_t native);

    // True when this record belongs to the most specific handle given
    // (statement, else connection, else environment); with no handle, always.
    bool Matches(
        const DiagEnvironment* env, const DiagConnection* conn, const DiagStatement* stmt) const;
    // True for a warning (SQLSTATE class "01").
    bool IsWarning() const { return sqlState[0] == '0' && sqlState[1] == '1'; }

    std::int32_t row; // the row of the error table
    char sqlState[6]; // 5 characters and a NUL
    PString message;
    std::int32_t native; // the raiser's native value, 0 for none
    DiagEnvironment* environment;
    DiagConnection* connection;
    DiagStatement* statement;
};
