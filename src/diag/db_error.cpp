// DBError: composing a diagnostic record.
#include "diag/db_error.h"

#include <cstring>

#include "diag/errors.h"

namespace {

// The environment that decides the SQLSTATE form, or null.
DiagEnvironment* environmentOf(DiagEnvironment* env, DiagConnection* conn, DiagStatement* stmt)
{
    // The most direct handle wins; a statement reaches an environment only through its connection.
    if (env != nullptr)
        return env;
    if (conn != nullptr)
        return conn->DiagEnvironmentOf();
    if (stmt != nullptr) {
        DiagConnection* owner = stmt->DiagConnectionOf();
        if (owner != nullptr)
            return owner->DiagEnvironmentOf();
    }
    return nullptr;
}

} // namespace

DBError::DBError(DiagEnvironment* env, DiagConnection* conn, DiagStatement* stmt,
    std::int32_t number, const char* text, std::int32_t native_)
    : native(native_), environment(env), connection(conn), statement(stmt)
{
    const ErrorRow& entry = ErrorRowOf(number);
    row = entry.number;

    message = entry.message;
    if (text != nullptr && text[0] != '\0') {
        message += ": ";
        message += text;
    }
    // This code adds no space between "(errno =" and the native value.
    if (native != 0) {
        message += " (errno =";
        message += ToPString(native);
        message += ")";
    }

    const DiagEnvironment* owner = environmentOf(env, conn, stmt);
    // With no environment reachable, the ODBC 3 SQLSTATE is used.
    const bool odbc2 = owner != nullptr && owner->OdbcVersion() == 2;
    // All six bytes are copied, so each table state must hold five characters and a NUL.
    std::memcpy(sqlState, odbc2 ? entry.odbc2State : entry.odbc3State, sizeof sqlState);
}

bool DBError::Matches(
    const DiagEnvironment* env, const DiagConnection* conn, const DiagStatement* stmt) const
{
    // Only the field of the most specific handle given is compared, so a record raised with just a
    // statement does not match a query by its connection.
    if (stmt != nullptr)
        return statement == stmt;
    if (conn != nullptr)
        return connection == conn;
    if (env != nullptr)
        return environment == env;
    return true;
}
