// Runs one file-server call through the runtime's client invocation and maps
// every failure of it to status 147.
#include "fsclient/rfm_call.h"

#include "rpc/except.h"
#include "rpc/invoke.h"

int rfm_call(tRfmConn* connection, const char* operation, void** values)
{
    if (connection->invoke == nullptr) {
        rfm_set_status(connection, RFM_COMM_FAILURE, 1, "Invoke object not initialized");
        return 0;
    }
    Exception exception {};
    int ok = Invoke_invoke(connection->invoke, &exception, operation, values);
    if (!ok)
        rfm_set_status(
            connection, RFM_COMM_FAILURE, exception.code, exception.isSet ? exception.message : "");
    Exception_clear(&exception);
    return ok;
}
