// The external sort: order of every storage type (decoded, not by bytes) in
// both directions, NULLs, stability, spilling to runs and merging them,
// reading forwards and backwards, the run files' mode and lifetime, and
// failures to create run files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "exec/ord_criteria.h"
#include "exec/sort.h"
#include "values/binary_field.h"
#include "values/machine_field.h"
#include "values/packed.h"
#include "values/zoned.h"

namespace {

namespace fs = std::filesystem;

// Sentinel for a NULL value in the value lists. NullOr turns it into a set null indicator, and the
// two SQL cases turn it into their own NULL image. As the smallest int64 it also makes the
// expected order put NULL first ascending and last descending.
constexpr std::int64_t kNull = INT64_MIN;

// A run of `digits` digits for a value.
values::DigitRun Run(std::int64_t value, int digits)
{
    // The magnitude and the sign go to RunFromUnsigned separately: -12345 with 6 digits becomes
    // magnitude 12345 with negative set. kNull never gets here, because every case that calls Run
    // does so only through NullOr.
    values::DigitRun run;
    const bool negative = value < 0;
    values::RunFromUnsigned(
        static_cast<std::uint64_t>(negative ? -value : value), negative, digits, run);
    return run;
}

// One column type under test: how a value is stored in `length` bytes. Variant
// 0 or 1 picks one of two storage conventions for the same value. A NULL value
// sets the null indicator unless the type has a NULL image of its own.
struct TypeCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    DataType type;
    SignType sign;
    // Bytes of the column. The order test places the null indicator right after it, at offset
    // `length`.
    std::int32_t length;
    // Date format given to the criterion, or nullptr for a plain number.
    const char* mask;
    // kNumbers or kDates. Duplicates in either test stability.
    std::vector<std::int64_t> values;
    // Writes `value` in storage convention `variant` into `out`. It sets `null` instead when the
    // value is kNull and the type has no NULL image of its own.
    std::function<void(std::int64_t value, int variant, std::uint8_t* out, std::uint8_t& null)>
        store;
};

// Holds pairs of equal values (-5, 0, 7 and kNull twice each) and the extremes ±99999. Every
// number fits in the six digits the zoned cases use.
const std::vector<std::int64_t> kNumbers = {
    -5, 3, -10, 0, 7, kNull, -5, 12345, -12345, 0, 7, -99999, 99999, kNull, 1, -1};
// Dates as YYYYMMDD integers, so integer order is date order. Neighbouring days across a year end
// (19991230, 19991231, 20000101) and a duplicate 20240115 check that the decoded date, not the
// byte image, decides.
const std::vector<std::int64_t> kDates = {
    20240115, 19991231, kNull, 20240115, 20000101, 20231130, 19991230, 20240116};

// The test records start zero-filled, so a NULL column is left as zero bytes with only its
// indicator set to 1.
void NullOr(std::int64_t value, std::uint8_t& null, const std::function<void()>& store)
{
    if (value == kNull)
        null = 1;
    else
        store();
}

