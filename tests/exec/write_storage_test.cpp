// Writing through table cursors against a real brindle: new records, rewrites
// and deletes of the current record, the key checks of the file server, record
// locks met by a second session, transactions committed and rolled back, and
// the record bytes the writes leave compared with those a GnuCOBOL program
// writes for the same values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/source_fixture.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "values/exact_decimal.h"
#include "values/stmt_attr.h"

namespace {

using Bytes = std::string;

// Status numbers of the file server.
constexpr std::int32_t kDuplicateKey = 105;
constexpr std::int32_t kLocked = 107;
constexpr std::int32_t kEnd = 110;
constexpr std::int32_t kNoRecord = 111;

// Reads the whole file in binary mode, so record bytes, including zero or high bytes, come back
// unchanged. A file that cannot be opened yields an empty string, which the size assertions of the
// caller then catch.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Looks a column up by name on the cursor and returns it so a conversion can be chained on it; the
// EXPECT tags a failed lookup with the name that was not found.
StmtAttr& Field(StmtRel& table, const char* name)
{
    StmtAttr* field = table.getByName(PString(name));
    EXPECT_NE(field, nullptr) << name;
    return *field;
}

// Trims spaces on both ends, so a padded image compares as "-00012". An all-blank image becomes
// the empty string: find_last_not_of gives npos, npos + 1 wraps to 0, and the first erase empties
// it. A failed conversion and a negative length, read as null, both give "<NULL>", so a null can
// be told from an empty value.
std::string Text(StmtAttr& value)
{
    const char* text = nullptr;
    std::int32_t length = 0;
    if (value.ToChar(text, length) != 0 || length < 0)
        return "<NULL>";
    std::string out(text, static_cast<std::size_t>(length));
    out.erase(out.find_last_not_of(' ') + 1);
    out.erase(0, out.find_first_not_of(' '));
    return out;
}

// One connected session of the demo data source on a shared brindle.
struct Session {
    std::unique_ptr<DataBase> db;
    Relation* lines = nullptr;

