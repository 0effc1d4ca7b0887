// Builds GIOP Request messages byte by byte for the wire tests, and runs the
// request loop over an in-memory connection.
#pragma once

#include <functional>
#include <string>

#include "rpc/connection.h"
#include "rpc/except.h"
#include "rpc/listener.h"
#include "wire_bytes.h"

// Shape of one GIOP Request for buildRequest. The little flag sets the byte order of every value,
// and contexts is the number of service contexts written ahead of the request id.
struct RequestSpec {
    std::string operation;
    std::uint32_t requestId = 1;
    bool responseExpected = true;
    bool little = true;
    std::function<void(WireWriter&)> args; // appends the in-parameters
    std::uint32_t contexts = 0;
};

inline Bytes buildRequest(const RequestSpec& shape)
{
    WireWriter w;
    w.little = shape.little;
    // Twelve-byte header: the magic, version 1.0, the byte-order flag, message type 0, and a size
    // that is patched at offset 8 once the body is known.
    w.raw("GIOP");
    w.octet(1);
    w.octet(0);
    w.octet(shape.little ? 1 : 0);
    w.octet(0);
    w.u32(0);
    w.u32(shape.contexts);
    for (std::uint32_t i = 0; i < shape.contexts; ++i) {
        w.u32(i);
        w.octets("ctx");
    }
    w.u32(shape.requestId);
    w.octet(shape.responseExpected ? 1 : 0);
    // Eight-byte object key, with its terminating NUL included.
    w.octets(std::string("quilRPC\0", 8));
    w.str(shape.operation);
    w.u32(0);
    if (shape.args)
        shape.args(w);
    // The size counts everything after the 12-byte header and uses the message's byte order.
    w.patch(8, static_cast<std::uint32_t>(w.bytes.size() - 12));
    return w.bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What one run of the loop over some input produced.
struct LoopResult {
    Bytes sent;
    std::size_t consumed = 0;
    bool exceptionSet = false;
    int code = 0;
    std::string message;
};

// Runs the listener over a memory pipe fed with the input until the loop returns. It records what
// was sent, how much input was read and the exception's state. The memory connection is handed to
// Listener_goOver and not deleted here.
inline LoopResult runLoop(const Bytes& input, const OperationEntry* table)
{
    LoopResult result;
    MemoryPipe pipe {input.data(), input.size(), 0, nullptr, 0, 0};
    Listener* l = Listener_new();
    Exception* e = Exception_new();
    Listener_goOver(l, e, table, nullptr, Connection_newMemory(nullptr, &pipe));
    result.sent.assign(pipe.output, pipe.output + pipe.outputSize);
    result.consumed = pipe.inputPos;
    MemoryPipe_free(&pipe);
    result.exceptionSet = e->isSet != 0;
    result.code = e->code;
    result.message = e->message != nullptr ? e->message : "";
    Listener_delete(l);
    Exception_delete(e);
    return result;
}
