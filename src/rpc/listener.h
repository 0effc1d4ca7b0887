// Listener: the server's request loop. It reads GIOP requests from its
// connection, decodes the arguments by the operation's parameter list, calls the
// service method, answers with a Reply and frees the arguments, until the stream
// ends, a message is broken, or a service method sets CORBA_shutdown.
//
// Call order: Listener_new, Listener_go (once or again), Listener_delete.
//
// Service methods receive the argument vector: in/inout slots hold freshly
// decoded values owned by the loop (a string slot is null when the client sent
// length 0); out slots are null and must receive values made with
// CORBA_Object_new (or std::malloc), which the loop frees after the reply.
#pragma once

#include <cstdint>

#include "rpc/type_codes.h"

struct Connection;
struct Exception;
struct IiopObj;

// Set by a service method to end the loop after the current reply.
extern int CORBA_shutdown;

// Largest request body accepted; a larger announced size ends the loop (code 5).
inline constexpr std::uint32_t kMaxRequestBody = 64u << 20;

struct Listener {
    const OperationEntry* table;
    std::uint32_t requestId;
    int responseExpected;
    IiopObj* objref;        // not owned
    Connection* connection; // owned
};

// A fresh listener (no table, reference or connection), or null.
Listener* Listener_new();
// Serves standard input and output. A null table keeps the one already set.
// Failures are left in the exception; CORBA_shutdown is reset when the loop starts.
void Listener_go(
    Listener* listener, Exception* exception, const OperationEntry* table, IiopObj* objref);
// As Listener_go over a given connection, which the listener takes over.
void Listener_goOver(Listener* listener, Exception* exception, const OperationEntry* table,
    IiopObj* objref, Connection* connection);
// Deletes the connection, if any, and the listener; null is ignored.
void Listener_delete(Listener* listener);
