// Replies are outside input: well-formed ones decode into the typed outputs,
// broken ones fail the call cleanly (ending the session when the stream can no
// longer be trusted), over in-memory sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "client/odbc_client.h"
#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/operation_params.h"
#include "wire_fixture.h"

namespace {

// A hand-made reply to request 0 with the given header bytes and body.
Bytes rawReply(const char* magic, unsigned char order, unsigned char type, const Bytes& body)
{
    // The header is the four magic bytes, version bytes 1 and 0, the byte-order flag (1
    // little-endian, 0 big-endian), the message type, then four size bytes left zero until the
    // body is appended.
    Bytes m(magic, magic + 4);
    m.insert(m.end(), {1, 0, order, type, 0, 0, 0, 0});
    m.insert(m.end(), body.begin(), body.end());
    // The size is patched only after the body is in place, so whatever it writes can cover the
    // whole body.
    patchSize(m);
    return m;
}

// Each value becomes four bytes, least significant first, with no alignment between values; for
// example 100000 (0x186A0) becomes A0 86 01 00.
Bytes littleLongs(std::initializer_list<std::uint32_t> values)
{
    Bytes out;
    for (std::uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return out;
}

// One bad-reply case: name is the instance name, replies is the whole byte stream the session
// reads, code is the expected lastFailure code, and sessionEnds says whether the session leaves
// the Open state.
struct BrokenReply {
    const char* name;
    Bytes replies;
    int code;
    bool sessionEnds;
};

// Prints only the case name, so gtest output and instance names do not carry the raw reply bytes.
void PrintTo(const BrokenReply& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.name));
}

class BrokenReplies : public ::testing::TestWithParam<BrokenReply> { };

TEST_P(BrokenReplies, FailTheCallWithoutCrashing)
{
    const BrokenReply& c = GetParam();
    MemorySession s(c.replies);
    // A single error call sends one request and reads the first reply from the stream.
    EXPECT_EQ(s.client.error(0, 0, 3).rc, kCallFailed);
    EXPECT_EQ(s.session.lastFailure().code, c.code) << s.session.lastFailure().message;
    // Any state other than Open counts as an ended session.
    EXPECT_EQ(s.session.state() != ServerSession::State::Open, c.sessionEnds);
    // Once ended, a call fails at once without touching the stream.
    if (c.sessionEnds) {
        EXPECT_EQ(s.client.error(0, 0, 3).rc, kCallFailed);
        EXPECT_EQ(s.session.lastFailure().code, 5);
        // Only the first call's request was written; the second failed before sending anything.
        EXPECT_EQ(s.sent().size(), 1u);
    }
}

Bytes hugeBody()
{
    // A valid reply header with an empty body; its size field is overwritten next.
    Bytes m = rawReply("GIOP", 1, 1, {});
    const std::uint32_t size = kMaxSessionReplyBody + 1;
    // This overwrites the size patched by rawReply, so the header announces kMaxSessionReplyBody +
    // 1 bytes while none follow.
    std::memcpy(m.data() + kGiopSizeOffset, &size, 4);
    return m;
}

Bytes truncatedString()
{
    // rc 0, then a string announcing more bytes than any message holds.
    Bytes body = littleLongs({0, 0, 0, 0, 100000});
    // The four zeros are the service-context count, request id, reply status and rc. The message
    // itself is complete, which is why this case expects the session to stay open while only the
    // value fails.
    return rawReply("GIOP", 1, 1, body);
}

