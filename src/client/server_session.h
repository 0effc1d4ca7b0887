// ServerSession: one session with orla-server. It owns the byte stream (a
// socket pair to a spawned child, or a TCP connection to a socket-activated
// server), the child process, and one message buffer reused by every call, and
// performs the generic call: encode the in-values of an operation by its
// parameter list, send the Request, read the Reply and decode the out-values.
//
// Call order: construct; one of start / connectTcp / attach (Closed -> Open);
// any number of call (strictly one after the other), among which at most one
// posted call at a time (post, later collect or discard); then either
// endAfterShutdown (after the reply to SQLFreeConnect, the server exits) or
// close (Open -> Ended). A stream failure (the server died, a broken or
// out-of-step reply) ends the session at once: the socket is closed and the
// child reaped. Every call on a session that is not Open fails without I/O.
// Sends use MSG_NOSIGNAL, so a server that has gone is an error result and
// never a SIGPIPE; the library leaves the process's signal handling alone.
// Not thread-safe: one caller at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client_operations.h"
#include "client/server_process.h"

struct Connection;
struct Exception;
struct IiopObj;
struct Message;

// What made a call fail: the runtime's exception code and text. Codes: 2 unknown
// operation, 4 bad or out-of-step reply, 5 stream failure (including a server
// that has gone) or session not open, 6 the server answered with an exception
// (message = its id, e.g. "IDL:omg.org/CORBA/BAD_OPERATION:1.0"), 8 MessageError,
// 9 an argument the wire cannot carry (nothing was sent).
struct CallFailure {
    int code = 0;
    std::string message;
};

// How to start a server for the embedded default.
struct SpawnOptions {
    std::string program = "orla-server"; // path of the server program
    std::uint16_t port = 10998;          // only names the server's object reference
    std::string logFile;                 // passed as -l when not empty
    std::chrono::milliseconds grace =
        ServerProcess::kDefaultGrace; // wait before killing at the end
};

// The largest reply body accepted; a larger announced size ends the session.
inline constexpr std::uint32_t kMaxSessionReplyBody = 64u << 20;

class ServerSession {
public:
    enum class State { Closed, Open, Ended };

    ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    // Closes the stream and reaps the child (see close).
    ~ServerSession();

    // Spawns the server on a socket pair. false with lastFailure() set (code 5)
    // when the process cannot be started.
    bool start(const SpawnOptions& options);
    // Connects over TCP to a server started per connection by a socket-activation
    // service. false with lastFailure() set (code 5) when the connect fails.
    bool connectTcp(const std::string& host, std::uint16_t port);
    // Uses a connection made by the caller (taken over), e.g. an in-memory one.
    bool attach(Connection* connection);

    // Calls an operation. values has one slot per parameter, in list order:
    // - in: the value as the runtime walker takes it (a pointer to the storage
    //   of a scalar; the object itself for string, any, Principal, sequence);
    // - out of a kind held by reference (string, any, Principal, sequence,
    //   TypeCode): a pointer to a void* that receives a new value, which the
    //   caller frees with CORBA_Object_delete (also after a failure);
    // - other out kinds: a pointer to the caller's storage.
    // Returns true on a reply with status 0 whose values all decoded; false with
    // lastFailure() set otherwise.
    bool call(ClientOp op, void** values);
    // A pipelined call: post sends the request of `op` (only the in-slots of
    // `values` are read) and returns without waiting for its reply; collect
    // later decodes that reply into the out-slots of `values` (the same rules
    // as call) and returns what call would have. Replies come in request
    // order on the one stream, so any call made while a posted call is
    // outstanding first reads the posted reply and keeps it (the posted call
    // is then answered without I/O). discard forgets the posted call, reading
    // its reply off the stream when it has not been read yet. post fails
    // (code 9, nothing sent) while another posted call is outstanding; a
    // stream failure ends the session as for call, and the posted call with it.
    bool post(ClientOp op, void** values);
    bool collect(void** values);
    void discard();
    // A posted call is outstanding (sent, not yet collected or discarded).
    bool posted() const { return posted_; }
    // Its reply has been read already (a later call read it first).
    bool postedReplyRead() const { return parked_; }

    // The requests sent on this session so far.
    std::uint32_t requestsSent() const { return nextRequestId_; }

    // After the reply to SQLFreeConnect: the server ends on its own; closes the
    // stream and waits for the child (Open -> Ended).
    void endAfterShutdown();
    // Ends the session: closes the stream (the server sees the end of its input
    // and exits) and reaps the child, killing it after the grace period.
    void close();

    // Records a failure found by the caller: code 9 for an argument refused
    // before anything was sent, 4 for reply values that do not belong together.
    // Returns false.
    bool failCall(int code, std::string message) { return fail(code, std::move(message)); }

    State state() const { return state_; }
    const CallFailure& lastFailure() const { return failure_; }
    // How the child ended, once the session has ended (spawned sessions only).
    std::optional<ProcessEnd> processEnd() const { return process_.end(); }
    // Process id of the child while it runs, else -1.
    int serverPid() const { return process_.pid(); }
    // Request id the next call will carry.
    std::uint32_t nextRequestId() const { return nextRequestId_; }

private:
    bool fail(int code, std::string message);
    bool failStream(int code, std::string message);
    bool failFromException(bool endSession);
    bool open(Connection* connection);
    bool exchange(const OperationEntry& row, void** values);
    bool sendRequest(const OperationEntry& row, void** values, std::uint32_t* requestId);
    bool receiveReply(std::uint32_t requestId, std::uint32_t* status);
    bool decodeReply(const OperationEntry& row, void** values, std::uint32_t status);
    bool parkPosted();
    void resetMessage();

    State state_ = State::Closed;
    Connection* connection_ = nullptr;
    IiopObj* target_ = nullptr;
    Message* message_ = nullptr;
    Exception* exception_ = nullptr;
    std::int32_t dirty_ = 0; // bytes of the message written or received since the last reset
    std::uint32_t nextRequestId_ = 0;
    // The posted call: its operation and request id; once its reply has been
    // read ahead of a later call (parked_), that reply is kept in parkedMessage_
    // (read position after its status) with its status, and the bytes it used.
    bool posted_ = false;
    bool parked_ = false;
    const OperationEntry* postedRow_ = nullptr;
    std::uint32_t postedId_ = 0;
    std::uint32_t parkedStatus_ = 0;
    Message* parkedMessage_ = nullptr;
    std::int32_t parkedDirty_ = 0;
    CallFailure failure_;
    ServerProcess process_;
    std::chrono::milliseconds grace_ = ServerProcess::kDefaultGrace;
};
