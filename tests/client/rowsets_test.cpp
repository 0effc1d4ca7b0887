// Reading ahead in the client library against a spawned orla-server on the
// fixture data source: every result read with rowsets must be the result read
// row by row — random queries over the fixture and every statement of the SQL
// case files, in the three ways applications read rows (fetch and getAllData,
// fetch and getData per column, fetchBindCol) — while taking far fewer round
// trips. Cursors that lock or are named stay row by row.
#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/fixture_session.h"
#include "server_paths.h"
#include "sql/case_file.h"
#include "support/brindle_process.h"

namespace {

using fixture::FixtureSession;

enum class Way { GetAllData, GetData, Pieces, BindCol };

const char* wayName(Way way)
{
    switch (way) {
    case Way::GetAllData: return "fetch+getAllData";
    case Way::GetData: return "fetch+getData";
    case Way::Pieces: return "fetch+getData in pieces";
    default: return "fetchBindCol";
    }
}

class ReadingAhead : public FixtureSession {
protected:
    // The whole result of `sql` as text, one line per row or per error,
    // reading rows as `way` says (values as they came, with their indicators);
    // the statement is dropped afterwards.
    std::vector<std::string> read(const std::string& sql, Way way)
    {
        std::vector<std::string> lines;
        const Outcome<std::uint32_t> stmt = client.allocStmt(hdbc);
        EXPECT_EQ(stmt.rc, kSqlSuccess);
        const std::uint32_t hstmt = stmt.value;
        const std::int32_t executed = client.execDirect(hstmt, sql);
        if (!sqlSucceeded(executed)) {
            lines.push_back("exec " + std::to_string(executed) + " " + nextState(hstmt));
            EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
            return lines;
        }
        const Outcome<std::int16_t> count = client.numResultCols(hstmt);
        std::vector<BindColumn> bound;
        for (std::uint16_t c = 1; c <= count.value; ++c) {
            // Mixed C types and buffers, some too short for their values.
            const std::int16_t types[] = {kSqlCDefault, kSqlCChar, kSqlCChar, kSqlCDouble};
            const std::int32_t lengths[] = {64, 6, 4096, 0};
            bound.push_back({c, types[c % 4], lengths[c % 4]});
        }
        for (int guard = 0; guard < 100000; ++guard) {
            std::string line;
            std::int32_t rc = 0;
            if (way == Way::BindCol) {
                const Outcome<std::vector<BoundValue>> row = client.fetchBindCol(hstmt, bound);
                rc = row.rc;
                for (const BoundValue& v : row.value)
                    line += v.value.toText() + "(" + std::to_string(v.indicator) + ")|";
            } else {
                const Outcome<std::int32_t> fetched = client.fetch(hstmt);
                rc = fetched.rc;
                if (sqlSucceeded(rc) && way == Way::GetAllData) {
                    const Outcome<std::vector<RowColumn>> row = client.getAllData(hstmt);
                    line += std::to_string(row.rc) + ":";
                    for (const RowColumn& c : row.value)
                        line += std::string(c.value.isNull() ? "NULL:" : "") + c.value.toText() +
                            "(" + std::to_string(c.length) + "," + std::to_string(c.cType) + "," +
                            std::to_string(c.precision) + "," + std::to_string(c.scale) + ")|";
                } else if (sqlSucceeded(rc) && way == Way::Pieces) {
                    // Texts in pieces of 3 characters, then once more past the end.
                    for (std::uint16_t c = 1; c <= count.value; ++c) {
                        for (int piece = 0; piece < 1000; ++piece) {
                            const Outcome<GetDataResult> v = client.getData(hstmt, c, kSqlCChar, 4);
                            line += std::to_string(v.rc) + ":" + v.value.value.toText() + "(" +
                                std::to_string(v.value.indicator) + ")";
                            if (v.rc != kSqlSuccessWithInfo)
                                break;
                        }
                        line += "|";
                        if (c == 1)
                            line += std::to_string(client.getData(hstmt, 1, kSqlCChar, 4).rc) + "|";
                    }
                } else if (sqlSucceeded(rc)) {
                    for (std::uint16_t c = 1; c <= count.value; ++c) {
                        const Outcome<GetDataResult> v = client.getData(hstmt, c, kSqlCChar, 4096);
                        line += std::to_string(v.rc) + ":" + v.value.value.toText() + "(" +
                            std::to_string(v.value.indicator) + ")|";
                    }
                }
            }
            if (rc == kCallFailed) {
                ADD_FAILURE() << sql << " (" << wayName(way)
                              << "): " << session.lastFailure().message;
                break;
            }
            if (rc == kSqlNoDataFound)
                break;
            if (rc == kSqlError)
                line = "error " + nextState(hstmt);
            lines.push_back(std::to_string(rc) + " " + line);
        }
        EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
        return lines;
    }

