// The one road of every file-server call: run an operation of the client table
// through the connection's Invoke and turn a failure into status 147.
#pragma once

#include "fsclient/rfm_conn.h"

// Calls `operation` with the value vector `values` (one slot per parameter of
// the operation, outputs pointing at the caller's storage). Returns 1 when the
// server answered; the caller then records the status it returned. Returns 0
// after setting status (147, runtime exception code, its text) when the call
// could not be carried out: no session, a send or receive failure, an
// exception from the server, or a reply value that did not fit its storage.
int rfm_call(tRfmConn* connection, const char* operation, void** values);