// As the expectations show, streams that end early or announce too much expect code 5, and replies
// that arrive whole but do not parse expect 4. Only the peer exception and the overrunning value
// leave the session open. The name generator uses each case name, so names must be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Client, BrokenReplies,
    ::testing::Values(BrokenReply {"NoReplyAtAll", {}, 5, true},
        BrokenReply {"HalfAHeader", Bytes {'G', 'I', 'O', 'P', 1}, 5, true},
        BrokenReply {"BadMagic", rawReply("GIOX", 1, 1, littleLongs({0, 0, 0, 0})), 4, true},
        BrokenReply {"NewerVersion",
            [] {
                Bytes m = rawReply("GIOP", 1, 1, littleLongs({0, 0, 0, 0}));
                // Byte 5 is the minor version, so the header now says 1.1 instead of 1.0.
                m[5] = 1;
                return m;
            }(),
            4, true},
        BrokenReply {"MessageError", rawReply("GIOP", 1, 6, {}), 8, true},
        BrokenReply {
            "RequestInsteadOfReply", rawReply("GIOP", 1, 0, littleLongs({0, 0, 0, 0})), 4, true},
        BrokenReply {"BodyOverTheLimit", hugeBody(), 5, true},
        BrokenReply {"BodyCutShort",
            [] {
                Bytes m = rawReply("GIOP", 1, 1, littleLongs({0, 0, 0, 0}));
                // The last three bytes are dropped after the size was patched, so the header
                // promises more body than the stream holds.
                m.resize(m.size() - 3);
                return m;
            }(),
            5, true},
        BrokenReply {"ReplyToAnotherRequest", zeroReply(ClientOp::Error, 7, 0), 4, true},
        BrokenReply {"ServiceContextsRunningOff",
            rawReply("GIOP", 1, 1, littleLongs({0xFFFFFFFF, 1})), 4, true},
        BrokenReply {
            "BadOperation", exceptionReply(0, "IDL:omg.org/CORBA/BAD_OPERATION:1.0"), 6, false},
        BrokenReply {"ValueRunningOffTheBody", truncatedString(), 4, false}),
    [](const ::testing::TestParamInfo<BrokenReply>& info) { return info.param.name; });