    // Reads `sql` every way with rowsets off and on (pipelined or not),
    // expecting the same lines, and as many requests pipelined as not.
    // Returns the requests each took in all (row by row, pipelined).
    std::pair<std::uint32_t, std::uint32_t> compare(const std::string& sql)
    {
        std::uint32_t rowByRow = 0, ahead = 0;
        for (const Way way : {Way::GetAllData, Way::GetData, Way::Pieces, Way::BindCol}) {
            client.setRowsets(0);
            std::uint32_t before = session.requestsSent();
            const std::vector<std::string> expected = read(sql, way);
            rowByRow += session.requestsSent() - before;
            client.setRowsets(OdbcClient::kDefaultRowsets);
            client.setPipelined(false);
            before = session.requestsSent();
            EXPECT_EQ(read(sql, way), expected)
                << sql << " (" << wayName(way) << ", not pipelined)";
            const std::uint32_t unpiped = session.requestsSent() - before;
            client.setPipelined(true);
            before = session.requestsSent();
            EXPECT_EQ(read(sql, way), expected) << sql << " (" << wayName(way) << ")";
            EXPECT_EQ(session.requestsSent() - before, unpiped)
                << sql << " (" << wayName(way) << ")";
            ahead += session.requestsSent() - before;
        }
        return {rowByRow, ahead};
    }
};

// Random SELECTs over the fixture tables: columns, joins, conditions and
// orders drawn from a fixed seed, so that a failure can be replayed.
TEST_F(ReadingAhead, RandomQueriesGiveTheSameResultsBothWays)
{
    const std::vector<std::string> accounts = {"ACC_ID", "ACC_NAME", "ACC_REGION", "ACC_ZT",
        "ACC_ZS", "ACC_PS", "ACC_PU", "ACC_PN", "ACC_B2", "ACC_B4", "ACC_B8", "ACC_N4",
        "ACC_OPENED", "ACC_REVIEW", "ACC_NOTE"};
    const std::vector<std::string> txns = {"TXN_NO", "TXN_ACC", "TXN_AMT", "TXN_DATE", "TXN_KIND"};
    const std::vector<std::string> conditions = {"ACC_ID > '0104'", "ACC_NOTE IS NULL",
        "ACC_B4 < 0", "ACC_REGION = 'EAST'", "TXN_AMT > 100", "ACC_NAME LIKE '%a%'",
        "ACC_ID = TXN_ACC", "TXN_KIND <> 'BIG'", "ACC_PS BETWEEN -100 AND 5000"};
    std::mt19937 random(20261215);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::uint32_t rowByRow = 0, ahead = 0;
    for (int q = 0; q < 24; ++q) {
        const bool join = q % 3 != 0;
        std::vector<std::string> columns;
        const int n = std::uniform_int_distribution<int>(1, 6)(random);
        for (int i = 0; i < n; ++i)
            columns.push_back(join && i % 2 == 1 ? pick(txns) : pick(accounts));
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i > 0 ? ", " : "") + columns[i];
        sql += join ? " FROM ACCOUNTS, TXNS" : " FROM ACCOUNTS";
        std::string condition = pick(conditions);
        if (!join && condition.find("TXN") != std::string::npos)
            condition = "ACC_ID < '0110'";
        if (q % 4 != 1)
            sql += " WHERE " + condition;
        if (q % 2 == 0)
            sql += " ORDER BY " + columns.front() + (q % 4 == 0 ? " DESC" : "");
        const auto [slow, fast] = compare(sql);
        rowByRow += slow;
        ahead += fast;
    }
    // Reading ahead takes fewer round trips overall.
    EXPECT_LT(ahead * 3, rowByRow) << ahead << " requests with rowsets, " << rowByRow << " without";
}

