// SQLGetInfo and IsDriverReadOnly: every information type with its value,
// every kind with buffers of the right size, too small and absent, unknown
// types, and the diagnostics left on the connection.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "odbc/driver_info.h"
#include "odbc/odbc_api.h"

namespace {

// The documented answers, by kind.
const std::map<std::uint16_t, std::string> kTexts = {
    {6, "CALVODBC.DLL"},
    {7, "5.00.0799"},
    {13, "CALVODBC"},
    {17, "Zovave"},
    {18, "4.00.0000"},
    {45, "TABLE"},
    {77, "02.50"},
    {16, ""},
    {39, ""},
    {40, ""},
    {41, ""},
    {42, ""},
    {47, ""},
    {89, ""},
    {94, ""},
    {19, "Y"},
    {38, "Y"},
    {87, "Y"},
    {103, "Y"},
    {11, "N"},
    {20, "N"},
    {21, "N"},
    {25, "N"},
    {27, "N"},
    {36, "N"},
    {37, "N"},
    {73, "N"},
    {90, "N"},
    {111, "N"},
    {113, "N"},
    {14, "\\"},
    {29, " "},
};

// Information types whose answer is a 16-bit value; checkNumbers probes each one with a 2-byte
// buffer and every smaller size.
const std::map<std::uint16_t, std::int16_t> kShorts = {
    {0, 0},
    {1, 0},
    {9, 2},
    {12, 0},
    {15, 1},
    {22, 1},
    {23, 2},
    {24, 2},
    {28, 1},
    {30, 30},
    {35, 30},
    {46, 4},
    {74, 2},
    {75, 0},
    {84, 0},
    {85, 0},
    {88, 2},
    {93, 1},
    {97, 0},
    {98, 0},
    {99, 0},
    {100, 0},
    {101, 0},
    {106, 0},
    {107, 30},
    {114, 0},
    {65000, 2},
    {65001, 0},
};

// Information types with 32-bit answers. They are built by a function because a range of
// conversion types is filled in by loops.
std::map<std::uint16_t, std::int32_t> longs()
{
    std::map<std::uint16_t, std::int32_t> values = {
        {8, 15},
        {26, 1},
        {43, 3},
        {44, 1},
        {48, 1},
        {49, 13170671},
        {50, 294009},
        {51, 0},
        {52, 0},
        {72, 1},
        {78, 6},
        {79, 0},
        {80, 0},
        {81, 11},
        {82, 0},
        {83, 0},
        {86, 0},
        {91, 0},
        {92, 0},
        {95, 2},
        {96, 0},
        {102, 250},
        {104, 32767},
        {105, 0},
        {108, 32767},
        {109, 0},
        {110, 0},
        {112, 0},
    };
    // SQL_CONVERT_xxx: CHAR, DECIMAL, DOUBLE, FLOAT, INTEGER, NUMERIC, REAL and
    // SMALLINT convert to CHAR and VARCHAR; the other types to nothing.
    for (std::uint16_t type = 53; type <= 71; ++type)
        values[type] = 0;
    // This loop overwrites the 0 that the first loop set for these eight types, so the two loops
    // must run in this order.
    for (std::uint16_t type : {56, 58, 59, 60, 61, 63, 64, 65})
        values[type] = 129;
    return values;
}

// Types that succeed without writing a byte or setting the length.
const std::vector<std::uint16_t> kNoValue = {10, 76};
// Its value is written as 4 or 2 bytes depending on the buffer size, so it is tested on its own.
constexpr std::uint16_t kOuterJoins = 115;

// The connection's dsn is set to "Payroll" so that SQL_DATA_SOURCE_NAME has a known answer without
// connecting.
class DriverInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        DelError(nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        static_cast<DataBase*>(dbc)->dsn = "Payroll";
    }
    void TearDown() override
    {
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        DelError(nullptr, nullptr, nullptr);
    }

    // The state of the newest diagnostic on the connection, "none" when none.
    std::string state()
    {
        char sqlState[6] = {};
        std::int32_t native = 0;
        std::int16_t length = 0;
        // A null message buffer of size 0 asks for the state alone; a nonzero return means no
        // diagnostic is queued.
        if (SQLError(nullptr, dbc, nullptr, sqlState, &native, nullptr, 0, &length) != 0)
            return "none";
        return sqlState;
    }

