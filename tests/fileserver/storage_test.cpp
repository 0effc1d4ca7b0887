// Storage engine: keys in byte order, duplicates in insertion order, record
// sizes, start modes, reading both ways, and what stays after a crash.
#include "fileserver/cursor.h"
#include "fileserver/storage_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

using namespace brindle;

namespace {

// Records of 12 bytes: primary key at 0..3, an alternate key with duplicates at 4..5
// (split in two segments: byte 5 then byte 4), payload 6..11; minimum size 8.
FileLayout testLayout()
{
    FileLayout l;
    l.minSize = 8;
    l.maxSize = 12;
    l.keys.push_back({false, {{4, 0}}});
    l.keys.push_back({true, {{1, 5}, {1, 4}}});
    return l;
}

std::vector<std::uint8_t> rec(const std::string& s)
{
    return {s.begin(), s.end()};
}
std::string str(const std::vector<std::uint8_t>& v)
{
    return {v.begin(), v.end()};
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int code = 0;
        ASSERT_EQ(StorageFile::create(path, testLayout(), {}, code), kOk);
        Status s;
        file = StorageFile::open(path, {}, s, code);
        ASSERT_TRUE(file) << s;
    }
    // Reads in a direction until the end; returns the primary keys seen.
    std::string scan(Cursor& c, Direction d)
    {
        std::string seen;
        const FoundRecord* r = nullptr;
        Status s;
        while ((s = c.peek(*file, d, r)) == kOk) {
            seen += r->primary + " ";
            c.accept();
        }
        EXPECT_EQ(s, kEndOfFile);
        c.hitEnd(d);
        return seen;
    }
    brindle_test::TempDir dir;
    std::string path = dir.file("data.ix");
    std::unique_ptr<StorageFile> file;
};

TEST_F(StorageTest, DuplicatesKeepInsertionOrderBothWays)
{
    for (const char* r :
        {"0003XA......", "0001YA..", "0002XA......", "0004XB......", "0005XA......"})
        ASSERT_EQ(file->insert(rec(r)), kOk);
    Cursor c;
    FoundRecord f;
    ASSERT_EQ(c.start(*file, 1, "AX", false, f), kOk);
    EXPECT_EQ(scan(c, Direction::Next), "0003 0002 0005 0001 0004 ");
    EXPECT_EQ(scan(c, Direction::Previous), "0004 0001 0005 0002 0003 ");
    // A rewrite that keeps the alternate value keeps the place; one that moves
    // the record to another value puts it last among that value's duplicates.
    ASSERT_EQ(file->rewrite(rec("0003XA!!!!!!")), kOk);
    ASSERT_EQ(file->rewrite(rec("0002YA..")), kOk);
    ASSERT_EQ(c.start(*file, 1, "AX", false, f), kOk);
    EXPECT_EQ(str(f.data), "0003XA!!!!!!");
    EXPECT_EQ(scan(c, Direction::Next), "0003 0005 0001 0002 0004 ");
}

