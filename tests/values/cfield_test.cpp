// CField: values into the application's C types (with the truncation, range and
// type diagnostics) and parameters into statement values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dates/julian.h"
#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "support/value_column.h"
#include "values/cfield.h"

namespace {

// A statement on a connection of an ODBC 2 environment, as clients see them.
class FakeEnvironment : public DiagEnvironment {
public:
    std::int32_t OdbcVersion() const override { return 2; }
};

class FakeConnection : public DiagConnection {
public:
    explicit FakeConnection(FakeEnvironment* e) : env(e) { }
    DiagEnvironment* DiagEnvironmentOf() const override { return env; }
    FakeEnvironment* env;
};

class FakeStatement : public DiagStatement {
public:
    explicit FakeStatement(FakeConnection* c) : conn(c) { }
    DiagConnection* DiagConnectionOf() const override { return conn; }
    DiagStatement* DiagParent() const override { return nullptr; }
    FakeConnection* conn;
};

using testsupport::Col;

class CFieldTest : public ::testing::Test {
protected:
    // Runs after every test so that diagnostics queued by one test are not what the next test
    // reads through GetError.
    void TearDown() override { DelError(nullptr, nullptr, nullptr); }

    // Each value is owned by a unique_ptr in the vector, so the returned reference stays valid
    // when later calls grow the vector; only the pointers move, never the StmtAttr. A null text
    // skips FromString, and the cases use that for a NULL value.
    StmtAttr& Value(const Col& c, const char* text)
    {
        values.push_back(
            std::make_unique<StmtAttr>(&db, testsupport::ColumnOf(c, "COL"), StmtAttr::kKindNull));
        if (text != nullptr)
            values.back()->FromString(text);
        return *values.back();
    }
    // The state and message of the newest diagnostic of the statement, or "" when none.
    std::string Diagnostic()
    {
        // Five SQLSTATE characters plus a terminator; zero-filled so std::string(state) stops
        // after the state.
        char state[6] = {};
        std::int32_t native = 0;
        char message[200] = {};
        std::int16_t length = 0;
        // A non-zero result means no diagnostic was returned, and the empty string then matches
        // the cases that expect no state, since "".substr(0, 5) is "".
        if (GetError(nullptr, nullptr, &statement, state, &native, message, sizeof message,
                &length) != 0)
            return "";
        // The state comes first, so callers compare substr(0, 5) with the expected state and
        // ignore the message text.
        return std::string(state) + " " + message;
    }