std::vector<TypeCase> TypeCases()
{
    // Variant 0 encodes with plain options and variant 1 with one of the others. The same value
    // thus gets two byte images, and the sort must rank them equal.
    const values::CblOptions plain {};
    const values::CblOptions overpunchM {true, true, false}; // "p".."y", "{" positive
    const values::CblOptions anyOption {true, false, false};
    return {
        {"signed zoned, trailing overpunch", T_ZONED, SIGN_TRAILING, 6, nullptr, kNumbers,
            [=](std::int64_t v, int variant, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    values::EncodeZoned(
                        Run(v, 6), SIGN_TRAILING, variant == 0 ? plain : overpunchM, out);
                });
            }},
        {"signed zoned, leading separate", T_ZONED, SIGN_LEADING_SEPARATE, 7, nullptr, kNumbers,
            [=](std::int64_t v, int, std::uint8_t* out, std::uint8_t& null) {
                // Seven bytes hold a separate sign byte plus six digits, so there is no second
                // variant here.
                NullOr(v, null,
                    [&] { values::EncodeZoned(Run(v, 6), SIGN_LEADING_SEPARATE, plain, out); });
            }},
        {"packed, sign nibbles C, D and F", T_PACKED, SIGN_TRAILING, 4, nullptr, kNumbers,
            [=](std::int64_t v, int variant, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    // Seven digit nibbles plus a sign nibble fill the 4 bytes exactly.
                    values::EncodePacked(Run(v, 7), 4, true, variant == 0 ? plain : anyOption, out);
                });
            }},
        {"digit per byte, signed", T_COMP, SIGN_TRAILING, 7, nullptr, kNumbers,
            [=](std::int64_t v, int variant, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    values::EncodeDigitBytes(
                        Run(v, 6), true, variant == 0 ? plain : anyOption, out);
                });
            }},
        {"binary, signed", T_BINARY, SIGN_TRAILING, 4, nullptr, kNumbers,
            [](std::int64_t v, int, std::uint8_t* out, std::uint8_t& null) {
                // Twenty digits are enough for every value in kNumbers.
                NullOr(v, null, [&] { values::EncodeBinary(Run(v, 20), 4, true, out); });
            }},
        {"native 4 bytes, signed", T_NATIVE4, SIGN_TRAILING, 4, nullptr, kNumbers,
            [](std::int64_t v, int, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] { values::WriteNativeInteger(out, 4, v); });
            }},
        {"SQL integer with its NULL image", T_INTEGER, SIGN_TRAILING, 4, nullptr, kNumbers,
            [](std::int64_t v, int, std::uint8_t* out, std::uint8_t&) {
                // No null indicator is touched: INT32_MIN in the column itself is the NULL, and
                // the sort must rank it lowest like kNull in the expectation.
                values::WriteNativeInteger(out, 4, v == kNull ? INT32_MIN : v);
            }},
        {"double, minus zero equal to zero", T_DOUBLE, SIGN_TRAILING, 8, nullptr, kNumbers,
            [](std::int64_t v, int variant, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    const double x = static_cast<double>(v) / 100.0;
                    // Values are scaled by 1/100. Variant 1 stores the zeros as -0.0, so the four
                    // zero records (two per variant) must compare equal and stay in arrival order.
                    values::WriteDouble(out, (x == 0 && variant == 1) ? -0.0 : x);
                });
            }},
        {"SQL double with its NULL image", T_SQLDOUBLE, SIGN_TRAILING, 8, nullptr, kNumbers,
            [](std::int64_t v, int, std::uint8_t* out, std::uint8_t&) {
                // DBL_MIN is the smallest positive double, not the most negative one. Ranking this
                // NULL below -99999 * 1.5 therefore needs the sort to recognise the NULL image,
                // not compare numerically.
                values::WriteDouble(out, v == kNull ? DBL_MIN : static_cast<double>(v) * 1.5);
            }},
        {"packed date longer than its mask", T_PACKED, SIGN_NONE, 5, "YYYYMMDD", kDates,
            [=](std::int64_t v, int variant, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    // Nine digit nibbles plus a sign nibble make 5 bytes, one digit more than the
                    // 8-character mask.
                    values::EncodePacked(Run(v, 9), 5, true, variant == 0 ? plain : anyOption, out);
                });
            }},
        {"wide packed date", T_PACKED, SIGN_NONE, 40, "YYYYMMDD", kDates,
            [=](std::int64_t v, int, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    // Zero-fills the 40-byte column and places an unsigned 5-byte packed value in
                    // its last 5 bytes (35 to 39).
                    std::memset(out, 0, 40);
                    values::EncodePacked(Run(v, 9), 5, false, plain, out + 35);
                });
            }},
        {"binary date", T_BINARY, SIGN_NONE, 4, "YYYYMMDD", kDates,
            [](std::int64_t v, int, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] { values::EncodeBinary(Run(v, 20), 4, false, out); });
            }},
        {"text date DD/MM/YYYY", T_ALPHA, SIGN_NONE, 10, "DD/MM/YYYY", kDates,
            [](std::int64_t v, int, std::uint8_t* out, std::uint8_t& null) {
                NullOr(v, null, [&] {
                    char text[16];
                    // For example, 20240115 becomes "15/01/2024". Its bytes put the day first, so
                    // only decoding through the mask gives date order. snprintf writes 11 bytes
                    // with the terminator, and only the first 10 are copied.
                    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(v % 100),
                        static_cast<int>(v / 100 % 100), static_cast<int>(v / 10000));
                    std::memcpy(out, text, 10);
                });
            }},
    };
}

