// The served table: every operation answers a request that carries no
// arguments with a well-formed reply (status 0, then one value per out slot).
#include <gtest/gtest.h>

#include <string>

#include "odbc/odbcserv.h"
#include "rpc/corba.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "request_builder.h"

namespace {

TEST(ServedTable, EveryOperationRepliesWellFormed)
{
    CORBA_init();
    int rows = 0;
    // rows counts the entries and serves as each request id, so a reply can be matched to its row.
    for (const OperationEntry* row = methods; row->name != nullptr; ++row, ++rows) {
        RequestSpec shape;
        shape.operation = row->name;
        shape.requestId = static_cast<std::uint32_t>(rows);
        // The request carries no arguments, so every in-parameter is missing, yet the reply must
        // still be well formed.
        const LoopResult r = runLoop(buildRequest(shape), methods);
        Message* m = messageWith(r.sent, 1);
        GiopHeaderInfo info {};
        ASSERT_TRUE(GiopCheckHeader(&info, m)) << row->name;
        EXPECT_EQ(info.type, GIOP_Reply);
        EXPECT_EQ(info.bodySize + 12, r.sent.size()) << row->name;
        // status starts at 9, so a status that was never read cannot pass as 0.
        std::uint32_t contexts = 9, id = 0, status = 9;
        Message_getLong(m, &contexts);
        Message_getLong(m, &id);
        Message_getLong(m, &status);
        EXPECT_EQ(id, static_cast<std::uint32_t>(rows));
        EXPECT_EQ(status, 0u) << row->name;
        const int count = ParamDesc_count(row->params);
        for (int i = 0; i < count; ++i) {
            // A reply carries only the out and inout values, in table order, so in-only slots are
            // skipped.
            if (row->params[i].direction == PARAM_IN)
                continue;
            void* slot = nullptr;
            ASSERT_TRUE(Message_decode(m, nullptr, row->params[i].type, &slot, 1))
                << row->name << " slot " << i;
            CORBA_Object_delete(slot, row->params[i].type);
        }
        // Reaching the end of the sent bytes shows the reply holds exactly those values and
        // nothing more.
        EXPECT_EQ(Message_offset(m), static_cast<std::int32_t>(r.sent.size())) << row->name;
        Message_delete(m);
        // Only SQLFreeConnect ends the session.
        EXPECT_EQ(CORBA_shutdown != 0, std::string(row->name) == "SQLFreeConnect") << row->name;
    }
    // The served table holds 42 operations.
    EXPECT_EQ(rows, 42);
}

TEST(ServedTable, UnservedParameterListsAreNotInTheTable)
{
    // OperationEntry_find gives null for each of these names. The SQLGetStmtOption check shows
    // that a listed name is found.
    for (const char* name :
        {"SQLForeignKeys", "SQLDescribeParam", "SQLPrimaryKeys", "SQLProcedures"})
        EXPECT_EQ(OperationEntry_find(methods, name), nullptr) << name;
    EXPECT_NE(OperationEntry_find(methods, "SQLGetStmtOption"), nullptr);
}

} // namespace