    // Connects through the fixture to the DEMO source and then resolves ORDERLINE from that
    // database. It returns false if either step fails, so SetUp can assert on it.
    bool Connect(const e2e::Brindle& server, const std::string& dictionaries)
    {
        db = dicttest::ConnectTo(server, "DEMO", dictionaries);
        if (db == nullptr)
            return false;
        lines = db->GetRelation("ORDERLINE", nullptr);
        return lines != nullptr;
    }
};

// An order line as the cursor writes it: order, line, product, quantity, amount.
void SetLine(StmtRel& table, int order, int line, const char* product, const char* quantity,
    const char* amount)
{
    // Clear comes first so that no value left by an earlier read or write reaches the new record.
    // An ASSERT failing here ends only SetLine, not the calling test, which goes on after it.
    table.Clear();
    ASSERT_EQ(Field(table, "LIN_ORDER").FromDouble(order), 0);
    ASSERT_EQ(Field(table, "LIN_NO").FromDouble(line), 0);
    ASSERT_EQ(Field(table, "LIN_PROD").FromString(product), 0);
    ASSERT_EQ(Field(table, "LIN_QTY").FromString(quantity), 0);
    ASSERT_EQ(Field(table, "LIN_AMOUNT").FromString(amount), 0);
}

// Positions a table on the record with primary key (order, line); 0 when it
// is there (and loaded), else the status.
std::int32_t Find(StmtRel& table, int order, int line, int lock = 0)
{
    // StartNext and ReadNext position from the key columns but may land on another record, so the
    // loaded key is compared afterwards and a mismatch gives kNoRecord. lock goes to ReadNext; the
    // lock test passes 1 and expects kLocked when the other session holds the record.
    table.Clear();
    Field(table, "LIN_ORDER").FromDouble(order);
    Field(table, "LIN_NO").FromDouble(line);
    if (table.StartNext() != 0)
        return table.status;
    if (table.ReadNext(lock) != 0)
        return table.status;
    // The order is compared as text but the line through stoi, because LIN_NO reads back with
    // leading zeros ("002" in the first test).
    if (Text(Field(table, "LIN_ORDER")) != std::to_string(order) ||
        std::stoi(Text(Field(table, "LIN_NO"))) != line)
        return kNoRecord;
    return 0;
}

// The records of the table in primary-key order, as bytes.
std::vector<Bytes> All(StmtRel& table)
{
    // Each ReadNext loads the next record into buffer, and recordLength bytes of it are copied, so
    // the vector is a byte-exact snapshot. Any non-zero status stops the loop, and a failed Start
    // gives an empty vector.
    std::vector<Bytes> out;
    if (table.Start() != 0)
        return out;
    while (table.ReadNext() == 0)
        out.emplace_back(reinterpret_cast<char*>(table.buffer),
            static_cast<std::size_t>(table.relation->recordLength));
    return out;
}

class WriteTest : public ::testing::Test {
protected:
    // The temporary home is named after the running test, so each test gets its own.
    WriteTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    void SetUp() override
    {
        std::string error;
        // The busy time-out given here bounds the wait of a writer blocked by another session's
        // open transaction in the fourth test.
        server = e2e::Brindle::start("sha1", error, {"--busy-timeout", "300"});
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        // A server started and loaded in each SetUp gives every test a fresh copy of the demo
        // order lines, so writes made by one test never reach the next.
        ASSERT_TRUE(server->load(demo + "/orderline.xfd", demo + "/orderline.dat", "orderline"));
        // ReadOnly=NO is written before the two sessions connect, so both connect with it.
        home.WriteIni("[DEMO]\nReadOnly=NO\n");
        // Two separate sessions on one server let the tests check locks and transaction visibility
        // across connections.
        ASSERT_TRUE(a.Connect(*server, demo));
        ASSERT_TRUE(b.Connect(*server, demo));
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    Session a, b;
};

TEST_F(WriteTest, WritesRewritesAndDeletesThroughTheCursor)
{
    StmtRel table(a.lines, a.db.get());
    ASSERT_EQ(table.Open(), 0);
    // Counts are checked against this starting count, not against a fixed size of the demo data.
    const std::size_t before = All(table).size();

    SetLine(table, 900001, 1, "NEWPROD", "-12", "-345.67");
    ASSERT_EQ(table.Write(), 0);
    EXPECT_EQ(table.Write(), kDuplicateKey) << "the same primary key again";
    SetLine(table, 900001, 2, "NEWPROD", "3", "0.5");
    ASSERT_EQ(table.Write(), 0) << "the product key allows duplicates";
    EXPECT_EQ(All(table).size(), before + 2);

    // Rewrite the current record: read it, change it, rewrite it.
    ASSERT_EQ(Find(table, 900001, 1), 0);
    EXPECT_EQ(Text(Field(table, "LIN_QTY")), "-00012");
    EXPECT_EQ(Text(Field(table, "LIN_AMOUNT")), "-345.67");
    ASSERT_EQ(Field(table, "LIN_QTY").FromString("77"), 0);
    // UpdCurrent rewrites the record Find loaded with only LIN_QTY changed; the amount, read back
    // unchanged, shows that the rest of the record is kept.
    ASSERT_EQ(table.UpdCurrent(), 0);
    ASSERT_EQ(Find(table, 900001, 1), 0);
    EXPECT_EQ(Text(Field(table, "LIN_QTY")), "+00077");
    EXPECT_EQ(Text(Field(table, "LIN_AMOUNT")), "-345.67");

    // Delete the current record; the scan goes on after it.
    ASSERT_EQ(Find(table, 900001, 1), 0);
    ASSERT_EQ(table.DelCurrent(), 0);
    EXPECT_EQ(table.ReadNext(), 0);
    EXPECT_EQ(Text(Field(table, "LIN_NO")), "002");
    EXPECT_EQ(Find(table, 900001, 1), kNoRecord);

    // Rewriting or deleting a record that is not there is the server's 111.
    SetLine(table, 900001, 1, "GONE", "1", "1");
    // The buffer holds the key just deleted, so both calls find no record, and the count stays at
    // before + 1, the line-2 record alone.
    EXPECT_EQ(table.UpdCurrent(), kNoRecord);
    EXPECT_EQ(table.DelCurrent(), kNoRecord);
    EXPECT_EQ(All(table).size(), before + 1);

    // A table that is not open writes nothing.
    StmtRel closed(a.lines, a.db.get());
    SetLine(closed, 900002, 1, "X", "1", "1");
    // A write, a rewrite and a delete on a cursor never opened all give the same status.
    EXPECT_EQ(closed.Write(), 101);
    EXPECT_EQ(closed.UpdCurrent(), 101);
    EXPECT_EQ(closed.DelCurrent(), 101);
}

TEST_F(WriteTest, ALockedRecordIsRefusedAtOnceToTheOtherSession)
{
    StmtRel mine(a.lines, a.db.get());
    StmtRel theirs(b.lines, b.db.get());
    ASSERT_EQ(mine.Open(), 0);
    ASSERT_EQ(theirs.Open(), 0);
    ASSERT_EQ(mine.Start(), 0);
    // Session a reads the first record with a lock, which the other session then meets.
    ASSERT_EQ(mine.ReadNext(1), 0);
    // The first 26 bytes of the locked record are kept to show later that the rewrite changed it.
    const Bytes locked(reinterpret_cast<char*>(mine.buffer), 26);
    const int order = std::stoi(Text(Field(mine, "LIN_ORDER")));
    const int line = std::stoi(Text(Field(mine, "LIN_NO")));

    const auto started = std::chrono::steady_clock::now();
    // Every refusal must come back within the 30 seconds checked below, so a conflict is reported
    // rather than waited out.
    EXPECT_EQ(Find(theirs, order, line, 1), kLocked) << "a locked read";
    // This unlocked Find loads the record into theirs, and that is the record the following
    // UpdCurrent and DelCurrent act on.
    ASSERT_EQ(Find(theirs, order, line), 0) << "a read without lock is not affected";
    EXPECT_EQ(theirs.UpdCurrent(), kLocked);
    EXPECT_EQ(theirs.DelCurrent(), kLocked);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30))
        << "refused, not waited for";
    // The next record is free.
    EXPECT_EQ(theirs.ReadNext(1), 0);