// Builds one heap-allocated sort criterion. nullOffset is -1 unless the caller gives one.
OrdCriteria* Criterion(DataType type, SignType sign, std::int32_t offset, std::int32_t length,
    bool descending, std::int32_t nullOffset = -1, const char* mask = nullptr)
{
    auto* c = new OrdCriteria;
    c->type = type;
    c->sign = sign;
    // isSigned follows sign: SIGN_NONE gives 0, and every other placement gives 1.
    c->isSigned = sign != SIGN_NONE ? 1 : 0;
    c->offset = offset;
    c->length = length;
    c->descending = descending ? 1 : 0;
    c->nullOffset = nullOffset;
    // dateFormat is set only when a mask is given. Otherwise it keeps its default.
    if (mask != nullptr)
        c->dateFormat = mask;
    return c;
}

// Reads everything forwards (after SeekStart) or backwards (after SeekEnd).
std::vector<std::vector<std::uint8_t>> ReadAll(Sort& sort, bool backwards)
{
    std::vector<std::vector<std::uint8_t>> out;
    // The seek must succeed before reading. SeekEnd prepares ReadPrev, and SeekStart prepares
    // Read.
    EXPECT_EQ(backwards ? sort.SeekEnd() : sort.SeekStart(), 0);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(sort.RecordLength()));
    for (;;) {
        const std::int32_t status =
            backwards ? sort.ReadPrev(record.data()) : sort.Read(record.data());
        // Any nonzero status ends the loop, but only 110, the end-of-data status seen in the
        // cursor test, is expected.
        if (status != 0) {
            EXPECT_EQ(status, 110);
            break;
        }
        out.push_back(record);
    }
    return out;
}

std::uint32_t SequenceOf(const std::vector<std::uint8_t>& record, std::size_t at)
{
    std::uint32_t n = 0;
    // memcpy reads the sequence number from an unaligned offset in native byte order, the same way
    // it was written.
    std::memcpy(&n, record.data() + at, sizeof n);
    return n;
}