    PObject* env = nullptr;
    PObject* dbc = nullptr;
};

// A buffer filled with a marker byte, so that writes past the allowed size show.
struct Buffer {
    // 64 bytes holds every answer in these tables with room to spare, so writes past the allowed
    // size land inside the buffer.
    unsigned char bytes[64];
    // Every byte starts as 0xEE, so any byte that differs was written by the call.
    Buffer() { std::memset(bytes, 0xEE, sizeof bytes); }
    bool untouchedFrom(std::size_t from) const
    {
        for (std::size_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != 0xEE)
                return false;
        return true;
    }
};

TEST_F(DriverInfo, TextsWholeCutAndAbsent)
{
    std::map<std::uint16_t, std::string> texts = kTexts;
    // The data source name is added only to this copy, because its answer comes from the
    // connection, not from the fixed table.
    texts[SQL_DATA_SOURCE_NAME] = "Payroll";
    for (const auto& [type, value] : texts) {
        const auto n = static_cast<std::int16_t>(value.size());
        // Room for the text and its NUL.
        Buffer whole;
        std::int16_t length = -9;
        // A size of n + 1 fits the text and its NUL. The length reported is n, without the NUL.
        EXPECT_EQ(SQLGetInfo(dbc, type, whole.bytes, n + 1, &length), SQL_SUCCESS) << type;
        EXPECT_EQ(reinterpret_cast<const char*>(whole.bytes), value) << type;
        EXPECT_EQ(length, n) << type;
        EXPECT_TRUE(whole.untouchedFrom(value.size() + 1)) << type;
        EXPECT_EQ(state(), "none") << type;

        // One byte short of that: cut, with the whole length reported; a
        // single byte gets a lone NUL (an empty text fits there whole).
        for (std::int16_t size : {static_cast<std::int16_t>(n), std::int16_t {1}}) {
            // For "TABLE", n is 5: a size of 5 receives "TABL" and a NUL, and a size of 1 receives
            // a lone NUL; both return 1 with length 5. For an empty text n is 0, so both sizes are
            // skipped.
            if (size < 1 || size > n)
                continue;
            Buffer cut;
            length = -9;
            EXPECT_EQ(SQLGetInfo(dbc, type, cut.bytes, size, &length), 1) << type << "/" << size;
            EXPECT_EQ(reinterpret_cast<const char*>(cut.bytes), value.substr(0, size - 1))
                << type << "/" << size;
            EXPECT_EQ(length, n) << type << "/" << size;
            EXPECT_TRUE(cut.untouchedFrom(size)) << type << "/" << size;
            // Each truncation leaves 01004 on the connection, and the return value is 1 rather
            // than SQL_SUCCESS.
            EXPECT_EQ(state(), "01004") << type << "/" << size;
        }

        // No room at all: nothing written, still cut.
        Buffer none;
        length = -9;
        EXPECT_EQ(SQLGetInfo(dbc, type, none.bytes, 0, &length), 1) << type;
        EXPECT_TRUE(none.untouchedFrom(0)) << type;
        EXPECT_EQ(length, n) << type;
        EXPECT_EQ(state(), "01004") << type;

        // No buffer: only the length.
        length = -9;
        // A null buffer with size 0 is a length query and returns plain success. A real buffer of
        // size 0 is reported as truncated instead.
        EXPECT_EQ(SQLGetInfo(dbc, type, nullptr, 0, &length), SQL_SUCCESS) << type;
        EXPECT_EQ(length, n) << type;
        // No length pointer.
        Buffer noLength;
        EXPECT_EQ(SQLGetInfo(dbc, type, noLength.bytes, 64, nullptr), SQL_SUCCESS) << type;
        EXPECT_EQ(reinterpret_cast<const char*>(noLength.bytes), value) << type;
    }
}

TEST_F(DriverInfo, TheDbmsNameInAFourByteBuffer)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    std::int16_t length = 0;
    // The six-character name in 4 bytes keeps three characters and a NUL, and the length reports
    // all 6.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, buffer, sizeof buffer, &length), 1);
    EXPECT_STREQ(buffer, "Zov");
    EXPECT_EQ(length, 6);
    char state[6] = {};
    char message[128] = {};
    std::int32_t native = 0;
    std::int16_t messageLength = 0;
    ASSERT_EQ(
        SQLError(nullptr, dbc, nullptr, state, &native, message, sizeof message, &messageLength),
        SQL_SUCCESS);
    EXPECT_STREQ(state, "01004");
    EXPECT_STREQ(message, "[Calvora][CalvoraORLA driver]Data truncated column");
}

