// Table cursors reading ahead through brindle's batched read give exactly what
// reading one record per request gives: the same scenario of scans, turns,
// restarts and writes through the same connection (by this table instance and
// by another one) runs with read-ahead off and with batches of several sizes,
// and every record and status must agree (also over random runs); a brindle that does not offer the
// batched read is never sent one.
#include <gtest/gtest.h>

#include <algorithm>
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
    // in order. With `own`, the reader itself rewrites (no key byte changed) or
    // deletes the record it has just read in place of some of the other
    // instance's rewrites, keeping its read-ahead across those changes. What
    // it wrote is undone at the end.
    std::vector<std::string> RandomRun(unsigned seed, bool own = false)
    {
        std::mt19937 random(seed);
        std::vector<std::string> log;
        StmtRel reader(lines, db.get(), "R");
        StmtRel writer(lines, db.get(), "W");
        if (reader.Open() != 0 || writer.Open() != 0)
            return {"open failed"};
        reader.KeepReadAheadOverOwnChanges(own);
        const std::map<std::string, std::string> file = Contents();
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
            } else if (own && op == 18 && !current.empty()) {
                std::string changed = current;
                originals.emplace(current.substr(0, 7), current);
                changed[kLineLength - 1] = char('a' + random() % 26);
                std::memcpy(reader.buffer, changed.data(), kLineLength);
                s = reader.UpdCurrent();
            } else if (own && op == 19 && !current.empty()) {
                s = reader.DelCurrent();
                current.clear();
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
        if (own) {
            // The reader's deletes make the undo by lists ambiguous: put
            // back the whole file instead.
            Restore(file, writer);
            return log;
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

    // A reader that rewrites and deletes its own records while another
    // instance, just before each of those changes, inserts, deletes or
    // rewrites a record a little ahead of it; every record and status in
    // order. The file is put back at the end.
    std::vector<std::string> OwnChangesScenario()
    {
        const std::map<std::string, std::string> file = Contents();
        std::vector<std::string> log;
        StmtRel reader(lines, db.get(), "R");
        StmtRel writer(lines, db.get(), "W");
        if (reader.Open() != 0 || writer.Open() != 0)
            return {"open failed"};
        reader.KeepReadAheadOverOwnChanges(true);
        auto read = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const std::int32_t s = reader.ReadNext();
                log.push_back(s == 0 ? Record(reader) : "status " + std::to_string(s));
            }
        };
        auto ownRewrite = [&] {
            reader.buffer[kLineLength - 1] ^= 0x02;
            log.push_back("own rewrite " + std::to_string(reader.UpdCurrent()));
        };
        auto put = [&](const std::string& record) {
            std::memcpy(writer.buffer, record.data(), kLineLength);
        };
        reader.Start();
        read(3);
        // A new last line of the current order: the next record to read.
        std::string added = Record(reader);
        std::memcpy(added.data() + 4, "998", 3);
        put(added);
        log.push_back("insert " + std::to_string(writer.Write()));
        ownRewrite();
        read(4);
        // The records two and three ahead: one goes, the other changes.
        std::vector<std::string> ahead;
        for (const auto& [key, record] : file)
            if (key > Record(reader).substr(0, 7) && ahead.size() < 2)
                ahead.push_back(record);
        if (ahead.size() == 2) {
            put(ahead[0]);
            log.push_back("delete " + std::to_string(writer.DelCurrent()));
            log.push_back("own delete " + std::to_string(reader.DelCurrent()));
            read(1);
            std::string changed = ahead[1];
            changed[kLineLength - 1] ^= 0x04;
            put(changed);
            log.push_back("rewrite " + std::to_string(writer.UpdCurrent()));
            ownRewrite();
        }
        read(3);
        // Own changes alone, to the end of the file.
        std::int32_t s = 0;
        int n = 0;
        while ((s = reader.ReadNext()) == 0) {
            ++n;
            if (n % 3 == 0)
                ownRewrite();
            else if (n % 7 == 0)
                log.push_back("own delete " + std::to_string(reader.DelCurrent()));
        }
        log.push_back("to the end " + std::to_string(n) + " then " + std::to_string(s));
        log.push_back("file " + std::to_string(Contents().size()));
        Restore(file, writer);
        return log;
    }

    // Puts the order lines back to `file`, through `writer`.
    void Restore(const std::map<std::string, std::string>& file, StmtRel& writer)
    {
        auto put = [&](const std::string& record) {
            std::memcpy(writer.buffer, record.data(), kLineLength);
        };
        for (const auto& [key, record] : Contents())
            if (file.count(key) == 0) {
                put(record);
                writer.DelCurrent();
            }
        const std::map<std::string, std::string> now = Contents();
        for (const auto& [key, record] : file) {
            put(record);
            if (now.count(key) == 0)
                writer.Write();
            else if (now.at(key) != record)
                writer.UpdCurrent();
        }
    }

    // Every record of the order lines by primary key, read one by one.
    std::map<std::string, std::string> Contents()
    {
        std::map<std::string, std::string> out;
        const std::int32_t batch = db->batchReads;
        db->batchReads = 0;
        StmtRel all(lines, db.get(), "A");
        if (all.Open() == 0 && all.Start() == 0)
            while (all.ReadNext() == 0)
                out.emplace(Record(all).substr(0, 7), Record(all));
        db->batchReads = batch;
        return out;
    }

    int Operations(const std::string& name) const { return server->operation_count(name); }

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

