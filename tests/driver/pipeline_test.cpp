// Pipelined rowsets, through the unixODBC driver manager: a cursor that reads
// ahead asks for its next rowset before it hands out the rows of the last one.
// Whatever the application does in the middle of such a result (another
// statement on the same connection, SQLGetData of a value the rows held do not
// carry, a close, a row that fails in a later rowset), it sees what it sees
// reading every row from the server; the request really goes out ahead
// (counted through a relay), and turning the Pipeline key off stops it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "driver/counting_relay.h"
#include "driver/driver_manager_fixture.h"

namespace {

// A data source "pipe" next to the demo one: a table PIPE of kRecords records,
// each a key and a 5-digit number that fits a short integer, except on record
// kBadRecord (in the third rowset the driver reads ahead).
constexpr int kRecords = 300;
constexpr int kBadRecord = 150;

std::string recordNumber(int record)
{
    if (record == kBadRecord)
        return "99999";
    char text[9];
    std::snprintf(text, sizeof text, "%05d", record * 3);
    return text;
}

class PipelineTest : public DriverManagerTest {
protected:
    static void SetUpTestSuite()
    {
        DriverManagerTest::SetUpTestSuite();
        ASSERT_NE(demo_, nullptr);
        const std::string home = demo_->home();
        const std::string folder = home + "/pipe";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        std::ofstream(folder + "/pipe.xfd") << "XFD,02,PIPE,pipe,70\n"
                                               "00010,00010,001\n"
                                               "1,0,0,0\n01\nPIPE-ID\n000\n0002,0002\n"
                                               "00000,00005,01,00005,000,000,000,PIPE-ID\n"
                                               "00005,00005,01,00005,000,000,000,PIPE-NUM\n";
        {
            std::ofstream records(folder + "/pipe.dat", std::ios::binary);
            for (int record = 1; record <= kRecords; ++record) {
                char id[6];
                std::snprintf(id, sizeof id, "%05d", record);
                records << id << recordNumber(record);
            }
        }
        ASSERT_TRUE(demo_->brindle().load(folder + "/pipe.xfd", folder + "/pipe.dat", "pipe"));
        std::ofstream(home + "/.orla.ini", std::ios::app)
            << "\n[pipe]\nEfdDirectory=" << folder
            << "\nHost=127.0.0.1\nPort=" << demo_->brindle().port() << "\n";
        std::ofstream(home + "/odbc.ini", std::ios::app)
            << "\n[pipe]\nDriver=Orla\nServerPath=" << programPath("orla-server") << "\n";
    }

    void TearDown() override
    {
        if (relay_ != nullptr)
            relay_->finish();
        DriverManagerTest::TearDown();
    }

    // A connection to "pipe" with `keys` appended, through a counting relay
    // when `counted`; null on failure.
    SQLHDBC open(const std::string& keys, bool counted)
    {
        std::string text = std::string("DSN=pipe;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword;
        if (counted) {
            relay_ = std::make_unique<CountingRelay>();
            text += ";Server=127.0.0.1:" + std::to_string(relay_->port());
        }
        return connectWith(env_, text + keys);
    }
    static void close(SQLHDBC dbc)
    {
        EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }

    std::unique_ptr<CountingRelay> relay_;
};

// What the application does while it reads the whole of PIPE on one
// statement: column 2 bound as a short integer (the bad record fails the
// fetch) or read with SQLGetData as one (it fails the read); at a row, a
// result of another statement of the connection read whole, column 2 read as
// text (which the rows held do not carry), or a close that ends the reading.
struct Scenario {
    const char* name;
    bool bindText;
    int otherAt;        // row number, 0: never
    int textAt;         // row number, 0: never
    int closeAt;        // row number, 0: never
    int describeAt = 0; // row number of an SQLColAttribute, 0: never
};

const Scenario kScenarios[] = {
    {"bound, a failing row", true, 0, 0, 0},
    {"read, a failing row", false, 0, 0, 0},
    {"another statement at the second row", true, 2, 0, 0},
    {"another statement at the end of a rowset", false, 81, 0, 0},
    {"a value not held, read from the server", false, 0, 60, 0},
    {"closed with a rowset asked for", true, 0, 0, 50},
    {"a column described while the failing row's rowset is asked for", true, 0, 0, 0, 60},
    {"a column described while the failing row's rowset is held", true, 0, 0, 0, 100},
};

std::string state(SQLHSTMT stmt)
{
    SQLCHAR code[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLCHAR text[256];
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, code, &native, text, sizeof text, &length)))
        return "-";
    return reinterpret_cast<char*>(code);
}

// Every row of a short result of `stmt`: "id,id,...".
std::string shortResult(SQLHSTMT stmt, const char* sql)
{
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
        return "execute failed " + state(stmt);
    std::string rows;
    SQLINTEGER id = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        if (SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr) != SQL_SUCCESS)
            return "read failed " + state(stmt);
        rows += std::to_string(id) + ",";
    }
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return rows + (rc == SQL_NO_DATA ? "end" : "fetch " + std::to_string(rc) + " " + state(stmt));
}

