// The rowset reply of "SQLExtendedFetchBindCol" over the wire, against a
// spawned orla-server on the fixture data source: the rows of a result read in
// rowsets of every size must be the rows read one at a time, with the same
// warnings and errors at the same rows; the caps, the end, FOR UPDATE and bad
// arguments.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/fixture_session.h"

namespace {

using fixture::FixtureSession;

constexpr const char* kOrdered =
    "SELECT ACC_ID, ACC_NAME, ACC_B4, ACC_PS, ACC_OPENED, ACC_NOTE FROM ACCOUNTS ORDER BY ACC_ID";

// What one row of a result gave: its return code and its values as text with
// their indicators, or an error with its SQLSTATE.
struct RowEvent {
    std::int32_t rc = 0;
    std::string text;
    bool operator==(const RowEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowEvent& e)
{
    return out << e.rc << ": " << e.text;
}

std::string rowText(const BoundValue* values, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const BoundValue& v = values[i];
        // The value as it travelled, also under a NULL indicator.
        text += v.value.toText() + "(" + std::to_string(v.indicator) + ")|";
    }
    return text;
}

class Rowsets : public FixtureSession {
protected:
    // The result one row per SQLFetchBindCol, up to its end.
    std::vector<RowEvent> rowByRow(const std::string& sql, const std::vector<BindColumn>& columns)
    {
        const std::uint32_t hstmt = run(sql);
        std::vector<RowEvent> events;
        for (int guard = 0; guard < 100000; ++guard) {
            const Outcome<std::vector<BoundValue>> row = client.fetchBindCol(hstmt, columns);
            EXPECT_FALSE(row.failed()) << session.lastFailure().message;
            if (row.failed() || row.rc == kSqlNoDataFound)
                break;
            if (row.rc == kSqlError)
                events.push_back({row.rc, nextState(hstmt)});
            else
                events.push_back({row.rc, rowText(row.value.data(), row.value.size())});
        }
        EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
        return events;
    }

    // One rowset reply, in either form, with each row's values as rowText
    // shows them; each reply is checked against its encoding.
    struct Reply {
        bool failed = true;
        std::int32_t rc = 0;
        std::uint32_t rows = 0;
        std::uint16_t status = 0;
        std::vector<std::string> texts;
    };
    Reply ask(std::uint32_t hstmt, const std::vector<BindColumn>& columns, std::int32_t size,
        bool compact)
    {
        Reply reply;
        if (compact) {
            const Outcome<RowsetResult> r = client.fetchRowset(hstmt, size, columns);
            EXPECT_FALSE(r.failed()) << session.lastFailure().message;
            if (r.failed())
                return reply;
            reply = {false, r.rc, r.value.rowCount, r.value.rowStatus, {}};
            EXPECT_LE(reply.rows, static_cast<std::uint32_t>(std::max(size, 1)));
            EXPECT_EQ(r.value.values.rows(), reply.rows);
            EXPECT_EQ(r.value.values.columns(), columns.size());
            for (std::uint32_t i = 0; i < r.value.values.rows(); ++i) {
                std::string text;
                for (std::size_t k = 0; k < columns.size(); ++k) {
                    const RowsetBuffer::Cell cell = r.value.values.cell(i, k);
                    // A NULL read whole travels as an Any of kind null in the
                    // per-value form.
                    const bool nullWhole = cell.indicator < 0 && columns[k].bufferLength < 0;
                    text += (nullWhole ? std::string() : cell.value.toText()) + "(" +
                        std::to_string(cell.indicator) + ")|";
                }
                reply.texts.push_back(text);
            }
            return reply;
        }
        const Outcome<ExtendedFetchBindColResult> r =
            client.extendedFetchBindCol(hstmt, kSqlFetchNext, size, columns);
        EXPECT_FALSE(r.failed()) << session.lastFailure().message;
        if (r.failed())
            return reply;
        // A single-row request counts the row it fetched even when reading
        // its columns failed.
        const std::uint32_t rows = size <= 1 && r.rc == kSqlError ? 0 : r.value.rowCount;
        reply = {false, r.rc, rows, r.value.rowStatus, {}};
        EXPECT_LE(rows, static_cast<std::uint32_t>(std::max(size, 1)));
        if (size > 1 || rows > 0) {
            EXPECT_EQ(r.value.values.size(), rows * columns.size());
        }
        for (std::uint32_t i = 0; i < rows && (i + 1) * columns.size() <= r.value.values.size();
             ++i)
            reply.texts.push_back(
                rowText(r.value.values.data() + i * columns.size(), columns.size()));
        return reply;
    }