    // The holder rewrites its locked record (which releases the lock).
    ASSERT_EQ(Field(mine, "LIN_QTY").FromString("5"), 0);
    // The rewrite frees the record, so session b can lock it next and reads the quantity 5 as
    // "+00005".
    ASSERT_EQ(mine.UpdCurrent(), 0);
    ASSERT_EQ(Find(theirs, order, line, 1), 0);
    EXPECT_EQ(Text(Field(theirs, "LIN_QTY")), "+00005");
    EXPECT_EQ(Find(mine, order, line, 1), kLocked) << "now the other session holds it";
    ASSERT_EQ(theirs.Close(), 0) << "closing releases the session's locks";
    // Session a gets the lock back only after session b has closed its table.
    EXPECT_EQ(Find(mine, order, line, 1), 0);
    EXPECT_NE(Bytes(reinterpret_cast<char*>(mine.buffer), 26), locked);
}

TEST_F(WriteTest, TransactionsCommitAndRollBackAtTheFileServer)
{
    StmtRel mine(a.lines, a.db.get());
    StmtRel theirs(b.lines, b.db.get());
    ASSERT_EQ(mine.Open(), 0);
    ASSERT_EQ(theirs.Open(), 0);
    const std::vector<Bytes> original = All(theirs);
    ASSERT_FALSE(original.empty());

    // With autocommit off, Transact opens a transaction whose changes the other session must not
    // see until Commit.
    ASSERT_EQ(a.db->SetAutoCommit(false), 0);
    // Rollback runs first, so the commit pass starts again from the original records; anything the
    // rollback left behind would fail the comparisons of the second pass.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        ASSERT_EQ(a.db->Transact(nullptr), 0);
        EXPECT_TRUE(a.db->inTransaction);
        // A new record, a rewrite and a delete in one transaction.
        SetLine(mine, 900010, 1, "TXN", "1", "1.00");
        ASSERT_EQ(mine.Write(), 0);
        // Start and ReadNext reach the first record, which gets the amount -0.01; the next
        // ReadNext reaches the second, which is deleted.
        ASSERT_EQ(mine.Start(), 0);
        ASSERT_EQ(mine.ReadNext(), 0);
        ASSERT_EQ(Field(mine, "LIN_AMOUNT").FromString("-0.01"), 0);
        ASSERT_EQ(mine.UpdCurrent(), 0);
        ASSERT_EQ(mine.ReadNext(), 0);
        ASSERT_EQ(mine.DelCurrent(), 0);
        const std::vector<Bytes> changed = All(mine);
        // One record added and one removed keep the count equal to that of original.
        EXPECT_EQ(changed.size(), original.size()) << "one written, one deleted";
        EXPECT_NE(changed, original) << "the session sees its own changes";
        EXPECT_EQ(All(theirs), original) << "the other session sees only committed records";

        if (commit) {
            ASSERT_EQ(a.db->Commit(), 0);
            EXPECT_FALSE(a.db->inTransaction);
            EXPECT_EQ(All(theirs), changed);
            EXPECT_EQ(All(mine), changed);
        } else {
            ASSERT_EQ(a.db->Rollback(), 0);
            EXPECT_FALSE(a.db->inTransaction);
            EXPECT_EQ(All(mine), original) << "the rollback undid all three changes";
            EXPECT_EQ(All(theirs), original);
        }
    }
    EXPECT_EQ(a.db->Commit(), 0) << "nothing open: nothing to do";
}

