// In-memory sessions for the client tests and the reply fuzz entry: replies
// made as orla-server makes them (or broken on purpose), fed to a ServerSession
// over a memory connection, and the requests it sent decoded back with the
// operations' parameter lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/client_operations.h"
#include "client/odbc_client.h"
#include "client/server_session.h"
#include "rpc/connection.h"

using Bytes = std::vector<unsigned char>;

// A reply with status 0 carrying the out values of op, given in slot form in
// list order (the return code first); a missing slot encodes as zero/empty.
Bytes okReply(ClientOp op, std::uint32_t requestId, const std::vector<const void*>& outs);
// A reply with return code rc and zero or empty values for the other outputs.
Bytes zeroReply(ClientOp op, std::uint32_t requestId, std::int32_t rc);
// A reply with status 2 and the given exception id, minor 0, COMPLETED_NO.
Bytes exceptionReply(std::uint32_t requestId, const char* exceptionId);
// Patches the body size of a message built by hand (bytes 8..11, host order).
void patchSize(Bytes& message);

// A request as the server reads it: its header fields and its in-values
// decoded with allocation (freed with the object).
struct DecodedRequest {
    std::uint32_t requestId = 0;
    bool responseExpected = false;
    std::string operation;
    const ParamDesc* params = nullptr;
    std::vector<void*> slots; // one per parameter; out slots stay null
    ~DecodedRequest();
    template <typename T>
    const T& in(std::size_t i) const
    {
        return *static_cast<const T*>(slots[i]);
    }
    const char* text(std::size_t i) const { return static_cast<const char*>(slots[i]); }
};

// Splits the bytes a session sent into requests and decodes each one.
std::vector<std::unique_ptr<DecodedRequest>> decodeRequests(
    const unsigned char* bytes, std::size_t size);

// A session over a memory connection that reads the given replies. Its
// client fetches row by row, so that each call sends its own operation.
class MemorySession {
public:
    explicit MemorySession(Bytes replies);
    ~MemorySession();
    ServerSession session;
    OdbcClient client {session};
    std::vector<std::unique_ptr<DecodedRequest>> sent() const;

private:
    Bytes input_;
    MemoryPipe pipe_ {};
};

// The replies one after the other, as a session reads them.
Bytes join(std::initializer_list<Bytes> replies);
