// "SQLExecuteFetch" over the wire, against a spawned orla-server on the
// fixture data source: the rows of the first rowset and of the fetches after
// it are the rows fetched one at a time; no row comes for FOR UPDATE, for no
// rows asked, or after an execute that failed, and the cursor then stands
// before its first row; the counts are those the server gives apart.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/fixture_session.h"

namespace {

using fixture::FixtureSession;

constexpr const char* kOrdered = "SELECT ACC_ID, ACC_NAME, ACC_NOTE FROM ACCOUNTS ORDER BY ACC_ID";
const std::vector<BindColumn> kColumns = {
    {1, kSqlCChar, 16}, {2, kSqlCChar, 64}, {3, kSqlCChar, 64}};

class ExecuteFetch : public FixtureSession {
protected:
    // A statement with `sql` prepared on it.
    std::uint32_t prepared(const std::string& sql)
    {
        const Outcome<std::uint32_t> hstmt = client.allocStmt(hdbc);
        EXPECT_EQ(hstmt.rc, kSqlSuccess);
        EXPECT_EQ(client.prepare(hstmt.value, sql), kSqlSuccess);
        return hstmt.value;
    }
    // Each row of the result left on the statement as text, one fetch each.
    std::vector<std::string> restRowByRow(std::uint32_t hstmt)
    {
        std::vector<std::string> rows;
        for (int guard = 0; guard < 10000; ++guard) {
            const Outcome<std::vector<BoundValue>> row = client.fetchBindCol(hstmt, kColumns);
            EXPECT_FALSE(row.failed()) << session.lastFailure().message;
            if (row.failed() || row.rc == kSqlNoDataFound)
                break;
            std::string text = std::to_string(row.rc);
            for (const BoundValue& v : row.value)
                text += "|" + v.value.toText() + "(" + std::to_string(v.indicator) + ")";
            rows.push_back(text);
        }
        return rows;
    }
};

TEST_F(ExecuteFetch, FirstRowsetAndTheRowsAfterItAreTheRowsFetchedApart)
{
    const std::uint32_t apart = prepared(kOrdered);
    ASSERT_EQ(client.execute(apart), kSqlSuccess);
    const std::vector<std::string> expected = restRowByRow(apart);
    ASSERT_GT(expected.size(), 5u);
    // The count the server gives right after an execute.
    ASSERT_EQ(client.execute(apart), kSqlSuccess);
    const Outcome<std::int32_t> countAfterExecute = client.rowCount(apart);
    ASSERT_EQ(countAfterExecute.rc, kSqlSuccess);

    const std::uint32_t hstmt = prepared(kOrdered);
    // A rowset of one row, of a few, and of more than the result has; each
    // after the cursor was left open part way (closed first) or at its end.
    for (const std::int32_t size : {1, 4, 1000, 4}) {
        SCOPED_TRACE("rowset of " + std::to_string(size));
        client.closeLater(hstmt);
        const Outcome<ExecuteFetchResult> got = client.executeFetch(hstmt, {}, size, kColumns);
        ASSERT_FALSE(got.failed()) << session.lastFailure().message;
        ASSERT_EQ(got.rc, kSqlSuccess);
        EXPECT_EQ(got.value.columnCount, 3);
        EXPECT_EQ(got.value.rowCount, countAfterExecute.value);
        ASSERT_TRUE(got.value.fetched);
        const std::size_t rows = std::min<std::size_t>(expected.size(), size);
        ASSERT_EQ(got.value.rowset.rowCount, rows);
        EXPECT_EQ(got.value.fetchRc, kSqlSuccess);
        EXPECT_EQ(got.value.rowset.rowStatus, rows < expected.size() ? 0 : 3);
        std::vector<std::string> all;
        for (std::uint32_t i = 0; i < got.value.rowset.rowCount; ++i) {
            std::string text = "0";
            for (std::size_t k = 0; k < kColumns.size(); ++k) {
                const RowsetBuffer::Cell cell = got.value.rowset.values.cell(i, k);
                text += "|" + cell.value.toText() + "(" + std::to_string(cell.indicator) + ")";
            }
            all.push_back(text);
        }
        for (const std::string& row : restRowByRow(hstmt))
            all.push_back(row);
        EXPECT_EQ(all, expected);
    }
}

TEST_F(ExecuteFetch, NoRowsComeWhereTheyMayNotAndTheCursorHasNotMoved)
{
    struct Case {
        const char* name;
        const char* sql;
        std::vector<ParamValue> params;
        std::int32_t rows;
        std::int32_t rc;
        const char* first; // the first row's ACC_ID, fetched after
    };
    ParamValue id;
    id.value = ColumnValue::text("0103");
    id.columnSize = 4;
    id.bufferLength = 4;
    id.indicator = 4;
    const Case cases[] = {
        {"FOR UPDATE", "SELECT ACC_ID FROM ACCOUNTS FOR UPDATE", {}, 16, kSqlSuccess, "0101"},
        {"no rows asked for", "SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID >= ?", {id}, 0, kSqlSuccess,
            "0103"},
        {"a parameter missing", "SELECT ACC_ID FROM ACCOUNTS WHERE ACC_ID >= ?", {}, 16, kSqlError,
            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t hstmt = prepared(c.sql);
        const std::vector<BindColumn> columns = {{1, kSqlCChar, 16}};
        const Outcome<ExecuteFetchResult> got =
            client.executeFetch(hstmt, c.params, c.rows, columns);
        ASSERT_FALSE(got.failed()) << session.lastFailure().message;
        EXPECT_EQ(got.rc, c.rc);
        EXPECT_FALSE(got.value.fetched);
        EXPECT_EQ(got.value.rowset.rowCount, 0u);
        if (c.rc == kSqlError) {
            // The execute's own diagnostic.
            EXPECT_NE(nextState(hstmt), "none");
            continue;
        }
        EXPECT_EQ(got.value.columnCount, 1);
        const Outcome<std::vector<BoundValue>> first = client.fetchBindCol(hstmt, columns);
        ASSERT_EQ(first.rc, kSqlSuccess);
        ASSERT_EQ(first.value.size(), 1u);
        EXPECT_EQ(first.value[0].value.toText(), c.first);
    }
}

} // namespace
