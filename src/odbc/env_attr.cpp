// SQLGetEnvAttr and SQLSetEnvAttr: the ODBC version of an environment (which
// picks the SQLSTATE form of its diagnostics) and the NUL-terminated output
// strings, which are always on.
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "diag/error_queue.h"
#include "diag/errors.h"
#include "diag/log.h"
#include "odbc/environment.h"
#include "odbc/options.h"

namespace {

// Null for an absent handle or one of another class, which makes both functions answer -2 without
// queuing a diagnostic.
Environment* environmentOf(PObject* henv)
{
    return henv != nullptr && henv->IsA(Environment::Class) ? static_cast<Environment*>(henv)
                                                            : nullptr;
}

// Queues the error on the environment with empty extra text and returns -1, so a case can set its
// result and report in one step.
std::int32_t report(Environment& environment, std::int32_t number)
{
    ::PrintError(&environment, nullptr, nullptr, number, "");
    return -1;
}

void trace(const char* function, PObject* henv, std::int32_t attribute, std::int64_t value,
    std::int32_t result)
{
    // The value is printed as a 64-bit number so that the integer of SQLGetEnvAttr and the
    // pointer-sized value of SQLSetEnvAttr share one format.
    if (Trace.IsOn())
        Trace.Write("%s(0x%" PRIxPTR ",%d,%" PRId64 ")=%d\n", function,
            reinterpret_cast<std::uintptr_t>(henv), attribute, value, result);
}

} // namespace

std::int32_t SQLGetEnvAttr(PObject* henv, std::int32_t attribute, void* value,
    std::int32_t /*bufferLength*/, std::int32_t* stringLength)
{
    Environment* environment = environmentOf(henv);
    std::int32_t number = 0;
    // Stays -2 for a bad handle; the trace line is still written, with number 0.
    std::int32_t result = -2;
    if (environment != nullptr) {
        DelError(environment, nullptr, nullptr);
        result = 0;
        switch (attribute) {
        case SQL_ATTR_ODBC_VERSION: number = environment->odbcVersion; break;
        case SQL_ATTR_OUTPUT_NTS: number = SQL_TRUE; break;
        // For an unknown attribute, the error is queued and neither output is written.
        default: result = report(*environment, ERR_NOT_IMPLEMENTED); break;
        }
        if (result == 0) {
            // Four bytes are copied whatever bufferLength says, and *stringLength reads 4.
            if (value != nullptr)
                std::memcpy(value, &number, sizeof number);
            if (stringLength != nullptr)
                *stringLength = sizeof number;
        }
    }
    trace("SQLGetEnvAttr", henv, attribute, number, result);
    return result;
}

std::int32_t SQLSetEnvAttr(
    PObject* henv, std::int32_t attribute, std::intptr_t value, std::int32_t /*stringLength*/)
{
    Environment* environment = environmentOf(henv);
    std::int32_t result = -2;
    if (environment != nullptr) {
        DelError(environment, nullptr, nullptr);
        result = 0;
        if (attribute == SQL_ATTR_ODBC_VERSION) {
            // The value is checked before the connections. For example, the value 5 with
            // connections on the list gives ERR_ATTRIBUTE_VALUE, not ERR_ATTRIBUTE_NOW. The
            // version changes only while the list is empty.
            if (value != SQL_OV_ODBC2 && value != SQL_OV_ODBC3)
                result = report(*environment, ERR_ATTRIBUTE_VALUE);
            else if (environment->connections.Count() != 0)
                result = report(*environment, ERR_ATTRIBUTE_NOW);
            else
                environment->odbcVersion = static_cast<std::int32_t>(value);
        } else if (attribute != SQL_ATTR_OUTPUT_NTS || value != SQL_TRUE) {
            // SQL_ATTR_OUTPUT_NTS succeeds only when it is set to SQL_TRUE; any other attribute,
            // or any other value for it, is not implemented.
            result = report(*environment, ERR_NOT_IMPLEMENTED);
        }
    }
    trace("SQLSetEnvAttr", henv, attribute, static_cast<std::int64_t>(value), result);
    return result;
}
