// StmtAttr comparison: operators over every pairing of text, numbers and dates, NULL in
// conditions and in orderings, checkOnly, HIGH-VALUES keys and mismatched types.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dict/data_base.h"
#include "values/decimal_field.h"
#include "values/field_shape.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"
#include "values_test_util.h"

using namespace tokens;

namespace {

struct Col {
    DataType type;
    std::int32_t digits;
    std::int16_t scale = 0;
    SignType sign = SIGN_NONE;
    const char* mask = nullptr;
};

const Col kAlpha10 {T_ALPHA, 10};
const Col kChar20 {T_CHAR, 20};
const Col kZoned5 {T_ZONED, 5, 0, SIGN_TRAILING};
const Col kPacked18 {T_PACKED, 18, 2, SIGN_TRAILING};
const Col kDouble {T_SQLDOUBLE, 8};
const Col kDate {T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"};
const Col kBinarySigned {T_BINARY, 4, 0, SIGN_TRAILING};
const Col kBinaryUnsigned {T_BINARY, 4, 0, SIGN_NONE};
const Col kNative2 {T_NATIVE2, 4, 0, SIGN_TRAILING};
const Col kSmallint {T_SMALLINT, 5, 0, SIGN_TRAILING};
const Col kInteger {T_INTEGER, 10, 0, SIGN_TRAILING};

// nullptr as a value: NULL.
constexpr const char* kNull = nullptr;

class CompareTest : public ::testing::Test {
protected:
    StmtAttr& Make(const Col& c, const char* value)
    {
        Attribute a("V");
        a.sign = c.sign;
        a.setType(c.type, c.digits, c.scale);
        if (c.mask != nullptr)
            a.setDateFmt(c.mask);
        values.push_back(std::make_unique<StmtAttr>(&db, a, StmtAttr::kKindNull));
        StmtAttr& v = *values.back();
        if (value != nullptr) {
            EXPECT_GE(v.FromString(value), 0) << value;
        }
        return v;
    }
    // A value holding raw bytes (a record field as the file holds it).
    StmtAttr& Raw(const Col& c, const std::string& bytes)
    {
        StmtAttr& v = Make(c, kNull);
        EXPECT_EQ(static_cast<std::size_t>(v.column->length), bytes.size());
        std::memcpy(v.data, bytes.data(), bytes.size());
        v.nullFlag = 0;
        return v;
    }
    DataBase db;
    std::vector<std::unique_ptr<StmtAttr>> values;
};

struct CompareCase {
    Col left;
    const char* l;
    std::int32_t op;
    Col right;
    const char* r;
    std::int32_t result;
};

TEST_F(CompareTest, ComparesTextNumbersAndDatesUnderEveryOperator)
{
    const CompareCase cases[] = {
        // Fixed-width text is blank padded: a PIC X(10) holding END equals 'END'.
        {kAlpha10, "END", kEqual, kChar20, "END", 1},
        {kChar20, "END", kEqual, kAlpha10, "END", 1},
        {kAlpha10, "AB", kEqual, kAlpha10, "AB   ", 1},
        {kAlpha10, "AB", kLess, kAlpha10, "AB C", 1},
        // Two T_CHAR values pad with blanks too: a function result that keeps the
        // trailing blanks of its PIC X source equals the shorter literal.
        {kChar20, "NEW  ", kEqual, kChar20, "NEW", 1},
        {kChar20, "AB", kLess, kChar20, "AB ", 0},
        {kChar20, "AB", kLess, kChar20, "AB C", 1},
        {kChar20, "AB\t", kLess, kChar20, "AB", 1}, // a byte below the blank
        {kAlpha10, "SMITH", kLike, kChar20, "SM%", 1},
        {kAlpha10, "SMITH", kNotLike, kChar20, "SM%", 0},
        {kAlpha10, "JONES", kIn, kChar20, "JONES", 1},
        // Text against numbers compares numerically.
        {kChar20, "10", kGreater, kZoned5, "9", 1},
        {kZoned5, "9", kLess, kChar20, "10", 1},
        {kAlpha10, "10", kGreater, kZoned5, "9", 1},
        // Numbers of different formats.
        {kZoned5, "-3", kLess, kDouble, "-2.5", 1},
        {kPacked18, "12.50", kEqual, kDouble, "12.5", 1},
        {kZoned5, "7", kNotEqual, kDouble, "7", 0},
        {kZoned5, "7", kGreaterEqual, kPacked18, "7", 1},
        {kZoned5, "7", kLessEqual, kPacked18, "6.99", 0},
        // 18-digit amounts that are equal as doubles differ exactly.
        {kPacked18, "1234567890123456.78", kEqual, kPacked18, "1234567890123456.77", 0},
        {kPacked18, "1234567890123456.78", kGreater, kPacked18, "1234567890123456.77", 1},
        {kPacked18, "1234567890123456.78", kEqual, kChar20, "1234567890123456.78", 1},
        {kZoned5, "1", kLike, kChar20, "1%", 0}, // LIKE needs text on the left
        {kZoned5, "1", 999, kZoned5, "1", 0},
        {kZoned5, "1", kAlwaysTrue, kZoned5, "2", 1},
        // Dates as timestamps, also against date literals.
        {kDate, "20200102", kLess, kDate, "20200110", 1},
        {kDate, "20200102", kEqual, kChar20, "2020-01-02", 1},
        {kChar20, "2020-01-02", kLess, kDate, "20210101", 1},
        {kDate, "20200102", kGreater, kChar20, "not a date", 0},
    };
    for (const CompareCase& c : cases) {
        StmtAttr& l = Make(c.left, c.l);
        StmtAttr& r = Make(c.right, c.r);
        EXPECT_EQ(l.Compare(r, c.op, 0), c.result) << c.l << " op " << c.op << " " << c.r;
    }
}

TEST_F(CompareTest, NumberLiteralsCompareExactlyWithDecimalColumns)
{
    // A number literal is a double for the expression checker, but the text it was
    // made from decides a comparison with an 18-digit decimal, whose neighbours are
    // the same double.
    auto literal = [this](const char* text) -> StmtAttr& {
        StmtAttr& v = Make(kDouble, kNull);
        EXPECT_EQ(v.FromLiteral(
                      StmtAttr::kKindNumber, text, static_cast<std::int32_t>(std::strlen(text))),
            0);
        return v;
    };
    const struct {
        const char* amount;
        std::int32_t op;
        const char* text;
        std::int32_t result;
    } cases[] = {
        {"9999999999999999.99", kGreater, "9999999999999999.98", 1},
        {"9999999999999999.98", kGreater, "9999999999999999.98", 0},
        {"9999999999999999.98", kEqual, "9999999999999999.98", 1},
        {"1234567890123456.77", kLess, "1234567890123456.78", 1},
        {"1234567890123456.78", kEqual, "1e15", 0}, // an exponent reads as a double
        {"-0.10", kEqual, "-0.1", 1},
    };
    for (const auto& c : cases) {
        StmtAttr& amount = Make(kPacked18, c.amount);
        StmtAttr& lit = literal(c.text);
        EXPECT_EQ(amount.Compare(lit, c.op, 0), c.result)
            << c.amount << " op " << c.op << " " << c.text;
    }
    EXPECT_GT(
        Make(kPacked18, "9999999999999999.99").IndexCompare(literal("9999999999999999.98")), 0);
    EXPECT_LT(
        literal("9999999999999999.98").IndexCompare(Make(kPacked18, "9999999999999999.99")), 0);

    // Storing another number drops the literal's exact text.
    StmtAttr& lit = literal("1234567890123456.78");
    StmtAttr& amount = Make(kPacked18, "1234567890123456.78");
    EXPECT_EQ(amount.Compare(lit, kEqual, 0), 1);
    ASSERT_EQ(lit.FromDouble(1234567890123456.77), 0);
    values::ExactDecimal exact;
    std::int32_t length = 0;
    EXPECT_EQ(lit.ToExact(exact, length), -1);
    EXPECT_EQ(lit.FromDouble(0.5), 0);
    EXPECT_EQ(Make(kPacked18, "0.5").Compare(lit, kEqual, 0), 1);
}

TEST_F(CompareTest, NullOperandsMakeEveryConditionFalse)
{
    // NULL = NULL, NULL < x and x <> NULL would select rows that SQL does not:
    // SHIPDATE < {d '2020-01-01'} must not return the rows without a date, and blank
    // join keys must not match each other.
    const CompareCase cases[] = {
        {kZoned5, "5", kEqual, kDouble, kNull, 0},
        {kDouble, kNull, kEqual, kDouble, kNull, 0},
        {kDouble, kNull, kLess, kZoned5, "5", 0},
        {kZoned5, "5", kNotEqual, kDouble, kNull, 0},
        {kDouble, kNull, kGreaterEqual, kZoned5, "5", 0},
        {kDouble, kNull, kIn, kDouble, kNull, 0},
        {kDouble, kNull, kAlwaysTrue, kDouble, kNull, 1},
        {kAlpha10, kNull, kEqual, kAlpha10, kNull, 0}, // blank join keys
        {kAlpha10, kNull, kLike, kChar20, "%", 0},
        {kAlpha10, kNull, kNotLike, kChar20, "A%", 0},
        {kChar20, kNull, kLess, kChar20, "A", 0},
        {kDate, "0", kLess, kChar20, "2020-01-01", 0}, // no date in the record
        {kDate, "0", kGreaterEqual, kChar20, "2020-01-01", 0},
        {kDate, "0", kEqual, kDate, "0", 0},
        {kDate, "0", kAlwaysTrue, kDate, "20200101", 1},
        {kSmallint, kNull, kLessEqual, kSmallint, "1", 0},
    };
    for (const CompareCase& c : cases) {
        StmtAttr& l = Make(c.left, c.l);
        StmtAttr& r = Make(c.right, c.r);
        EXPECT_EQ(l.Compare(r, c.op, 0), c.result)
            << (c.l ? c.l : "NULL") << " op " << c.op << " " << (c.r ? c.r : "NULL");
    }
}

TEST_F(CompareTest, CheckOnlyTellsWhetherTheTypesCanBeCompared)
{
    const Col kUnknown {T_UNKNOWN, 0};
    const CompareCase cases[] = {
        {kZoned5, kNull, kEqual, kDouble, kNull, 1},
        {kZoned5, kNull, kLike, kChar20, kNull, 0},
        {kZoned5, kNull, kEqual, kUnknown, kNull, 1}, // a parameter
        {kAlpha10, kNull, kLike, kChar20, kNull, 1},
        {kChar20, kNull, kLike, kZoned5, kNull, 1},
        {kDate, kNull, kEqual, kUnknown, kNull, 1},
        {kDate, kNull, kLike, kChar20, "2020-01-01", 0},
        {kDate, kNull, kLess, kChar20, "2020-01-01", 1},
        {kDate, kNull, kLess, kChar20, "tomorrow!!", 0},
        {kUnknown, kNull, kEqual, kZoned5, kNull, 0},
    };
    for (const CompareCase& c : cases) {
        StmtAttr& l = Make(c.left, c.l);
        StmtAttr& r = Make(c.right, c.r);
        EXPECT_EQ(l.Compare(r, c.op, 1), c.result)
            << c.left.type << " op " << c.op << " " << c.right.type;
    }
    // Evaluated, a parameter without a type compares false.
    EXPECT_EQ(Make(kZoned5, "1").Compare(Make(kUnknown, kNull), kEqual, 0), 0);
}

struct OrderCase {
    Col left;
    const char* l;
    Col right;
    const char* r;
    int sign;
};

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST_F(CompareTest, IndexCompareOrdersWithNullLowest)
{
    const OrderCase cases[] = {
        {kDouble, kNull, kZoned5, "-99999", -1},
        {kZoned5, "0", kDouble, kNull, 1},
        {kDouble, kNull, kDouble, kNull, 0},
        {kZoned5, "-5", kPacked18, "3", -1},
        {kPacked18, "1234567890123456.78", kPacked18, "1234567890123456.77", 1},
        {kChar20, "10", kZoned5, "9", 1},
        {kAlpha10, "AB", kChar20, "AB", 0},
        {kChar20, "AB", kChar20, "ABC", -1},
        {kChar20, "AB", kChar20, "AB  ", 0}, // the same blank padding as Compare
        {kChar20, "AB", kAlpha10, "AB C", -1},
        {kDate, "0", kDate, "19000101", -1}, // no date is lowest
        {kDate, "20200101", kChar20, "2019-12-31", 1},
        {kDate, "0", kDate, "0", 0},
    };
    for (const OrderCase& c : cases) {
        StmtAttr& l = Make(c.left, c.l);
        StmtAttr& r = Make(c.right, c.r);
        EXPECT_EQ(Sign(l.IndexCompare(r)), c.sign)
            << (c.l ? c.l : "NULL") << " vs " << (c.r ? c.r : "NULL");
        EXPECT_EQ(Sign(r.IndexCompare(l)), -c.sign)
            << (c.r ? c.r : "NULL") << " vs " << (c.l ? c.l : "NULL");
    }
}

TEST_F(CompareTest, HighValuesOnlyWhereAllOnesIsNoValidNumber)
{
    const std::string ff2(2, '\xFF'), ff3(3, '\xFF'), ff4(4, '\xFF'), ff5(5, '\xFF');
    // HIGH-VALUES keys: above every number, equal to each other.
    EXPECT_EQ(Raw(kZoned5, ff5).IndexCompare(Make(kZoned5, "99999")), 1);
    EXPECT_EQ(Make(kZoned5, "99999").IndexCompare(Raw(kZoned5, ff5)), -1);
    EXPECT_EQ(Raw(kZoned5, ff5).IndexCompare(Raw({T_PACKED, 5, 0, SIGN_TRAILING}, ff3)), 0);
    EXPECT_EQ(Raw(kBinaryUnsigned, ff2).IndexCompare(Make(kDouble, "1e30")), 1);
    EXPECT_EQ(Make(kDouble, "1e30").IndexCompare(Raw({T_PACKED, 5, 0, SIGN_TRAILING}, ff3)), -1);
    // All 0xFF bytes are -1 in signed binary and the SQL integers: ordinary numbers
    // that must not end a key range early.
    const struct {
        Col col;
        std::string bytes;
    } minusOne[] = {
        {kBinarySigned, ff2},
        {kNative2, ff2},
        {kSmallint, ff2},
        {kInteger, ff4},
    };
    for (const auto& c : minusOne) {
        StmtAttr& v = Raw(c.col, c.bytes);
        EXPECT_EQ(v.IndexCompare(Make(kZoned5, "0")), -1) << c.col.type;
        EXPECT_EQ(v.IndexCompare(Make(kZoned5, "-1")), 0) << c.col.type;
        EXPECT_EQ(Make(kZoned5, "5").IndexCompare(v), 1) << c.col.type;
        EXPECT_EQ(v.Compare(Make(kDouble, "-1"), kEqual, 0), 1) << c.col.type;
    }
    // Unsigned native: 65535 is a valid value, ordered as a number.
    StmtAttr& max = Raw({T_NATIVE2, 4, 0, SIGN_NONE}, ff2);
    EXPECT_EQ(max.IndexCompare(Make(kDouble, "70000")), -1);
}

TEST_F(CompareTest, MismatchedTypesOrderAsEqual)
{
    // Reported as internal errors; the order treats them as equal.
    EXPECT_EQ(Make(kZoned5, "1").IndexCompare(Make(kAlpha10, "A")), 0);
    EXPECT_EQ(Make(kAlpha10, "A").IndexCompare(Make(kZoned5, "1")), 0);
    StmtAttr& unknown = Make({T_UNKNOWN, 0}, kNull);
    EXPECT_EQ(unknown.IndexCompare(Make(kZoned5, "1")), 0);
    EXPECT_EQ(Make(kChar20, "A").IndexCompare(unknown), 0);
}

TEST_F(CompareTest, TimeStampDiffOrdersFieldByField)
{
    const Col kTs {T_ZONED, 14, 0, SIGN_NONE, "YYYYMMDDHHNNSS"};
    EXPECT_LT(TimeStampDiff(Make(kTs, "20200101120000"), Make(kTs, "20200101120001")), 0);
    EXPECT_GT(TimeStampDiff(Make(kTs, "20200201000000"), Make(kTs, "20200131235959")), 0);
    EXPECT_EQ(TimeStampDiff(Make(kTs, "20200101120000"), Make(kTs, "20200101120000")), 0);
    EXPECT_EQ(Make(kTs, "20200101120000").TimeStampCompare(Make(kTs, "0"), kGreater), 0);
    EXPECT_EQ(
        Make(kTs, "20200101120000").TimeStampCompare(Make(kTs, "20200101115959"), kGreater), 1);
}

// The number a value holds, read the long way (its digit run as text, or the
// machine integer as a double): 1 with the number, 0 for NULL, -1 for corrupt bytes.
int ReferenceNumber(StmtAttr& v, values::ExactDecimal& out)
{
    const Attribute& c = *v.column;
    if (v.nullFlag != 0)
        return 0;
    if (!IsDecimalStorage(c.type)) {
        double d = 0;
        std::int32_t n = 0;
        if (v.ToDouble(d, n) != 0)
            return -1;
        if (n < 0)
            return 0;
        out = values::ExactDecimal::FromInteger(static_cast<std::int64_t>(d));
        return 1;
    }
    values::DigitRun run;
    switch (values::DecodeDecimal(DecimalShape(c), v.data, run)) {
    case values::DecodeStatus::Null: return 0;
    case values::DecodeStatus::Corrupt: return -1;
    case values::DecodeStatus::Ok: break;
    }
    const int places = c.scale > 0 ? c.scale : 0;
    std::string text = run.negative ? "-" : "";
    text.append(run.digits, static_cast<std::size_t>(run.count - places));
    text += ".";
    text.append(run.digits + run.count - places, static_cast<std::size_t>(places));
    return values::ExactDecimal::Parse(text, out) ? 1 : -1;
}

// Values of the integer-like formats are read as 64-bit scaled integers and compared
// as such (key ranges, join conditions); every answer must be the one the exact
// decimals of the same bytes give, for every pair of formats, scales, signs and NULL.
TEST_F(CompareTest, ScaledIntegersReadAndOrderAsTheirExactDecimals)
{
    using values_test::Hex;
    const Col kZoned7 {T_ZONED, 7};
    const Col kZoned7s2 {T_ZONED, 7, 2};
    const Col kZonedLead {T_ZONED, 5, 1, SIGN_LEADING_SEPARATE};
    const Col kZonedTrail {T_ZONED, 6, 0, SIGN_TRAILING_SEPARATE};
    const Col kPacked9s2 {T_PACKED, 9, 2, SIGN_TRAILING};
    const Col kPacked9u {T_PACKED, 9, 0, SIGN_NONE};
    const Col kPacked19 {T_PACKED, 19, 0, SIGN_TRAILING}; // past 18 digits
    const Col kBinary18u {T_BINARY, 18, 0, SIGN_NONE};
    const Col kBinary9s3 {T_BINARY, 9, 3, SIGN_TRAILING};
    const Col kOrdered {T_PACKED_ORDERED, 5, 0, SIGN_TRAILING};
    const Col kNative4 {T_NATIVE4, 9, 0, SIGN_TRAILING};
    struct Case {
        Col col;
        const char* text; // stored through FromString, or
        const char* raw;  // the record bytes, in hex (when text is null)
        int expected;     // ToScaled: 1 a value, 0 NULL, -1 read by ToExact
    } cases[] = {
        {kZoned7, "1234567", nullptr, 1},
        {kZoned7, nullptr, "20202031323030", 1},  // "   1200": blanks read as zeros
        {kZoned7, nullptr, "31323341353637", -1}, // a letter: corrupt
        {kZoned7, kNull, nullptr, 0},
        {kZoned7s2, "12345.67", nullptr, 1},
        {kZoned7s2, "1200", nullptr, 1},
        {kZoned5, "-12", nullptr, 1},
        {kZoned5, "12", nullptr, 1},
        {kZoned5, nullptr, "303030307D", 1}, // "0000}" negative zero
        {kZonedLead, "-1200.5", nullptr, 1},
        {kZonedTrail, "99", nullptr, 1},
        {kPacked9s2, "-1234.5", nullptr, 1},
        {kPacked9s2, "1234.50", nullptr, 1},
        {kPacked9s2, nullptr, "000000000D", 1}, // negative zero
        {kPacked9s2, nullptr, "000000123B", 1},
        {kPacked9s2, nullptr, "00000012FA", -1}, // a bad sign nibble
        {kPacked9s2, nullptr, "0A0000123C", -1}, // a bad digit nibble
        {kPacked9u, "1200", nullptr, 1},
        {kPacked19, "-1234567890123456789", nullptr, -1},
        {kPacked19, "12", nullptr, -1},
        {kPacked18, "12", nullptr, -1},                // 19 stored digits
        {kBinary18u, nullptr, "FFFFFFFFFFFFFFF0", -1}, // past 2^63
        {kBinary18u, "1200", nullptr, 1},
        {kBinary9s3, "-1.2", nullptr, 1},
        {kBinarySigned, nullptr, "FFFF", 1}, // -1
        {kOrdered, "-7", nullptr, 1},
        {kOrdered, nullptr, "000000", 0}, // the NULL image
        {kNative2, "-5", nullptr, 1},
        {kSmallint, "32767", nullptr, 1},
        {kInteger, "1200", nullptr, 1},
        {kNative4, kNull, nullptr, 0},
        {kInteger, kNull, nullptr, 0},
    };
    struct Value {
        StmtAttr* attr;
        int state; // ReferenceNumber
        values::ExactDecimal number;
        std::string label;
    };
    std::vector<Value> read;
    for (const Case& c : cases) {
        StmtAttr& v =
            c.text != nullptr || c.raw == nullptr ? Make(c.col, c.text) : Raw(c.col, Hex(c.raw));
        Value value {&v, 0, {}, ""};
        value.state = ReferenceNumber(v, value.number);
        char text[values::ExactDecimal::kMaxTextLength + 1] = "NULL";
        if (value.state == 1)
            value.number.Format(text);
        value.label = std::to_string(c.col.type) + ":" + (c.text ? c.text : c.raw ? c.raw : "NULL");
        SCOPED_TRACE(value.label);
        std::int64_t coefficient = 0;
        std::int32_t scale = 0;
        ASSERT_EQ(v.ToScaled(coefficient, scale), c.expected);
        if (c.expected == 1) {
            ASSERT_EQ(value.state, 1);
            values::ExactDecimal scaled;
            ASSERT_TRUE(values::ExactDecimal::Make(coefficient, scale, scaled));
            EXPECT_EQ(values::ExactDecimal::Compare(scaled, value.number), 0) << text;
            EXPECT_EQ(scale, c.col.scale);
        }
        if (c.expected == 0) {
            EXPECT_EQ(value.state, 0);
        }
        values::ExactDecimal exact;
        std::int32_t length = 0;
        const std::int32_t exactRead = v.ToExact(exact, length);
        if (value.state == -1) {
            EXPECT_EQ(exactRead, -1);
            continue; // corrupt bytes: no number to order by
        }
        ASSERT_EQ(exactRead, 0);
        EXPECT_EQ(length, value.state == 1 ? 16 : -1);
        if (value.state == 1) {
            EXPECT_EQ(values::ExactDecimal::Compare(exact, value.number), 0) << text;
        }
        read.push_back(value);
    }
    for (const Value& a : read) {
        for (const Value& b : read) {
            SCOPED_TRACE(a.label + " vs " + b.label);
            const bool anyNull = a.state == 0 || b.state == 0;
            const int order = anyNull ? (a.state == 0 ? (b.state == 0 ? 0 : -1) : 1)
                                      : Sign(values::ExactDecimal::Compare(a.number, b.number));
            EXPECT_EQ(Sign(a.attr->IndexCompare(*b.attr)), order);
            EXPECT_EQ(a.attr->Compare(*b.attr, kLess, 0), !anyNull && order < 0 ? 1 : 0);
            EXPECT_EQ(a.attr->Compare(*b.attr, kEqual, 0), !anyNull && order == 0 ? 1 : 0);
            EXPECT_EQ(
                NumberCompare(*a.attr, kGreaterEqual, *b.attr), !anyNull && order >= 0 ? 1 : 0);
        }
    }
}

} // namespace