    DataBase db;
    // Members are built in declaration order, so the environment exists before the connection
    // takes its address, and the connection before the statement.
    FakeEnvironment environment;
    FakeConnection connection {&environment};
    FakeStatement statement {&connection};
    std::vector<std::unique_ptr<StmtAttr>> values;
};

struct CharCase {
    const char* what;
    Col col;
    const char* value; // null: a NULL value
    std::int32_t bufferLength;
    std::int32_t rc;
    const char* text;    // what the buffer holds (for a failure: its first byte restored)
    std::int32_t length; // the length word (for a failure: unchanged, 77)
    const char* state;   // the diagnostic queued, "" for none
};

TEST_F(CFieldTest, TextConversionsCutWarnOrFail)
{
    // For example, "abcdefghij" into a 6-byte buffer keeps 5 characters plus the terminator,
    // returns 1 with 01004, and still reports the full length 10. A zero-length buffer gets no
    // bytes: text reports its length with a warning, while a number fails with 22003.
    const CharCase cases[] = {
        {"text cut with a warning", {T_ALPHA, 10}, "abcdefghij", 6, 1, "abcde", 10, "01004"},
        {"text that fits", {T_ALPHA, 10}, "abc", 6, 0, "abc", 3, ""},
        {"text into no buffer: length only", {T_ALPHA, 10}, "abc", 0, 1, "#", 3, "01004"},
        {"number into no buffer", {T_ZONED, 2}, "12", 0, -1, "#", 77, "22003"},
        {"decimal fits with its terminator", {T_PACKED, 5, 0, SIGN_TRAILING}, "12345", 6, 0,
            "12345", 5, ""},
        {"decimal without room for the terminator", {T_PACKED, 5, 0, SIGN_TRAILING}, "12345", 5, -1,
            "#", 77, "22003"},
        {"double re-formatted to fit", {T_SQLDOUBLE, 0}, "123456.789012345", 12, 0, "1.2346e+05",
            37, ""},
        {"float without room", {T_REAL, 0}, "1.0000001", 8, -1, "#", 77, "22003"},
        {"NULL value", {T_ZONED, 3}, nullptr, 8, 0, "", -1, ""},
        {"date column as a timestamp text", {T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "20240229", 30,
            0, "2024-02-29 00:00:00.000", 23, ""},
        {"date of 0 is NULL", {T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "00000000", 30, 0, "", -1,
            ""},
        {"timestamp text without room for the terminator", {T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"},
            "20240229", 23, -1, "#", 77, "22003"},
        {"timestamp with milliseconds", {T_ZONED, 17, 0, SIGN_NONE, "YYYYMMDDHHNNSSTTT"},
            "20240229235958005", 30, 0, "2024-02-29 23:59:58.005", 23, ""},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.what);
        CField field(&db);
        StmtAttr& v = Value(c.col, c.value);
        char buffer[64];
        // The '#' fill and the length word 77 show afterwards whether ToExt wrote anything at all.
        std::memset(buffer, '#', sizeof buffer);
        std::int32_t lengthWord = 77;
        field.cType = SQL_C_CHAR;
        field.boundValue = &v;
        field.buffer = buffer;
        field.bufferLength = c.bufferLength;
        field.lengthPtr = &lengthWord;
        // Row 0, so the text lands at the start of the buffer and the length goes into the only
        // length word.
        EXPECT_EQ(field.ToExt(&statement, 0), c.rc);
        // A failure, or a buffer of length 0, must leave the first byte untouched; only otherwise
        // is the terminated text compared.
        if (c.rc < 0 || c.bufferLength == 0) {
            EXPECT_EQ(buffer[0], '#');
        } else {
            EXPECT_STREQ(buffer, c.text);
        }
        EXPECT_EQ(lengthWord, c.length);
        const std::string diagnostic = Diagnostic();
        EXPECT_EQ(diagnostic.substr(0, 5), c.state);
    }
}

// Numbers and timestamps are written straight into a buffer that holds any of
// their texts; a smaller buffer gets a copy of the value's text. Both must give
// the same bytes, length and result for every decimal kind, sign, scale, NULL
// image, corrupt byte and date mask.
TEST_F(CFieldTest, TextWrittenInPlaceIsTheCopiedText)
{
    struct Case {
        Col col;
        const char* value; // stored with FromString; null: NULL
        const char* raw;   // then these bytes over the field (null: none)
    } cases[] = {
        {{T_ZONED, 9}, "12345", nullptr},
        {{T_ZONED, 5, 2}, "123.45", nullptr},
        {{T_ZONED, 3, 5}, "0.00123", nullptr},
        {{T_ZONED, 5, 0, SIGN_TRAILING}, "-42", nullptr},
        {{T_ZONED, 5, 0, SIGN_LEADING_SEPARATE}, "42", nullptr},
        {{T_ZONED, 5}, "1", "12A45"},
        {{T_ZONED, 5}, "1", "12 45"},
        {{T_ZONED, 38, 4}, "-1234567890123456789012345678901234.5678", nullptr},
        {{T_ZONED, 3}, nullptr, nullptr},
        {{T_PACKED, 11, 2, SIGN_TRAILING}, "-1234.56", nullptr},
        {{T_PACKED, 11, 2, SIGN_TRAILING}, "0.05", nullptr},
        {{T_PACKED, 3, 0, SIGN_TRAILING}, "5", "\x05\x5E"},
        {{T_PACKED_NOSIGN, 6, 3}, "123.456", nullptr},
        {{T_PACKED_ORDERED, 5, 1, SIGN_TRAILING}, "-12.5", nullptr},
        {{T_BINARY, 9, 2, SIGN_TRAILING}, "-1234567.89", nullptr},
        {{T_BINARY, 4}, "77", nullptr},
        {{T_COMP, 4, 1}, "123.4", nullptr},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "20240229", nullptr},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "20240229", "20241301"},
        {{T_PACKED, 6, 0, SIGN_NONE, "YYMMDD"}, "50131", nullptr},
        {{T_ZONED, 17, 0, SIGN_NONE, "YYYYMMDDHHNNSSTTT"}, "20240229235958005", nullptr},
        {{T_CHAR, 10, 0, SIGN_NONE, "YYYY-MM-DD"}, "2024-02-29", nullptr},
        {{T_ALPHA, 6}, "ab", nullptr},
        {{T_SQLDOUBLE, 0}, "1.5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value != nullptr ? c.value : "NULL") + " type " +
            std::to_string(c.col.type));
        StmtAttr& v = Value(c.col, c.value);
        // Raw bytes are copied over a value that FromString has already typed. This gives images
        // FromString never makes, such as a letter or a blank among zoned digits, or an invalid
        // date.
        if (c.raw != nullptr)
            std::memcpy(v.data, c.raw, std::strlen(c.raw));
        // Each read uses a fresh CField and a freshly '#'-filled buffer, so the two reads cannot
        // see each other's output.
        const auto read = [&](std::int32_t bufferLength, std::string& text, std::int32_t& word) {
            CField field(&db);
            char buffer[96];
            std::memset(buffer, '#', sizeof buffer);
            word = 77;
            field.cType = SQL_C_CHAR;
            field.boundValue = &v;
            field.buffer = buffer;
            field.bufferLength = bufferLength;
            field.lengthPtr = &word;
            const std::int32_t rc = field.ToExt(&statement, 0);
            // strnlen bounds the scan at 96 bytes, in case nothing was terminated.
            text = std::string(buffer, strnlen(buffer, sizeof buffer));
            return rc;
        };
        std::string wide;
        std::int32_t wideWord = 0;
        const std::int32_t wideRc = read(80, wide, wideWord);
        // The copy path: a buffer just large enough for the text, below the size
        // written in place.
        const std::int32_t fit = std::max<std::int32_t>(wideWord, 0) + 1;
        ASSERT_LT(fit, values::kTextSize);
        std::string copied;
        std::int32_t copiedWord = 0;
        EXPECT_EQ(read(fit, copied, copiedWord), wideRc);
        EXPECT_EQ(wide, copied);
        EXPECT_EQ(wideWord, copiedWord);
        // Every case must convert cleanly on both paths: no diagnostic and result 0.
        EXPECT_EQ(Diagnostic(), "");
        EXPECT_EQ(wideRc, 0);
    }
}

struct FixedCase {
    const char* what;
    Col col;
    const char* value;
    std::int32_t cType;
    std::int32_t rc;
    double expected;     // the number written
    std::int32_t length; // the length word (77: unchanged)
    const char* state;
};

// Reads the number back as the C type it was written as. memcpy avoids alignment and aliasing
// trouble with the char buffer, and every result is widened to double so one expected field serves
// all types. Any type not listed, including SQL_C_DOUBLE, is read as an 8-byte double.
double ReadBack(const char* buffer, std::int32_t cType)
{
    switch (cType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT: {
        std::int16_t v;
        std::memcpy(&v, buffer, 2);
        return v;
    }
    case SQL_C_USHORT: {
        std::uint16_t v;
        std::memcpy(&v, buffer, 2);
        return v;
    }
    case SQL_C_LONG:
    case SQL_C_SLONG: {
        std::int32_t v;
        std::memcpy(&v, buffer, 4);
        return v;
    }
    case SQL_C_ULONG: {
        std::uint32_t v;
        std::memcpy(&v, buffer, 4);
        return v;
    }
    case SQL_C_FLOAT: {
        float v;
        std::memcpy(&v, buffer, 4);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, buffer, 8);
        return v;
    }
    }
}