TEST_F(WriteTest, AnotherSessionsOpenTransactionHoldsTheFileForWritersOnly)
{
    StmtRel mine(a.lines, a.db.get());
    StmtRel theirs(b.lines, b.db.get());
    ASSERT_EQ(mine.Open(), 0);
    ASSERT_EQ(theirs.Open(), 0);
    ASSERT_EQ(a.db->SetAutoCommit(false), 0);
    ASSERT_EQ(a.db->Transact(nullptr), 0);
    SetLine(mine, 900020, 1, "HELD", "1", "1");
    ASSERT_EQ(mine.Write(), 0);

    // The other session reads on, but its write waits for the busy time-out
    // and is then refused: no hang, a clear status.
    EXPECT_FALSE(All(theirs).empty());
    SetLine(theirs, 900021, 1, "WAITS", "1", "1");
    // Session a's open transaction blocks this write, and after the busy time-out set in SetUp it
    // ends as kLocked.
    EXPECT_EQ(theirs.Write(), kLocked);

    // Switching autocommit back on commits the open transaction.
    ASSERT_EQ(a.db->SetAutoCommit(true), 0);
    EXPECT_FALSE(a.db->inTransaction);
    // The record session a wrote is now visible to session b, and b's own write of 900021 goes
    // through.
    EXPECT_EQ(Find(theirs, 900020, 1), 0);
    SetLine(theirs, 900021, 1, "NOWOK", "1", "1");
    EXPECT_EQ(theirs.Write(), 0);
}

TEST_F(WriteTest, LosingTheFileServerIsAStatusNotASuccess)
{
    StmtRel table(a.lines, a.db.get());
    ASSERT_EQ(table.Open(), 0);
    ASSERT_EQ(a.db->SetAutoCommit(false), 0);
    ASSERT_EQ(a.db->Transact(nullptr), 0);
    SetLine(table, 900030, 1, "LOST", "1", "1");
    ASSERT_EQ(table.Write(), 0);
    // Destroying the server object while session a is connected and inside a transaction is how
    // the test loses the file server.
    server.reset();
    SetLine(table, 900030, 2, "LOST", "1", "1");
    EXPECT_EQ(table.Write(), 147);
    EXPECT_EQ(table.UpdCurrent(), 147);
    EXPECT_EQ(table.DelCurrent(), 147);
    // Even this failed commit leaves the session out of its transaction.
    EXPECT_EQ(a.db->Commit(), -1) << "a commit that did not reach the server fails";
    EXPECT_FALSE(a.db->inTransaction);
}

// The record bytes of writes through the cursor are those a COBOL program
// writes for the same values, in both sign conventions of GnuCOBOL.
class CobolBytesTest : public ::testing::TestWithParam<const char*> { };