TEST(ClientReplies, PeerExceptionNamesItsIdAndKeepsTheSessionUsable)
{
    // The exception answers request 0 and a normal reply answers request 1. The allocEnv call
    // after the failure must read that second reply, which shows the stream stayed in step.
    MemorySession s(join({exceptionReply(0, "IDL:omg.org/CORBA/BAD_OPERATION:1.0"),
        zeroReply(ClientOp::AllocEnv, 1, 0)}));
    const CatalogArg none;
    // The call fails, and the exception's repository id becomes the failure message.
    EXPECT_EQ(s.client.primaryKeys(3, none, none, std::string("T")), kCallFailed);
    EXPECT_EQ(s.session.lastFailure().message, "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
    EXPECT_EQ(s.session.state(), ServerSession::State::Open);
    EXPECT_EQ(s.client.allocEnv().rc, 0);
}

TEST(ClientReplies, ErrorRecordIsReadInEitherByteOrder)
{
    // SQLError reply, big-endian: rc 0, state "S1000", native -516, message, length.
    Bytes big = {'G', 'I', 'O', 'P', 1, 0, 0, 1, 0, 0, 0, 0};
    // Pads to a multiple of four counted from the start of the message, header included, then
    // writes the value most significant byte first.
    auto u32 = [&big](std::uint32_t v) {
        while (big.size() % 4 != 0)
            big.push_back(0);
        for (int i = 3; i >= 0; --i)
            big.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // A string goes out as its length including the terminating NUL, then the bytes and the NUL;
    // "S1000" is sent as 6 followed by six bytes.
    auto str = [&](const char* s) {
        u32(static_cast<std::uint32_t>(std::strlen(s) + 1));
        big.insert(big.end(), s, s + std::strlen(s) + 1);
    };
    // These are the service-context count, request id 0, reply status and rc 0, in that order.
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    str("S1000");
    // -516 wraps to 0xFFFFFDFC, which the client must read back as a signed long.
    u32(static_cast<std::uint32_t>(-516));
    str("[Calvora][CalvoraORLA driver]General error");
    // Aligns to two for the trailing short, which follows as big-endian 0x002B (43).
    while (big.size() % 2 != 0)
        big.push_back(0);
    big.insert(big.end(), {0, 43});
    // The size counts everything after the 12-byte header and is stored big-endian in bytes 8 to
    // 11, matching the flag 0 at byte 6.
    const auto size = static_cast<std::uint32_t>(big.size() - 12);
    for (int i = 0; i < 4; ++i)
        big[8 + i] = static_cast<unsigned char>(size >> (8 * (3 - i)));

    const char* state = "S0022";
    const char* message = "[Calvora][CalvoraORLA driver]Column not found";
    const std::int32_t native = -515, rc = 0;
    const std::int16_t length = 45;
    MemorySession s(
        join({big, okReply(ClientOp::Error, 1, {&rc, state, &native, message, &length})}));
    const Outcome<ErrorRecord> first = s.client.error(0, 0, 3);
    ASSERT_EQ(first.rc, 0) << s.session.lastFailure().message;
    EXPECT_EQ(first.value.sqlState, "S1000");
    EXPECT_EQ(first.value.native, -516);
    EXPECT_EQ(first.value.message, "[Calvora][CalvoraORLA driver]General error");
    const Outcome<ErrorRecord> second = s.client.error(0, 0, 3);
    ASSERT_EQ(second.rc, 0);
    EXPECT_EQ(second.value.sqlState, "S0022");
    EXPECT_EQ(second.value.native, -515);
    EXPECT_EQ(second.value.message, message);
}

// The message buffer is reused: a short reply after a long one must not show
// the long one's bytes where its own values are missing.
TEST(ClientReplies, ShortReplyAfterALongOneReadsNoStaleBytes)
{
    const std::int32_t rc = 0, native = -516;
    const std::string longMessage(3000, 'x');
    const char* state = "S1000";
    const std::int16_t length = 3000;
    // Service contexts 0, request id 1, status 0, rc 0, and nothing after. State, native and
    // message are missing and must come back empty or zero.
    Bytes shortReply = rawReply("GIOP", 1, 1, littleLongs({0, 1, 0, 0}));
    MemorySession s(
        join({okReply(ClientOp::Error, 0, {&rc, state, &native, longMessage.c_str(), &length}),
            shortReply}));
    // The first reply fills the reused buffer with a 3000-byte message.
    EXPECT_EQ(s.client.error(0, 0, 3).value.message.size(), 3000u);
    const Outcome<ErrorRecord> second = s.client.error(0, 0, 3);
    EXPECT_EQ(second.rc, 0);
    // Missing values read as empty or zero, not as leftovers from the 3000-byte reply.
    EXPECT_EQ(second.value.sqlState, "");
    EXPECT_EQ(second.value.message, "");
    EXPECT_EQ(second.value.native, 0);
}

// Builds an Any from C allocations (calloc, malloc, strdup) that the tests release with
// CORBA_Object_delete. Strings ignore size and copy up to the NUL. Principals own a copy of size
// bytes. Other kinds copy size raw bytes, and a null value leaves value null, as calloc zeroed it,
// which is how the tk_null Any is made.
Any* makeAny(const CORBA_TCKindDesc* type, const void* value, std::size_t size)
{
    auto* any = static_cast<Any*>(std::calloc(1, sizeof(Any)));
    any->type = type;
    if (type->kind == tk_string) {
        any->value = strdup(static_cast<const char*>(value));
    } else if (type->kind == tk_Principal) {
        auto* p = static_cast<Principal*>(std::calloc(1, sizeof(Principal)));
        p->data = static_cast<unsigned char*>(std::malloc(size));
        std::memcpy(p->data, value, size);
        p->length = static_cast<std::uint32_t>(size);
        any->value = p;
    } else if (value != nullptr) {
        any->value = std::malloc(size);
        std::memcpy(any->value, value, size);
    }
    return any;
}

TEST(ClientReplies, WholeRowDecodesEveryValueKindWithItsAttributes)
{
    const std::int32_t n = 42;
    const double d = 2.5;
    const Date_record date {2024, 2, 29};
    const Timestamp_record ts {1999, 12, 31, 23, 59, 58, 500000000};
    const unsigned char bytes[] = {0xCA, 0xFE};
    // Seven values, one per kind: string, long, double, date, timestamp, octets in a Principal,
    // and null.
    std::vector<Any*> anys = {makeAny(&TCD_string, "ABC", 4), makeAny(&TCD_long, &n, 4),
        makeAny(&TCD_double, &d, 8), makeAny(&Date_struct, &date, sizeof date),
        makeAny(&Timestamp_struct, &ts, sizeof ts), makeAny(&TCD_Principal, bytes, 2),
        makeAny(&TCD_null, nullptr, 0)};
    // Column i gets length i + 1 and precision 10; the other two fields are fixed at 99 and 2.
    std::vector<CommAttr> attrs(anys.size());
    // Sequence buffers hold pointers to elements, so the attributes are passed through this
    // pointer array, as anys.data() already is.
    std::vector<void*> attrPointers;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        attrs[i] = CommAttr {static_cast<std::int32_t>(i) + 1, 99, 10, 2};
        attrPointers.push_back(&attrs[i]);
    }
    // The null column reports length -1; the test checks this at the end.
    attrs.back().length = -1;
    Sequence anySeq {static_cast<std::uint32_t>(anys.size()), anys.data()};
    Sequence attrSeq {static_cast<std::uint32_t>(attrs.size()), attrPointers.data()};
    const std::int32_t rc = 1;
    // The reply is built here, and the Anys are freed on the next lines before the row is decoded.
    // Decoding therefore reads only the session's reply bytes.
    MemorySession s(okReply(ClientOp::GetAllData, 0, {&rc, &anySeq, &attrSeq}));
    for (Any* a : anys)
        CORBA_Object_delete(a, &TCD_any);

    const Outcome<std::vector<RowColumn>> row = s.client.getAllData(3);
    ASSERT_EQ(row.rc, 1) << s.session.lastFailure().message;
    const std::vector<std::string> texts = {
        "ABC", "42", "2.5", "2024-02-29", "1999-12-31 23:59:58.5", "CAFE", ""};
    ASSERT_EQ(row.value.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(row.value[i].value.toText(), texts[i]) << "column " << i;
        EXPECT_EQ(row.value[i].precision, 10);
    }
    EXPECT_EQ(row.value[1].value.kind(), ColumnValue::Kind::Long);
    EXPECT_EQ(row.value[4].value.kind(), ColumnValue::Kind::Timestamp);
    EXPECT_TRUE(row.value.back().value.isNull());
    EXPECT_EQ(row.value.back().length, -1);
    // Column 0's length 1 comes from the i + 1 rule above.
    EXPECT_EQ(row.value[0].length, 1);
}

TEST(ClientReplies, ValueCountsThatDoNotMatchFailTheCall)
{
    // Two values answered for three requested columns.
    std::vector<BindColOut> outs(2);
    // Only two outputs for the three columns requested below.
    std::vector<void*> pointers = {&outs[0], &outs[1]};
    Sequence outSeq {2, pointers.data()};
    const std::int32_t rc = 0;
    // One value with no attributes.
    const std::int32_t n = 1;
    Any* any = makeAny(&TCD_long, &n, 4);
    // One value but an empty attribute sequence, so values and attributes do not pair up.
    Sequence anySeq {1, &any};
    Sequence noAttrs {0, nullptr};
    MemorySession s(join({okReply(ClientOp::FetchBindCol, 0, {&rc, &outSeq}),
        okReply(ClientOp::GetAllData, 1, {&rc, &anySeq, &noAttrs})}));
    CORBA_Object_delete(any, &TCD_any);

    const BindColumn columns[] = {{1, kSqlCChar, 10}, {2, kSqlCChar, 10}, {3, kSqlCLong, 4}};
    // Both calls fail with code 4, yet both messages were read whole, so the session stays Open.
    EXPECT_EQ(s.client.fetchBindCol(3, columns).rc, kCallFailed);
    EXPECT_EQ(s.session.lastFailure().code, 4);
    EXPECT_EQ(s.client.getAllData(3).rc, kCallFailed);
    EXPECT_EQ(s.session.lastFailure().code, 4);
    EXPECT_EQ(s.session.state(), ServerSession::State::Open);
}

TEST(ClientReplies, BoundColumnsComeBackInRequestOrder)
{
    const std::int32_t a = 7;
    Any* text = makeAny(&TCD_string, "row one", 8);
    Any* number = makeAny(&TCD_long, &a, 4);
    // Each output is an Any plus its indicator; the text carries indicator 7.
    std::vector<BindColOut> outs = {{text, 7}, {number, 4}};
    std::vector<void*> pointers = {&outs[0], &outs[1]};
    Sequence outSeq {2, pointers.data()};
    const std::int32_t rc = 0;
    MemorySession s(okReply(ClientOp::FetchBindCol, 0, {&rc, &outSeq}));
    CORBA_Object_delete(text, &TCD_any);
    CORBA_Object_delete(number, &TCD_any);

    // Column 2 is asked for first as text, then column 1 as long; results come back in this
    // request order.
    const BindColumn columns[] = {{2, kSqlCChar, 64}, {1, kSqlCLong, 4}};
    const Outcome<std::vector<BoundValue>> row = s.client.fetchBindCol(5, columns);
    ASSERT_EQ(row.rc, 0);
    ASSERT_EQ(row.value.size(), 2u);
    EXPECT_EQ(row.value[0].value.toText(), "row one");
    EXPECT_EQ(row.value[0].indicator, 7);
    EXPECT_EQ(row.value[1].value.toText(), "7");

    // The request carried the columns as asked.
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 1u);
    // Slot 2 of the FetchBindCol request holds the sequence of BindColIn pointers built from the
    // columns argument.
    const auto* in = static_cast<const Sequence*>(sent[0]->slots[2]);
    ASSERT_EQ(in->count, 2u);
    const auto* first = static_cast<BindColIn* const*>(in->buffer)[0];
    EXPECT_EQ(first->column, 2);
    EXPECT_EQ(first->cType, kSqlCChar);
    EXPECT_EQ(first->bufferLength, 64);
}

