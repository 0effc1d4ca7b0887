// Wire tests of the request loop: real request bytes in, real reply bytes out,
// over an in-memory connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/operation_params.h"
#include "request_builder.h"

namespace {

// Counts calls to i_Echo and is reset in SetUp, so a test can tell whether the loop dispatched or
// answered before calling.
int echoCalls = 0;

// Echo: in long, in string, inout any, out string, out long, in BindColSeqIn.
// The out string repeats the in string, the out long is the number of columns
// plus the in long, and the any goes back as it came.
const ParamDesc Echo_params[] = {
    {&TCD_long, nullptr, PARAM_IN, 0},
    {&TCD_string, nullptr, PARAM_IN, 0},
    {&TCD_any, nullptr, PARAM_INOUT, 0},
    {&TCD_string, nullptr, PARAM_OUT, 0},
    {&TCD_long, nullptr, PARAM_OUT, 0},
    {&BindColIn_seq, nullptr, PARAM_IN, 0},
    {&TCD_KIND_LAST, nullptr, PARAM_END, 0},
};

// Slots follow Echo_params: in values are read from args, out slots 3 and 4 get new objects for
// the loop to send back, and slot 2, the inout any, is left as decoded; an absent string reads as
// empty.
void i_Echo(void** args)
{
    ++echoCalls;
    const char* text = static_cast<const char*>(args[1]);
    // Room for the text and its NUL.
    args[3] =
        CORBA_Object_new(&TCD_string, static_cast<std::int32_t>(std::strlen(text ? text : "") + 1));
    std::strcpy(static_cast<char*>(args[3]), text ? text : "");
    // Example: in long 40 and two columns give 42.
    std::int32_t sum = *static_cast<std::int32_t*>(args[0]) +
        static_cast<std::int32_t>(static_cast<Sequence*>(args[5])->count);
    args[4] = CORBA_Object_new(&TCD_long, 0);
    std::memcpy(args[4], &sum, 4);
}

const OperationEntry echoTable[] = {
    {"Echo", i_Echo, Echo_params},
    {nullptr, nullptr, nullptr},
};

// A small stand-in for the served table: the real parameter lists, service
// methods that answer 0 in every out slot, and one that ends the session.
void answerZero(void** args, const ParamDesc* params)
{
    // Gives each out slot a new object; a string gets one byte, room for its NUL only.
    for (int i = 0; i < ParamDesc_count(params); ++i) {
        if (params[i].direction == PARAM_OUT)
            args[i] = CORBA_Object_new(params[i].type, params[i].type->kind == tk_string ? 1 : 0);
    }
}

void i_AllocEnv(void** args)
{
    answerZero(args, SQLAllocEnv_params);
}

void i_FreeConnect(void** args)
{
    answerZero(args, SQLFreeConnect_params);
    // Setting CORBA_shutdown after answering makes the loop stop reading, so of two FreeConnect
    // requests only the first is consumed.
    CORBA_shutdown = 1;
}

// Lookup is by exact name: SQLForeignKeys is absent and sqlallocenv differs in case, so both get
// BAD_OPERATION.
const OperationEntry servedLike[] = {
    {"SQLAllocEnv", i_AllocEnv, SQLAllocEnv_params},
    {"SQLFreeConnect", i_FreeConnect, SQLFreeConnect_params},
    {nullptr, nullptr, nullptr},
};

class RequestLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORBA_init();
        echoCalls = 0;
    }
};