TEST_F(StorageTest, RecordSizesAndDuplicatePrimaryKey)
{
    struct Case {
        const char* record;
        Status want;
    } cases[] = {
        {"0001AA..", kOk},     // minimum size
        {"0002AA......", kOk}, // maximum size
        {"0003AA.", kBadRecordSize},
        {"0004AA.......", kBadRecordSize},
        {"0001BB..", kDuplicateKey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file->insert(rec(c.record)), c.want) << c.record;
    std::int64_t n = 0;
    ASSERT_EQ(file->count(n), kOk);
    EXPECT_EQ(n, 2);
    FoundRecord f;
    ASSERT_EQ(file->find(0, Seek::Equal, "0002", 0, f), kOk);
    EXPECT_EQ(str(f.data), "0002AA......");
    EXPECT_EQ(file->rewrite(rec("0009AA..")), kNoRecord);
    EXPECT_EQ(file->erase("0001"), kOk);
    EXPECT_EQ(file->erase("0001"), kNoRecord);
}

TEST_F(StorageTest, StartModesBetweenAndBeyondKeys)
{
    for (const char* r : {"0010AA..", "0020AA..", "0030AA.."})
        ASSERT_EQ(file->insert(rec(r)), kOk);
    struct Case {
        std::string key;
        bool atMost;
        Status want;
        const char* first; // primary key the following read-next returns
    } cases[] = {
        {"0000", false, kOk, "0010"},
        {"0010", false, kOk, "0010"},
        {"0015", false, kOk, "0020"},
        {"0031", false, kNoRecord, ""},
        {"0015", true, kOk, "0010"},
        {"0030", true, kOk, "0030"},
        {"9999", true, kOk, "0030"},
        {"0009", true, kNoRecord, ""},
        {"002", false, kOk, "0020"}, // leading part of the key
        {"002", true, kOk, "0020"},  // last key starting with "002" or below
        {"\xff\xff", true, kOk, "0030"},
    };
    for (const auto& c : cases) {
        Cursor cur;
        FoundRecord f;
        const FoundRecord* p = nullptr;
        EXPECT_EQ(cur.start(*file, 0, c.key, c.atMost, f), c.want) << c.key << " " << c.atMost;
        Status s = cur.peek(*file, Direction::Next, p);
        if (c.want == kOk) {
            ASSERT_EQ(s, kOk);
            EXPECT_EQ(p->primary, c.first) << c.key;
        } else {
            EXPECT_EQ(s, kNoRecord) << "a failed start leaves no position";
        }
    }
}

TEST_F(StorageTest, ReadingAfterOpenAtTheEndsAndAfterStart)
{
    for (const char* r : {"0010AA..", "0020AA..", "0030AA.."})
        ASSERT_EQ(file->insert(rec(r)), kOk);
    Cursor c;
    FoundRecord f;
    const FoundRecord* p = nullptr;
    ASSERT_EQ(c.peek(*file, Direction::Previous, p), kOk);
    EXPECT_EQ(p->primary, "0030") << "previous right after open gives the last record";
    EXPECT_EQ(scan(c, Direction::Next), "0010 0020 0030 ");
    EXPECT_EQ(c.peek(*file, Direction::Next, p), kEndOfFile);
    ASSERT_EQ(c.peek(*file, Direction::Previous, p), kOk);
    EXPECT_EQ(p->primary, "0030");
    // After a start mode 8 the found record comes first whichever way we read.
    ASSERT_EQ(c.start(*file, 0, "0025", true, f), kOk);
    ASSERT_EQ(c.peek(*file, Direction::Previous, p), kOk);
    EXPECT_EQ(p->primary, "0020");
    // The position survives the deletion of the current record.
    c.accept();
    ASSERT_EQ(file->erase("0020"), kOk);
    ASSERT_EQ(c.peek(*file, Direction::Next, p), kOk);
    EXPECT_EQ(p->primary, "0030");
}

TEST_F(StorageTest, RecordsReadAheadFollowWritesAndRollback)
{
    for (const char* r : {"0010AA..", "0020AA..", "0030AA..", "0040AA.."})
        ASSERT_EQ(file->insert(rec(r)), kOk);
    Cursor c;
    const FoundRecord* p = nullptr;
    ASSERT_EQ(c.peek(*file, Direction::Next, p), kOk);
    c.accept();
    ASSERT_EQ(file->erase("0020"), kOk);
    ASSERT_EQ(file->rewrite(rec("0030BB!!")), kOk);
    ASSERT_EQ(c.peek(*file, Direction::Next, p), kOk);
    EXPECT_EQ(str(p->data), "0030BB!!")
        << "the deleted record is skipped, the rewritten one is fresh";
    c.accept();
    ASSERT_EQ(file->begin(), kOk);
    ASSERT_EQ(file->insert(rec("0035AA..")), kOk);
    ASSERT_EQ(c.peek(*file, Direction::Next, p), kOk);
    EXPECT_EQ(p->primary, "0035") << "the transaction's own write is seen";
    ASSERT_EQ(file->rollback(), kOk);
    ASSERT_EQ(c.peek(*file, Direction::Next, p), kOk);
    EXPECT_EQ(p->primary, "0040") << "and is gone after the rollback";
}

// A long read, served in ever larger read-ahead steps, while another
// connection of the process writes ahead of it: every record comes exactly as
// committed when it is read, with the file read through a memory map and
// without. Records differ in length, so that a reused buffer showing bytes of
// an earlier record would be seen.
TEST_F(StorageTest, LongReadsFollowAnotherConnectionsWrites)
{
    const int n = 1500;
    std::map<std::string, std::string> want;
    auto image = [](int i, char tag) {
        char key[8];
        std::snprintf(key, sizeof key, "%04d", i);
        return std::string(key) + "AA" + std::string(std::size_t(2 + i % 7 / 2), tag);
    };
    ASSERT_EQ(file->begin(), kOk);
    for (int i = 0; i < n; ++i) {
        want[image(i, '.').substr(0, 4)] = image(i, '.');
        ASSERT_EQ(file->insert(rec(image(i, '.'))), kOk);
    }
    ASSERT_EQ(file->commit(), kOk);
    struct Case {
        std::int64_t mmapBytes;
        Direction dir;
    } cases[] = {{0, Direction::Next}, {std::int64_t(1) << 30, Direction::Next},
        {0, Direction::Previous}, {std::int64_t(1) << 30, Direction::Previous}};
    int round = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message()
            << "mmap " << t.mmapBytes << " forwards " << (t.dir == Direction::Next));
        StorageOptions options;
        options.mmapBytes = t.mmapBytes;
        Status s;
        int code = 0;
        auto reader = StorageFile::open(path, options, s, code);
        auto writer = StorageFile::open(path, options, s, code);
        ASSERT_TRUE(reader && writer);
        auto shared = std::make_shared<std::atomic<std::uint64_t>>(0);
        reader->shareVersion(shared);
        writer->shareVersion(shared);
        const bool fwd = t.dir == Direction::Next;
        // The k-th record in reading order. Those changed lie among the
        // records read ahead when the writes come; each round changes others.
        auto at = [&](int k) { return fwd ? k : n - 1 - k; };
        const int b = 10 * round;
        const char tag = char('a' + round++);
        Cursor c;
        std::vector<std::string> got;
        const FoundRecord* p = nullptr;
        while ((s = c.peek(*reader, t.dir, p)) == kOk) {
            const std::span<const std::uint8_t> data = c.accept();
            got.emplace_back(data.begin(), data.end());
            if (got.size() == 700) {
                // One record rewritten longer, one shorter, one deleted, one added.
                const std::string longer = image(at(800 + b), tag).substr(0, 6) + "xxxxxx";
                const std::string shorter = image(at(801 + b), tag).substr(0, 6) + "yy";
                const std::string added =
                    image(at(850 + b), tag).substr(0, 3) + "AAA" + std::string(2, tag);
                for (const std::string& r : {longer, shorter}) {
                    ASSERT_EQ(writer->rewrite(rec(r)), kOk);
                    want[r.substr(0, 4)] = r;
                }
                ASSERT_EQ(writer->insert(rec(added)), kOk);
                want[added.substr(0, 4)] = added;
                const std::string gone = image(at(900 + b), '.').substr(0, 4);
                ASSERT_EQ(writer->erase(gone), kOk);
                want.erase(gone);
            }
        }
        EXPECT_EQ(s, kEndOfFile);
        std::vector<std::string> expected;
        for (auto& [key, r] : want)
            expected.push_back(r);
        if (!fwd)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(StorageTest, RollbackUndoesAndLayoutIsStoredInTheFile)
{
    ASSERT_EQ(file->insert(rec("0001AA..")), kOk);
    ASSERT_EQ(file->begin(), kOk);
    ASSERT_EQ(file->insert(rec("0002AA..")), kOk);
    ASSERT_EQ(file->erase("0001"), kOk);
    ASSERT_EQ(file->rollback(), kOk);
    std::int64_t n = 0;
    ASSERT_EQ(file->count(n), kOk);
    EXPECT_EQ(n, 1);
    file.reset();
    Status s;
    int code;
    auto again = StorageFile::open(path, {}, s, code);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->layout().minSize, 8u);
    ASSERT_EQ(again->layout().keys.size(), 2u);
    EXPECT_EQ(keyText(again->layout().keys[1]), "2,1,1,5,1,4");
    EXPECT_EQ(StorageFile::create(path, testLayout(), {}, code), kFileExists);
}

TEST(StorageOpen, RefusesFilesThatAreNotIndexedFiles)
{
    brindle_test::TempDir dir;
    dir.write("plain.txt", "hello, not a database\n");
    Status s;
    int code;
    EXPECT_FALSE(StorageFile::open(dir.file("plain.txt"), {}, s, code));
    EXPECT_EQ(s, kStorageError);
    EXPECT_FALSE(StorageFile::open(dir.file("missing"), {}, s, code));
    EXPECT_EQ(s, kFileNotFound);
}

TEST(KeyText, ParsesOnlyWellFormedDescriptions)
{
    auto k = parseKeyText("2,1,4,0,2,10");
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->duplicates);
    ASSERT_EQ(k->segments.size(), 2u);
    EXPECT_EQ(k->segments[1].offset, 10u);
    for (const char* bad :
        {"", "1,0,4", "1,2,4,0", "2,0,4,0", "1,0,4,0,", "x", "1,0,4,0,1,1", "0,0"})
        EXPECT_FALSE(parseKeyText(bad)) << bad;
}

} // namespace