    // The result in rowsets of `size` rows (in the compact form or one value
    // per element), up to its end.
    std::vector<RowEvent> inRowsets(const std::string& sql, const std::vector<BindColumn>& columns,
        std::int32_t size, bool compact = false)
    {
        const std::uint32_t hstmt = run(sql);
        std::vector<RowEvent> events;
        bool ended = false;
        for (int guard = 0; guard < 100000 && !ended; ++guard) {
            const Reply r = ask(hstmt, columns, size, compact);
            if (r.failed)
                break;
            const std::uint32_t rows = r.rows;
            EXPECT_EQ(r.texts.size(), rows);
            for (std::uint32_t i = 0; i < r.texts.size(); ++i) {
                const bool last = i + 1 == rows;
                events.push_back(
                    {last && r.rc == kSqlSuccessWithInfo ? kSqlSuccessWithInfo : 0, r.texts[i]});
            }
            switch (r.rc) {
            case kSqlSuccess:
                EXPECT_GT(rows, 0u);
                EXPECT_TRUE(r.status == 0 || r.status == 3);
                ended = r.status == 3;
                break;
            case kSqlSuccessWithInfo:
                EXPECT_GT(rows, 0u);
                EXPECT_EQ(r.status, 0);
                break;
            case kSqlError:
                if (size > 1 || compact) {
                    EXPECT_EQ(r.status, 5);
                }
                events.push_back({kSqlError, nextState(hstmt)});
                break;
            case kSqlNoDataFound:
                EXPECT_EQ(rows, 0u);
                EXPECT_EQ(r.status, 3);
                ended = true;
                break;
            default: ADD_FAILURE() << "return code " << r.rc; ended = true;
            }
            // A reply that reached the end is followed by nothing but 100.
            if (ended && r.rc == kSqlSuccess) {
                const Reply after = ask(hstmt, columns, size, compact);
                EXPECT_EQ(after.rc, kSqlNoDataFound);
                EXPECT_EQ(after.rows, 0u);
            }
        }
        EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
        return events;
    }
};

TEST_F(Rowsets, EverySizeGivesTheRowsOfTheRowByRowFetch)
{
    struct Case {
        const char* what;
        std::vector<BindColumn> columns;
        std::size_t rows; // of the row-by-row result, errors included
    } cases[] = {
        {"text and numbers",
            {{1, kSqlCChar, 20}, {2, kSqlCChar, 32}, {3, kSqlCLong, 0}, {4, kSqlCDouble, 0},
                {5, kSqlCChar, 40}, {6, kSqlCChar, 20}},
            12},
        // Every name is cut: each row carries a warning, which ends its rowset.
        {"names cut", {{1, kSqlCChar, 20}, {2, kSqlCChar, 3}}, 12},
        // The 4-byte binary read as a short is out of range in two rows: the
        // error ends the rowset before that row and the next one goes on after it.
        {"errors mid-rowset", {{1, kSqlCChar, 20}, {3, kSqlCShort, 0}}, 12},
        // Defaults, a column twice (the second read finds nothing left), a
        // column beyond the result.
        {"defaults and repeats",
            {{2, kSqlCDefault, 32}, {2, kSqlCChar, 32}, {9, kSqlCChar, 10}, {4, kSqlCDefault, 0}},
            12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RowEvent> expected = rowByRow(kOrdered, c.columns);
        ASSERT_EQ(expected.size(), c.rows);
        for (const std::int32_t size : {1, 2, 5, 11, 12, 13, 100}) {
            EXPECT_EQ(inRowsets(kOrdered, c.columns, size), expected) << "rowsets of " << size;
            EXPECT_EQ(inRowsets(kOrdered, c.columns, size, true), expected)
                << "compact rowsets of " << size;
        }
    }
}

// The compact form carries every C type the wire knows, cut texts and binary
// data with their whole lengths, NULLs and conversion errors exactly as the
// row-by-row fetch reads them.
TEST_F(Rowsets, CompactFormCarriesEveryCTypeAsReadRowByRow)
{
    const std::string sql = "SELECT ACC_ID, ACC_NAME, ACC_B2, ACC_B4, ACC_PS, ACC_OPENED, "
                            "ACC_REVIEW, ACC_NOTE, ACC_B8 FROM ACCOUNTS ORDER BY ACC_ID";
    struct Case {
        const char* what;
        std::vector<BindColumn> columns;
    } cases[] = {
        {"numbers", {{1, 4, 0}, {3, 5, 0}, {5, 7, 0}, {5, 8, 0}, {4, -16, 0}, {4, -18, 0}}},
        {"small numbers", {{1, -17, 0}, {3, -15, 0}, {3, -7, 0}, {3, -26, 0}, {3, -28, 0}}},
        {"dates", {{6, 9, 0}, {6, 10, 0}, {6, 11, 0}, {7, 11, 0}, {7, 9, 0}}},
        {"texts and NULLs", {{2, kSqlCChar, 64}, {8, kSqlCChar, 64}, {7, kSqlCChar, 30}}},
        {"cut text and binary", {{2, kSqlCChar, 2}, {2, -2, 3}, {8, -2, 1}, {2, kSqlCChar, 0}}},
        {"binary whole and defaults", {{2, -2, 64}, {6, kSqlCDefault, 0}, {9, kSqlCDefault, 0}}},
        {"above the column count", {{1, kSqlCChar, 8}, {12, kSqlCChar, 8}, {12, 4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RowEvent> expected = rowByRow(sql, c.columns);
        ASSERT_FALSE(expected.empty());
        for (const std::int32_t size : {1, 3, 100})
            EXPECT_EQ(inRowsets(sql, c.columns, size, true), expected) << "rowsets of " << size;
    }
}

TEST_F(Rowsets, RowErrorsAndWarningsKeepTheirDiagnostics)
{
    const std::vector<BindColumn> shorts = {{1, kSqlCChar, 20}, {3, kSqlCShort, 0}};
    for (const bool compact : {false, true}) {
        std::size_t errors = 0;
        for (const RowEvent& e : inRowsets(kOrdered, shorts, 100, compact))
            if (e.rc == kSqlError) {
                ++errors;
                EXPECT_EQ(e.text, "22003");
            }
        EXPECT_GT(errors, 0u) << (compact ? "compact" : "per value");
    }

    const std::uint32_t hstmt = run(kOrdered);
    const std::vector<BindColumn> cut = {{2, kSqlCChar, 3}};
    const Outcome<ExtendedFetchBindColResult> r =
        client.extendedFetchBindCol(hstmt, kSqlFetchNext, 50, cut);
    EXPECT_EQ(r.rc, kSqlSuccessWithInfo);
    ASSERT_EQ(r.value.rowCount, 1u);
    EXPECT_EQ(r.value.values[0].value.toText(), "Al");
    EXPECT_EQ(r.value.values[0].indicator, 5);
    EXPECT_EQ(nextState(hstmt), "01004");
}

// A negative buffer length asks for the whole value, as SQLGetAllData reads it.
TEST_F(Rowsets, WholeValuesAreThoseOfGetAllData)
{
    const std::string sql = "SELECT ACC_NAME, ACC_B8, ACC_PS, ACC_REVIEW, ACC_NOTE, "
                            "CONCAT(RTRIM(ACC_NAME), ACC_REGION) FROM ACCOUNTS ORDER BY ACC_ID";
    std::vector<std::string> expected;
    std::uint32_t hstmt = run(sql);
    while (client.fetch(hstmt).rc == kSqlSuccess) {
        const Outcome<std::vector<RowColumn>> row = client.getAllData(hstmt);
        ASSERT_EQ(row.rc, kSqlSuccess);
        std::string text;
        for (const RowColumn& c : row.value)
            text += c.value.toText() + "(" + std::to_string(c.length) + ")|";
        expected.push_back(text);
    }
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);

    std::vector<BindColumn> whole;
    for (std::uint16_t c = 1; c <= 6; ++c)
        whole.push_back({c, kSqlCDefault, -1});
    for (const bool compact : {false, true}) {
        std::vector<std::string> got;
        for (const RowEvent& e : inRowsets(sql, whole, 5, compact)) {
            EXPECT_EQ(e.rc, kSqlSuccess);
            got.push_back(e.text);
        }
        EXPECT_EQ(got, expected) << (compact ? "compact" : "per value");
    }
}

TEST_F(Rowsets, RepliesAreCappedByRowsAndBytes)
{
    // 12^4 rows: more than one reply may carry.
    const std::string join = "SELECT A.ACC_ID FROM ACCOUNTS A, ACCOUNTS B, ACCOUNTS C, ACCOUNTS D";
    std::uint32_t hstmt = run(join);
    const std::vector<BindColumn> one = {{1, kSqlCChar, 8}};
    Outcome<ExtendedFetchBindColResult> r =
        client.extendedFetchBindCol(hstmt, kSqlFetchNext, 100000, one);
    EXPECT_EQ(r.rc, kSqlSuccess);
    EXPECT_EQ(r.value.rowCount, 4096u);
    EXPECT_EQ(r.value.rowStatus, 0);
    EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);

    // 60 columns a row: the byte budget ends the reply before the row cap,
    // and the rows go on in the next one.
    hstmt = run("SELECT * FROM ACCOUNTS A, ACCOUNTS B, ACCOUNTS C, ACCOUNTS D");
    std::vector<BindColumn> all;
    for (std::uint16_t c = 1; c <= 60; ++c)
        all.push_back({c, kSqlCDefault, -1});
    std::uint64_t total = 0;
    r = client.extendedFetchBindCol(hstmt, kSqlFetchNext, 4096, all);
    EXPECT_EQ(r.rc, kSqlSuccess);
    EXPECT_GT(r.value.rowCount, 100u);
    EXPECT_LT(r.value.rowCount, 4096u);
    EXPECT_EQ(r.value.values.size(), r.value.rowCount * all.size());
    total += r.value.rowCount;
    r = client.extendedFetchBindCol(hstmt, kSqlFetchNext, 4096, all);
    EXPECT_EQ(r.rc, kSqlSuccess);
    EXPECT_GT(r.value.rowCount, 100u);
    total += r.value.rowCount;
    EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
    EXPECT_LT(total, 20736u);
}

TEST_F(Rowsets, CompactRepliesAreCappedByRowsAndBytes)
{
    const std::string join = "SELECT A.ACC_ID FROM ACCOUNTS A, ACCOUNTS B, ACCOUNTS C, ACCOUNTS D";
    std::uint32_t hstmt = run(join);
    Outcome<RowsetResult> r = client.fetchRowset(hstmt, 100000, {{{1, kSqlCChar, 8}}});
    EXPECT_EQ(r.rc, kSqlSuccess);
    EXPECT_EQ(r.value.rowCount, 4096u);
    EXPECT_EQ(r.value.values.rows(), 4096u);
    // Row 4096 pairs the third account with 1728 rows of the others each.
    EXPECT_EQ(r.value.values.value(4095, 0).toText(), "0103");
    EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);

    // 75 whole columns a row: the byte budget ends the reply before the row
    // cap, and the rows go on in the next one.
    hstmt = run("SELECT * FROM ACCOUNTS A, ACCOUNTS B, ACCOUNTS C, ACCOUNTS D, ACCOUNTS E");
    std::vector<BindColumn> all;
    for (std::uint16_t c = 1; c <= 75; ++c)
        all.push_back({c, kSqlCDefault, -1});
    std::uint64_t total = 0;
    for (int i = 0; i < 2; ++i) {
        r = client.fetchRowset(hstmt, 4096, all);
        EXPECT_EQ(r.rc, kSqlSuccess);
        EXPECT_GT(r.value.rowCount, 100u);
        EXPECT_LT(r.value.rowCount, 4096u);
        total += r.value.rowCount;
    }
    EXPECT_LT(total, 8192u);
    EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
}

TEST_F(Rowsets, LockingCursorsAndOtherRequestsGoOneRowAtATime)
{
    const std::vector<BindColumn> id = {{1, kSqlCChar, 8}};
    std::uint32_t hstmt = run("SELECT ACC_ID FROM ACCOUNTS FOR UPDATE");
    Outcome<ExtendedFetchBindColResult> r =
        client.extendedFetchBindCol(hstmt, kSqlFetchNext, 10, id);
    EXPECT_EQ(r.rc, kSqlSuccess);
    EXPECT_EQ(r.value.rowCount, 1u);
    const Outcome<RowsetResult> compact = client.fetchRowset(hstmt, 10, id);
    EXPECT_EQ(compact.rc, kSqlSuccess);
    EXPECT_EQ(compact.value.rowCount, 1u);
    EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);

    struct Case {
        std::uint16_t type;
        std::int32_t row;
        std::int32_t rc;
        std::uint32_t rows;
        const char* state;
    } cases[] = {
        {1, 0, kSqlSuccess, 1, "none"},
        {1, -5, kSqlSuccess, 1, "none"},
        {1, 1, kSqlSuccess, 1, "none"},
        {2, 50, kSqlSuccess, 1, "none"}, // first: one row whatever the count
        {0, 50, kSqlError, 0, "S1106"},
        {5, 50, kSqlError, 0, "S1106"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.row));
        hstmt = run(kOrdered);
        r = client.extendedFetchBindCol(hstmt, c.type, c.row, id);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.value.rowCount, c.rows);
        EXPECT_EQ(nextState(hstmt), c.state);
        if (c.rows == 1) {
            ASSERT_EQ(r.value.values.size(), 1u);
            EXPECT_EQ(r.value.values[0].value.toText(), "0101");
        }
        EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
    }

    // A statement with no result, and a handle that is not a statement.
    const Outcome<std::uint32_t> idle = client.allocStmt(hdbc);
    r = client.extendedFetchBindCol(idle.value, kSqlFetchNext, 10, id);
    EXPECT_EQ(r.rc, kSqlError);
    EXPECT_EQ(r.value.rowCount, 0u);
    EXPECT_EQ(r.value.rowStatus, 5);
    EXPECT_NE(nextState(idle.value), "none");
    r = client.extendedFetchBindCol(hdbc, kSqlFetchNext, 10, id);
    EXPECT_EQ(r.rc, kSqlInvalidHandle);
    EXPECT_EQ(r.value.rowCount, 0u);
    const Outcome<RowsetResult> idleRowset = client.fetchRowset(idle.value, 10, id);
    EXPECT_EQ(idleRowset.rc, kSqlError);
    EXPECT_EQ(idleRowset.value.rowStatus, 5);
    EXPECT_EQ(client.fetchRowset(hdbc, 10, id).rc, kSqlInvalidHandle);
}

} // namespace
