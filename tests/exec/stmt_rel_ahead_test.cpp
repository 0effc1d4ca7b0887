// Table cursors reading ahead through brindle's batched read give exactly what
// reading one record per request gives: the same scenario of scans, turns,
// restarts and writes through the same connection (by this table instance and
// by another one) runs with read-ahead off and with batches of several sizes,
// and every record and status must agree (also over random runs); a brindle that does not offer the
// batched read is never sent one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/source_fixture.h"
#include "exec/stmt_rel.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"

namespace {

// ORDERLINE: 26-byte records, primary key LIN-ORDER (4 bytes) + LIN-NO (3 bytes).
constexpr std::int32_t kLineLength = 26;

std::string Record(const StmtRel& table)
{
    return std::string(reinterpret_cast<char*>(table.buffer), kLineLength);
}

class ReadAheadTest : public ::testing::Test {
protected:
    ReadAheadTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    // A fresh brindle with the demo order lines; `extra`: further serve options.
    void Connect(const std::vector<std::string>& extra = {"--log-operations"})
    {
        std::string error;
        server = e2e::Brindle::start("sha1", error, extra);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        ASSERT_TRUE(server->load(demo + "/orderline.xfd", demo + "/orderline.dat", "orderline"));
        home.WriteIni("[DEMO]\nReadOnly=NO\n");
        db = dicttest::ConnectTo(*server, "DEMO", demo);
        ASSERT_NE(db, nullptr);
        lines = db->GetRelation("ORDERLINE", nullptr);
        ASSERT_NE(lines, nullptr);
    }

    // One scenario over the order lines; every record read and every status,
    // in order. The file is changed on the way and put back at the end.
    std::vector<std::string> Scenario()
    {
        std::vector<std::string> log;
        StmtRel reader(lines, db.get(), "R");
        StmtRel writer(lines, db.get(), "W");
        if (reader.Open() != 0 || writer.Open() != 0)
            return {"open failed"};
        auto read = [&](bool forwards, int n) {
            for (int i = 0; i < n; ++i) {
                const std::int32_t s = forwards ? reader.ReadNext() : reader.ReadPrev();
                log.push_back(s == 0 ? Record(reader) : "status " + std::to_string(s));
            }
        };
        // The records a writer writes: near the start of the file, after the reader.
        reader.Start();
        read(true, 3);
        const std::string third = Record(reader);
        std::string inserted = third;
        std::memcpy(inserted.data() + 4, "999", 3); // the order's last line
        std::memcpy(writer.buffer, inserted.data(), kLineLength);
        log.push_back("insert " + std::to_string(writer.Write()));
        read(true, 40);
        // Turning round, then forwards again over what was read ahead.
        read(false, 5);
        read(true, 7);
        // Another instance deletes a record a few ahead of the reader, and
        // rewrites the one after it.
        reader.Start();
        read(true, 2);
        StmtRel peek(lines, db.get(), "P");
        peek.Open();
        peek.Start();
        std::vector<std::string> ahead;
        for (int i = 0; i < 6 && peek.ReadNext() == 0; ++i)
            ahead.push_back(Record(peek));
        peek.Close();
        if (ahead.size() == 6) {
            std::memcpy(writer.buffer, ahead[4].data(), kLineLength);
            log.push_back("delete " + std::to_string(writer.DelCurrent()));
            std::string changed = ahead[5];
            changed[kLineLength - 1] = changed[kLineLength - 1] == 'x' ? 'y' : 'x';
            std::memcpy(writer.buffer, changed.data(), kLineLength);
            log.push_back("rewrite " + std::to_string(writer.UpdCurrent()));
        }
        read(true, 6);
        // The reader rewrites its own current record and reads on.
        const std::string before = Record(reader);
        std::string own = before;
        own[kLineLength - 1] = own[kLineLength - 1] == 'q' ? 'r' : 'q';
        std::memcpy(reader.buffer, own.data(), kLineLength);
        log.push_back("own rewrite " + std::to_string(reader.UpdCurrent()));
        read(true, 4);
        // Backwards from the end, to the end of data and beyond it.
        reader.PrevStart();
        read(false, 12);
        reader.Start();
        std::int32_t s = 0;
        int n = 0;
        while ((s = reader.ReadNext()) == 0)
            ++n;
        log.push_back("whole scan " + std::to_string(n) + " then " + std::to_string(s));
        log.push_back("again " + std::to_string(reader.ReadNext()));
        // Put back what was changed, for the next run.
        std::memcpy(writer.buffer, inserted.data(), kLineLength);
        writer.DelCurrent();
        if (ahead.size() == 6) {
            std::memcpy(writer.buffer, ahead[4].data(), kLineLength);
            writer.Write();
            std::memcpy(writer.buffer, ahead[5].data(), kLineLength);
            writer.UpdCurrent();
        }
        std::memcpy(writer.buffer, before.data(), kLineLength);
        writer.UpdCurrent();
        return log;
    }