TEST(SortOrder, EveryTypeByValueBothDirectionsInMemoryAndSpilled)
{
    // 13 type cases, two directions and two budgets give 52 separate sorts.
    for (const TypeCase& tc : TypeCases())
        for (const bool descending : {false, true})
            for (const std::int64_t budget : {std::int64_t {0}, std::int64_t {200}}) {
                SCOPED_TRACE(std::string(tc.name) + (descending ? ", descending" : "") +
                    (budget != 0 ? ", spilled" : ""));
                // Record: column, null indicator, sequence number.
                const std::int32_t nullAt = tc.length;
                // For a 6-byte column the layout is: column at 0 to 5, null indicator at 6,
                // sequence number at 7 to 10, and 11 bytes in all.
                const std::int32_t seqAt = tc.length + 1;
                const std::int32_t recordLength = seqAt + 4;
                OrdCriteriaCopyList criteria;
                criteria.AddItem(
                    Criterion(tc.type, tc.sign, 0, tc.length, descending, nullAt, tc.mask));
                // Budget 0 kept everything in memory in the spill test. A 200-byte budget forces
                // runs here even for the shortest records.
                Sort sort(recordLength, &criteria, budget);

                // Every value twice, in both storage conventions.
                std::vector<std::int64_t> written;
                // Every value is written once per variant, giving 32 records from kNumbers or 16
                // from kDates. seq is the record's index in `written`.
                for (int variant = 0; variant < 2; ++variant)
                    for (const std::int64_t v : tc.values) {
                        // Zero-filled, so the null indicator reads 0 (not null) unless store sets
                        // it.
                        std::vector<std::uint8_t> record(static_cast<std::size_t>(recordLength), 0);
                        const auto seq = static_cast<std::uint32_t>(written.size());
                        tc.store(
                            v, variant, record.data(), record[static_cast<std::size_t>(nullAt)]);
                        std::memcpy(record.data() + seqAt, &seq, sizeof seq);
                        ASSERT_EQ(sort.Write(record.data()), 0);
                        written.push_back(v);
                    }
                if (budget != 0) {
                    // 32 records of 11 bytes (352 bytes) exceed the 200-byte budget, so at least
                    // one run must exist.
                    EXPECT_GT(sort.RunCount(), 0);
                }

                // Expected: by value (NULL lowest), equal values in arrival order.
                std::vector<std::uint32_t> expected(written.size());
                for (std::uint32_t i = 0; i < expected.size(); ++i)
                    expected[i] = i;
                // Expected result: sequence numbers stably sorted by the integer written. The two
                // storage variants of one value, and both zero doubles, thus stay in arrival
                // order.
                std::stable_sort(
                    expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                        return descending ? written[a] > written[b] : written[a] < written[b];
                    });
                const auto forwards = ReadAll(sort, false);
                ASSERT_EQ(forwards.size(), written.size());
                std::vector<std::uint32_t> got;
                for (const auto& r : forwards)
                    got.push_back(SequenceOf(r, static_cast<std::size_t>(seqAt)));
                // Only sequence numbers are compared, so a record may keep any byte image as long
                // as it lands in the right place.
                EXPECT_EQ(got, expected);

                const auto backwards = ReadAll(sort, true);
                ASSERT_EQ(backwards.size(), forwards.size());
                // Reading backwards must give exactly the reverse, including the order among equal
                // keys.
                EXPECT_TRUE(std::equal(forwards.begin(), forwards.end(), backwards.rbegin()));
            }
}

TEST(SortOrder, TextUsesTheCollatingTableAndCharStopsAtItsTerminator)
{
    // A table that ranks lower case before upper case.
    unsigned char rank[256];
    // Starts as the identity table. The loop then swaps the ranks of each lower- and upper-case
    // pair.
    for (int c = 0; c < 256; ++c)
        rank[c] = static_cast<unsigned char>(c);
    for (int c = 'a'; c <= 'z'; ++c) {
        // For example, 'a' gets rank 65 (the code of 'A') and 'A' gets 97, so "abc" ranks before
        // "ABC".
        rank[c] = static_cast<unsigned char>('A' + (c - 'a'));
        rank[c - 'a' + 'A'] = static_cast<unsigned char>('a' + (c - 'a'));
    }
    OrdCriteriaCopyList criteria;
    OrdCriteria* alpha = Criterion(T_ALPHA, SIGN_NONE, 0, 3, false);
    alpha->collating = rank;
    criteria.AddItem(alpha);
    // The second criterion covers bytes 3 to 6 as T_CHAR, which ends at its NUL. Bytes after it
    // don't count.
    criteria.AddItem(Criterion(T_CHAR, SIGN_NONE, 3, 4, false));
    Sort sort(7, &criteria);
    // Each literal has 7 meaningful bytes, embedded NULs included, matching the record length.
    for (const char* r : {"ABCx\0zz", "abcb\0\0\0", "ABCx\0aa", "abca\0\0\0"})
        ASSERT_EQ(sort.Write(r), 0);
    std::vector<std::string> got;
    for (const auto& r : ReadAll(sort, false))
        got.emplace_back(reinterpret_cast<const char*>(r.data()), 7);
    // "x\0zz" and "x\0aa" are one value: arrival order stays.
    const std::vector<std::string> expected = {std::string("abca\0\0\0", 7),
        std::string("abcb\0\0\0", 7), std::string("ABCx\0zz", 7), std::string("ABCx\0aa", 7)};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sort.Compare("ABCx\0zz", "ABCx\0aa"), 0);
    // The collated first column decides before the second is looked at, even though 'z' follows
    // 'a'.
    EXPECT_LT(sort.Compare("abcz\0\0\0", "ABCa\0\0\0"), 0);
}