// What the application sees of a scenario on connection `dbc`, one line per
// fetch. `atOther`, when given, is called right after the other
// statement's execute.
std::vector<std::string> transcript(
    SQLHDBC dbc, const Scenario& scenario, const std::function<void()>& atOther = {})
{
    std::vector<std::string> lines;
    SQLHSTMT stmt = nullptr, other = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    std::string sql = "SELECT PIPE_ID, PIPE_NUM FROM PIPE";
    EXPECT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER id = 0;
    SQLSMALLINT number = 0;
    SQLLEN idLength = 0, numberLength = 0;
    EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength), SQL_SUCCESS);
    if (scenario.bindText) {
        EXPECT_EQ(SQLBindCol(stmt, 2, SQL_C_SSHORT, &number, 0, &numberLength), SQL_SUCCESS);
    }
    for (int row = 1; row <= kRecords + 2; ++row) {
        id = -1;
        number = -1;
        const SQLRETURN rc = SQLFetch(stmt);
        std::string line = std::to_string(rc);
        if (rc == SQL_NO_DATA) {
            lines.push_back(line);
            break;
        }
        if (rc == SQL_ERROR) {
            lines.push_back(line + " " + state(stmt));
            continue;
        }
        line += " " + std::to_string(id);
        if (row == scenario.textAt) {
            char text[16] = {};
            SQLLEN length = 0;
            const SQLRETURN read = SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length);
            line += " text " + std::to_string(read) + " " + text;
        } else if (!scenario.bindText) {
            const SQLRETURN read = SQLGetData(stmt, 2, SQL_C_SSHORT, &number, 0, &numberLength);
            line += " read " + std::to_string(read) + " " +
                (read == SQL_SUCCESS ? std::to_string(number) : state(stmt));
        } else {
            line += " " + std::to_string(number);
        }
        lines.push_back(line);
        if (row == scenario.otherAt) {
            std::string text = "SELECT PIPE_ID FROM PIPE WHERE PIPE_ID <= 20";
            EXPECT_EQ(SQLExecDirect(other, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
                SQL_SUCCESS);
            if (atOther)
                atOther();
            EXPECT_EQ(SQLFreeStmt(other, SQL_CLOSE), SQL_SUCCESS);
            lines.push_back(shortResult(other, "SELECT PIPE_ID FROM PIPE WHERE PIPE_ID <= 20"));
        }
        if (row == scenario.describeAt) {
            char name[32] = {};
            SQLSMALLINT length = 0;
            const SQLRETURN described =
                SQLColAttribute(stmt, 2, SQL_DESC_NAME, name, sizeof name, &length, nullptr);
            lines.push_back("described " + std::to_string(described) + " " + name);
        }
        if (row == scenario.closeAt) {
            EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
            EXPECT_EQ(SQLFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
            lines.push_back(shortResult(stmt, "SELECT PIPE_ID FROM PIPE WHERE PIPE_ID > 297"));
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return lines;
}

TEST_P(PipelineTest, MidResultCallsSeeWhatRowByRowReadingSees)
{
    SQLHDBC reference = open(";Rowsets=0", false);
    ASSERT_NE(reference, nullptr);
    SQLHDBC dbc = open(GetParam(), false);
    ASSERT_NE(dbc, nullptr);
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        const std::vector<std::string> expected = transcript(reference, scenario);
        // The failing record fails where it stands, and the rows after it follow.
        const std::size_t fetches = scenario.closeAt != 0 ? scenario.closeAt + 1u : kRecords + 1u;
        const std::size_t inserted =
            (scenario.otherAt != 0 ? 1u : 0u) + (scenario.describeAt != 0 ? 1u : 0u);
        ASSERT_EQ(expected.size(), fetches + inserted);
        if (scenario.closeAt == 0) {
            const std::string& bad = expected[kBadRecord - 1 + inserted];
            EXPECT_NE(bad.find("22003"), std::string::npos) << bad;
            EXPECT_EQ(expected.back(), "100");
        }
        EXPECT_EQ(transcript(dbc, scenario), expected);
    }
    close(dbc);
    close(reference);
}

// The rowset after the first is asked for with it: by the time another
// statement's execute has been answered at the second row, the relay has
// passed one request more than without pipelining (the next rowset, sent
// before the execute). Reading the whole result costs no more requests than
// without it: the same rowsets of 16, 64 and 256 rows.
TEST_P(PipelineTest, TheNextRowsetIsAskedForAheadAndNoMore)
{
    const Scenario& scenario = kScenarios[2];
    ASSERT_EQ(scenario.otherAt, 2);
    struct Counts {
        std::uint64_t atOther = 0, total = 0;
        std::vector<std::string> lines;
    };
    const auto run = [&](const std::string& keys) {
        Counts counts;
        SQLHDBC dbc = open(keys, true);
        EXPECT_NE(dbc, nullptr);
        if (dbc == nullptr)
            return counts;
        const std::uint64_t before = relay_->requests();
        counts.lines =
            transcript(dbc, scenario, [&] { counts.atOther = relay_->requests() - before; });
        counts.total = relay_->requests() - before;
        close(dbc);
        relay_->finish();
        return counts;
    };
    const Counts mine = run(GetParam());
    const Counts unpiped = run(";Pipeline=0");
    ASSERT_EQ(mine.lines.size(), kRecords + 2u);
    EXPECT_EQ(mine.lines, unpiped.lines);
    EXPECT_EQ(mine.atOther, unpiped.atOther + (std::string(GetParam()).empty() ? 1u : 0u));
    EXPECT_EQ(mine.total, unpiped.total);
}

std::string pipelineName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param[0] == '\0' ? "Pipelined" : "NotPipelined";
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineTest, ::testing::Values("", ";Pipeline=0"), pipelineName);

} // namespace