    // A random run of reads both ways, restarts, and writes by another table
    // instance (inserts, deletes, rewrites) from `seed`; every record and status
    // in order. What it wrote is undone at the end.
    std::vector<std::string> RandomRun(unsigned seed)
    {
        std::mt19937 random(seed);
        std::vector<std::string> log;
        StmtRel reader(lines, db.get(), "R");
        StmtRel writer(lines, db.get(), "W");
        if (reader.Open() != 0 || writer.Open() != 0)
            return {"open failed"};
        std::vector<std::string> inserted;
        std::map<std::string, std::string> originals; // primary key -> record before
        auto put = [&](const std::string& record) {
            std::memcpy(writer.buffer, record.data(), kLineLength);
        };
        std::string current;
        reader.Start();
        for (int step = 0; step < 300; ++step) {
            const unsigned op = random() % 20;
            std::int32_t s = 0;
            if (op < 9) {
                s = reader.ReadNext();
            } else if (op < 14) {
                s = reader.ReadPrev();
            } else if (op == 14) {
                s = reader.Start();
            } else if (op == 15) {
                s = reader.PrevStart();
            } else if (op == 16 && !current.empty()) {
                std::string added = current;
                added[4] = '9';
                added[5] = char('0' + random() % 10);
                added[6] = char('0' + random() % 10);
                put(added);
                s = writer.Write();
                if (s == 0)
                    inserted.push_back(added);
            } else if (op == 17 && !inserted.empty()) {
                const std::size_t at = random() % inserted.size();
                put(inserted[at]);
                s = writer.DelCurrent();
                inserted.erase(inserted.begin() + long(at));
            } else if (op >= 18 && !current.empty()) {
                std::string changed = current;
                originals.emplace(current.substr(0, 7), current);
                changed[kLineLength - 1] = char('a' + random() % 26);
                put(changed);
                s = writer.UpdCurrent();
            }
            if (op < 14) {
                current = s == 0 ? Record(reader) : std::string();
                log.push_back(s == 0 ? current : "status " + std::to_string(s));
            } else {
                log.push_back("op " + std::to_string(op) + " " + std::to_string(s));
            }
        }
        for (const std::string& record : inserted) {
            put(record);
            writer.DelCurrent();
        }
        for (const auto& [key, record] : originals) {
            put(record);
            writer.UpdCurrent();
        }
        return log;
    }

    int Operations(const std::string& name) const
    {
        const std::string text = server->log_text();
        int n = 0;
        for (std::size_t at = 0;
             (at = text.find("operation " + name + "\n", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
    Relation* lines = nullptr;
};

TEST_F(ReadAheadTest, ReadingAheadGivesWhatReadingOneByOneGives)
{
    Connect();
    // The reference run: one record per request.
    db->batchReads = 0;
    const std::vector<std::string> reference = Scenario();
    ASSERT_GT(reference.size(), 60u);
    EXPECT_EQ(Operations("X_fetch"), 0) << "BatchReads=0 asks for no batch";
    for (std::int32_t batch : {1, 3, 1024}) {
        SCOPED_TRACE("batches of up to " + std::to_string(batch));
        db->batchReads = batch;
        EXPECT_EQ(Scenario(), reference);
    }
    EXPECT_GT(Operations("X_fetch"), 0) << "the batched runs read ahead";
}

TEST_F(ReadAheadTest, RandomRunsGiveWhatReadingOneByOneGives)
{
    Connect();
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        db->batchReads = 0;
        const std::vector<std::string> reference = RandomRun(seed);
        for (std::int32_t batch : {2, 1024}) {
            SCOPED_TRACE("batches of up to " + std::to_string(batch));
            db->batchReads = batch;
            EXPECT_EQ(RandomRun(seed), reference);
        }
    }
    EXPECT_GT(Operations("X_fetch"), 0);
}

TEST_F(ReadAheadTest, AFileServerWithoutBatchedReadsGetsOnlyItsOwnOperations)
{
    Connect({"--no-batch", "--log-operations"});
    db->batchReads = 1024;
    EXPECT_GT(Scenario().size(), 60u);
    EXPECT_GT(Operations("I_next"), 100);
    EXPECT_EQ(Operations("X_fetch"), 0);
    EXPECT_EQ(rfm_batch_available(db->connection), 0);
}

} // namespace