TEST(SortOrder, LongKeysSharingPrefixesMatchAStableSort)
{
    // Record: a 24-byte name whose first 16 bytes few names tell apart, a
    // native key (descending), the sequence number. Many records are equal
    // under both criteria, so the order among them is the order of writing.
    constexpr std::int32_t kName = 24, kKeyAt = 24, kSeqAt = 28, kLength = 32;
    // Several stems share the prefix "MacGillycuddy Ree". Names are cut at 24 bytes, so many
    // records differ only near the end or not at all.
    const char* stems[] = {"MacGillycuddy Reeks ", "MacGillycuddy Ree", "O'Sullivan-Beare ",
        "MacGillycuddy Reeks", "Ua Suilleabhain Beare "};
    auto record = [&](std::uint32_t i) {
        std::vector<std::uint8_t> r(kLength, ' ');
        // For example, i = 1 gives stem 2 and suffix 31, which is "O'Sullivan-Beare 31". The rest
        // of the 24 bytes stay spaces.
        const std::string name = std::string(stems[(i * 7) % 5]) + std::to_string((i * 31) % 40);
        std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), kName));
        // Key i * 13 % 3 is 0, 1 or 2, a tie-breaker with few values.
        values::WriteNativeInteger(r.data() + kKeyAt, 4, static_cast<std::int32_t>(i * 13 % 3));
        std::memcpy(r.data() + kSeqAt, &i, sizeof i);
        return r;
    };
    struct Case {
        const char* name;
        std::uint32_t records;
        std::uint32_t writtenAfterReading; // of them, written after a first full read
        std::int64_t budget;
    } cases[] = {
        {"in memory", 5000, 0, 0},
        {"spilled runs", 5000, 0, 60000},
        {"written after reading, in memory", 5000, 1500, 0},
        {"written after reading, spilled", 5000, 1500, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrdCriteriaCopyList criteria;
        criteria.AddItem(Criterion(T_ALPHA, SIGN_NONE, 0, kName, false));
        criteria.AddItem(Criterion(T_NATIVE4, SIGN_TRAILING, kKeyAt, 4, true));
        Sort sort(kLength, &criteria, c.budget);
        std::vector<std::vector<std::uint8_t>> written;
        for (std::uint32_t i = 0; i < c.records; ++i) {
            // At i = 3500, reads the 3500 records written so far, then keeps writing. The final
            // read must include the later 1500 records sorted in. i > 0 keeps a case with every
            // record written after reading from reading an empty sort.
            if (i == c.records - c.writtenAfterReading && i > 0) {
                ASSERT_EQ(ReadAll(sort, false).size(), i);
            }
            written.push_back(record(i));
            ASSERT_EQ(sort.Write(written.back().data()), 0);
        }
        if (c.budget != 0) {
            EXPECT_GT(sort.RunCount(), 0);
        }
        std::vector<std::uint32_t> expected(written.size());
        for (std::uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            // No collating table is set here, so the expectation is plain byte order on the name.
            // Ties fall to the key descending, then to arrival order.
            const int byName = std::memcmp(written[a].data(), written[b].data(), kName);
            if (byName != 0)
                return byName < 0;
            return values::ReadNativeInteger(written[a].data() + kKeyAt, 4, true) >
                values::ReadNativeInteger(written[b].data() + kKeyAt, 4, true);
        });
        std::vector<std::uint32_t> got;
        for (const auto& r : ReadAll(sort, false))
            got.push_back(SequenceOf(r, kSeqAt));
        EXPECT_EQ(got, expected);
    }
}

