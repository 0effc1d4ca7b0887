// The typed calls put their arguments where the served parameter lists expect
// them: the requests a session sends are decoded back as the server reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "client/odbc_client.h"
#include "rpc/operation_params.h"
#include "wire_fixture.h"

namespace {

TEST(ClientRequests, CarryCountingRequestIdsAndExpectAResponse)
{
    // Three replies, answering request ids 0, 1 and 2.
    MemorySession s(join({zeroReply(ClientOp::AllocEnv, 0, 0),
        zeroReply(ClientOp::AllocConnect, 1, 0), zeroReply(ClientOp::AllocStmt, 2, 0)}));
    EXPECT_EQ(s.client.allocEnv().rc, 0);
    EXPECT_EQ(s.client.allocConnect(1).rc, 0);
    EXPECT_EQ(s.client.allocStmt(2).rc, 0);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 3u);
    const char* names[] = {"SQLAllocEnv", "SQLAllocConnect", "SQLAllocStmt"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Request ids count up from 0 in call order.
        EXPECT_EQ(sent[i]->requestId, i);
        EXPECT_TRUE(sent[i]->responseExpected);
        EXPECT_EQ(sent[i]->operation, names[i]);
    }
    // The handle argument goes in slot 1 of each request.
    EXPECT_EQ(sent[1]->in<std::uint32_t>(1), 1u);
    EXPECT_EQ(sent[2]->in<std::uint32_t>(1), 2u);
}

TEST(ClientRequests, ConnectSendsEachStringWithItsLength)
{
    MemorySession s(
        join({zeroReply(ClientOp::Connect, 0, 0), zeroReply(ClientOp::Disconnect, 1, 0)}));
    EXPECT_EQ(s.client.connect(2, "demo", "", "s3cret"), 0);
    EXPECT_EQ(s.client.disconnect(2), 0);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 2u);
    const DecodedRequest& r = *sent[0];
    // Slots 2 to 7 hold the three strings, each followed by its int16 length; the empty string
    // goes with length 0.
    EXPECT_EQ(r.in<std::uint32_t>(1), 2u);
    EXPECT_STREQ(r.text(2), "demo");
    EXPECT_EQ(r.in<std::int16_t>(3), 4);
    EXPECT_STREQ(r.text(4), "");
    EXPECT_EQ(r.in<std::int16_t>(5), 0);
    EXPECT_STREQ(r.text(6), "s3cret");
    EXPECT_EQ(r.in<std::int16_t>(7), 6);
    // A request smaller than the one before is not padded with its leftovers.
    EXPECT_EQ(sent[1]->operation, "SQLDisconnect");
    EXPECT_EQ(sent[1]->in<std::uint32_t>(1), 2u);
}

TEST(ClientRequests, AbsentCatalogArgumentsGoAsLengthMinusOne)
{
    MemorySession s(
        join({zeroReply(ClientOp::Tables, 0, 0), zeroReply(ClientOp::SpecialColumns, 1, 0)}));
    EXPECT_EQ(
        s.client.tables(3, std::nullopt, std::nullopt, std::string("CUST%"), std::string("TABLE")),
        0);
    EXPECT_EQ(
        s.client.specialColumns(3, 1, std::nullopt, std::nullopt, std::string("CUSTOMER"), 2, 1),
        0);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 2u);
    const DecodedRequest& t = *sent[0];
    // An absent argument leaves its slot null and its length -1, while a given one carries its
    // real length, as "CUST%" carries 5.
    EXPECT_EQ(t.slots[2], nullptr);
    EXPECT_EQ(t.in<std::int16_t>(3), -1);
    EXPECT_EQ(t.slots[4], nullptr);
    EXPECT_EQ(t.in<std::int16_t>(5), -1);
    EXPECT_STREQ(t.text(6), "CUST%");
    EXPECT_EQ(t.in<std::int16_t>(7), 5);
    EXPECT_STREQ(t.text(8), "TABLE");
    const DecodedRequest& c = *sent[1];
    // The leading number goes in slot 2, the table name in slot 7, and the last two numbers in
    // slots 9 and 10.
    EXPECT_EQ(c.in<std::uint16_t>(2), 1);
    EXPECT_STREQ(c.text(7), "CUSTOMER");
    EXPECT_EQ(c.in<std::uint16_t>(9), 2);
    EXPECT_EQ(c.in<std::uint16_t>(10), 1);
}

