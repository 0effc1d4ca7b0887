// Test helpers for the connected data source: demo folder, logins.
#include "source_fixture.h"

#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"

namespace dicttest {

std::string DemoDirectory()
{
    // The folder comes from the ORLA_DEMO_DIR macro.
    return std::string(ORLA_DEMO_DIR);
}

tRfmConn* Login(const e2e::Brindle& server)
{
    tRfmConn* connection = rfm_conn_new();
    if (connection == nullptr)
        return nullptr;
    // A result of 0 from rfm_login is a failed login. The connection is deleted then, so callers
    // only ever receive sessions that logged in.
    if (rfm_login(connection, "127.0.0.1", server.port(), e2e::kUser, e2e::kPassword) == 0) {
        rfm_conn_delete(connection);
        return nullptr;
    }
    return connection;
}

std::unique_ptr<DataBase> ConnectTo(
    const e2e::Brindle& server, const char* dsn, const std::string& folder)
{
    auto db = std::make_unique<DataBase>();
    db->dsn.puts(dsn);
    tRfmConn* session = Login(server);
    // Null is returned both when no session could be made and when Connect returns nonzero; the
    // unique_ptr then destroys the DataBase.
    if (session == nullptr || db->Connect(folder.c_str(), session) != 0)
        return nullptr;
    return db;
}

} // namespace dicttest
