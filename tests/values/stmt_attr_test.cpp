// StmtAttr: every storage type stored from text and read back through the value API,
// NULL images, numbers, timestamps, literals, copies between values, bound buffers.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "dates/date_mask.h"
#include "dates/julian.h"
#include "dict/data_base.h"
#include "diag/log.h"
#include "support/value_column.h"
#include "values/stmt_attr.h"
#include "values_test_util.h"

using values_test::Hex;

namespace {

// The machine-format rows below give native integers and floats least significant byte first, so
// the build stops on any other byte order.
static_assert(std::endian::native == std::endian::little,
    "the machine-format rows below are written for little-endian machines");

using testsupport::Col;

// Selects which of db's cbl flags Make sets: None clears all three, Dci sets only cblFlags, and
// Dcm and Dcn add cblFlagsM or cblFlagsN. The rows show the same value stored with different sign
// bytes under each setting.
enum class Cbl { None, Dci, Dcm, Dcn };

class StmtAttrTest : public ::testing::Test {
protected:
    // The flags are written to the shared db and stay set until the next Make call changes them.
    std::unique_ptr<StmtAttr> Make(const Col& c, Cbl cbl = Cbl::None)
    {
        db.cblFlags = cbl != Cbl::None;
        db.cblFlagsM = cbl == Cbl::Dcm;
        db.cblFlagsN = cbl == Cbl::Dcn;
        return std::make_unique<StmtAttr>(&db, testsupport::ColumnOf(c, "V"), StmtAttr::kKindNull);
    }
    // Bytes returns exactly column->length bytes from data: the stored image, with no terminator
    // and no bytes beyond the column.
    static std::string Bytes(const StmtAttr& v)
    {
        return std::string(
            reinterpret_cast<const char*>(v.data), static_cast<std::size_t>(v.column->length));
    }
    // A negative length from ToChar means NULL, shown as "<NULL>".
    static std::string Text(StmtAttr& v)
    {
        const char* t = nullptr;
        std::int32_t n = 0;
        EXPECT_EQ(v.ToChar(t, n), 0);
        return n < 0 ? "<NULL>" : std::string(t, static_cast<std::size_t>(n));
    }
    DataBase db;
};

// One store-and-read row: the input text, the expected stored image (raw or built with Hex), and
// the text ToChar must give back.
struct StoreCase {
    const char* what;
    Col col;
    Cbl cbl;
    const char* input;
    std::string bytes;
    const char* text;
};

// Each row stores its input with FromString under a cbl setting. It then checks that nullFlag is
// cleared, the raw image, and the text read back. A trailing-sign zoned field shows "+" for
// positives, binary and digit-byte fields pad their text to the digit width, alpha pads with
// blanks or cuts, and char fills with zero bytes.
TEST_F(StmtAttrTest, StoresTextAndReadsItBackInEveryStorageType)
{
    const StoreCase cases[] = {
        {"zoned trailing negative", {T_ZONED, 5, 2, SIGN_TRAILING}, Cbl::None, "-123.45", "1234N",
            "-123.45"},
        {"zoned trailing negative -Dcm", {T_ZONED, 5, 2, SIGN_TRAILING}, Cbl::Dcm, "-123.45",
            "1234u", "-123.45"},
        {"zoned trailing positive", {T_ZONED, 5, 2, SIGN_TRAILING}, Cbl::None, "123.45", "12345",
            "+123.45"},
        {"zoned trailing positive -Dci", {T_ZONED, 5, 2, SIGN_TRAILING}, Cbl::Dci, "123.45",
            "1234E", "+123.45"},
        {"zoned rounds", {T_ZONED, 4, 2}, Cbl::None, "12.345", "1235", "12.35"},
        {"zoned keeps all digits", {T_ZONED, 4, 0}, Cbl::None, "1234", "1234", "1234"},
        {"zoned separate sign", {T_ZONED, 3, 0, SIGN_LEADING_SEPARATE}, Cbl::None, "-5", "-005",
            "-005"},
        {"packed negative", {T_PACKED, 5, 0, SIGN_TRAILING}, Cbl::None, "-12345", Hex("12345D"),
            "-12345"},
        {"packed positive", {T_PACKED, 4, 0, SIGN_TRAILING}, Cbl::None, "1234", Hex("01234F"),
            "1234"},
        {"packed -Dci", {T_PACKED, 4, 0, SIGN_TRAILING}, Cbl::Dci, "1234", Hex("01234C"), "1234"},
        {"packed -Dcn", {T_PACKED, 4, 0, SIGN_TRAILING}, Cbl::Dcn, "1234", Hex("01234B"), "1234"},
        {"packed decimals only", {T_PACKED, 3, 3, SIGN_TRAILING}, Cbl::None, "-.125", Hex("125D"),
            "-0.125"},
        {"packed no sign", {T_PACKED_NOSIGN, 3, 0}, Cbl::None, "123", Hex("0123"), "123"},
        {"packed ordered", {T_PACKED_ORDERED, 3, 0}, Cbl::None, "-12", Hex("0FED"), "-12"},
        {"binary", {T_BINARY, 4, 0, SIGN_TRAILING}, Cbl::None, "-2", Hex("FFFE"), "  -2"},
        {"binary 18 digits", {T_BINARY, 18, 2, SIGN_TRAILING}, Cbl::None, "-9999999999999999.99",
            Hex("F21F494C589C0001"), "-9999999999999999.99"},
        {"digit bytes", {T_COMP, 3, 0, SIGN_TRAILING}, Cbl::None, "-7", Hex("0000070D"), "-007"},
        {"native 2 signed", {T_NATIVE2, 0, 0, SIGN_TRAILING}, Cbl::None, "-2", Hex("FEFF"), "-2"},
        {"native 2 unsigned", {T_NATIVE2, 0}, Cbl::None, "65535", Hex("FFFF"), "65535"},
        {"native 4 signed", {T_NATIVE4, 0, 0, SIGN_TRAILING}, Cbl::None, " -100000",
            Hex("6079FEFF"), "-100000"},
        {"native 4 unsigned", {T_NATIVE4, 0}, Cbl::None, "4294967295", Hex("FFFFFFFF"),
            "4294967295"},
        {"float", {T_FLOAT, 0}, Cbl::None, "1.5", Hex("0000C03F"), "1.5"},
        {"double", {T_DOUBLE, 0}, Cbl::None, "-2.25", Hex("00000000000002C0"), "-2.25"},
        {"smallint", {T_SMALLINT, 0, 0, SIGN_TRAILING}, Cbl::None, "-7", Hex("F9FF"), "-7"},
        {"integer", {T_INTEGER, 0, 0, SIGN_TRAILING}, Cbl::None, "123", Hex("7B000000"), "123"},
        {"real", {T_REAL, 0}, Cbl::None, "0.5", Hex("0000003F"), "0.5"},
        {"sql double", {T_SQLDOUBLE, 0}, Cbl::None, "1e3", Hex("0000000000408F40"), "1000"},
        {"alpha pads with blanks", {T_ALPHA, 5}, Cbl::None, "ab", "ab   ", "ab"},
        {"alpha cuts", {T_ALPHA, 3}, Cbl::None, "abcdef", "abc", "abc"},
        {"char terminates", {T_CHAR, 4}, Cbl::None, "ab", std::string("ab\0\0", 4), "ab"},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Make(c.col, c.cbl);
        // A positive return is allowed, because storing a cut string does not report failure.
        EXPECT_GE(v->FromString(c.input), 0);
        EXPECT_EQ(v->nullFlag, 0);
        // Both sides go through Hex, so a mismatch prints readable bytes instead of raw binary.
        EXPECT_EQ(Hex(Bytes(*v), true), Hex(c.bytes, true));
        EXPECT_EQ(Text(*v), c.text);
    }
}

// setNullBuffer must set nullFlag and write each type's NULL image. Then, with the flag cleared,
// some types still read NULL from certain bytes alone. nullBytes lists those bytes, or is empty
// where no image reads as NULL.
TEST_F(StmtAttrTest, NullImagesAndTheNullTest)
{
    struct NullCase {
        Col col;
        std::string image;     // what setNullBuffer writes
        std::string nullBytes; // bytes that read as NULL without the flag ("" : none)
    } cases[] = {
        {{T_ALPHA, 3}, "   ", std::string("\0xy", 3)},
        {{T_ZONED, 3, 0, SIGN_TRAILING_SEPARATE}, "000+", ""},
        {{T_PACKED, 3, 0, SIGN_TRAILING}, Hex("000F"), ""},
        {{T_BINARY, 4, 0, SIGN_TRAILING}, Hex("0000"), ""},
        {{T_PACKED_ORDERED, 3}, Hex("0000"), Hex("0000")},
        {{T_CHAR, 2}, std::string(2, '\0'), std::string(2, '\0')},
        {{T_SMALLINT, 0, 0, SIGN_TRAILING}, Hex("0080"), Hex("0080")},
        {{T_INTEGER, 0, 0, SIGN_TRAILING}, Hex("00000080"), Hex("00000080")},
        {{T_REAL, 0}, Hex("00008000"), Hex("00008000")},
        {{T_SQLDOUBLE, 0}, Hex("0000000000001000"), Hex("0000000000001000")},
        {{T_DOUBLE, 0}, Hex("0000000000000000"), ""},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.col.type);
        auto v = Make(c.col);
        // A value is stored first, so the image checked must come from setNullBuffer and not from
        // construction.
        v->FromString("1");
        v->setNullBuffer();
        EXPECT_EQ(v->nullFlag, 1);
        EXPECT_TRUE(v->isNull());
        EXPECT_EQ(Hex(Bytes(*v), true), Hex(c.image, true));
        // Clearing the flag makes isNull rely on the bytes alone.
        v->nullFlag = 0;
        if (c.nullBytes.empty()) {
            EXPECT_FALSE(v->isNull());
        } else {
            std::memcpy(v->data, c.nullBytes.data(), c.nullBytes.size());
            EXPECT_TRUE(v->isNull());
            EXPECT_EQ(Text(*v), "<NULL>");
        }
    }
}

