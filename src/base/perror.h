// PError: reporter of internal errors and warnings. Everything goes to standard
// error only; standard output carries the client session.
#pragma once

#include "base/pobject.h"

class PError {
public:
    static constexpr PClassId Class {};

    PError() = delete;

    // Writes "<what> : <text>\n".
    static void GenericMess(const char* what, const char* text);
    // Writes "quilWare class warning: <text>\n".
    static void WarningMess(const char* text);
    // Writes "quilWare class internal error: <text>\n"; the caller goes on.
    static void InternalError(const char* text);
};
