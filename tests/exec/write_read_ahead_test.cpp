// Searched UPDATE and DELETE read their table ahead across their own changes:
// each statement of a table of cases runs with read-ahead off (BatchReads=0,
// the reference), with small batches and with the default, and its outcome
// (result, SQLSTATE, row count) and the whole file afterwards must agree.
// Cases cover scans of several batches, conditions that skip records, a scan
// along an alternate key with duplicates, a key change, a failure midway and
// the record-type tables of a multi-record file. Each run is rolled back.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/source_fixture.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "exec/stmt_rel.h"

namespace {

// What one execution left behind.
struct Outcome {
    std::int32_t result = 0;
    std::string state; // SQLSTATE of a failure
    std::int32_t rows = -1;
    std::vector<std::string> file; // every record afterwards, in key order
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "result " << o.result << " state '" << o.state << "' rows " << o.rows << ", "
               << o.file.size() << " records";
}

std::string LastState(SqlParser* stmt)
{
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    if (GetError(nullptr, nullptr, stmt, state, &native, message, sizeof message, &length) != 0)
        return "";
    DelError(nullptr, nullptr, stmt);
    return state;
}

class WriteReadAheadTest : public ::testing::Test {
protected:
    WriteReadAheadTest() : home("WriteReadAhead") { }

    void SetUp() override
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error, {"--log-operations"});
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        for (const char* table : {"orderline", "orders"})
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", table));
        const std::string mixed = std::string(ORLA_MULTIRECORD_DIR) + "/mixed";
        ASSERT_TRUE(server->load(mixed + ".xfd", mixed + ".dat", "mixed"));
        std::ifstream in(mixed + ".xml", std::ios::binary);
        std::stringstream xml;
        xml << in.rdbuf();
        home.WriteFile("dicts/mixed.xml", xml.str());
        home.WriteIni("[DEMO]\nReadOnly=NO\n[MIXED]\nReadOnly=NO\n");
        demoDb = dicttest::ConnectTo(*server, "DEMO", demo);
        ASSERT_NE(demoDb, nullptr);
        mixedDb = dicttest::ConnectTo(*server, "MIXED", (home.root() / "dicts").string());
        ASSERT_NE(mixedDb, nullptr);
    }

    // Every record of `table`'s file in key order, read one at a time.
    std::vector<std::string> File(DataBase& db, const char* table)
    {
        std::vector<std::string> out;
        Relation* relation = db.GetRelation(table, nullptr);
        if (relation == nullptr)
            return {"no table"};
        const std::int32_t batch = db.batchReads;
        db.batchReads = 0;
        StmtRel cursor(relation, &db);
        if (cursor.Open() == 0 && cursor.Start() == 0)
            while (cursor.ReadNext() == 0)
                out.emplace_back(reinterpret_cast<const char*>(cursor.buffer),
                    static_cast<std::size_t>(relation->recordLength));
        cursor.Close();
        db.batchReads = batch;
        return out;
    }

    int Operations(const std::string& name) const { return server->operation_count(name); }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> demoDb;
    std::unique_ptr<DataBase> mixedDb;
};