// A blank alpha reads as empty text, and isNull reports true while nullFlag stays 0, so NULL here
// comes from the bytes when asked. With db.stringsNotNull set, the same blanks are an empty string
// that is not NULL.
TEST_F(StmtAttrTest, BlankAlphaIsNullUnlessStringsNotNull)
{
    auto v = Make({T_ALPHA, 4});
    v->FromString("    ");
    EXPECT_EQ(Text(*v), "");
    EXPECT_TRUE(v->isNull());
    EXPECT_EQ(v->nullFlag, 0) << "asking does not change the value";
    EXPECT_EQ(Text(*v), "");
    db.stringsNotNull = true;
    v->FromString("    ");
    EXPECT_FALSE(v->isNull());
    EXPECT_EQ(Text(*v), "");
}

// The typed getters report the size of their target in n: 8 for double, 2 for short, 4 for float.
// An 18-digit packed or binary value reads as the nearest double. A value out of the target's
// range returns -1 and leaves the output untouched: -32769 fits a long but neither a short nor an
// unsigned type.
TEST_F(StmtAttrTest, NumbersAreExactAndRangeChecked)
{
    auto packed = Make({T_PACKED, 18, 18, SIGN_TRAILING});
    packed->FromString("0.123456789012345678");
    double d = 0;
    std::int32_t n = 0;
    ASSERT_EQ(packed->ToDouble(d, n), 0);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(d, 0.123456789012345678);

    auto binary = Make({T_BINARY, 18, 0, SIGN_TRAILING});
    binary->FromString("-999999999999999999");
    ASSERT_EQ(binary->ToDouble(d, n), 0);
    EXPECT_EQ(d, -999999999999999999.0);

    auto zoned = Make({T_ZONED, 7, 2, SIGN_TRAILING});
    zoned->FromString("-32768.99");
    std::int16_t s = 0;
    // -32768.99 is cut toward zero to -32768, which still fits a short.
    EXPECT_EQ(zoned->ToShort(s, n), 0); // the fraction is dropped
    EXPECT_EQ(s, -32768);
    EXPECT_EQ(n, 2);
    zoned->FromString("-32769");
    s = 5;
    EXPECT_EQ(zoned->ToShort(s, n), -1);
    EXPECT_EQ(s, 5);
    std::uint16_t us = 0;
    EXPECT_EQ(zoned->ToUShort(us, n), -1);
    std::int32_t l = 0;
    EXPECT_EQ(zoned->ToLong(l, n), 0);
    EXPECT_EQ(l, -32769);
    std::uint32_t ul = 0;
    EXPECT_EQ(zoned->ToULong(ul, n), -1);
    float f = 0;
    EXPECT_EQ(zoned->ToFloat(f, n), 0);
    EXPECT_EQ(n, 4);

    // A NULL integer returns 0 with n set to -1 and leaves l at its previous 7.
    auto nul = Make({T_INTEGER, 0, 0, SIGN_TRAILING});
    nul->setNullBuffer();
    l = 7;
    EXPECT_EQ(nul->ToLong(l, n), 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(l, 7);
}

// FromDouble rounds at the column's scale, not the double's binary value: 0.1 + 0.2 stores 0.3000.
// DBL_MIN rounds to all zeros, which this unsigned zoned field reports as NULL. A double out of a
// smallint's range is refused and leaves NULL, and -1.9 is cut to -1.
TEST_F(StmtAttrTest, FromDoubleStoresTheShortestExactDecimal)
{
    auto zoned = Make({T_ZONED, 6, 4});
    EXPECT_EQ(zoned->FromDouble(0.1 + 0.2), 0);
    EXPECT_EQ(Bytes(*zoned), "003000");
    EXPECT_EQ(zoned->FromDouble(1.23456789), 0);
    EXPECT_EQ(Bytes(*zoned), "012346"); // rounded at the column's scale, not at 6 places
    EXPECT_EQ(zoned->FromDouble(DBL_MIN), 0);
    EXPECT_TRUE(zoned->isNull());

    auto smallint = Make({T_SMALLINT, 0, 0, SIGN_TRAILING});
    EXPECT_EQ(smallint->FromDouble(40000.0), -1);
    EXPECT_TRUE(smallint->isNull());
    EXPECT_EQ(smallint->FromDouble(-1.9), 0);
    EXPECT_EQ(Text(*smallint), "-1");
    auto native = Make({T_NATIVE2, 0});
    // 70000 exceeds the 65535 an unsigned 2-byte field can hold, so it is refused rather than
    // stored modulo 65536.
    EXPECT_EQ(native->FromString("70000"), -1); // does not fit: no wrapped value
    EXPECT_EQ(Make({T_ALPHA, 3})->FromDouble(1.0), -1);
}

// Every way a number reaches a COBOL field (text, double, exact decimal, another
// value): small values keep their digits at the field's scale, and a value the
// field cannot hold is refused, leaving the field NULL instead of a cut number.
TEST_F(StmtAttrTest, NumbersReachDecimalFieldsWholeOrNotAtAll)
{
    // One number and the bytes it must produce in the field, or null where every path must refuse
    // it.
    struct Case {
        const char* what;
        Col col;
        const char* number; // as text
        const char* bytes;  // stored bytes as hexadecimal, or null: refused
    } cases[] = {
        {"below 1e-4 at scale 5", {T_ZONED, 6, 5}, "0.00005", "303030303035"},
        {"below 1e-4, rounded up", {T_ZONED, 3, 3}, "0.0005", "303031"},
        {"below 1e-4, rounded away", {T_ZONED, 3, 3}, "0.0004", "303030"},
        {"packed at scale 5", {T_PACKED, 5, 5, SIGN_TRAILING}, "-0.00005", "00005d"},
        {"exactly full", {T_ZONED, 5, 0}, "99999", "3939393939"},
        {"one digit too many", {T_ZONED, 5, 0}, "123456", nullptr},
        {"rounding carries out", {T_ZONED, 2, 0}, "99.5", nullptr},
        {"rounding stays inside", {T_ZONED, 3, 1}, "99.25", "393933"},
        {"packed declares fewer digits than it stores", {T_PACKED, 4, 0, SIGN_TRAILING}, "12345",
            nullptr},
        {"packed at its declared digits", {T_PACKED, 4, 0, SIGN_TRAILING}, "-9999", "09999d"},
        {"binary beyond its digits", {T_BINARY, 4, 0, SIGN_TRAILING}, "10000", nullptr},
        {"binary within its digits", {T_BINARY, 4, 0, SIGN_TRAILING}, "-9999", "d8f1"},
        {"an unsigned field keeps the magnitude", {T_ZONED, 3, 0}, "-5", "303035"},
        {"large exponent", {T_ZONED, 9, 0, SIGN_TRAILING}, "1e300", nullptr},
    };
    // The same number reaches v by five paths: FromString, FromDouble, FromExact (when the text
    // parses as exact), FromAttr of a double value, and FromAttr of a wider packed field. Each
    // path overwrites the last one's result. Every path must give the same code, the same bytes,
    // or NULL when refused. For example, 99.5 in two digits rounds to 100 and is refused, while
    // 99.25 at scale 1 rounds to 99.3 and fits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.number);
        // want is 0 for rows that give bytes and -1 for refused rows.
        const std::int32_t want = c.bytes != nullptr ? 0 : -1;
        auto check = [&](StmtAttr& v, std::int32_t got, const char* how) {
            SCOPED_TRACE(how);
            EXPECT_EQ(got, want);
            if (c.bytes != nullptr)
                EXPECT_EQ(Hex(Bytes(v), true), Hex(Hex(c.bytes), true));
            else
                EXPECT_TRUE(v.isNull()) << "a refused number leaves no bytes behind";
        };
        auto v = Make(c.col);
        check(*v, v->FromString(c.number), "FromString");
        check(*v, v->FromDouble(std::strtod(c.number, nullptr)), "FromDouble");
        values::ExactDecimal exact;
        // Texts with an exponent, such as 1e300, do not parse as exact and skip this path.
        if (values::ExactDecimal::Parse(c.number, exact))
            check(*v, v->FromExact(exact), "FromExact");
        // From a double value, whose text is written with many digits and an exponent.
        auto dbl = Make({T_SQLDOUBLE, 0});
        // A SQL double holds any of these values, so this store must succeed whatever the target
        // does.
        ASSERT_EQ(dbl->FromDouble(std::strtod(c.number, nullptr)), 0);
        check(*v, v->FromAttr(*dbl), "FromAttr of a double");
        // From a wider decimal field holding the same value.
        auto wide = Make({T_PACKED, 30, 6, SIGN_TRAILING});
        // The wide field has 24 integer digits. A number too large for it, such as 1e300, makes
        // FromString fail, and this path is skipped.
        if (wide->FromString(c.number) == 0)
            check(*v, v->FromAttr(*wide), "FromAttr of a packed field");
    }
}

