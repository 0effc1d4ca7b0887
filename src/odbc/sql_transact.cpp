// SQLTransact: commit or rollback on a connection.
#include <cstdint>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "odbc/odbc_api.h"

// The environment handle is ignored and the connection must be a DataBase. Its diagnostics are
// cleared before Commit or Rollback; any other fType queues not-implemented and returns SQL_ERROR.
std::int32_t SQLTransact(PObject* /*henv*/, PObject* hdbc, std::uint16_t fType)
{
    if (hdbc == nullptr || !hdbc->IsA(DataBase::Class))
        return SQL_INVALID_HANDLE;
    auto& connection = *static_cast<DataBase*>(hdbc);
    DelError(nullptr, &connection, nullptr);
    switch (fType) {
    case SQL_COMMIT: return connection.Commit();
    case SQL_ROLLBACK: return connection.Rollback();
    default: ::PrintError(nullptr, &connection, nullptr, ERR_NOT_IMPLEMENTED, ""); return SQL_ERROR;
    }
}