TEST_F(ReadingAhead, EveryCaseFileStatementGivesTheSameResultBothWays)
{
    std::string error;
    const std::vector<sqlcases::Case> cases =
        sqlcases::LoadCaseFolder(std::string(ORLA_TEST_SOURCE_DIR) + "/tests/sql", error);
    ASSERT_FALSE(cases.empty()) << error;
    std::size_t compared = 0;
    for (const sqlcases::Case& c : cases) {
        // Statements with parameters, and those that change the data, are left
        // to the case driver.
        std::string head = c.sql.substr(0, 6);
        std::transform(head.begin(), head.end(), head.begin(), ::toupper);
        if (!c.params.empty() || head != "SELECT")
            continue;
        SCOPED_TRACE(c.file + ":" + c.name);
        compare(c.sql);
        ++compared;
    }
    EXPECT_GT(compared, 50u);
}

TEST_F(ReadingAhead, LockingAndNamedCursorsStayRowByRow)
{
    client.setRowsets(OdbcClient::kDefaultRowsets);
    struct Case {
        const char* sql;
        bool named;
        bool readAhead;
    } cases[] = {
        {"SELECT ACC_ID FROM ACCOUNTS", false, true},
        {"SELECT ACC_ID FROM ACCOUNTS FOR UPDATE", false, false},
        {"SELECT ACC_ID FROM ACCOUNTS FOR  update OF ACC_NAME", false, false},
        {"SELECT ACC_ID FROM ACCOUNTS WHERE ACC_NAME <> 'FOR UPDATE'", false, true},
        {"SELECT ACC_ID FROM ACCOUNTS", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const Outcome<std::uint32_t> stmt = client.allocStmt(hdbc);
        if (c.named) {
            EXPECT_EQ(client.setCursorName(stmt.value, "C1"), kSqlSuccess);
        }
        const std::int32_t rc = client.execDirect(stmt.value, c.sql);
        if (!sqlSucceeded(rc)) {
            // A lock clause the engine does not take is no result to read.
            EXPECT_FALSE(c.readAhead);
            EXPECT_EQ(client.freeStmt(stmt.value, kSqlDrop), kSqlSuccess);
            continue;
        }
        const BindColumn id[] = {{1, kSqlCChar, 8}};
        const std::uint32_t before = session.requestsSent();
        std::size_t rows = 0;
        while (client.fetchBindCol(stmt.value, id).rc == kSqlSuccess)
            ++rows;
        EXPECT_EQ(rows, 12u);
        const std::uint32_t requests = session.requestsSent() - before;
        if (c.readAhead) {
            EXPECT_LT(requests, 5u);
        } else {
            EXPECT_EQ(requests, 13u);
        }
        EXPECT_EQ(client.freeStmt(stmt.value, kSqlDrop), kSqlSuccess);
    }
}

// The data source's "Rowsets" key and orla-sql's --rowsets switch reading
// ahead off; orla-sql prints the same either way.
// A result read in pipelined rowsets while another statement of the session
// is read whole, then closed with a rowset asked for ahead, and the
// statement run again: the same lines as reading row by row and as reading
// ahead without pipelining, and at the third row one request more (the next
// rowset, asked for with the first).
TEST_F(ReadingAhead, PipelinedRowsetsSurviveOtherCallsAndCloses)
{
    const BindColumn pair[] = {{1, kSqlCChar, 8}, {2, kSqlCChar, 8}};
    const BindColumn one[] = {{1, kSqlCChar, 8}};
    // Lines of every fetch; `atThird` is the requests sent by then.
    const auto transcript = [&](std::uint32_t* atThird) {
        std::vector<std::string> lines;
        const std::uint32_t hstmt = run("SELECT A.ACC_ID, B.ACC_ID FROM ACCOUNTS A, ACCOUNTS B");
        const std::uint32_t before = session.requestsSent();
        for (int row = 1; row <= 40; ++row) {
            const Outcome<std::vector<BoundValue>> got = client.fetchBindCol(hstmt, pair);
            std::string line = std::to_string(got.rc);
            for (const BoundValue& v : got.value)
                line += " " + v.value.toText();
            lines.push_back(line);
            if (row == 3) {
                *atThird = session.requestsSent() - before;
                const std::uint32_t other = run("SELECT ACC_ID FROM ACCOUNTS");
                std::string all;
                Outcome<std::vector<BoundValue>> r;
                while ((r = client.fetchBindCol(other, one)).rc == kSqlSuccess)
                    all += r.value[0].value.toText() + ",";
                lines.push_back(all + std::to_string(r.rc));
                EXPECT_EQ(client.freeStmt(other, kSqlDrop), kSqlSuccess);
            }
        }
        EXPECT_EQ(client.freeStmt(hstmt, kSqlClose), kSqlSuccess);
        EXPECT_EQ(client.execDirect(hstmt, "SELECT ACC_ID FROM ACCOUNTS"), kSqlSuccess);
        std::string again;
        Outcome<std::vector<BoundValue>> r;
        while ((r = client.fetchBindCol(hstmt, one)).rc == kSqlSuccess)
            again += r.value[0].value.toText() + ",";
        lines.push_back(again + std::to_string(r.rc));
        EXPECT_EQ(client.freeStmt(hstmt, kSqlDrop), kSqlSuccess);
        return lines;
    };
    std::uint32_t rowByRowAtThird = 0, unpipedAtThird = 0, pipedAtThird = 0;
    client.setRowsets(0);
    const std::vector<std::string> expected = transcript(&rowByRowAtThird);
    ASSERT_EQ(expected.size(), 42u);
    EXPECT_EQ(expected[0].substr(0, 2), "0 ");
    EXPECT_EQ(expected.back().substr(expected.back().size() - 4), ",100");
    client.setRowsets(OdbcClient::kDefaultRowsets);
    client.setPipelined(false);
    EXPECT_EQ(transcript(&unpipedAtThird), expected);
    client.setPipelined(true);
    EXPECT_EQ(transcript(&pipedAtThird), expected);
    EXPECT_EQ(rowByRowAtThird, 3u);
    EXPECT_EQ(pipedAtThird, unpipedAtThird + 1);
}

TEST_F(ReadingAhead, SwitchesTurnReadingAheadOffAndOrlaSqlPrintsTheSame)
{
    ServerSession other;
    SpawnOptions options;
    options.program = serverPath();
    ASSERT_TRUE(other.start(options)) << other.lastFailure().message;
    OdbcClient rowByRow(other);
    rowByRow.setRowsets(OdbcClient::kDefaultRowsets, true);
    const std::uint32_t henv = rowByRow.allocEnv().value;
    const std::uint32_t dbc = rowByRow.allocConnect(henv).value;
    ASSERT_TRUE(
        sqlSucceeded(rowByRow.connect(dbc, fixture::kDsnRowByRow, e2e::kUser, e2e::kPassword)));
    EXPECT_EQ(rowByRow.rowsets(), 0u);
    const std::uint32_t hstmt = rowByRow.allocStmt(dbc).value;
    ASSERT_EQ(rowByRow.execDirect(hstmt, "SELECT ACC_ID FROM ACCOUNTS"), kSqlSuccess);
    const BindColumn id[] = {{1, kSqlCChar, 8}};
    const std::uint32_t before = other.requestsSent();
    while (rowByRow.fetchBindCol(hstmt, id).rc == kSqlSuccess) { }
    EXPECT_EQ(other.requestsSent() - before, 13u);
    other.close();

    const std::string passwordFile = home() + "/password";
    std::ofstream(passwordFile) << e2e::kPassword << "\n";
    const std::vector<std::string> statements = {"SELECT * FROM ACCOUNTS ORDER BY ACC_ID",
        "SELECT ACC_NAME, TXN_AMT, TXN_DATE FROM ACCOUNTS, TXNS WHERE ACC_ID = TXN_ACC",
        "SELECT ACC_REGION, COUNT(*), SUM(ACC_PS) FROM ACCOUNTS GROUP BY ACC_REGION",
        "SELECT * FROM ACCOUNTS, TXNS"};
    auto orlaSql = [&](const std::vector<std::string>& extra) {
        std::string command = orlaSqlPath() + " --dsn " + fixture::kDsn + " --user " + e2e::kUser +
            " --password-file " + passwordFile + " --server " + serverPath();
        for (const std::string& e : extra)
            command += " " + e;
        for (const std::string& sql : statements)
            command += " \"" + sql + "\"";
        const std::string out = home() + "/orla-sql.out";
        command += " >" + out + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        // The elapsed times differ from run to run.
        return std::regex_replace(text.str(), std::regex("[0-9]+\\.[0-9]+ s\\)"), "s)");
    };
    for (const std::vector<std::string>& format :
        {std::vector<std::string> {}, std::vector<std::string> {"--csv"}}) {
        const std::string ahead = orlaSql(format);
        std::vector<std::string> off = format;
        off.push_back("--rowsets=0");
        EXPECT_EQ(ahead, orlaSql(off));
        EXPECT_NE(ahead.find("Kapok"), std::string::npos) << ahead;
    }
}

} // namespace