TEST_F(StmtAttrTest, EightByteNativeIntegersUseAllTheirBytes)
{
    // An 8-byte COMP-5 field as the dictionary reader makes it: kind 13
    // (signed) or 14 (unsigned), then the length set to the field's size.
    auto native8 = [this](std::int32_t kind) {
        Attribute a("V");
        a.InToTtype(8, kind, 18, 0);
        a.length = 8;
        return std::make_unique<StmtAttr>(&db, a, StmtAttr::kKindNull);
    };
    struct Case {
        std::int32_t kind;
        const char* input;
        std::string bytes;
        const char* text;
    } cases[] = {
        {13, "4294967296", Hex("0000000001000000"), "4294967296"},
        {13, "-5000000000", Hex("000EFAD5FEFFFFFF"), "-5000000000"},
        {13, "9223372036854775807", Hex("FFFFFFFFFFFFFF7F"), "9223372036854775807"},
        {13, "-9223372036854775808", Hex("0000000000000080"), "-9223372036854775808"},
        {14, "4294967296", Hex("0000000001000000"), "4294967296"},
        {14, "12", Hex("0C00000000000000"), "12"},
    };
    for (const Case& c : cases) {
        auto v = native8(c.kind);
        ASSERT_EQ(v->FromString(c.input), 0) << c.input;
        EXPECT_EQ(Hex(Bytes(*v), true), Hex(c.bytes, true)) << c.input;
        EXPECT_EQ(Text(*v), c.text);
        double d = 0;
        std::int32_t n = 0;
        ASSERT_EQ(v->ToDouble(d, n), 0);
        // Both sides round the same digits to a double, so 2^63-1 compares equal even though a
        // double cannot hold it exactly.
        EXPECT_EQ(d, std::strtod(c.text, nullptr)) << c.input;
        // A copy into another 8-byte field keeps every digit.
        auto copy = native8(c.kind);
        ASSERT_EQ(copy->FromAttr(*v), 0) << c.input;
        EXPECT_EQ(Bytes(*copy), Bytes(*v)) << c.input;
    }

    // Unsigned values beyond 2^63 read whole.
    auto unsignedMax = native8(14);
    ASSERT_EQ(unsignedMax->FromString("1"), 0);
    // All bits set read as 2^64-1 in an unsigned field, beyond any signed 64-bit value.
    std::memset(unsignedMax->data, 0xFF, 8);
    EXPECT_EQ(Text(*unsignedMax), "18446744073709551615");

    auto fromDouble = native8(13);
    // 6e9 needs more than 32 bits, so this shows FromDouble using all eight bytes.
    ASSERT_EQ(fromDouble->FromDouble(6e9), 0);
    EXPECT_EQ(Text(*fromDouble), "6000000000");

    // Out of range: past 64 bits, or negative in an unsigned field.
    EXPECT_EQ(native8(13)->FromString("9223372036854775808"), -1);
    // 9223372036854775808 is 2^63, one past the signed maximum.
    EXPECT_EQ(native8(13)->FromString("99999999999999999999999"), -1);
    EXPECT_EQ(native8(14)->FromString("-1"), -1);
    // A 4-byte field still refuses what needs more bytes.
    EXPECT_EQ(Make({T_NATIVE4, 0, 0, SIGN_TRAILING})->FromString("4294967296"), -1);
    // 4294967296 is 2^32, one past the largest 4-byte unsigned value, so a 4-byte field refuses
    // it.
    EXPECT_EQ(Make({T_NATIVE4, 0, 0, SIGN_TRAILING})->FromString("99999999999999"), -1);
}

