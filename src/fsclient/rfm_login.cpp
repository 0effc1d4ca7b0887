// The login exchange ("D_init", proof choice, "W_login"), the logout and the
// login table.
#include "fsclient/rfm_login.h"

#include "fsclient/rfm_auth.h"
#include "fsclient/rfm_call.h"
#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/iiopobj.h"
#include "rpc/invoke.h"
#include "rpc/rfm_params.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex table_mutex;
tRfmConn* Conn[RFM_MAX_CONNECTIONS];
int numConnections = 0;
int init = 0;

// Index of the connection in the table, or -1. Call with the mutex held.
int find_registered(const tRfmConn* connection)
{
    for (int i = 0; i < numConnections; ++i)
        if (Conn[i] == connection)
            return i;
    return -1;
}

// Removes the connection from the table: the last registered entry takes its place.
void unregister(const tRfmConn* connection)
{
    std::lock_guard lock(table_mutex);
    int i = find_registered(connection);
    if (i < 0)
        return;
    Conn[i] = Conn[numConnections - 1];
    Conn[--numConnections] = nullptr;
}

// Initialises the runtime once and registers the connection; 0 when the table is full.
bool register_connection(tRfmConn* connection)
{
    std::lock_guard lock(table_mutex);
    if (!init) {
        CORBA_init();
        Connection_init();
        init = 1;
    }
    if (find_registered(connection) >= 0)
        return true;
    if (numConnections >= RFM_MAX_CONNECTIONS)
        return false;
    Conn[numConnections++] = connection;
    return true;
}

enum { INIT_SIZE = 32 };

// Chooses the proof from the reply of "D_init": the method and where its
// challenge starts, or -1 when the reply names no known method (or is too
// short to carry the challenge after the name).
int choose_proof(const Principal& reply, const unsigned char** challenge)
{
    if (reply.length == RFM_CHALLENGE_SIZE) {
        *challenge = reply.data;
        return RFM_AUTH_PLAIN16;
    }
    const void* nul = std::memchr(reply.data, '\0', reply.length);
    if (nul == nullptr)
        return -1;
    std::size_t name_length = static_cast<const unsigned char*>(nul) - reply.data;
    const char* name = reinterpret_cast<const char*>(reply.data);
    int method = -1;
    if (strcasecmp(name, "MD5") == 0)
        method = RFM_AUTH_MD5;
    else if (strcasecmp(name, "SHA-1") == 0)
        method = RFM_AUTH_SHA1;
    if (method < 0 || name_length + 1 + RFM_CHALLENGE_SIZE > reply.length)
        return -1;
    *challenge = reply.data + name_length + 1;
    return method;
}

// The reply of "D_init" as text for the failure message: up to its first NUL.
void reply_text(const Principal& reply, char* text, std::size_t size)
{
    std::size_t n = 0;
    while (n < reply.length && n + 1 < size && reply.data[n] != '\0') {
        text[n] = static_cast<char>(reply.data[n]);
        ++n;
    }
    text[n] = '\0';
}

// Ends a failed login: the session is dropped and the registration removed;
// the status is set to (147, io, message).
void fail_login(tRfmConn* connection, int io, const char* message)
{
    dropConn(connection);
    unregister(connection);
    rfm_set_status(connection, RFM_COMM_FAILURE, io, message);
}

} // namespace

void dropConn(tRfmConn* connection)
{
    if (connection == nullptr)
        return;
    Invoke_delete(connection->invoke);
    connection->invoke = nullptr;
    IiopObj_delete(connection->target);
    connection->target = nullptr;
}

void rfm_login_release(tRfmConn* connection)
{
    if (connection == nullptr)
        return;
    dropConn(connection);
    unregister(connection);
}

int rfm_login_count()
{
    std::lock_guard lock(table_mutex);
    return numConnections;
}