// Each number is tried at its exact size, in a larger buffer, at every smaller size down to 0, and
// with a null buffer.
template <class T>
void checkNumbers(PObject* dbc, const std::map<std::uint16_t, T>& values,
    const std::function<std::string()>& state)
{
    constexpr auto size = static_cast<std::int16_t>(sizeof(T));
    for (const auto& [type, value] : values) {
        Buffer exact;
        std::int16_t length = -9;
        EXPECT_EQ(SQLGetInfo(dbc, type, exact.bytes, size, &length), SQL_SUCCESS) << type;
        T read {};
        std::memcpy(&read, exact.bytes, sizeof read);
        EXPECT_EQ(read, value) << type;
        // The length is sizeof(T) whatever the buffer size; a 64-byte buffer still receives only
        // sizeof(T) bytes.
        EXPECT_EQ(length, size) << type;
        EXPECT_TRUE(exact.untouchedFrom(sizeof(T))) << type;
        EXPECT_EQ(state(), "none") << type;

        // A larger buffer takes the same bytes.
        Buffer large;
        EXPECT_EQ(SQLGetInfo(dbc, type, large.bytes, 64, nullptr), SQL_SUCCESS) << type;
        EXPECT_TRUE(large.untouchedFrom(sizeof(T))) << type;

        // Every smaller buffer, down to none, is refused without a write.
        for (std::int16_t small = 0; small < size; ++small) {
            Buffer refused;
            length = -9;
            EXPECT_EQ(SQLGetInfo(dbc, type, refused.bytes, small, &length), SQL_ERROR)
                << type << "/" << small;
            EXPECT_TRUE(refused.untouchedFrom(0)) << type << "/" << small;
            EXPECT_EQ(length, size) << type << "/" << small;
            EXPECT_EQ(state(), "22003") << type << "/" << small;
        }

        length = -9;
        EXPECT_EQ(SQLGetInfo(dbc, type, nullptr, 0, &length), SQL_SUCCESS) << type;
        EXPECT_EQ(length, size) << type;
    }
}

TEST_F(DriverInfo, SixteenBitNumbers)
{
    checkNumbers<std::int16_t>(dbc, kShorts, [this] { return state(); });
}

TEST_F(DriverInfo, ThirtyTwoBitNumbers)
{
    checkNumbers<std::int32_t>(dbc, longs(), [this] { return state(); });
}

TEST_F(DriverInfo, TheMaximumRowSizeInATwoByteBuffer)
{
    std::int32_t value = 0;
    // A 32-bit answer offered 2 bytes is refused, and the variable keeps its 0.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_MAX_ROW_SIZE, &value, 2, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "22003");
    EXPECT_EQ(value, 0);
}

TEST_F(DriverInfo, TypesWithoutAValue)
{
    for (std::uint16_t type : kNoValue) {
        Buffer buffer;
        std::int16_t length = -9;
        // Nothing is written and the length keeps its -9, even though the call succeeds.
        EXPECT_EQ(SQLGetInfo(dbc, type, buffer.bytes, 64, &length), SQL_SUCCESS) << type;
        EXPECT_TRUE(buffer.untouchedFrom(0)) << type;
        EXPECT_EQ(length, -9) << type;
        EXPECT_EQ(SQLGetInfo(dbc, type, buffer.bytes, 0, &length), SQL_SUCCESS) << type;
        EXPECT_EQ(state(), "none") << type;
    }
}