// With the julian base at 1900-01-01, a year-1 date falls before the base and is refused, leaving
// NULL. 1900-01-02, one day after the base, stores day 1.
TEST_F(StmtAttrTest, DatesTheColumnCannotHoldAreRefused)
{
    db.julianBase = JulianBaseFromText("1900-01-01");
    auto julian = Make({T_ZONED, 6, 0, SIGN_NONE, "JJJJJJ"});
    const tTIMESTAMP_STRUCT early {1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(julian->FromTimeStamp(early), -1);
    EXPECT_TRUE(julian->isNull());
    const tTIMESTAMP_STRUCT atBase {1900, 1, 2, 0, 0, 0, 0};
    ASSERT_EQ(julian->FromTimeStamp(atBase), 0);
    EXPECT_EQ(Bytes(*julian), "000001");

    auto date = Make({T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"});
    // A negative year cannot be written through YYYYMMDD, so it is refused.
    const tTIMESTAMP_STRUCT negative {-2024, 2, 29, 0, 0, 0, 0};
    EXPECT_EQ(date->FromTimeStamp(negative), -1);
    EXPECT_TRUE(date->isNull());
}

// A YYYYMMDD zoned field stores the date's digits through its mask, and ToTsChar formats them as a
// full timestamp. Month 13 in the bytes makes isNull true, and ToTsChar then returns 0 with length
// -1.
TEST_F(StmtAttrTest, DateColumnsConvertThroughTheirMask)
{
    auto date = Make({T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"});
    tTIMESTAMP_STRUCT ts {2024, 2, 29, 0, 0, 0, 0};
    ASSERT_EQ(date->FromTimeStamp(ts), 0);
    EXPECT_EQ(Bytes(*date), "20240229");
    const char* t = nullptr;
    std::int32_t n = 0;
    ASSERT_EQ(date->ToTsChar(t, n), 0);
    EXPECT_EQ(std::string(t, static_cast<std::size_t>(n)), "2024-02-29 00:00:00.000");
    EXPECT_FALSE(date->isNull());
    std::memcpy(date->data, "20241301", 8); // month 13
    EXPECT_TRUE(date->isNull());
    ASSERT_EQ(date->ToTsChar(t, n), 0);
    EXPECT_EQ(n, -1);

    auto packedDate = Make({T_PACKED, 6, 0, SIGN_NONE, "YYMMDD"});
    // The length 15 covers the whole literal text, marker, quotes and closing brace included. The
    // packed YYMMDD image keeps two year digits.
    EXPECT_EQ(packedDate->FromLiteral(StmtAttr::kKindTimestamp, "d '2005-01-31'}", 15), 0);
    EXPECT_EQ(Hex(Bytes(*packedDate), true), "0050131F");
    tTIMESTAMP_STRUCT back {};
    ASSERT_EQ(packedDate->ToTimeStamp(back, n), 0);
    // A timestamp read reports 16 as its length, the same as the exact reads.
    EXPECT_EQ(n, 16);
    EXPECT_EQ(back.year, 2005);
    EXPECT_EQ(back.day, 31);
    // An impossible date in a literal is not an error: the call returns 0 and leaves the field
    // NULL.
    EXPECT_EQ(packedDate->FromLiteral(StmtAttr::kKindTimestamp, "d '2005-13-01'}", 15), 0);
    EXPECT_TRUE(packedDate->isNull());
}

// A date field's bytes read as a timestamp must give what its text read through
// the mask gives (ToChar, then StringToTimeStamp), whatever the storage format,
// sign, mask, NULL image or corrupt byte; `shown` pins the result where it is
// plain ("" where only the agreement is checked).
struct DateImageCase {
    Col col;
    const char* bytes; // raw, or hex when `hex`
    bool hex;
    const char* shown; // ToTsChar's text, "<NULL>" for NULL
};

// Each image is copied into the field with the flag cleared and read as text with ToChar. The text
// goes through StringToTimeStamp with the same mask and julian base. ToTimeStamp must then return
// the same code and length and give a struct with the same bytes.
TEST_F(StmtAttrTest, DateFieldsReadAsTheirTextReadsThroughTheMask)
{
    const DateImageCase cases[] = {
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "20260131", false, "2026-01-31 00:00:00.000"},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "00000000", false, "<NULL>"},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "20261301", false, "<NULL>"},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "2026 131", false, "2026-01-31 00:00:00.000"},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "2026A131", false, ""},
        {{T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"}, "        ", false, ""},
        {{T_ZONED, 8, 0, SIGN_NONE, "DDMMYYYY"}, "29022024", false, "2024-02-29 00:00:00.000"},
        {{T_ZONED, 8, 0, SIGN_LEADING_SEPARATE, "YYYYMMDD"}, "+20260131", false,
            "2026-01-31 00:00:00.000"},
        {{T_ZONED, 8, 0, SIGN_LEADING_SEPARATE, "YYYYMMDD"}, "-20260131", false, ""},
        {{T_ZONED, 8, 0, SIGN_LEADING_SEPARATE, "YYYYMMDD"}, "x20260131", false, ""},
        {{T_ZONED, 8, 0, SIGN_TRAILING_SEPARATE, "YYYYMMDD"}, "20260131-", false, ""},
        {{T_ZONED, 8, 0, SIGN_TRAILING, "YYYYMMDD"}, "20260131", false, ""},
        {{T_ZONED, 8, 0, SIGN_TRAILING, "YYYYMMDD"}, "2026013q", false, ""},
        {{T_ZONED, 8, 0, SIGN_LEADING, "YYYYMMDD"}, "p0260131", false, ""},
        {{T_ZONED, 6, 0, SIGN_NONE, "YYMMDD"}, "991231", false, "1999-12-31 00:00:00.000"},
        {{T_ZONED, 6, 0, SIGN_NONE, "YYMMDD"}, "391231", false, "2039-12-31 00:00:00.000"},
        {{T_ZONED, 7, 0, SIGN_NONE, "YYYYEEE"}, "2024366", false, "2024-12-31 00:00:00.000"},
        {{T_ZONED, 7, 0, SIGN_NONE, "YYYYEEE"}, "2023366", false, "<NULL>"},
        {{T_ZONED, 6, 0, SIGN_NONE, "JJJJJJ"}, "000001", false, ""},
        {{T_ZONED, 14, 0, SIGN_NONE, "YYYYMMDDHHNNSS"}, "20260131235959", false,
            "2026-01-31 23:59:59.000"},
        {{T_ZONED, 14, 0, SIGN_NONE, "YYYYMMDDHHNNSS"}, "20260131246000", false, "<NULL>"},
        {{T_ZONED, 17, 0, SIGN_NONE, "YYYYMMDDHHNNSSTTT"}, "20260131010203005", false,
            "2026-01-31 01:02:03.005"},
        {{T_ZONED, 10, 2, SIGN_NONE, "YYYYMMDD"}, "2026013100", false, ""},
        {{T_ZONED, 10, 0, SIGN_NONE, "YYYYMMDD"}, "0020260131", false, "2026-01-31 00:00:00.000"},
        {{T_ZONED, 6, 0, SIGN_NONE, "YYYYMMDD"}, "260131", false, ""},
        {{T_PACKED, 6, 0, SIGN_NONE, "YYMMDD"}, "0050131F", true, "2005-01-31 00:00:00.000"},
        {{T_PACKED, 6, 0, SIGN_NONE, "YYMMDD"}, "0000000F", true, ""},
        {{T_PACKED, 6, 0, SIGN_TRAILING, "YYMMDD"}, "0991231D", true, ""},
        {{T_PACKED, 6, 0, SIGN_NONE, "YYMMDD"}, "00501A1F", true, ""},
        {{T_PACKED, 8, 0, SIGN_TRAILING, "YYYYMMDD"}, "020260131C", true,
            "2026-01-31 00:00:00.000"},
        {{T_PACKED_NOSIGN, 8, 0, SIGN_NONE, "YYYYMMDD"}, "20260131", true,
            "2026-01-31 00:00:00.000"},
        {{T_PACKED_ORDERED, 8, 0, SIGN_TRAILING, "YYYYMMDD"}, "0000000000", true, "<NULL>"},
        {{T_BINARY, 8, 0, SIGN_NONE, "YYYYMMDD"}, "01352523", true, "2026-01-31 00:00:00.000"},
        {{T_BINARY, 8, 0, SIGN_TRAILING, "YYYYMMDD"}, "FECADADD", true, ""},
        {{T_BINARY, 6, 0, SIGN_NONE, "YYMMDD"}, "000F1FFF", true, "1999-12-31 00:00:00.000"},
        {{T_COMP, 8, 0, SIGN_NONE, "YYYYMMDD"}, "0200020600010301", true,
            "2026-01-31 00:00:00.000"},
        {{T_COMP, 8, 0, SIGN_NONE, "YYYYMMDD"}, "02000206000103FF", true, ""},
    };
    // Set before the loop because the JJJJJJ row counts days from it.
    db.julianBase = JulianBaseFromText("1900-01-01");
    for (const DateImageCase& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " as " + c.col.mask);
        auto v = Make(c.col);
        const std::string bytes = c.hex ? Hex(c.bytes) : std::string(c.bytes);
        // The image must exactly fill the column, or the memcpy below would under-fill it or write
        // past it.
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(v->column->length));
        std::memcpy(v->data, bytes.data(), bytes.size());
        // The flag is cleared so the copied bytes alone decide NULL.
        v->nullFlag = 0;

        const char* t = nullptr;
        std::int32_t textLength = 0;
        const std::int32_t textRc = v->ToChar(t, textLength);
        const std::string text = textLength < 0 ? "" : std::string(t, textLength);
        tTIMESTAMP_STRUCT want {};
        // wantLength starts as the text length. A NULL text (-1) or a failed ToChar therefore
        // leaves the length ToTimeStamp must report.
        std::int32_t wantLength = textLength;
        if (textRc == 0 && textLength >= 0)
            StringToTimeStamp(want, text.data(), &wantLength, c.col.mask, db.julianBase);

        // got starts as all ones, so any member ToTimeStamp leaves unwritten differs from the
        // zeroed want.
        tTIMESTAMP_STRUCT got {1, 1, 1, 1, 1, 1, 1};
        std::int32_t gotLength = 0;
        EXPECT_EQ(v->ToTimeStamp(got, gotLength), textRc);
        EXPECT_EQ(gotLength, wantLength) << "text " << text;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << got.year << "-" << got.month << "-" << got.day << " " << got.hour << ":"
            << got.minute << ":" << got.second << "." << got.fraction << " against text " << text;
        // A non-empty shown also pins ToTsChar's text for this row.
        if (*c.shown != '\0') {
            std::int32_t n = 0;
            ASSERT_EQ(v->ToTsChar(t, n), 0);
            EXPECT_EQ(n < 0 ? std::string("<NULL>") : std::string(t, n), c.shown);
        }
    }
}