TEST_F(CFieldTest, NumericConversionsCheckRangeAndType)
{
    const Col zoned {T_ZONED, 5, 0, SIGN_TRAILING};
    // The short limits decide the cases: 40000 passes 32767 and fails as SQL_C_SSHORT with 22003,
    // but fits SQL_C_USHORT up to 65535. A negative fails for any unsigned type. Failures leave
    // the length word at 77.
    const FixedCase cases[] = {
        {"short", zoned, "12345", SQL_C_SHORT, 0, 12345, 2, ""},
        {"short out of range", zoned, "40000", SQL_C_SSHORT, -1, 0, 77, "22003"},
        {"unsigned short", zoned, "40000", SQL_C_USHORT, 0, 40000, 2, ""},
        {"unsigned short of a negative", zoned, "-1", SQL_C_USHORT, -1, 0, 77, "22003"},
        {"long", zoned, "-40000", SQL_C_LONG, 0, -40000, 4, ""},
        {"unsigned long of a negative", zoned, "-1", SQL_C_ULONG, -1, 0, 77, "22003"},
        {"double of 18 digits", {T_PACKED, 18, 2, SIGN_TRAILING}, "-1234567890123456.78",
            SQL_C_DOUBLE, 0, -1234567890123456.78, 8, ""},
        {"float", {T_PACKED, 5, 1, SIGN_TRAILING}, "-12.5", SQL_C_FLOAT, 0, -12.5, 4, ""},
        {"text as long", {T_ALPHA, 4}, "12", SQL_C_LONG, -1, 0, 77, "22005"},
        {"text as float", {T_ALPHA, 4}, "12", SQL_C_FLOAT, -1, 0, 77, "22003"},
        {"text as double", {T_CHAR, 4}, "12", SQL_C_DOUBLE, -1, 0, 77, "22005"},
        {"binary buffer type", zoned, "1", -2, -1, 0, 77, "S1003"},
        {"date buffer type", zoned, "1", SQL_C_DATE, -1, 0, 77, "S1003"},
        {"default signed native 2 is short", {T_NATIVE2, 0, 0, SIGN_TRAILING}, "-5", SQL_C_DEFAULT,
            0, -5, 2, ""},
        {"default unsigned native 4 is double", {T_NATIVE4, 0}, "4000000000", SQL_C_DEFAULT, 0,
            4000000000.0, 8, ""},
        {"default packed is double", {T_PACKED, 3, 1, SIGN_TRAILING}, "-1.5", SQL_C_DEFAULT, 0,
            -1.5, 8, ""},
        {"NULL integer", {T_INTEGER, 0, 0, SIGN_TRAILING}, nullptr, SQL_C_LONG, 0, 0, -1, ""},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.what);
        CField field(&db);
        StmtAttr& v = Value(c.col, c.value);
        // Only byte 0 is '#' and the rest are zero; the failure check looks only at byte 0.
        alignas(8) char buffer[16] = {'#'};
        std::int32_t lengthWord = 77;
        field.cType = c.cType;
        field.boundValue = &v;
        field.buffer = buffer;
        field.bufferLength = 8;
        field.lengthPtr = &lengthWord;
        EXPECT_EQ(field.ToExt(&statement, 0), c.rc);
        EXPECT_EQ(lengthWord, c.length);
        // Skips failures and the NULL case, whose length word is -1 and which has no number to
        // read.
        if (c.rc == 0 && c.length > 0) {
            // For SQL_C_DEFAULT the reported length picks the read-back type: 2 means short, as
            // for the native 2 case, and anything else means double.
            const std::int32_t used = c.cType != SQL_C_DEFAULT ? c.cType
                : c.length == 2                                ? SQL_C_SHORT
                                                               : SQL_C_DOUBLE;
            EXPECT_EQ(ReadBack(buffer, used), c.expected);
        }
        if (c.rc < 0) {
            EXPECT_EQ(buffer[0], '#');
        }
        EXPECT_EQ(Diagnostic().substr(0, 5), c.state);
    }
}