TEST_F(WriteReadAheadTest, SearchedChangesGiveWhatReadingOneByOneGives)
{
    const struct {
        bool mixed;       // over the multi-record file, else the demo tables
        const char* file; // the table whose whole file is compared
        const char* sql;
        std::int32_t key;       // the key the scan must follow, 0 when not checked
        bool fewReads;          // the default run asks for far fewer reads than records
        bool fails = false;     // with 22003, after changing some records
        std::int32_t rows = -1; // the row count, when checked
    } cases[] = {
        {false, "ORDERLINE", "UPDATE ORDERLINE SET LIN_QTY = LIN_QTY + 1 WHERE LIN_NO > 0", 0,
            true},
        {false, "ORDERLINE",
            "UPDATE ORDERLINE SET LIN_AMOUNT = LIN_AMOUNT * 2, LIN_QTY = LIN_QTY - 1 "
            "WHERE LIN_NO <> 2 AND LIN_QTY > 1",
            0, true},
        {false, "ORDERLINE",
            "UPDATE ORDERLINE SET LIN_QTY = LIN_QTY + 3 WHERE LIN_ORDER BETWEEN 200003 AND "
            "200030 AND LIN_AMOUNT > 10",
            1, false},
        {false, "ORDERLINE",
            "UPDATE ORDERLINE SET LIN_QTY = LIN_QTY * 2 WHERE LIN_PROD >= 'P-004' AND LIN_NO > 1",
            2, false},
        // The condition reads the file being changed, through another cursor
        // that must see each change: of the lines of an order with the same
        // largest quantity only the first is raised, one line per order (a
        // condition that saw stale records would raise 47).
        {false, "ORDERLINE",
            "UPDATE ORDERLINE SET LIN_QTY = LIN_QTY + 1 WHERE NOT EXISTS (SELECT * FROM "
            "ORDERLINE L2 WHERE L2.LIN_ORDER = ORDERLINE.LIN_ORDER AND L2.LIN_QTY > "
            "ORDERLINE.LIN_QTY)",
            0, false, false, 40},
        // Sets a column of the scan's key: the changes are made after the scan.
        {false, "ORDERLINE", "UPDATE ORDERLINE SET LIN_PROD = 'P-001' WHERE LIN_PROD > 'P-005'", 2,
            false},
        {false, "ORDERS", "UPDATE ORDERS SET ORD_CUST = ORD_CUST + 7 WHERE ORD_CUST > 10010", 0,
            false},
        // Stops at the first quantity that does not fit, after some changes.
        {false, "ORDERLINE", "UPDATE ORDERLINE SET LIN_QTY = LIN_QTY * 20000 WHERE LIN_NO >= 1", 0,
            false, true},
        {false, "ORDERLINE", "DELETE FROM ORDERLINE WHERE LIN_QTY > 3", 0, true},
        {false, "ORDERLINE", "DELETE FROM ORDERLINE WHERE LIN_PROD BETWEEN 'P-002' AND 'P-009'", 2,
            false},
        {false, "ORDERLINE", "DELETE FROM ORDERLINE", 0, true},
        {true, "MIXED",
            "UPDATE ORDERS SET ORD_AMOUNT = ORD_AMOUNT + 1, ORD_STATUS = 'Z' WHERE REC_KEY > 0", 0,
            false},
        {true, "MIXED", "UPDATE PAYMENTS SET PAY_METHOD = 'CASH' WHERE REC_KEY > 70", 0, false},
        {true, "MIXED", "UPDATE MIXED SET OTH_TEXT = 'changed' WHERE REC_TYPE = 'X'", 0, false},
        {true, "MIXED", "DELETE FROM PAYMENTS WHERE PAY_AMOUNT < -50", 0, false},
        {true, "MIXED", "DELETE FROM CUSTOMERS", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        DataBase& db = c.mixed ? *mixedDb : *demoDb;
        const std::vector<std::string> before = File(db, c.file);
        ASSERT_GT(before.size(), 10u);
        std::vector<Outcome> outcomes;
        for (std::int32_t batch : {0, 3, DataBase::kBatchReadsDefault}) {
            SCOPED_TRACE("BatchReads " + std::to_string(batch));
            db.batchReads = batch;
            ASSERT_EQ(db.SetAutoCommit(false), 0);
            auto* stmt = new SqlParser(&db); // owned by the connection
            const int reads = Operations("I_next") + Operations("X_fetch");
            Outcome o;
            o.result = stmt->Parse(c.sql, -1);
            if (o.result >= 0)
                o.result = stmt->Exec();
            if (o.result < 0)
                o.state = LastState(stmt);
            stmt->GetRowCount(o.rows);
            const int calls = Operations("I_next") + Operations("X_fetch") - reads;
            const std::uint32_t loads = stmt->tables[0].rel->loads;
            if (c.key != 0) {
                ASSERT_NE(stmt->tables[0].rel->keyRange, nullptr);
                EXPECT_EQ(stmt->tables[0].rel->keyRange->KeyNumber(), c.key);
            }
            if (batch == 0) {
                EXPECT_GE(calls, static_cast<int>(loads)) << "one read per record";
            }
            if (c.fewReads && batch == DataBase::kBatchReadsDefault) {
                EXPECT_LE(calls * 8, static_cast<int>(loads)) << calls << " reads";
            }
            o.file = File(db, c.file);
            ASSERT_EQ(db.Rollback(), 0);
            ASSERT_EQ(db.SetAutoCommit(true), 0);
            EXPECT_EQ(File(db, c.file), before) << "rolled back";
            outcomes.push_back(o);
        }
        db.batchReads = DataBase::kBatchReadsDefault;
        EXPECT_GT(outcomes[0].rows, 0);
        if (c.rows >= 0) {
            EXPECT_EQ(outcomes[0].rows, c.rows);
        }
        EXPECT_EQ(outcomes[0].state, c.fails ? "22003" : "");
        EXPECT_NE(outcomes[0].file, before) << "the statement changes the file";
        for (std::size_t i = 1; i < outcomes.size(); ++i)
            EXPECT_EQ(outcomes[i], outcomes[0]);
    }
}

} // namespace