namespace {

// Gives up an earlier session of the record and registers it; 0 with status 148
// when the table is full.
bool begin_login(tRfmConn* connection)
{
    if (connection->invoke != nullptr || connection->target != nullptr) {
        dropConn(connection);
        unregister(connection);
    }
    if (!register_connection(connection)) {
        rfm_set_status(connection, RFM_TOO_MANY_CONNS, 0, "Too many connections");
        return false;
    }
    connection->batch = RFM_BATCH_UNKNOWN; // a new session: ask its server again
    return true;
}

// "D_init", the proof, "W_login" over the connection's open session.
// rfm_call leaves (147, code, text) in the status when a call fails.
int exchange(tRfmConn* connection, const char* user, const char* password)
{
    unsigned char init_bytes[INIT_SIZE] = {'1', '9'};
    Principal reply {init_bytes, INIT_SIZE};
    void* init_values[] = {&reply};
    if (!rfm_call(connection, "D_init", init_values)) {
        fail_login(connection, connection->errorIo, connection->errorMessage);
        return 0;
    }

    const unsigned char* challenge = nullptr;
    int method = choose_proof(reply, &challenge);
    if (method < 0) {
        char text[RFM_MESSAGE_SIZE];
        reply_text(reply, text, sizeof text);
        fail_login(connection, 0, text);
        return 0;
    }

    std::uint8_t digest[RFM_DIGEST_MAX];
    int digest_length = auth(challenge, password, method, digest);
    if (digest_length == 0) {
        fail_login(connection, 0, "digest failure");
        return 0;
    }
    Principal proof {digest, static_cast<std::uint32_t>(digest_length)};
    std::int32_t result = 0;
    std::int16_t status = 0;
    std::int32_t io = 0;
    void* login_values[] = {
        &result, &status, &io, const_cast<char*>(user == nullptr ? "" : user), &proof};
    const bool called = rfm_call(connection, "W_login", login_values) != 0;
    OPENSSL_cleanse(digest, sizeof digest);
    if (!called) {
        fail_login(connection, connection->errorIo, connection->errorMessage);
        return 0;
    }
    if (result == 0) {
        // Refused by the server: no runtime exception stands behind it.
        fail_login(connection, 0, "");
        return 0;
    }
    rfm_set_status(connection, status, io, nullptr);
    return 1;
}

} // namespace

int rfm_login(
    tRfmConn* connection, const char* host, int port, const char* user, const char* password)
{
    if (connection == nullptr)
        return 0;
    if (port < 1 || port > 65535)
        port = RFM_DEFAULT_PORT;
    if (host == nullptr || host[0] == '\0')
        host = "localhost";
    if (!begin_login(connection))
        return 0;

    connection->target = IiopObj_new(static_cast<std::uint16_t>(port), "key", 4);
    bool made = connection->target != nullptr && IiopObj_setHost(connection->target, host);
    connection->invoke = made ? Invoke_new() : nullptr;
    if (connection->invoke == nullptr) {
        fail_login(connection, 5, "Cannot create connection");
        return 0;
    }
    Exception exception {};
    int connected = Invoke_init(connection->invoke, &exception, connection->target, rfm_methods);
    if (!connected) {
        fail_login(connection, exception.isSet ? exception.code : 5,
            exception.isSet ? exception.message : "Cannot create connection");
        Exception_clear(&exception);
        return 0;
    }
    return exchange(connection, user, password);
}

int rfm_login_with(
    tRfmConn* connection, IiopObj* target, Invoke* invoke, const char* user, const char* password)
{
    if (connection == nullptr) {
        Invoke_delete(invoke);
        IiopObj_delete(target);
        return 0;
    }
    if (!begin_login(connection)) {
        Invoke_delete(invoke);
        IiopObj_delete(target);
        return 0;
    }
    connection->target = target;
    connection->invoke = invoke;
    return exchange(connection, user, password);
}

int rfm_exit(tRfmConn* connection)
{
    if (connection == nullptr)
        return 0;
    std::int32_t result = 0;
    void* values[] = {&result};
    if (!rfm_call(connection, "E_exit", values))
        return 0;
    unregister(connection);
    dropConn(connection);
    rfm_set_status(connection, RFM_OK, 0, nullptr);
    return result;
}