TEST_F(CFieldTest, DefaultOfTextCopiesTheStoredCharacters)
{
    CField field(&db);
    StmtAttr& v = Value({T_ALPHA, 5}, "ab");
    char buffer[8];
    field.cType = SQL_C_DEFAULT;
    field.boundValue = &v;
    field.buffer = buffer;
    field.bufferLength = sizeof buffer;
    // lengthPtr is left unset here, and the length is read from localLength instead.
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    // "ab" stored in a 5-character column is blank-padded, and the default C type copies all 5
    // stored characters.
    EXPECT_STREQ(buffer, "ab   ");
    EXPECT_EQ(field.localLength, 5);

    // An all-blank text is the NULL image of PIC X: NULL in either C type, as IS NULL
    // sees it, and reading it changes nothing.
    StmtAttr& blank = Value({T_ALPHA, 5}, "");
    field.boundValue = &blank;
    for (std::int32_t cType : {SQL_C_DEFAULT, SQL_C_CHAR}) {
        field.cType = cType;
        EXPECT_EQ(field.ToExt(&statement, 0), 0) << cType;
        EXPECT_EQ(field.localLength, -1) << cType;
        EXPECT_EQ(blank.nullFlag, 0) << cType;
    }

    // A connection that keeps blank strings copies them as stored (default) or as
    // the empty text (SQL_C_CHAR).
    db.stringsNotNull = true;
    field.cType = SQL_C_DEFAULT;
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    EXPECT_STREQ(buffer, "     ");
    EXPECT_EQ(field.localLength, 5);
    field.cType = SQL_C_CHAR;
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(field.localLength, 0);
    // Restored so that the remaining checks run with blank texts counting as NULL again.
    db.stringsNotNull = false;

    // A value whose first byte is 0 stays NULL either way.
    blank.data[0] = 0;
    for (std::int32_t cType : {SQL_C_DEFAULT, SQL_C_CHAR}) {
        field.cType = cType;
        EXPECT_EQ(field.ToExt(&statement, 0), 0) << cType;
        EXPECT_EQ(field.localLength, -1) << cType;
    }
    EXPECT_EQ(Diagnostic(), "");
}