// The expected answer to an unknown operation: a GIOP 1.0 reply with byte-order flag 1, status 2,
// the BAD_OPERATION repository id and the longs 0 and 1; its size is the same for any request id.
Bytes badOperationReply(std::uint32_t requestId)
{
    WireWriter w;
    w.raw("GIOP");
    for (std::uint8_t b : {1, 0, 1, 1})
        w.octet(b);
    w.u32(0);
    w.u32(0);
    w.u32(requestId);
    w.u32(2);
    w.str("IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    w.u32(0);
    w.u32(1);
    w.patch(8, static_cast<std::uint32_t>(w.bytes.size() - 12));
    return w.bytes;
}

TEST_F(RequestLoop, UnknownOperationGetsBadOperationOnlyWhenAnswerIsExpected)
{
    struct Case {
        std::string operation;
        bool respond;
        bool little;
    } cases[] = {
        {"NoSuchThing", true, true},
        {"NoSuchThing", false, true},
        {"SQLForeignKeys", true, true},
        {"sqlallocenv", true, false},
        {"", true, true},
    };
    // Each input holds one request; when no response is expected nothing is sent, and either way
    // the loop reads on and fails at end of input; the big-endian request gets the same reply
    // bytes.
    for (const auto& c : cases) {
        RequestSpec shape;
        shape.operation = c.operation;
        shape.requestId = 77;
        shape.responseExpected = c.respond;
        shape.little = c.little;
        const LoopResult r = runLoop(buildRequest(shape), servedLike);
        EXPECT_EQ(r.sent, c.respond ? badOperationReply(77) : Bytes {}) << c.operation;
        // The loop went on and then met the end of the input.
        EXPECT_EQ(r.code, 5) << c.operation;
        EXPECT_EQ(r.message, "expected 12, red 0\n") << c.operation;
    }
}

TEST_F(RequestLoop, BigEndianRequestGetsHostOrderReply)
{
    RequestSpec shape;
    shape.operation = "Echo";
    shape.requestId = 0x01020304;
    shape.little = false;
    shape.contexts = 2;
    // Arguments in Echo_params order: long 40, the string, an any given as its kind then a short,
    // then a sequence of two column entries.
    shape.args = [](WireWriter& w) {
        w.u32(40);
        w.str("hello");
        w.u32(tk_short); // any: short 300
        w.u16(300);
        w.u32(2);
        for (std::uint16_t col : {1, 2}) {
            w.u16(col);
            w.u16(1);
            w.u32(10);
        }
    };
    const LoopResult r = runLoop(buildRequest(shape), echoTable);
    EXPECT_EQ(echoCalls, 1);
    WireWriter want;
    want.raw("GIOP");
    for (std::uint8_t b : {1, 0, 1, 1})
        want.octet(b);
    want.u32(0);
    want.u32(0);
    want.u32(0x01020304);
    want.u32(0);
    // Reply values come in parameter order: the inout any as it came, then the out string, then
    // the out long 40 + 2 = 42, all written with flag 1 whatever the request's order.
    want.u32(tk_short);
    want.u16(300);
    want.str("hello");
    want.u32(42);
    want.patch(8, static_cast<std::uint32_t>(want.bytes.size() - 12));
    EXPECT_EQ(r.sent, want.bytes);
}

TEST_F(RequestLoop, UndecodableArgumentsGetMarshalAndNoCall)
{
    RequestSpec shape;
    shape.operation = "Echo";
    shape.args = [](WireWriter& w) {
        w.u32(1);
        w.u32(0x7ffffff0); // string length far past the body
    };
    // Decoding fails before dispatch, so i_Echo is never called and the answer is a system
    // exception.
    const LoopResult r = runLoop(buildRequest(shape), echoTable);
    EXPECT_EQ(echoCalls, 0);
    Message* m = messageWith(r.sent, 1);
    GiopHeaderInfo info {};
    ASSERT_TRUE(GiopCheckHeader(&info, m));
    std::uint32_t contexts = 9, id = 0, status = 0;
    // Reply body after the header: context count, request id, status 2, then the MARSHAL
    // repository id.
    Message_getLong(m, &contexts);
    Message_getLong(m, &id);
    Message_getLong(m, &status);
    EXPECT_EQ(status, 2u);
    char* exceptionId = nullptr;
    ASSERT_TRUE(Message_getString(m, &exceptionId));
    EXPECT_STREQ(exceptionId, "IDL:omg.org/CORBA/MARSHAL:1.0");
    std::free(exceptionId);
    Message_delete(m);
}

TEST_F(RequestLoop, ShortBodyReadsMissingArgumentsAsZero)
{
    RequestSpec shape;
    shape.operation = "Echo";
    // Only the first argument is present; the rest are read from zeroed bytes past the body.
    shape.args = [](WireWriter& w) { w.u32(5); };
    const LoopResult r = runLoop(buildRequest(shape), echoTable);
    ASSERT_EQ(echoCalls, 1);
    // any of kind null, an empty string, then 5 + 0 columns.
    Message* m = messageWith(r.sent, 1);
    // Offset 24 skips the 12-byte header and the context count, id and status; the any of kind 0
    // carries no value, so the string length follows at 28.
    Message_seek(m, 24);
    std::uint32_t kind = 9, length = 9, sum = 0;
    Message_getLong(m, &kind);
    Message_getLong(m, &length);
    // Skips the single NUL at 32; the next long is read aligned at 36.
    Message_takeBytes(m, static_cast<std::int32_t>(length));
    Message_getLong(m, &sum);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(sum, 5u);
    Message_delete(m);
}

TEST_F(RequestLoop, HowTheLoopEnds)
{
    RequestSpec unknown;
    unknown.operation = "Nothing";
    const Bytes request = buildRequest(unknown);
    // Type 5, close connection, is read past; type 6, message error, stops the loop without an
    // exception.
    const Bytes closeConnection = {'G', 'I', 'O', 'P', 1, 0, 1, 5, 0, 0, 0, 0};
    const Bytes messageError = {'G', 'I', 'O', 'P', 1, 0, 1, 6, 0, 0, 0, 0};
    const Bytes badMagic = {'G', 'I', 'O', 'X', 1, 0, 1, 0, 0, 0, 0, 0};
    // Body size 0xffffffff read little-endian: 4294967295 bytes.
    const Bytes hugeBody = {'G', 'I', 'O', 'P', 1, 0, 1, 0, 0xff, 0xff, 0xff, 0xff};
    struct Case {
        const char* name;
        Bytes input;
        bool exception;
        int code;
        std::string message;
        std::size_t replies; // BAD_OPERATION replies expected
        // Input bytes the loop read before stopping.
        std::size_t consumed;
    } cases[] = {
        {"end of input", {}, true, 5, "expected 12, red 0\n", 0, 0},
        {"truncated header", Bytes(request.begin(), request.begin() + 5), true, 5,
            "expected 12, red 5\n", 0, 5},
        {"truncated body", Bytes(request.begin(), request.end() - 3), true, 5,
            "expected " + std::to_string(request.size() - 12) + ", red " +
                std::to_string(request.size() - 15) + "\n",
            0, request.size() - 3},
        {"close connection then end", concat({closeConnection, request}), true, 5,
            "expected 12, red 0\n", 1, 12 + request.size()},
        {"message error stops reading", concat({request, messageError, request}), false, 0, "", 1,
            request.size() + 12},
        {"invalid header", concat({request, badMagic, request}), true, 4, "Error in reception", 1,
            request.size() + 12},
        {"body too large to hold", hugeBody, true, 5,
            "Cannot hold a message body of 4294967295 bytes", 0, 12},
    };
    // A message error or a bad magic stops the loop right after that 12-byte header, so the
    // request behind it is never read; only bad magic sets code 4.
    for (const auto& c : cases) {
        const LoopResult r = runLoop(c.input, servedLike);
        EXPECT_EQ(r.exceptionSet, c.exception) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        // Every reply here is a BAD_OPERATION, whose size is the same for any request id.
        EXPECT_EQ(r.sent.size(), c.replies * badOperationReply(1).size()) << c.name;
        EXPECT_EQ(r.consumed, c.consumed) << c.name;
    }
}

TEST_F(RequestLoop, FreeConnectAnswersThenStopsReading)
{
    RequestSpec shape;
    shape.operation = "SQLFreeConnect";
    shape.requestId = 9;
    shape.args = [](WireWriter& w) { w.u32(2); };
    const Bytes request = buildRequest(shape);
    const Bytes input = concat({request, request});
    // The second copy of the request is never read because i_FreeConnect set the shutdown flag.
    const LoopResult r = runLoop(input, servedLike);
    EXPECT_FALSE(r.exceptionSet);
    EXPECT_EQ(r.consumed, request.size());
    // A 16-byte body: context count 0, request id 9, status 0 and one out long 0.
    EXPECT_EQ(r.sent,
        (Bytes {'G', 'I', 'O', 'P', 1, 0, 1, 1, 16, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0}));
}

} // namespace
