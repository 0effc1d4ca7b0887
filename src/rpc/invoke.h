// Invoke: client-side invocation. Sends one GIOP Request by operation name over
// a connected TCP connection, waits for the Reply and decodes the results into
// the caller's storage.
//
// Call order: Invoke_new, Invoke_init (or Invoke_initConnection), any number of
// Invoke_invoke (strictly one after the other) or Invoke_send / Invoke_receive
// pairs, Invoke_delete. Requests may be sent ahead of the replies of earlier
// ones (pipelined); their replies are received in the order the requests were
// sent, since the peer answers them in that order on the one connection.
//
// Value vector: one slot per parameter, in list order. An in slot holds the value
// (a pointer to its storage, or the object itself for by-reference kinds). An
// out/inout slot points at the caller's storage, filled without allocation:
// the address of an int32_t for a long, of an int16_t for a short, a Principal
// whose length on entry is the capacity of its data buffer for an octet sequence
// (its length becomes the received length), a StringBuf for a string. A null
// vector (or slot) sends empty values and skips the matching results.
#pragma once

#include <cstdint>

#include "rpc/type_codes.h"

struct Connection;
struct Exception;
struct IiopObj;

// Largest reply body accepted; a larger announced size fails the call (code 5).
inline constexpr std::uint32_t kMaxReplyBody = 64u << 20;

struct Message;

struct Invoke {
    const OperationEntry* table; // not owned
    IiopObj* target;             // not owned
    Connection* connection;      // owned
    std::uint32_t nextRequestId;
    // The buffer every reply is read into (owned, created on first use), and
    // how many of its bytes the last reply used (cleared before the next).
    Message* reply;
    std::int32_t replyUsed;
};

// A zeroed Invoke, or null.
Invoke* Invoke_new();
// Stores table and target, creates a connection and connects it to the target's
// host and port. Returns 1 when connected; 0 without touching the exception when
// the table is absent or the connection cannot be made; 0 with code 5 when the
// connect fails.
int Invoke_init(Invoke* invoke, Exception* exception, IiopObj* target, const OperationEntry* table);
// As Invoke_init over a connection made by the caller (taken over; not connected here).
int Invoke_initConnection(
    Invoke* invoke, IiopObj* target, const OperationEntry* table, Connection* connection);
// Calls an operation. Returns 1 on a reply with status 0 whose values all fit the
// caller's storage. Otherwise 0 with the exception set: 1 no table, 2 operation
// not in the table (message = its name), 3 no name, 4 bad reply header or a reply
// value that does not fit, 5 send/receive failure, 6 the peer's exception (message
// = its id), 7 time-out, 8 MessageError. Nothing is sent for codes 1 to 3.
int Invoke_invoke(Invoke* invoke, Exception* exception, const char* operation, void** values);
// The two halves of Invoke_invoke. Invoke_send sends the Request of an
// operation (reading only the in-slots of `values`) and returns at once with
// the id its reply will carry in *requestId; codes 1 to 3 and 5 as above.
// Invoke_receive reads the next reply on the connection, which must answer
// request `requestId` of `operation` (code 4 when it answers another), and
// decodes it into the out-slots of `values`; codes 1, 2, 4 to 8 as above.
int Invoke_send(Invoke* invoke, Exception* exception, const char* operation, void** values,
    std::uint32_t* requestId);
int Invoke_receive(Invoke* invoke, Exception* exception, const char* operation,
    std::uint32_t requestId, void** values);
// Deletes the connection (resetting the socket) and the object; null is ignored.
void Invoke_delete(Invoke* invoke);