// A string literal into alpha drops its quotes and pads with blanks. A literal that is too long is
// cut and returns 1, and so does one without a closing quote. A literal of the wrong kind for the
// field returns -1. A number literal into a zoned field with a trailing separate sign gives digits
// and then the sign. A NULL literal sets NULL.
TEST_F(StmtAttrTest, LiteralsOfEachKind)
{
    auto alpha = Make({T_ALPHA, 3});
    EXPECT_EQ(alpha->FromLiteral(StmtAttr::kKindString, "'ab'", 4), 0);
    EXPECT_EQ(Bytes(*alpha), "ab ");
    EXPECT_EQ(alpha->FromLiteral(StmtAttr::kKindString, "'abcd'", 6), 1);
    EXPECT_EQ(Bytes(*alpha), "abc");
    EXPECT_EQ(alpha->FromLiteral(StmtAttr::kKindNumber, "12", 2), -1);
    EXPECT_EQ(alpha->FromLiteral(StmtAttr::kKindString, "'open", 5), 1); // no closing quote
    auto number = Make({T_ZONED, 3, 1, SIGN_TRAILING_SEPARATE});
    EXPECT_EQ(number->FromLiteral(StmtAttr::kKindNumber, "12.5", 4), 0);
    EXPECT_EQ(Bytes(*number), "125+");
    EXPECT_EQ(number->FromLiteral(StmtAttr::kKindString, "'1'", 3), -1);
    EXPECT_EQ(number->FromLiteral(StmtAttr::kKindNull, "NULL", 4), 0);
    EXPECT_TRUE(number->isNull());
}

