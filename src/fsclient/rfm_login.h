// The file-server login: connect, ask the server for its proof method
// ("D_init"), prove the password with a digest ("W_login"), and the logout
// ("E_exit"). Also the process-wide login table of connected sessions.
//
// Login table: every logged-in connection is registered in its own slot, up to
// RFM_MAX_CONNECTIONS at once; a login beyond that is refused with status 148
// "Too many connections". A failed login and rfm_exit remove the registration.
// Logging in a record that is already logged in first drops its old session.
// The table is guarded by a mutex, so sessions on different records may be
// used from different threads (one thread at a time per record).
#pragma once

#include "fsclient/rfm_conn.h"

enum { RFM_DEFAULT_PORT = 10997, RFM_MAX_CONNECTIONS = 64 };

// Logs `user` in to the file server at host:port (a port outside 1..65535 means
// 10997, an absent or empty host "localhost"). 1 when logged in (the connection
// keeps its session for the rfm_* calls); 0 on failure with the status in the
// connection: 147 with the runtime exception code and text when the server
// cannot be reached or the exchange fails, 147 with secondary 0 and the reply
// text when the server asks for an unknown proof, 147 with secondary 0 and an
// empty message when the server refuses the login, 148 when the table is full.
int rfm_login(
    tRfmConn* connection, const char* host, int port, const char* user, const char* password);
// The same exchange over a session made by the caller (an Invoke already bound to
// rfm_methods and a connection, e.g. an in-memory one): the record takes over
// `target` and `invoke` (freed on failure or by rfm_exit/dropConn).
int rfm_login_with(
    tRfmConn* connection, IiopObj* target, Invoke* invoke, const char* user, const char* password);
// Ends the session ("E_exit"). The server's result when the call succeeded (the
// session is then dropped and the status cleared); 0 on failure with status 147,
// the session left as it is. The record itself stays for its owner to free.
int rfm_exit(tRfmConn* connection);
// Deletes the connection's object reference and invocation object (resetting the
// TCP connection) and sets both absent.
void dropConn(tRfmConn* connection);

// Drops the connection's session, if any, and removes it from the login table
// (rfm_conn_delete does this, so a record freed after a failed rfm_exit does not
// keep its slot).
void rfm_login_release(tRfmConn* connection);

// Number of connections registered in the login table.
int rfm_login_count();