TEST_P(CobolBytesTest, DumpedRecordsEqualWhatGnuCobolWrites)
{
    // The parameter, "ascii" or "ebcdic", chooses both the CblFlags option and the reference file
    // writes-<sign>.dat.
    const std::string sign = GetParam();
    const std::string fixture = ORLA_WRITES_FIXTURE_DIR;
    dicttest::TempHome home(("CobolBytes_" + sign).c_str());
    std::string error;
    auto server = e2e::Brindle::start("sha1", error);
    ASSERT_NE(server, nullptr) << error;
    // An empty data file is created beside the server root, so the writes file is loaded with no
    // records and the dump holds only the three written here.
    const std::string empty = server->root() + "/../empty.dat";
    {
        // The temporary stream is closed at the end of this block, before load reads the file.
        std::ofstream(empty, std::ios::binary);
    }
    ASSERT_TRUE(server->load(fixture + "/writes.xfd", empty, "writes"));
    // GnuCOBOL's ASCII convention is -Dcm's; its EBCDIC one is -Dci's.
    home.WriteIni(
        std::string("[DEMO]\nReadOnly=NO\nCblFlags=") + (sign == "ascii" ? "-Dcm" : "-Dci") + "\n");
    // The test connects directly, not through a Session, using the fixture directory for the
    // dictionaries and a login made by the fixture.
    DataBase db;
    db.dsn.puts("DEMO");
    tRfmConn* connection = dicttest::Login(*server);
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(db.Connect(fixture.c_str(), connection), 0);
    Relation* relation = db.GetRelation("WRITES", nullptr);
    ASSERT_NE(relation, nullptr);
    StmtRel table(relation, &db);
    ASSERT_EQ(table.Open(), 0);

    struct Row {
        const char* key;
        const char* ztrl;
        const char* zlsep;
        const char* ztsep;
        const char* zlead;
        const char* psgn; // exact decimal
        const char* puns;
        double bsgn; // as a double, the way an expression's result comes
        const char* buns;
        tTIMESTAMP_STRUCT date;
        const char* text;
        double rate;
    } rows[] = {
        {"1", "-123.45", "-7", "42", "-305", "-1234567.89", "54321", -123456789, "9999",
            {2026, 12, 15, 0, 0, 0, 0}, "alpha", 0.00005},
        {"2", "98765.43", "7", "-42", "305", "1234567.89", "0", 123456789, "0",
            {1999, 1, 31, 0, 0, 0, 0}, "O'Brien", 1.23456},
        {"3", "-0.01", "0", "0", "-1", "-0.01", "1", -1, "1", {2000, 2, 29, 0, 0, 0, 0}, "",
            0.00001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        table.Clear();
        ASSERT_EQ(Field(table, "W_KEY").FromString(row.key), 0);
        ASSERT_EQ(Field(table, "W_ZTRL").FromString(row.ztrl), 0);
        ASSERT_EQ(Field(table, "W_ZLSEP").FromString(row.zlsep), 0);
        ASSERT_EQ(Field(table, "W_ZTSEP").FromString(row.ztsep), 0);
        ASSERT_EQ(Field(table, "W_ZLEAD").FromString(row.zlead), 0);
        values::ExactDecimal exact;
        // The signed packed amount goes through ExactDecimal, so -1234567.89 reaches the column
        // without the rounding of a double; a failed parse stops the test.
        ASSERT_TRUE(values::ExactDecimal::Parse(row.psgn, exact));
        ASSERT_EQ(Field(table, "W_PSGN").FromExact(exact), 0);
        ASSERT_EQ(Field(table, "W_PUNS").FromString(row.puns), 0);
        ASSERT_EQ(Field(table, "W_BSGN").FromDouble(row.bsgn), 0);
        ASSERT_EQ(Field(table, "W_BUNS").FromString(row.buns), 0);
        ASSERT_EQ(Field(table, "W_DATE").FromTimeStamp(row.date), 0);
        ASSERT_EQ(Field(table, "W_TEXT").FromString(row.text), 0);
        ASSERT_EQ(Field(table, "W_RATE").FromDouble(row.rate), 0);
        ASSERT_EQ(table.Write(), 0);
    }
    // The table is closed before the separate dump process reads the file.
    ASSERT_EQ(table.Close(), 0);

    const std::string dumped = server->root() + "/../dumped.dat";
    // Paths are single-quoted for the shell, and the dump's output is redirected into dumped.dat.
    const std::string command = "'" + e2e::brindle_path() + "' dump --root '" + server->root() +
        "' --file writes > '" + dumped + "'";
    const int status = std::system(command.c_str());
    // system returns a wait status, so WIFEXITED and WEXITSTATUS check for a normal exit with code
    // 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const Bytes expected = ReadAll(fixture + "/writes-" + sign + ".dat");
    // 180 bytes is three rows of 60 bytes each, the sizes the loop below walks.
    ASSERT_EQ(expected.size(), 180u);
    const Bytes got = ReadAll(dumped);
    ASSERT_EQ(got.size(), expected.size());
    // Comparing byte by byte, with the record and offset in each message, shows where a sign
    // convention differs rather than giving one failed string comparison.
    for (std::size_t record = 0; record < 3; ++record)
        for (std::size_t at = 0; at < 60; ++at)
            EXPECT_EQ(static_cast<unsigned char>(got[record * 60 + at]),
                static_cast<unsigned char>(expected[record * 60 + at]))
                << "record " << record + 1 << ", byte " << at;
}

// The whole test runs once per convention, and the parameter also serves as the file-name suffix.
INSTANTIATE_TEST_SUITE_P(Conventions, CobolBytesTest, ::testing::Values("ascii", "ebcdic"));

} // namespace