TEST_F(CFieldTest, Timestamps)
{
    const Col date {T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"};
    CField field(&db);
    alignas(4) char buffer[20];
    std::memset(buffer, '#', sizeof buffer);
    std::int32_t lengthWord = 77;
    field.cType = SQL_C_TIMESTAMP;
    field.buffer = buffer;
    field.lengthPtr = &lengthWord;

    // A plain number with no date mask cannot become a timestamp: -1 with 22005.
    field.boundValue = &Value({T_ZONED, 8}, "20240229"); // no date format
    field.bufferLength = 16;
    EXPECT_EQ(field.ToExt(&statement, 0), -1);
    EXPECT_EQ(Diagnostic().substr(0, 5), "22005");

    field.boundValue = &Value(date, "20240229");
    field.bufferLength = 12; // too small: error, but result 0 and nothing written
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    EXPECT_EQ(Diagnostic().substr(0, 5), "22003");
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(lengthWord, 77);

    // 16 bytes is the size of the timestamp structure, and SQL_C_DEFAULT of a date-masked column
    // writes one, as the length word of 16 confirms.
    field.bufferLength = 16;
    field.cType = SQL_C_DEFAULT;
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    EXPECT_EQ(lengthWord, 16);
    tTIMESTAMP_STRUCT ts;
    std::memcpy(&ts, buffer, sizeof ts);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.month, 2);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(Diagnostic(), "");

    field.boundValue = &Value(date, "00000000"); // a date of 0 is NULL, nothing written
    field.cType = SQL_C_TIMESTAMP;
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    EXPECT_EQ(lengthWord, SQL_NULL_DATA);
    EXPECT_EQ(buffer[1], '#');
    EXPECT_EQ(Diagnostic(), "");
}