// FromAttr converts between types. Alpha into a shorter alpha cuts and returns 1. Alpha into char
// pads with zero bytes. A packed number into char becomes its terminated text. -12.5 into zoned
// 4,1 with a leading separate sign gives "-0125", and into an integer it gives -12. A round trip
// through a SQL double gives back the same zoned bytes.
TEST_F(StmtAttrTest, CopiesBetweenValues)
{
    auto alpha = Make({T_ALPHA, 6});
    alpha->FromString("abc");
    auto shortAlpha = Make({T_ALPHA, 2});
    EXPECT_EQ(shortAlpha->FromAttr(*alpha), 1);
    EXPECT_EQ(Bytes(*shortAlpha), "ab");
    auto chars = Make({T_CHAR, 5});
    EXPECT_EQ(chars->FromAttr(*alpha), 0);
    EXPECT_EQ(Bytes(*chars), std::string("abc\0\0", 5));

    auto packed = Make({T_PACKED, 5, 1, SIGN_TRAILING});
    packed->FromString("-12.5");
    auto longChars = Make({T_CHAR, 8});
    EXPECT_EQ(longChars->FromAttr(*packed), 0); // a number's text, terminated
    EXPECT_EQ(Bytes(*longChars), std::string("-12.5\0\0\0", 8));
    auto zoned = Make({T_ZONED, 4, 1, SIGN_LEADING_SEPARATE});
    EXPECT_EQ(zoned->FromAttr(*packed), 0);
    EXPECT_EQ(Bytes(*zoned), "-0125");
    auto integer = Make({T_INTEGER, 0, 0, SIGN_TRAILING});
    EXPECT_EQ(integer->FromAttr(*packed), 0);
    EXPECT_EQ(Text(*integer), "-12");
    auto dbl = Make({T_SQLDOUBLE, 0});
    EXPECT_EQ(dbl->FromAttr(*packed), 0);
    EXPECT_EQ(Text(*dbl), "-12.5");
    EXPECT_EQ(zoned->FromAttr(*dbl), 0);
    EXPECT_EQ(Bytes(*zoned), "-0125");

    auto nullSource = Make({T_PACKED, 3, 0, SIGN_TRAILING});
    nullSource->setNullBuffer();
    // A NULL source makes the target NULL and still returns 0.
    EXPECT_EQ(zoned->FromAttr(*nullSource), 0);
    EXPECT_TRUE(zoned->isNull());

    // A date column takes a timestamp literal held as text.
    auto literal = Make({T_CHAR, 10});
    literal->FromString("2023-07-04");
    auto date = Make({T_ZONED, 8, 0, SIGN_NONE, "YYYYMMDD"});
    EXPECT_EQ(date->FromAttr(*literal), 0);
    EXPECT_EQ(Bytes(*date), "20230704");
    alpha->FromString("hello");
    // Text that is not a date is refused by a date column.
    EXPECT_EQ(date->FromAttr(*alpha), -1);

    // The copy constructor carries the value, but the copy is not bound to any record.
    StmtAttr copy(*packed);
    EXPECT_EQ(Text(copy), "-12.5");
    EXPECT_FALSE(copy.isBound());
}

