// How columns are described to ODBC: the SQL type, type name and sizes of
// every dictionary field kind and SQL value type, date columns, and long
// decimal fields, which are SQL_DECIMAL and arrive by default as exact text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "values/cfield.h"

namespace {

// What a column's description is computed from: its type, sign, digits and a
// date kind of 3 when it has a date format (else 0); the size measure is 16
// with a date format, else its digits.
struct Described {
    std::int32_t sqlType;
    const char* name;
    OdbcColumnSize size;
};

Described describe(const Attribute& a)
{
    const std::int32_t dateKind = a.DateFormat() != nullptr ? 3 : 0;
    const std::int32_t sqlType = Int2OdbcType(a.type, a.sign, dateKind, a.digits);
    const std::int32_t length = a.DateFormat() != nullptr ? 16 : a.digits;
    return {
        sqlType, Int2OdbcTypeStr(a.type, a.sign, dateKind), Int2OdbcColumnSize(sqlType, length)};
}

TEST(OdbcTypes, DictionaryFieldKinds)
{
    struct Case {
        const char* what;
        std::int32_t size, kind, digits;
        std::int16_t scale;
        const char* mask;
        std::int32_t sqlType;
        const char* name;
        OdbcColumnSize sizes;
    };
    const OdbcColumnSize kDouble {15, 42, 8};
    const Case cases[] = {
        {"alphanumeric", 12, 0, 12, 0, nullptr, SQL_CHAR, "CHAR", {12, 12, 12}},
        {"unsigned zoned", 7, 1, 7, 2, nullptr, SQL_DOUBLE, "NUMERIC", kDouble},
        {"zoned, sign separate, 15 digits", 16, 2, 15, 2, nullptr, SQL_DOUBLE, "NUMERIC", kDouble},
        {"signed zoned, 16 digits", 16, 3, 16, 2, nullptr, SQL_DECIMAL, "NUMERIC", {16, 18, 18}},
        {"zoned, leading separate sign, 18 digits", 19, 4, 18, 0, nullptr, SQL_DECIMAL, "NUMERIC",
            {18, 20, 20}},
        {"zoned, leading sign", 5, 5, 5, 0, nullptr, SQL_DOUBLE, "NUMERIC", kDouble},
        {"signed comp, 17 digits", 18, 6, 17, 4, nullptr, SQL_DECIMAL, "NUMERIC", {17, 19, 19}},
        {"unsigned comp", 5, 7, 5, 0, nullptr, SQL_DOUBLE, "NUMERIC", kDouble},
        {"positive packed, 18 digits", 10, 8, 18, 2, nullptr, SQL_DECIMAL, "NUMERIC", {18, 20, 20}},
        {"signed packed", 5, 9, 9, 2, nullptr, SQL_DOUBLE, "NUMERIC", kDouble},
        {"unsigned packed, 16 digits", 8, 10, 16, 0, nullptr, SQL_DECIMAL, "NUMERIC", {16, 18, 18}},
        {"signed binary, 18 digits", 8, 11, 18, 0, nullptr, SQL_DECIMAL, "NUMERIC", {18, 20, 20}},
        {"unsigned binary", 4, 12, 9, 0, nullptr, SQL_DOUBLE, "NUMERIC", kDouble},
        {"signed native 2", 2, 13, 4, 0, nullptr, SQL_SMALLINT, "SMALLINT", {5, 6, 2}},
        {"unsigned native 2", 2, 14, 4, 0, nullptr, SQL_INTEGER, "SMALLINT", {10, 11, 4}},
        {"signed native 4", 4, 13, 9, 0, nullptr, SQL_INTEGER, "INTEGER", {10, 11, 4}},
        {"unsigned native 4", 4, 14, 9, 0, nullptr, SQL_DOUBLE, "INTEGER", kDouble},
        {"signed comp of 10 digits in 4 bytes", 4, 6, 10, 0, nullptr, SQL_INTEGER, "INTEGER",
            {10, 11, 4}},
        {"float", 4, 23, 0, 0, nullptr, SQL_REAL, "REAL", {7, 24, 4}},
        {"double", 8, 23, 0, 0, nullptr, SQL_DOUBLE, "DOUBLE", kDouble},
        // A date format makes a timestamp, whatever the field and its digits.
        {"zoned date", 8, 1, 8, 0, "YYYYMMDD", SQL_TIMESTAMP, "TIMESTAMP", {23, 23, 16}},
        {"packed date and time of 17 digits", 9, 8, 17, 0, "YYYYMMDDHHNNSSTTT", SQL_TIMESTAMP,
            "TIMESTAMP", {23, 23, 16}},
        {"text date", 10, 0, 10, 0, "YYYY-MM-DD", SQL_TIMESTAMP, "TIMESTAMP", {23, 23, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attribute a("F");
        a.InToTtype(c.size, c.kind, c.digits, c.scale);
        if (c.mask != nullptr)
            a.setDateFmt(c.mask);
        const Described d = describe(a);
        EXPECT_EQ(d.sqlType, c.sqlType);
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.size.precision, c.sizes.precision);
        EXPECT_EQ(d.size.displaySize, c.sizes.displaySize);
        EXPECT_EQ(d.size.length, c.sizes.length);
    }
}

TEST(OdbcTypes, SqlValueTypes)
{
    struct Case {
        DataType type;
        SignType sign;
        std::int32_t dateKind;
        std::int32_t sqlType;
        const char* name;
    };
    const Case cases[] = {
        {T_CHAR, SIGN_NONE, 0, SQL_CHAR, "CHAR"},          // a string literal
        {T_SQLDOUBLE, SIGN_NONE, 0, SQL_DOUBLE, "DOUBLE"}, // a numeric literal or result
        {T_SMALLINT, SIGN_LEADING, 0, SQL_SMALLINT, "SMALLINT"},
        {T_INTEGER, SIGN_LEADING, 0, SQL_INTEGER, "INTEGER"},
        {T_REAL, SIGN_NONE, 0, SQL_REAL, "REAL"},
        {T_CHAR, SIGN_NONE, 3, SQL_TIMESTAMP, "TIMESTAMP"}, // a timestamp literal
        // A NULL or a parameter marker in a select list has no type yet: it is
        // the one column described as SQL_DATE.
        {T_UNKNOWN, SIGN_NONE, 0, SQL_DATE, "UNKNOWN"}, {T_ZONED, SIGN_NONE, 1, SQL_DATE, "DATE"},
        {T_ZONED, SIGN_NONE, 2, SQL_TIME, "TIME"},
        {T_ZONED, SIGN_NONE, 4, SQL_DATE, "DATE"}, // the type and its name agree
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Int2OdbcType(c.type, c.sign, c.dateKind, 20), c.sqlType) << c.type;
        EXPECT_STREQ(Int2OdbcTypeStr(c.type, c.sign, c.dateKind), c.name) << c.type;
    }
    // Floating values stay doubles at any digit count; without a digit count a
    // decimal field is taken for a double.
    EXPECT_EQ(Int2OdbcType(T_DOUBLE, SIGN_NONE, 0, 30), SQL_DOUBLE);
    EXPECT_EQ(Int2OdbcType(T_ZONED, SIGN_TRAILING, 0), SQL_DOUBLE);
}

// A statement on a connection of an ODBC 2 environment, as clients see them.
class FakeEnvironment : public DiagEnvironment {
public:
    std::int32_t OdbcVersion() const override { return 2; }
};

class FakeConnection : public DiagConnection {
public:
    DiagEnvironment* DiagEnvironmentOf() const override { return &environment; }
    mutable FakeEnvironment environment;
};

class FakeStatement : public DiagStatement {
public:
    DiagConnection* DiagConnectionOf() const override { return &connection; }
    DiagStatement* DiagParent() const override { return nullptr; }
    mutable FakeConnection connection;
};

TEST(OdbcTypes, TheDefaultCTypeOfALongDecimalFieldIsExactText)
{
    DataBase db;
    FakeStatement statement;
    struct Case {
        const char* what;
        DataType type;
        std::int32_t digits;
        std::int16_t scale;
        const char* value;
        std::int32_t bufferLength;
        std::int32_t rc;
        const char* text;    // for SQL_DECIMAL
        double number;       // for SQL_DOUBLE
        std::int32_t length; // the length word
        const char* state;
    };
    // A signed zoned field shows its sign; sign and point fit in the display size.
    const Case cases[] = {
        {"18 digits", T_ZONED, 18, 2, "9999999999999999.99", 32, 0, "+9999999999999999.99", 0, 20,
            ""},
        {"18 digits, negative", T_ZONED, 18, 2, "-1234567890123456.78", 32, 0,
            "-1234567890123456.78", 0, 20, ""},
        {"packed, 16 digits", T_PACKED, 16, 0, "9007199254740993", 32, 0, "9007199254740993", 0, 16,
            ""},
        {"binary, 18 digits", T_BINARY, 18, 0, "123456789012345678", 32, 0, "123456789012345678", 0,
            18, ""},
        {"text without room", T_ZONED, 18, 2, "9999999999999999.99", 20, -1, nullptr, 0, 77,
            "22003"},
        {"15 digits stay a double", T_ZONED, 15, 2, "9999999999999.99", 8, 0, nullptr,
            9999999999999.99, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attribute a("AMOUNT");
        a.sign = SIGN_TRAILING;
        a.setType(c.type, c.digits, c.scale);
        StmtAttr value(&db, a, StmtAttr::kKindNull);
        ASSERT_EQ(value.FromString(c.value), 0);
        const std::int32_t sqlType = Int2OdbcType(a.type, a.sign, 0, a.digits);
        EXPECT_EQ(sqlType, c.text != nullptr || c.rc < 0 ? SQL_DECIMAL : SQL_DOUBLE);

        CField field(&db);
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        std::int32_t lengthWord = 77;
        field.cType = SQL_C_DEFAULT;
        field.boundValue = &value;
        field.buffer = buffer;
        field.bufferLength = c.bufferLength;
        field.lengthPtr = &lengthWord;
        EXPECT_EQ(field.ToExt(&statement, 0), c.rc);
        EXPECT_EQ(lengthWord, c.length);
        if (c.text != nullptr) {
            EXPECT_STREQ(buffer, c.text);
        } else if (c.rc == 0) {
            double number = 0;
            std::memcpy(&number, buffer, sizeof number);
            EXPECT_EQ(number, c.number);
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
        char state[6] = {};
        std::int32_t native = 0;
        std::int16_t messageLength = 0;
        const bool queued =
            GetError(nullptr, nullptr, &statement, state, &native, nullptr, 0, &messageLength) == 0;
        EXPECT_EQ(queued ? std::string(state) : std::string(), c.state);
        DelError(nullptr, nullptr, nullptr);
    }
}

TEST(OdbcTypes, ExactNumericMakesDecimalsAndLongNumbersDecimal)
{
    struct Case {
        DataType type;
        std::int32_t digits, scale;
        std::int32_t plain, exact; // the SQL type without and with ExactNumeric
    } const cases[] = {
        {T_ZONED, 9, 0, SQL_DOUBLE, SQL_DOUBLE},
        {T_ZONED, 10, 0, SQL_DOUBLE, SQL_DECIMAL},
        {T_ZONED, 5, 2, SQL_DOUBLE, SQL_DECIMAL},
        {T_PACKED, 9, 2, SQL_DOUBLE, SQL_DECIMAL},
        {T_BINARY, 4, 0, SQL_DOUBLE, SQL_DOUBLE},
        {T_BINARY, 18, 0, SQL_DECIMAL, SQL_DECIMAL},
        {T_DOUBLE, 15, 2, SQL_DOUBLE, SQL_DOUBLE},
        {T_NATIVE4, 10, 0, SQL_INTEGER, SQL_INTEGER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.digits) + "," +
            std::to_string(c.scale));
        EXPECT_EQ(Int2OdbcType(c.type, SIGN_TRAILING, 0, c.digits, c.scale, false), c.plain);
        EXPECT_EQ(Int2OdbcType(c.type, SIGN_TRAILING, 0, c.digits, c.scale, true), c.exact);
    }

    // The default C type follows: an amount with decimals arrives as text.
    DataBase db;
    db.exactNumeric = true;
    FakeStatement statement;
    Attribute a("AMOUNT");
    a.sign = SIGN_TRAILING;
    a.setType(T_ZONED, 5, 2);
    StmtAttr value(&db, a, StmtAttr::kKindNull);
    ASSERT_EQ(value.FromString("-123.45"), 0);
    CField field(&db);
    char buffer[16] = {};
    std::int32_t lengthWord = 0;
    field.cType = SQL_C_DEFAULT;
    field.boundValue = &value;
    field.buffer = buffer;
    field.bufferLength = sizeof buffer;
    field.lengthPtr = &lengthWord;
    EXPECT_EQ(field.ToExt(&statement, 0), 0);
    EXPECT_STREQ(buffer, "-123.45");
}

} // namespace