// The octets of a compact rowset (rpc/rowset_layout.h): a format octet, the
// column count and C types, then per value its indicator, byte count and bytes.
Bytes compactRowset(unsigned char format, std::uint32_t columns,
    std::initializer_list<std::uint16_t> types,
    std::initializer_list<std::tuple<std::int32_t, std::uint32_t, Bytes>> values)
{
    // A format octet and three zero octets, so the little-endian column count starts at offset 4.
    Bytes out = {format, 0, 0, 0};
    const Bytes count = littleLongs({columns});
    out.insert(out.end(), count.begin(), count.end());
    for (const std::uint16_t t : types)
        out.insert(out.end(), {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8)});
    for (const auto& [indicator, size, bytes] : values) {
        // Each value is its indicator and byte count as little-endian longs, then exactly the
        // given bytes.
        const Bytes head = littleLongs({static_cast<std::uint32_t>(indicator), size});
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// Rowsets read ahead: the rows of one reply answer the fetches, the end it
// announces answers the next one without a request, and replies whose counts
// or bytes do not fit the request fail the call instead of being read.
TEST(ClientReplies, RowsetRepliesAnswerFetchesAndAreChecked)
{
    const Bytes one = littleLongs({1}), two = littleLongs({2});
    const std::int32_t ok = 0;
    // rows and status are the ExtendedFetchBindCol outputs sent with the octets. fetched holds one
    // rc per fetch the loop makes, so failing cases make a single fetch.
    struct Case {
        const char* what;
        std::uint32_t rows;
        std::uint16_t status;
        Bytes octets;
        std::vector<std::int32_t> fetched; // rc of each fetch, kCallFailed last when it fails
        std::vector<std::string> values;   // value(indicator) of each row fetched
    } cases[] = {
        {"two rows, then the end", 2, 3, compactRowset(1, 1, {4}, {{4, 4, one}, {4, 4, two}}),
            {0, 0, kSqlNoDataFound}, {"1(4)", "2(4)"}},
        {"a NULL and an empty value read as zero", 2, 3,
            compactRowset(1, 1, {4}, {{-1, 0, {}}, {0, 0, {}}}), {0, 0, kSqlNoDataFound},
            {"0(-1)", "0(0)"}},
        {"values missing", 2, 0, compactRowset(1, 1, {4}, {{4, 4, one}}), {kCallFailed}, {}},
        {"more rows than asked", 9, 0, compactRowset(1, 1, {4}, {{4, 4, one}}), {kCallFailed}, {}},
        {"another format", 1, 0, compactRowset(2, 1, {4}, {{4, 4, one}}), {kCallFailed}, {}},
        {"other columns", 1, 0, compactRowset(1, 2, {4, 4}, {{4, 4, one}, {4, 4, two}}),
            {kCallFailed}, {}},
        {"a C type not carried", 1, 0, compactRowset(1, 1, {99}, {{4, 4, one}}), {kCallFailed}, {}},
        {"a count past the end", 1, 0, compactRowset(1, 1, {4}, {{4, 40, one}}), {kCallFailed}, {}},
        {"a fixed-size value cut", 1, 0, compactRowset(1, 1, {4}, {{4, 3, {1, 0, 0}}}),
            {kCallFailed}, {}},
        {"bytes after the values", 1, 0, compactRowset(1, 1, {4}, {{4, 4, one}, {4, 4, two}}),
            {kCallFailed}, {}},
        {"a header cut", 1, 0, Bytes {1, 0, 0}, {kCallFailed}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole rowset travels as the octets of one Principal Any, with the octet count as its
        // indicator.
        Any* packed = makeAny(&TCD_Principal, c.octets.data(), c.octets.size());
        BindColOut out {packed, static_cast<std::int32_t>(c.octets.size())};
        void* pointer = &out;
        Sequence values {1, &pointer};
        MemorySession s(
            okReply(ClientOp::ExtendedFetchBindCol, 0, {&ok, &c.rows, &c.status, &values}));
        // With rowsets enabled, the first fetch asks for a compact rowset of more than one row, as
        // checked at the end.
        s.client.setRowsets(64);
        const BindColumn columns[] = {{1, kSqlCLong, 4}};
        std::vector<std::int32_t> codes;
        std::vector<std::string> got;
        for (std::size_t i = 0; i < c.fetched.size(); ++i) {
            const Outcome<std::vector<BoundValue>> row = s.client.fetchBindCol(3, columns);
            codes.push_back(row.rc);
            // Only successful single-value rows are recorded, as value(indicator); for example
            // "1(4)".
            if (row.rc == kSqlSuccess && row.value.size() == 1)
                got.push_back(row.value[0].value.toText() + "(" +
                    std::to_string(row.value[0].indicator) + ")");
        }
        EXPECT_EQ(codes, c.fetched);
        EXPECT_EQ(got, c.values);
        if (c.fetched.back() == kCallFailed) {
            EXPECT_EQ(s.session.lastFailure().code, 4);
        }
        // One request: a rowset in the compact form asked for from the first fetch.
        const auto sent = s.sent();
        // Every fetch after the first is answered from the buffered rowset or its announced end,
        // never by another request.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(*static_cast<const std::uint16_t*>(sent[0]->slots[2]), kFetchNextCompact);
        EXPECT_GT(*static_cast<const std::int32_t*>(sent[0]->slots[3]), 1);
        CORBA_Object_delete(packed, &TCD_any);
    }
}

} // namespace
