// Connection: moves the bytes of GIOP messages. Status 2 reads and writes a pair
// of descriptors (standard input and output unless told otherwise) and is never
// closed by the runtime; status 1 is a connected TCP client socket; status 3 reads
// an in-memory byte string and collects what is sent (tests and fuzzing).
//
// Call order: Connection_new (or a variant), then for TCP Connection_connect,
// then any number of Connection_send / Connection_recv, then Connection_delete.
// Functions return 1 on success and 0 on failure with the detail in the Exception.
#pragma once

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/select.h>

struct IiopObj;
struct Exception;

// The two ends of an in-memory connection, owned by the caller: bytes to read,
// and everything sent (output is std::malloc'ed; release it with MemoryPipe_free).
struct MemoryPipe {
    const unsigned char* input;
    std::size_t inputSize;
    std::size_t inputPos;
    unsigned char* output;
    std::size_t outputSize;
    std::size_t outputCapacity;
};

void MemoryPipe_free(MemoryPipe* pipe);

enum ConnectionStatus : int { CONN_NONE = 0, CONN_TCP = 1, CONN_STDIO = 2, CONN_MEMORY = 3 };

struct Connection {
    IiopObj* target; // not owned
    int sock;        // socket descriptor, -1 when none
    int status;
    std::int64_t timeoutSeconds; // receive time-out; both 0 = wait without limit
    std::int64_t timeoutMicroseconds;
    sockaddr_in address;
    fd_set readSet;
    int inFd;         // status 2: descriptor read (0 by default)
    int outFd;        // status 2: descriptor written (1 by default)
    MemoryPipe* pipe; // status 3 (not owned)
    // Status 1 and 2: bytes received past what was asked for, handed out by
    // the next Connection_recv (owned; std::malloc'ed on first use).
    unsigned char* ahead;
    std::uint32_t aheadBegin;
    std::uint32_t aheadEnd;
};

// A connection in status 2 over standard input and output; null when memory is exhausted.
Connection* Connection_new(IiopObj* target);
// A connection in status 2 over the given descriptors (not closed by the runtime).
Connection* Connection_newFds(IiopObj* target, int inFd, int outFd);
// A connection in status 3 over a caller's pipe, which must outlive it.
Connection* Connection_newMemory(IiopObj* target, MemoryPipe* pipe);
// Looks up the target's host, creates an IPv4 stream socket and connects (code 5 on failure).
int Connection_connect(Connection* connection, Exception* exception);
// Writes all bytes (code 5 on failure).
int Connection_send(
    Connection* connection, Exception* exception, const void* bytes, std::int32_t length);
// Reads exactly n bytes (code 5 on end of stream or error, 7 on time-out). A
// short read asks the descriptor for more than n bytes at once, so that a
// message header and its body usually cost one system call; what came past n
// is kept for the next call.
int Connection_recv(Connection* connection, Exception* exception, void* buffer, std::int32_t n);
// Resets and closes a TCP socket (linger 0); does nothing for the other statuses.
void Connection_close(Connection* connection);
// Closes, then frees; null is ignored.
void Connection_delete(Connection* connection);
int Connection_init();
int Connection_listen();
int Connection_exit();