// Records of 100 bytes: a 4-byte key (few distinct values, so many duplicates),
// the sequence number, filler.
constexpr std::int32_t kWide = 100;

std::vector<std::uint8_t> WideRecord(std::uint32_t seq, std::int32_t key)
{
    // The filler byte is the low byte of seq, so checking the last byte shows that the whole
    // record travelled with its key.
    std::vector<std::uint8_t> r(kWide, static_cast<std::uint8_t>(seq));
    values::WriteNativeInteger(r.data(), 4, key);
    std::memcpy(r.data() + 4, &seq, sizeof seq);
    return r;
}

TEST(SortSpill, ManyRunsMergeInOrderStablyAndReadBothWays)
{
    struct Case {
        std::int64_t budget;
        int records;
    } cases[] = {{0, 3000}, {256 * 1024, 25000}, {2000, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget));
        OrdCriteriaCopyList criteria;
        criteria.AddItem(Criterion(T_NATIVE4, SIGN_TRAILING, 0, 4, false));
        Sort sort(kWide, &criteria, c.budget);
        std::vector<std::pair<std::int32_t, std::uint32_t>> expected;
        for (int i = 0; i < c.records; ++i) {
            // Keys fall in -48 to 48. For example, i = 1 gives 7919 % 97 = 62 and key 14. With
            // only 97 values, each key repeats many times.
            const std::int32_t key = (i * 7919) % 97 - 48;
            ASSERT_EQ(sort.Write(WideRecord(static_cast<std::uint32_t>(i), key).data()), 0);
            expected.emplace_back(key, static_cast<std::uint32_t>(i));
        }
        if (c.budget == 0) {
            EXPECT_EQ(sort.RunCount(), 0) << "within the budget nothing is spilled";
        } else {
            EXPECT_GT(sort.RunCount(), 0);
        }
        std::stable_sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

        const auto forwards = ReadAll(sort, false);
        // After a full read the runs must have been merged down to one at most.
        EXPECT_LE(sort.RunCount(), 1);
        ASSERT_EQ(forwards.size(), expected.size());
        for (std::size_t i = 0; i < forwards.size(); ++i) {
            const auto key =
                static_cast<std::int32_t>(values::ReadNativeInteger(forwards[i].data(), 4, true));
            ASSERT_EQ(key, expected[i].first) << i;
            ASSERT_EQ(SequenceOf(forwards[i], 4), expected[i].second) << i;
            // Byte 99 is filler derived from the sequence number.
            ASSERT_EQ(forwards[i][99], static_cast<std::uint8_t>(expected[i].second));
        }
        const auto backwards = ReadAll(sort, true);
        ASSERT_EQ(backwards.size(), forwards.size());
        EXPECT_TRUE(std::equal(forwards.begin(), forwards.end(), backwards.rbegin()));
    }
}