TEST_F(DriverInfo, OuterJoinCapabilitiesBySize)
{
    struct Case {
        std::int16_t size;
        std::size_t written; // bytes of the value written
        std::int16_t length;
    };
    // Sizes of 4 or more receive the 4-byte value 11 with length 4, and sizes 2 and 3 receive the
    // 2-byte value 11 with length 2. Below 2 nothing is written and the length is 4. Every case
    // succeeds with no diagnostic, unlike the other numbers.
    const Case cases[] = {{64, 4, 4}, {4, 4, 4}, {3, 2, 2}, {2, 2, 2}, {1, 0, 4}, {0, 0, 4}};
    for (const Case& c : cases) {
        Buffer buffer;
        std::int16_t length = -9;
        EXPECT_EQ(SQLGetInfo(dbc, kOuterJoins, buffer.bytes, c.size, &length), SQL_SUCCESS)
            << c.size;
        EXPECT_EQ(length, c.length) << c.size;
        EXPECT_TRUE(buffer.untouchedFrom(c.written)) << c.size;
        if (c.written == 4) {
            std::int32_t value = 0;
            std::memcpy(&value, buffer.bytes, 4);
            EXPECT_EQ(value, 11) << c.size;
        } else if (c.written == 2) {
            std::int16_t value = 0;
            std::memcpy(&value, buffer.bytes, 2);
            EXPECT_EQ(value, 11) << c.size;
        }
        EXPECT_EQ(state(), "none") << c.size;
    }
}

TEST_F(DriverInfo, EveryOtherTypeIsUnknown)
{
    // The known types fill 0 to 115 apart from seven gaps, giving 109 types, plus 65000 and 65001;
    // every other value in 0 to 65535 must be unknown.
    const auto numbers = longs();
    std::int32_t unknown = 0;
    // A 32-bit counter is used because a 16-bit one would wrap at 65535 and the loop would never
    // end.
    for (std::uint32_t t = 0; t <= 0xFFFF; ++t) {
        const auto type = static_cast<std::uint16_t>(t);
        // Known types and the two without a value are skipped; only the rest must fail.
        if (type == SQL_DATA_SOURCE_NAME || type == kOuterJoins || kTexts.count(type) != 0 ||
            kShorts.count(type) != 0 || numbers.count(type) != 0 || type == 10 || type == 76)
            continue;
        Buffer buffer;
        std::int16_t length = -9;
        ASSERT_EQ(SQLGetInfo(dbc, type, buffer.bytes, 64, &length), SQL_ERROR) << type;
        ASSERT_TRUE(buffer.untouchedFrom(0)) << type;
        ASSERT_EQ(length, -9) << type;
        ASSERT_EQ(state(), "S1096") << type;
        ++unknown;
    }
    // 3 to 5 and 31 to 34 are the gaps below 116.
    EXPECT_EQ(unknown, 65536 - 116 - 2 + 7);
}

// GetInfoValue takes the data source name as an argument and returns its outcome instead of
// queuing diagnostics. A null name gives an empty text of length 0.
TEST_F(DriverInfo, TheValueFunctionNeedsNoConnection)
{
    char buffer[32] = {};
    std::int16_t length = 0;
    const InfoOutcome named =
        GetInfoValue(SQL_DATA_SOURCE_NAME, "Sales", buffer, sizeof buffer, &length);
    EXPECT_EQ(named.result, 0);
    EXPECT_EQ(named.error, 0);
    EXPECT_STREQ(buffer, "Sales");
    const InfoOutcome absent =
        GetInfoValue(SQL_DATA_SOURCE_NAME, nullptr, buffer, sizeof buffer, &length);
    EXPECT_EQ(absent.result, 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0);
    // The name in 3 bytes gives result 1 with error 2, and an unknown type gives result -1 with
    // error 26.
    const InfoOutcome cut = GetInfoValue(SQL_DBMS_NAME, nullptr, buffer, 3, &length);
    EXPECT_EQ(cut.result, 1);
    EXPECT_EQ(cut.error, 2);
    const InfoOutcome unknown = GetInfoValue(200, nullptr, buffer, sizeof buffer, &length);
    EXPECT_EQ(unknown.result, -1);
    EXPECT_EQ(unknown.error, 26);
    EXPECT_EQ(Errs().Count(), 0) << "nothing is queued without a connection";
    EXPECT_EQ(IsDriverReadOnly(), 0);
}

TEST_F(DriverInfo, AnUnknownTypeAndTheNextCallClearingIt)
{
    char buffer[8] = {};
    EXPECT_EQ(SQLGetInfo(dbc, 200, buffer, sizeof buffer, nullptr), SQL_ERROR);
    // LookError returns -1 after the failed call. The successful call that follows leaves no
    // diagnostic, so a new SQLGetInfo call drops the previous one.
    EXPECT_EQ(LookError(nullptr, static_cast<DataBase*>(dbc), nullptr), -1);
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, buffer, sizeof buffer, nullptr), SQL_SUCCESS);
    EXPECT_EQ(state(), "none");
}

} // namespace