TEST(ClientRequests, StatementTextGoesWithItsLength)
{
    MemorySession s(zeroReply(ClientOp::ExecDirect, 0, 0));
    // The doubled quote is sent as written, with no escaping added or removed.
    const std::string sql = "SELECT NAME FROM CUSTOMER WHERE ID = 'it''s'";
    EXPECT_EQ(s.client.execDirect(4, sql), 0);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0]->text(2), sql.c_str());
    // Here the length slot is an int32, unlike the int16 lengths of the connect and catalog calls.
    EXPECT_EQ(sent[0]->in<std::int32_t>(3), static_cast<std::int32_t>(sql.size()));
}

// A statement larger than the message keeps between calls: the buffer is
// replaced for the reply and the calls after it.
TEST(ClientRequests, LargeStatementThenSmallCallsStayInStep)
{
    // 3 << 20 is 3 MiB of 'y' inside quotes, and the error message below is 2 << 20, 2 MiB of 'm'.
    const std::string sql = "SELECT '" + std::string(3 << 20, 'y') + "'";
    const std::int32_t rc = 0;
    const std::string message(2 << 20, 'm');
    const char* state = "01004";
    const std::int32_t native = -502;
    const std::int16_t length = 100;
    // The third zeroReply argument is the rc, so execDirect returns 1 here.
    MemorySession s(join({zeroReply(ClientOp::ExecDirect, 0, 1),
        okReply(ClientOp::Error, 1, {&rc, state, &native, message.c_str(), &length}),
        zeroReply(ClientOp::FreeStmt, 2, 0)}));
    EXPECT_EQ(s.client.execDirect(4, sql), 1);
    const Outcome<ErrorRecord> e = s.client.error(0, 0, 4);
    EXPECT_EQ(e.rc, 0);
    // The message holds 100 characters, the length the reply states, not the 2 MiB sent.
    EXPECT_EQ(e.value.message.size(), 100u);
    EXPECT_EQ(s.client.freeStmt(4, kSqlClose), 0);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 3u);
    // The whole multi-megabyte statement reached the request unchanged.
    EXPECT_EQ(std::strlen(sent[0]->text(2)), sql.size());
    EXPECT_EQ(sent[2]->operation, "SQLFreeStmt");
    EXPECT_EQ(sent[2]->in<std::uint16_t>(2), kSqlClose);
}

TEST(ClientRequests, ParameterListCarriesEachValueAsAnAny)
{
    MemorySession s(zeroReply(ClientOp::ExecDirectParams, 0, 0));
    // Default-constructed parameters; only the fields set below differ.
    std::vector<ParamValue> params(4);
    params[0].value = ColumnValue::text("Smith");
    params[0].bufferLength = 5;
    params[1].cType = kSqlCLong;
    params[1].sqlType = 4;
    params[1].value = ColumnValue::integer(-12);
    params[2].cType = 9;
    params[2].sqlType = 9;
    params[2].value = ColumnValue::date(Date_record {2001, 9, 11});
    params[3].indicator = -1; // NULL
    EXPECT_EQ(s.client.execDirectParams(4, "INSERT INTO T VALUES (?, ?, ?, ?)", params), 0);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto* seq = static_cast<const Sequence*>(sent[0]->slots[4]);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->count, 4u);
    auto param = [seq](std::size_t i) { return static_cast<Param* const*>(seq->buffer)[i]; };
    EXPECT_STREQ(static_cast<const char*>(param(0)->value->value), "Smith");
    EXPECT_EQ(param(0)->bufferLength, 5);
    // Parameter 0 never had its indicator set and goes out as kSqlNts.
    EXPECT_EQ(param(0)->indicator, kSqlNts);
    EXPECT_EQ(param(1)->cType, kSqlCLong);
    EXPECT_EQ(*static_cast<const std::int32_t*>(param(1)->value->value), -12);
    const auto* date = static_cast<const Date_record*>(param(2)->value->value);
    EXPECT_EQ(date->year, 2001);
    EXPECT_EQ(date->month, 9);
    EXPECT_EQ(date->day, 11);
    // A NULL parameter is sent as an Any of kind tk_null, keeping indicator -1.
    EXPECT_EQ(param(3)->value->type->kind, tk_null);
    EXPECT_EQ(param(3)->indicator, -1);
}

TEST(ClientRequests, ArgumentsTheWireCannotCarryAreRefusedBeforeSending)
{
    MemorySession s({});
    // 40000 characters is more than an int16 length field can hold (at most 32767).
    const std::string longName(40000, 'a');
    EXPECT_EQ(s.client.connect(2, longName, "", ""), kCallFailed);
    EXPECT_EQ(s.session.lastFailure().code, 9);
    EXPECT_EQ(s.client.tables(3, longName, std::nullopt, std::nullopt, std::nullopt), kCallFailed);
    EXPECT_EQ(s.session.state(), ServerSession::State::Open);
    // Both calls were refused before anything was written, and the session stays Open.
    EXPECT_TRUE(s.sent().empty());
}

} // namespace
