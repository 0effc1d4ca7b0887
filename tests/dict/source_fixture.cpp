// Test helpers for the connected data source: demo folder, logins.
#include "source_fixture.h"

#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"

namespace dicttest {

std::string DemoDirectory()
{
    return std::string(ORLA_DEMO_DIR);
}

tRfmConn* Login(const e2e::Brindle& server)
{
    tRfmConn* connection = rfm_conn_new();
    if (connection == nullptr)
        return nullptr;
    if (rfm_login(connection, "127.0.0.1", server.port(), e2e::kUser, e2e::kPassword) == 0) {
        rfm_conn_delete(connection);
        return nullptr;
    }
    return connection;
}

} // namespace dicttest