// Numbers copied between decimal fields (key bounds, grouped values) go straight
// from the source's scaled integer when the scales agree: every copy must give the
// bytes, answer and NULL state of storing the source's text.
TEST_F(StmtAttrTest, DecimalCopiesGiveTheBytesOfTheirText)
{
    // Sources are either stored from text or loaded as raw record bytes. The raw ones cover blanks
    // in a zoned field, a packed negative zero and a corrupt sign.
    const struct {
        Col col;
        const char* text; // stored through FromString, or
        const char* raw;  // the record bytes, in hex
    } sources[] = {
        {{T_ZONED, 7}, "1234567", nullptr},
        {{T_ZONED, 7}, nullptr, "20202031323030"}, // blanks read as zeros
        {{T_ZONED, 5, 0, SIGN_TRAILING}, "-12", nullptr},
        {{T_ZONED, 5, 2, SIGN_LEADING_SEPARATE}, "-120.5", nullptr},
        {{T_PACKED, 9, 2, SIGN_TRAILING}, "-1234.56", nullptr},
        {{T_PACKED, 9, 2, SIGN_TRAILING}, nullptr, "000000000D"}, // negative zero
        {{T_PACKED, 5, 0, SIGN_TRAILING}, nullptr, "12345A"},     // corrupt
        {{T_BINARY, 9, 0, SIGN_TRAILING}, "-99999", nullptr},
        {{T_PACKED, 19, 0, SIGN_TRAILING}, "-1234567890123456789", nullptr},
        {{T_INTEGER, 10, 0, SIGN_TRAILING}, "2147483647", nullptr},
        {{T_PACKED_ORDERED, 5, 0, SIGN_TRAILING}, "-7", nullptr},
    };
    // Targets vary storage type, digit count, scale and sign placement, so both same-scale and
    // rescaling copies are tried.
    const Col targets[] = {
        {T_ZONED, 7},
        {T_ZONED, 5, 0, SIGN_TRAILING},
        {T_ZONED, 3, 0, SIGN_LEADING},
        {T_ZONED, 6, 2, SIGN_TRAILING_SEPARATE},
        {T_PACKED, 9, 2, SIGN_TRAILING},
        {T_PACKED, 9, 0, SIGN_NONE},
        {T_PACKED, 20, 0, SIGN_TRAILING},
        {T_BINARY, 4, 0, SIGN_NONE},
        {T_BINARY, 18, 0, SIGN_TRAILING},
        {T_PACKED_NOSIGN, 8},
        {T_PACKED_ORDERED, 9, 2, SIGN_TRAILING},
    };
    // Source and targets are made under the same cbl setting, so sign bytes follow one convention
    // per pass.
    for (const Cbl cbl : {Cbl::None, Cbl::Dci, Cbl::Dcm, Cbl::Dcn}) {
        for (const auto& s : sources) {
            auto source = Make(s.col, cbl);
            if (s.text != nullptr) {
                ASSERT_EQ(source->FromString(s.text), 0) << s.text;
            } else {
                const std::string bytes = Hex(s.raw);
                ASSERT_EQ(bytes.size(), static_cast<std::size_t>(source->column->length));
                std::memcpy(source->data, bytes.data(), bytes.size());
                source->nullFlag = 0;
            }
            // The source's text is read once. For every target, storing that text with FromString
            // gives the expected result.
            const std::string text = Text(*source);
            for (const Col& t : targets) {
                SCOPED_TRACE(std::string(s.text != nullptr ? s.text : s.raw) + " into type " +
                    std::to_string(t.type) + " digits " + std::to_string(t.digits) + " scale " +
                    std::to_string(t.scale) + " cbl " + std::to_string(static_cast<int>(cbl)));
                auto copied = Make(t, cbl);
                auto stored = Make(t, cbl);
                // Different stale bytes: whatever is not written shows.
                std::memset(copied->data, 0x55, static_cast<std::size_t>(copied->bufferSize()));
                std::memset(stored->data, 0xAA, static_cast<std::size_t>(stored->bufferSize()));
                const std::int32_t answer = copied->FromAttr(*source);
                // Refusals must match too: a copy the text path would refuse must also be refused.
                EXPECT_EQ(answer, stored->FromString(text.c_str()));
                EXPECT_EQ(copied->isNull(), stored->isNull());
                EXPECT_EQ(Hex(Bytes(*copied), true), Hex(Bytes(*stored), true));
            }
        }
    }
}