// A cursor that rewrites or deletes the records it reads, without changing a
// key, reads ahead across those changes and still gives what reading one by
// one gives; the other instance's writes still drop what it read ahead.
TEST_F(ReadAheadTest, ReadingAheadAcrossOwnChangesGivesWhatReadingOneByOneGives)
{
    Connect();
    db->batchReads = 0;
    const std::vector<std::string> reference = OwnChangesScenario();
    ASSERT_GT(reference.size(), 40u);
    for (std::int32_t batch : {2, 1024}) {
        SCOPED_TRACE("scenario, batches of up to " + std::to_string(batch));
        db->batchReads = batch;
        EXPECT_EQ(OwnChangesScenario(), reference);
    }
    for (unsigned seed : {5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        db->batchReads = 0;
        const std::vector<std::string> reference = RandomRun(seed, true);
        EXPECT_NE(std::find_if(reference.begin(), reference.end(),
                      [](const std::string& line) { return line == "op 19 0"; }),
            reference.end())
            << "the run deletes a record it read";
        for (std::int32_t batch : {2, 1024}) {
            SCOPED_TRACE("batches of up to " + std::to_string(batch));
            db->batchReads = batch;
            EXPECT_EQ(RandomRun(seed, true), reference);
        }
    }
}

// A scan that rewrites every record it reads asks for them in batches, not one
// read per record, and leaves the other records as they were.
TEST_F(ReadAheadTest, AScanRewritingEachRecordItReadsReadsInBatches)
{
    Connect();
    StmtRel scan(lines, db.get(), "S");
    ASSERT_EQ(scan.Open(), 0);
    scan.KeepReadAheadOverOwnChanges(true);
    ASSERT_EQ(scan.Start(), 0);
    const int fetchesBefore = Operations("X_fetch");
    const int nextsBefore = Operations("I_next");
    std::vector<std::string> originals;
    std::int32_t s = 0;
    while ((s = scan.ReadNext()) == 0) {
        originals.push_back(Record(scan));
        scan.buffer[kLineLength - 1] ^= 0x01;
        ASSERT_EQ(scan.UpdCurrent(), 0);
    }
    EXPECT_EQ(s, 110);
    ASSERT_GE(originals.size(), 50u);
    const int reads = Operations("X_fetch") - fetchesBefore + Operations("I_next") - nextsBefore;
    EXPECT_LE(reads * 8, static_cast<int>(originals.size())) << reads << " read calls";
    EXPECT_EQ(Operations("G_rewrite"), static_cast<int>(originals.size()));

    StmtRel check(lines, db.get(), "C");
    ASSERT_EQ(check.Open(), 0);
    ASSERT_EQ(check.Start(), 0);
    for (const std::string& original : originals) {
        ASSERT_EQ(check.ReadNext(), 0);
        std::string changed = original;
        changed[kLineLength - 1] ^= 0x01;
        EXPECT_EQ(Record(check), changed);
    }
    EXPECT_EQ(check.ReadNext(), 110);
}

// A table read whole (into a sort) reads ahead in batches that grow past a
// small BatchReads; other scans keep to it. Either way every record comes,
// as reading one by one gives it. Read-ahead off stays off.
TEST_F(ReadAheadTest, AScanReadWholeGrowsItsBatchesPastBatchReads)
{
    Connect();
    auto scanAll = [&](bool whole, int* calls) {
        StmtRel scan(lines, db.get(), "S");
        std::vector<std::string> got;
        EXPECT_EQ(scan.Open(), 0);
        scan.ReadWholeScans(whole);
        EXPECT_EQ(scan.Start(), 0);
        const int before = Operations("X_fetch");
        std::int32_t s = 0;
        while ((s = scan.ReadNext()) == 0)
            got.push_back(Record(scan));
        EXPECT_EQ(s, 110);
        *calls = Operations("X_fetch") - before;
        return got;
    };
    int calls = 0;
    db->batchReads = 0;
    const std::vector<std::string> expected = scanAll(false, &calls);
    ASSERT_GE(expected.size(), 50u);
    const int records = static_cast<int>(expected.size());
    struct Case {
        bool whole;
        std::int32_t batchReads;
        int leastCalls, mostCalls; // X_fetch calls of the scan
    } cases[] = {
        {false, 2, records / 2, records},
        {true, 2, 1, 6},
        {true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.whole ? "whole" : "not whole") + ", BatchReads " +
            std::to_string(c.batchReads));
        db->batchReads = c.batchReads;
        EXPECT_EQ(scanAll(c.whole, &calls), expected);
        EXPECT_GE(calls, c.leastCalls);
        EXPECT_LE(calls, c.mostCalls);
    }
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