TEST_F(CFieldTest, RowsetElementsAndNullOfUnknownType)
{
    CField field(&db);
    char buffer[3 * 8];
    std::memset(buffer, '#', sizeof buffer);
    std::int32_t lengths[3] = {77, 77, 77};
    field.cType = SQL_C_CHAR;
    field.buffer = buffer;
    field.bufferLength = 8;
    field.lengthPtr = lengths;
    field.boundValue = &Value({T_ZONED, 3}, "42");
    // Row 2 goes to byte 2 × bufferLength = 16 and to lengths[2]. Row 0's bytes and length word
    // stay as filled.
    EXPECT_EQ(field.ToExt(&statement, 2), 0);
    EXPECT_STREQ(buffer + 16, "042");
    EXPECT_EQ(lengths[2], 3);
    EXPECT_EQ(lengths[0], 77);
    EXPECT_EQ(buffer[0], '#');

    // A NULL in a select list has no type: it is NULL in every C type.
    Attribute none("NULL");
    StmtAttr nullValue(&db, none, StmtAttr::kKindNull);
    field.boundValue = &nullValue;
    field.cType = SQL_C_LONG;
    EXPECT_EQ(field.ToExt(&statement, 1), 0);
    EXPECT_EQ(lengths[1], SQL_NULL_DATA);
}

TEST_F(CFieldTest, CharacterParameters)
{
    CField param(&db);
    // The parameter is declared as 10 alphabetic characters, and SQL_NTS below makes the text
    // length come from its terminator.
    param.SetParamAttr(T_ALPHA, 10, 0);
    char text[] = "abc";
    param.cType = SQL_C_CHAR;
    param.putData(text, SQL_NTS);
    StmtAttr& target = Value({T_ALPHA, 10}, nullptr);
    param.boundValue = &target;
    EXPECT_EQ(param.FromExt(&statement), 0);
    // The 3 characters are blank-padded to the 10-byte column.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data), 10), "abc       ");

    // Never past the bytes that arrived, even when the indicator says more.
    char arrived[3] = {'x', 'y', 'z'};
    param.putData(arrived, 10);
    // bufferLength 3 limits the copy even though the indicator given to putData claims 10 bytes.
    param.bufferLength = 3;
    EXPECT_EQ(param.FromExt(&statement), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data), 10), "xyz       ");

    // Cut when assigned to a shorter column: warning 2 naming the column.
    StmtAttr& shortTarget = Value({T_ALPHA, 2}, nullptr);
    shortTarget.name = "CODE";
    param.boundValue = &shortTarget;
    // Result 1 is a warning; the column name in the message comes from the name set on the target.
    EXPECT_EQ(param.FromExt(&statement), 1);
    EXPECT_EQ(Diagnostic(), "01004 [Calvora][CalvoraORLA driver]Data truncated column: CODE");

    // Both an indicator of SQL_NULL_DATA and a data-at-execution length leave the target NULL
    // here.
    param.putData(arrived, SQL_NULL_DATA);
    EXPECT_EQ(param.FromExt(&statement), 0);
    EXPECT_TRUE(shortTarget.isNull());
    param.putData(arrived, SQL_LEN_DATA_AT_EXEC(0));
    EXPECT_EQ(param.FromExt(&statement), 0);
    EXPECT_TRUE(shortTarget.isNull());
}