TEST(SortSpill, WithoutCriteriaRecordsComeBackAsWritten)
{
    // There are no criteria, and the keys fall as i rises. The 3000-byte budget gives more than
    // one run, and merging them must still return the records in writing order.
    Sort sort(kWide, nullptr, 3000);
    for (std::uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(sort.Write(WideRecord(i, 500 - static_cast<std::int32_t>(i)).data()), 0);
    EXPECT_GT(sort.RunCount(), 1);
    const auto all = ReadAll(sort, false);
    ASSERT_EQ(all.size(), 500u);
    for (std::uint32_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(SequenceOf(all[i], 4), i);
}

TEST(SortCursor, DirectionChangesAndEnds)
{
    // With 500 bytes, the five 100-byte records spill.
    for (const std::int64_t budget : {std::int64_t {0}, std::int64_t {500}}) {
        SCOPED_TRACE(budget);
        OrdCriteriaCopyList criteria;
        criteria.AddItem(Criterion(T_NATIVE4, SIGN_TRAILING, 0, 4, false));
        Sort sort(kWide, &criteria, budget);
        for (std::int32_t k : {3, 1, 2, 5, 4})
            ASSERT_EQ(sort.Write(WideRecord(0, k).data()), 0);
        std::vector<std::uint8_t> r(kWide);
        auto key = [&] { return values::ReadNativeInteger(r.data(), 4, true); };

        ASSERT_EQ(sort.SeekStart(), 0);
        // Reading backwards right after SeekStart finds nothing.
        EXPECT_EQ(sort.ReadPrev(r.data()), 110) << "nothing before the start";
        ASSERT_EQ(sort.Read(r.data()), 0);
        EXPECT_EQ(key(), 1);
        ASSERT_EQ(sort.Read(r.data()), 0);
        ASSERT_EQ(sort.Read(r.data()), 0);
        EXPECT_EQ(key(), 3);
        ASSERT_EQ(sort.ReadPrev(r.data()), 0);
        EXPECT_EQ(key(), 2) << "backwards after forwards: the record before the last read";
        ASSERT_EQ(sort.SeekEnd(), 0);
        // After SeekEnd, a forward read finds nothing, and the first backward read gives the
        // largest key.
        EXPECT_EQ(sort.Read(r.data()), 110) << "nothing after the end";
        ASSERT_EQ(sort.ReadPrev(r.data()), 0);
        EXPECT_EQ(key(), 5);
        // Reading past the end and turning round gives the last record again.
        EXPECT_EQ(sort.Read(r.data()), 110);
        ASSERT_EQ(sort.ReadPrev(r.data()), 0);
        EXPECT_EQ(key(), 5);

        // A record written after reading began is sorted in by the next seek.
        ASSERT_EQ(sort.Write(WideRecord(0, 0).data()), 0);
        ASSERT_EQ(sort.SeekStart(), 0);
        ASSERT_EQ(sort.Read(r.data()), 0);
        // The later record has key 0, the lowest, so it comes first after the seek.
        EXPECT_EQ(key(), 0);
        EXPECT_EQ(ReadAll(sort, false).size(), 6u);
    }
}

TEST(SortMemory, RecordsLargerThanTheBudgetStillGoThrough)
{
    // One 5000-byte record is already over a 10-byte budget, yet Capacity stays 1 so records can
    // still be held.
    Sort sort(5000, nullptr, 10);
    EXPECT_EQ(sort.Capacity(), 1);
    std::vector<std::uint8_t> r(5000);
    for (int i = 0; i < 3; ++i) {
        std::fill(r.begin(), r.end(), static_cast<std::uint8_t>('a' + i));
        ASSERT_EQ(sort.Write(r.data()), 0);
    }
    const auto all = ReadAll(sort, false);
    ASSERT_EQ(all.size(), 3u);
    // The records come back in writing order, and the last byte shows the full 5000 bytes were
    // kept.
    EXPECT_EQ(all[2][4999], 'c');
}

TEST(SortMemory, ACriterionOutsideTheRecordIsPassedOver)
{
    OrdCriteriaCopyList criteria;
    // Bytes 98 to 101 run past the 100-byte record, and the second criterion has an unknown type.
    // Neither orders anything, so arrival order remains.
    criteria.AddItem(Criterion(T_NATIVE4, SIGN_TRAILING, 98, 4, false));
    criteria.AddItem(Criterion(T_UNKNOWN, SIGN_NONE, 0, 4, false));
    Sort sort(kWide, &criteria);
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(sort.Write(WideRecord(i, 9 - static_cast<std::int32_t>(i)).data()), 0);
    const auto all = ReadAll(sort, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(SequenceOf(all[0], 4), 0u);
}

// A fresh TMPDIR for one test.
class SortTempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves the caller's TMPDIR so TearDown can restore it.
        if (const char* old = std::getenv("TMPDIR"))
            saved = old;
        // A directory named after the process id, under the current temporary directory. Removing
        // it first clears what an earlier process with the same id left.
        dir = fs::temp_directory_path() / ("orla-sort-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        // An unset or empty TMPDIR before the test is left unset afterwards.
        if (saved.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", saved.c_str(), 1);
        fs::remove_all(dir);
    }

    // The open descriptors of this process whose file was in `dir`.
    std::vector<int> RunDescriptors() const
    {
        std::vector<int> found;
        // Linux-specific: each entry in /proc/self/fd links to its open file. A file with no name
        // in the directory still shows its former path there, so a prefix match on dir + "/srt"
        // finds run files.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            // Reading a link can fail for a descriptor closed while listing, for example the
            // iterator's own. Such an entry is skipped.
            std::error_code ec;
            const fs::path target = fs::read_symlink(entry.path(), ec);
            if (!ec && target.string().rfind(dir.string() + "/srt", 0) == 0)
                found.push_back(std::stoi(entry.path().filename().string()));
        }
        return found;
    }

    fs::path dir;
    std::string saved;
};

TEST_F(SortTempDirTest, RunFilesArePrivateNamelessAndGoneWithTheSort)
{
    {
        OrdCriteriaCopyList criteria;
        criteria.AddItem(Criterion(T_NATIVE4, SIGN_TRAILING, 0, 4, true));
        // 300 records of 100 bytes against 4000 bytes give more than one run.
        Sort sort(kWide, &criteria, 4000);
        for (std::uint32_t i = 0; i < 300; ++i)
            ASSERT_EQ(sort.Write(WideRecord(i, static_cast<std::int32_t>(i)).data()), 0);
        ASSERT_GT(sort.RunCount(), 1);
        // Together with the descriptor count below, this shows each run is an open file with no
        // directory entry.
        EXPECT_TRUE(fs::is_empty(dir)) << "run files have no name in the directory";
        const std::vector<int> open = RunDescriptors();
        ASSERT_EQ(open.size(), static_cast<std::size_t>(sort.RunCount()));
        for (const int fd : open) {
            struct stat st { };
            ASSERT_EQ(::fstat(fd, &st), 0);
            // Only the owner may read or write a run file.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, ::geteuid());
        }
        const auto all = ReadAll(sort, false);
        ASSERT_EQ(all.size(), 300u);
        // Keys equal the sequence number and are sorted descending, so the last written comes
        // first.
        EXPECT_EQ(SequenceOf(all[0], 4), 299u);
    }
    // Once the sort is gone, no descriptor into the directory remains open.
    EXPECT_TRUE(RunDescriptors().empty()) << "every run file is closed with the sort";
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SortTempDirTest, ARunFileThatCannotBeCreatedIsTheStatusAndMemoryStaysReadable)
{
    ::setenv("TMPDIR", (dir / "missing").c_str(), 1);
    OrdCriteriaCopyList criteria;
    criteria.AddItem(Criterion(T_NATIVE4, SIGN_TRAILING, 0, 4, false));
    Sort sort(kWide, &criteria, 1000);
    const std::int64_t capacity = sort.Capacity();
    // Up to Capacity records fit in memory, and no run file is needed yet.
    for (std::int64_t i = 0; i < capacity; ++i)
        ASSERT_EQ(sort.Write(WideRecord(0, static_cast<std::int32_t>(-i)).data()), 0);
    // The first write that needs a run file returns the creation error. The same value is kept in
    // sort.status.
    EXPECT_EQ(sort.Write(WideRecord(0, 100).data()), ENOENT);
    EXPECT_EQ(sort.status, ENOENT);
    const auto all = ReadAll(sort, false);
    // The records already in memory stay readable. The failed record is not among them.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(capacity));
    // Keys written were 0, -1 and so on down to -(capacity - 1), so ascending order puts the last
    // one written first. For example, capacity 10 gives -9.
    EXPECT_EQ(values::ReadNativeInteger(all[0].data(), 4, true), -(capacity - 1));
}

} // namespace