// A bound field built from an Attribute pointer gets its data from setBuffer at the column's
// offset in the record. setBuffer also sets nullFlag and writes the NULL image into the record
// until real bytes are loaded.
TEST_F(StmtAttrTest, BoundValuesPointIntoTheirRecord)
{
    Attribute column("AMOUNT");
    column.sign = SIGN_TRAILING;
    column.setType(T_PACKED, 5, 2);
    column.offset = 4;
    StmtAttr field(&db, &column, nullptr);
    EXPECT_TRUE(field.isBound());
    std::uint8_t record[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0x12, 0x34, 0x5D, 0xEE};
    field.setBuffer(record, sizeof record);
    ASSERT_EQ(field.data, record + 4);
    EXPECT_EQ(field.nullFlag, 1); // set by setBuffer until the record is loaded
    EXPECT_EQ(record[4], 0x00);   // the NULL image went into the record
    std::memcpy(record + 4, "\x12\x34\x5D", 3);
    field.nullFlag = 0;
    EXPECT_EQ(Text(field), "-123.45");
    field.FromString("1");
    // A store must stay within the column's three bytes and never touch the record's next byte.
    EXPECT_EQ(record[7], 0xEE); // nothing written past the column

    // Offset 6 plus a 3-byte column ends at 9, past the 8-byte record, so setBuffer leaves data
    // null and stores fail with -1.
    column.offset = 6; // would end past the record
    field.setBuffer(record, sizeof record);
    EXPECT_EQ(field.data, nullptr);
    EXPECT_EQ(field.FromString("1"), -1);
    field.setBuffer(nullptr, 0);
    EXPECT_EQ(field.data, nullptr);
}

TEST_F(StmtAttrTest, CorruptAndUndersizedBuffersGiveDefinedResults)
{
    auto packed = Make({T_PACKED, 3, 0, SIGN_TRAILING});
    packed->FromString("5");
    packed->data[1] = 0x5E; // sign nibble E
    EXPECT_EQ(Text(*packed), "0");
    auto zoned = Make({T_ZONED, 3, 0});
    zoned->FromString("5");
    zoned->data[0] = '*';
    EXPECT_EQ(Text(*zoned), "*05");
    double d = 1;
    std::int32_t n = 0;
    EXPECT_EQ(zoned->ToDouble(d, n), 0);
    EXPECT_EQ(d, 0.0); // the raw text is not a number

    // A native column whose dictionary gave it too few bytes reads nothing.
    Attribute narrow("N");
    narrow.setType(T_NATIVE4, 0, 0);
    // Two bytes are fewer than a 4-byte native needs, so both storing and reading fail with -1
    // instead of touching the bytes.
    narrow.length = 2;
    StmtAttr v(&db, narrow, StmtAttr::kKindNull);
    EXPECT_EQ(v.FromString("1"), -1);
    v.nullFlag = 0;
    const char* t = nullptr;
    EXPECT_EQ(v.ToChar(t, n), -1);
}

TEST_F(StmtAttrTest, CorruptFieldsAreNotedInTheTrace)
{
    // The process id in the file name keeps concurrent test runs apart.
    const std::string path = testing::TempDir() + "values_trace_" + std::to_string(getpid());
    // A stale file from an earlier run is removed first, so the file holds only this test's
    // output.
    std::remove(path.c_str());
    Trace.OpenPath(path.c_str());
    ASSERT_TRUE(Trace.IsOpen());
    auto packed = Make({T_PACKED, 3, 0, SIGN_TRAILING});
    packed->name = "AMOUNT";
    packed->FromString("5");
    Text(*packed); // valid: nothing written
    // A sign nibble of A makes the next read note the field by name in the trace.
    packed->data[1] = 0x5A;
    Text(*packed);
    Trace.Close();
    // Tracing is closed and turned off before reading the file, so later tests write nothing to
    // it.
    Trace.SetOn(false);
    std::ifstream in(path);
    std::stringstream lines;
    lines << in.rdbuf();
    // The valid read wrote nothing, and the corrupt one wrote exactly one line.
    EXPECT_EQ(lines.str(), "Corrupted numeric field AMOUNT\n");
    std::remove(path.c_str());
}

} // namespace