TEST_F(CFieldTest, NumericAndTimestampParameters)
{
    CField param(&db);
    param.SetParamAttr(T_SQLDOUBLE, 0, 0);
    // Five digits with one decimal and a separate trailing sign: six bytes. So -42 is stored as
    // the digits 00420 (42.0) followed by '-'.
    StmtAttr& target = Value({T_ZONED, 5, 1, SIGN_TRAILING_SEPARATE}, nullptr);
    param.boundValue = &target;

    std::int32_t i32 = -42;
    param.cType = SQL_C_LONG;
    param.putData(&i32, 4);
    EXPECT_EQ(param.FromExt(&statement), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data), 6), "00420-");

    char text[] = "1234.56";
    param.cType = SQL_C_CHAR;
    param.putData(text, SQL_NTS);
    EXPECT_EQ(param.FromExt(&statement), 0);
    // 1234.56 is rounded to the one decimal of the column, 1234.6, giving the digits 12346 and
    // '+'.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data), 6), "12346+");

    // Text that is not one number is refused, never stored as 0; blanks
    // around a number, signs, fractions and exponents are accepted.
    const struct {
        const char* text;
        std::int32_t rc;
        const char* stored;
    } texts[] = {
        {"many", -1, nullptr},
        {"12abc", -1, nullptr},
        {"", -1, nullptr},
        {"-", -1, nullptr},
        {"1e", -1, nullptr},
        {"1.2.3", -1, nullptr},
        {" -7.25 ", 0, "00073-"},
        {"+.5", 0, "00005+"},
        {"1.5E1", 0, "00150+"},
    };
    for (const auto& c : texts) {
        std::string value = c.text;
        // Every text goes in through the same parameter, whose C type is still SQL_C_CHAR from
        // above.
        param.putData(value.data(), SQL_NTS);
        EXPECT_EQ(param.FromExt(&statement), c.rc) << c.text;
        // For a refused text the target's bytes are not checked; only the queued 22005 is.
        if (c.stored != nullptr)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data), 6), c.stored) << c.text;
        else
            EXPECT_EQ(Diagnostic().substr(0, 5), "22005") << c.text;
    }

    double d = 0.25;
    param.cType = SQL_C_DOUBLE;
    param.putData(&d, 8);
    EXPECT_EQ(param.FromExt(&statement), 0);
    // 0.25 at one decimal is stored as 0.3: the digits 00003.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data), 6), "00003+");

    param.cType = -2; // binary: not a type for numbers
    EXPECT_EQ(param.FromExt(&statement), -1);
    EXPECT_EQ(Diagnostic().substr(0, 5), "22005");

    CField stamp(&db);
    // The parameter then holds its own 17-digit timestamp value, which is assigned to each bound
    // column in turn.
    stamp.SetTimeStamp();
    StmtAttr& date = Value({T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, nullptr);
    stamp.boundValue = &date;
    char literal[] = "2024-01-02 10:11:12.345";
    stamp.cType = SQL_C_CHAR;
    stamp.putData(literal, SQL_NTS);
    EXPECT_EQ(stamp.FromExt(&statement), 0);
    // The literal becomes YYYYMMDDHHNNSSTTT digits in the parameter's own value, and the 8-digit
    // date column keeps the date part.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stamp.ownValue.data), 17), "20240102101112345");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(date.data), 8), "20240102");

    // The fields in order are year, month, day, hour, minute, second and fraction.
    tTIMESTAMP_STRUCT ts {1999, 12, 31, 23, 59, 58, 7};
    stamp.cType = SQL_C_TIMESTAMP;
    stamp.putData(&ts, sizeof ts);
    EXPECT_EQ(stamp.FromExt(&statement), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(date.data), 8), "19991231");

    // A date before the data source's Julian base cannot be stored in a
    // Julian column: error 8, and the column stays NULL.
    db.julianBase = JulianBaseFromText("1900-01-01");
    StmtAttr& julian = Value({T_ZONED, 6, 0, SIGN_NONE, "JJJJJJ"}, nullptr);
    stamp.boundValue = &julian;
    tTIMESTAMP_STRUCT early {1, 1, 1, 0, 0, 0, 0};
    stamp.putData(&early, sizeof early);
    EXPECT_EQ(stamp.FromExt(&statement), -1);
    EXPECT_EQ(Diagnostic().substr(0, 5), "22005");
    EXPECT_TRUE(julian.isNull());
    db.julianBase = kDefaultJulianBase;
    stamp.boundValue = &date;

    char notADate[] = "yesterday, noon";
    stamp.cType = SQL_C_CHAR;
    stamp.putData(notADate, SQL_NTS);
    EXPECT_EQ(stamp.FromExt(&statement), -1);
    EXPECT_EQ(Diagnostic().substr(0, 5), "22005");

    // reset returns the parameter to an untyped state: no type, no date format, no value bytes and
    // no buffer.
    stamp.reset();
    EXPECT_EQ(stamp.ownValue.column->type, T_UNKNOWN);
    EXPECT_EQ(stamp.ownValue.column->dateFormat, nullptr);
    EXPECT_EQ(stamp.ownValue.data, nullptr);
    EXPECT_EQ(stamp.buffer, nullptr);
}

} // namespace
