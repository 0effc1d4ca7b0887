// Decimal fields: record bytes in, text and scaled value out; text in, bytes out, for
// every decimal storage type, sign placement and compiler sign convention.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/decimal_field.h"
#include "values_test_util.h"

using values::CblOptions;
using values::DecimalField;
using values_test::Hex;

namespace {

// kNone leaves every option off. Each of the other three sets the first flag, and two of them also
// set the second or the third.
constexpr CblOptions kNone {};
constexpr CblOptions kDci {true, false, false};
constexpr CblOptions kDcm {true, true, false};
constexpr CblOptions kDcn {true, false, true};

// A zoned field has one byte per digit, plus one byte for sign 2 or 4, the separate leading or
// trailing sign in the cases below. For example, Zoned(4, 0, 4) is five bytes, "0042-".
DecimalField Zoned(int d, int s, int sign)
{
    return {values::kZoned, d, d + ((sign == 2 || sign == 4) ? 1 : 0), s, sign};
}
// Packed length is d / 2 + 1, two digits per byte plus a sign nibble. Packed(5, …) and Packed(4,
// …) both take 3 bytes. The even one has a pad nibble in front.
DecimalField Packed(int d, int s, int sign)
{
    return {values::kPacked, d, d / 2 + 1, s, sign};
}
// With no sign nibble, the length is (d + 1) / 2. NoSign(3, …) and NoSign(4, …) are both 2 bytes.
DecimalField NoSign(int d, int s)
{
    return {values::kPackedNoSign, d, (d + 1) / 2, s, 0};
}
// Ordered uses the packed length, and its sign is always passed as 0.
DecimalField Ordered(int d, int s)
{
    return {values::kPackedOrdered, d, d / 2 + 1, s, 0};
}
// The binary length is given explicitly, so tests can pair a digit count with 1, 2, 4 or 8 bytes.
DecimalField Binary(int d, int s, int sign, int len)
{
    return {values::kBinary, d, len, s, sign};
}
// One byte per digit, plus a trailing sign byte only when sign is non-zero. Digits(3, 0, 3) is 4
// bytes.
DecimalField Digits(int d, int s, int sign)
{
    return {values::kDigitBytes, d, d + (sign ? 1 : 0), s, sign};
}

// A case with a null input only checks reading. Those bytes are ones that no text writes back,
// such as negative zero or corrupt nibbles.
struct FieldCase {
    const char* what;
    DecimalField field;
    CblOptions options;
    std::string bytes; // the record bytes
    const char* text;  // what the bytes read as
    const char* input; // a text that writes exactly these bytes (null: none)
};

// The function-local static builds the table once, on first use, and every later call shares it.
const std::vector<FieldCase>& Cases()
{
    static const std::vector<FieldCase> cases = {
        // Zoned, trailing combined sign in every convention.
        {"zoned trailing negative", Zoned(5, 2, 3), kNone, "1234N", "-123.45", "-123.45"},
        {"zoned trailing negative -Dcm", Zoned(5, 2, 3), kDcm, "1234u", "-123.45", "-123.45"},
        {"zoned trailing negative -Dci", Zoned(5, 2, 3), kDci, "1234N", "-123.45", "-123.45"},
        {"zoned trailing positive", Zoned(5, 2, 3), kNone, "12345", "+123.45", "123.45"},
        {"zoned trailing positive -Dci", Zoned(5, 2, 3), kDci, "1234E", "+123.45", "123.45"},
        {"zoned trailing positive -Dcn", Zoned(5, 2, 3), kDcn, "1234E", "+123.45", "123.45"},
        {"zoned trailing positive -Dcm", Zoned(5, 2, 3), kDcm, "12345", "+123.45", "123.45"},
        {"zoned trailing zero -Dci", Zoned(3, 0, 3), kDci, "10{", "+100", "100"},
        {"zoned trailing negative zero digit", Zoned(3, 0, 3), kNone, "10}", "-100", "-100"},
        {"zoned trailing negative zero -Dcm", Zoned(3, 0, 3), kDcm, "10p", "-100", "-100"},
        {"zoned trailing -Dcm nine", Zoned(2, 0, 3), kDcm, "1y", "-19", "-19"},
        // Leading combined and separate signs.
        {"zoned leading combined", Zoned(5, 0, 1), kNone, "J2345", "-12345", "-12345"},
        {"zoned leading combined -Dcm", Zoned(5, 0, 1), kDcm, "q2345", "-12345", "-12345"},
        {"zoned leading combined positive -Dci", Zoned(5, 0, 1), kDci, "A2345", "+12345", "12345"},
        {"zoned leading separate", Zoned(5, 1, 2), kNone, "-12345", "-1234.5", "-1234.5"},
        {"zoned leading separate positive", Zoned(5, 1, 2), kNone, "+12345", "+1234.5", "1234.5"},
        {"zoned trailing separate", Zoned(4, 0, 4), kNone, "0042-", "-0042", "-42"},
        {"zoned trailing separate positive", Zoned(4, 0, 4), kNone, "0042+", "+0042", "42"},
        // Unsigned: digits only, leading zeros kept.
        {"zoned unsigned", Zoned(6, 2, 0), kNone, "001234", "0012.34", "12.34"},
        {"zoned only decimals", Zoned(3, 3, 0), kNone, "045", ".045", "0.045"},
        {"zoned 18 nines", Zoned(18, 0, 3), kNone, "99999999999999999R", "-999999999999999999",
            "-999999999999999999"},
        {"zoned 18 digits scale 9", Zoned(18, 9, 0), kNone, "123456789987654321",
            "123456789.987654321", "123456789.987654321"},
        // Negative zero reads as positive zero; zero is written positive.
        {"zoned negative zero", Zoned(3, 0, 3), kNone, "00}", "+000", nullptr},
        {"zoned separate negative zero", Zoned(3, 0, 2), kNone, "-000", "+000", nullptr},
        {"zoned zero", Zoned(3, 0, 2), kNone, "+000", "+000", "-0"},
        // Blank-filled fields read as zero.
        {"zoned blank unsigned", Zoned(4, 2, 0), kNone, "    ", "00.00", nullptr},
        {"zoned blank trailing separate", Zoned(3, 0, 4), kNone, "    ", "+000", nullptr},

        // Packed decimal with sign nibble.
        {"packed negative odd", Packed(5, 0, 3), kNone, Hex("12345D"), "-12345", "-12345"},
        {"packed positive even", Packed(4, 0, 3), kNone, Hex("01234F"), "1234", "1234"},
        {"packed positive -Dci", Packed(4, 0, 3), kDci, Hex("01234C"), "1234", "1234"},
        {"packed positive -Dcn", Packed(4, 0, 3), kDcn, Hex("01234B"), "1234", "1234"},
        {"packed unsigned column -Dci", Packed(4, 0, 0), kDci, Hex("01234F"), "1234", "1234"},
        {"packed scale", Packed(7, 2, 3), kNone, Hex("0012345D"), "-123.45", "-123.45"},
        {"packed leading zeros before point", Packed(5, 2, 3), kNone, Hex("00005C"), "0.05",
            nullptr},
        {"packed only decimals", Packed(3, 3, 3), kNone, Hex("123D"), "-0.123", "-0.123"},
        {"packed only decimals even", Packed(4, 4, 3), kNone, Hex("01234F"), "0.1234", "0.1234"},
        {"packed zero", Packed(3, 0, 3), kNone, Hex("000F"), "0", "0"},
        {"packed negative zero", Packed(3, 0, 3), kNone, Hex("000D"), "0", nullptr},
        {"packed 18 nines", Packed(18, 0, 3), kNone, Hex("0999999999999999999D"),
            "-999999999999999999", "-999999999999999999"},
        {"packed 18 digits scale 2", Packed(18, 2, 3), kNone, Hex("0123456789012345678F"),
            "1234567890123456.78", "1234567890123456.78"},
        {"packed 17 digits all decimals", Packed(17, 17, 3), kNone, Hex("12345678901234567F"),
            "0.12345678901234567", "0.12345678901234567"},
        {"packed sign nibble E is corrupt", Packed(5, 0, 3), kNone, Hex("12345E"), "0", nullptr},
        {"packed digit nibble A is corrupt", Packed(3, 0, 3), kNone, Hex("1A3C"), "0", nullptr},

        // Unsigned packed.
        {"packed no sign odd", NoSign(3, 0), kNone, Hex("0123"), "123", "123"},
        {"packed no sign scale", NoSign(4, 2), kNone, Hex("1234"), "12.34", "12.34"},
        {"packed no sign drops the sign", NoSign(4, 0), kNone, Hex("0042"), "42", nullptr},
        {"packed no sign 18 digits", NoSign(18, 0), kNone, Hex("999999999999999999"),
            "999999999999999999", "999999999999999999"},

        // Order-preserving packed.
        {"ordered positive", Ordered(3, 0), kNone, Hex("F012"), "12", "12"},
        {"ordered negative", Ordered(3, 0), kNone, Hex("0FED"), "-12", "-12"},
        {"ordered negative 13", Ordered(3, 0), kNone, Hex("0FEC"), "-13", "-13"},
        {"ordered scale", Ordered(5, 2), kNone, Hex("F12345"), "123.45", "123.45"},
        {"ordered only decimals", Ordered(3, 3), kNone, Hex("F123"), "0.123", "0.123"},
        {"ordered zero", Ordered(3, 0), kNone, Hex("F000"), "0", "-0"},

        // Big-endian binary.
        {"binary signed -2", Binary(4, 0, 3, 2), kNone, Hex("FFFE"), "  -2", "-2"},
        {"binary unsigned 2 bytes", Binary(4, 0, 0, 2), kNone, Hex("FFFF"), "65535", nullptr},
        {"binary scale", Binary(9, 2, 3, 4), kNone, Hex("00BC614E"), "123456.78", "123456.78"},
        {"binary small scaled value", Binary(7, 2, 3, 4), kNone, Hex("00000005"), "   0.05",
            "0.05"},
        {"binary 18 digit max", Binary(18, 0, 3, 8), kNone, Hex("0DE0B6B3A763FFFF"),
            "999999999999999999", "999999999999999999"},
        {"binary 18 digit min", Binary(18, 0, 3, 8), kNone, Hex("F21F494C589C0001"),
            "-999999999999999999", "-999999999999999999"},
        {"binary 18 decimals", Binary(18, 18, 3, 8), kNone, Hex("01B69B4BA630F34E"),
            "0.123456789012345678", "0.123456789012345678"},
        {"binary 64-bit minimum", Binary(18, 0, 3, 8), kNone, Hex("8000000000000000"),
            "-9223372036854775808", nullptr},
        {"binary unsigned 8 bytes", Binary(18, 0, 0, 8), kNone, Hex("FFFFFFFFFFFFFFFF"),
            "18446744073709551615", nullptr},
        {"binary one byte", Binary(2, 0, 3, 1), kNone, Hex("9C"), "-100", nullptr},

        // One digit per byte.
        {"digit bytes signed negative", Digits(3, 0, 3), kNone, Hex("0000070D"), "-007", "-7"},
        {"digit bytes signed positive", Digits(3, 0, 3), kNone, Hex("0000070B"), "+007", "7"},
        {"digit bytes positive -Dci", Digits(3, 0, 3), kDci, Hex("0000070C"), "+007", "7"},
        {"digit bytes unsigned scale", Digits(4, 2, 0), kNone, Hex("01020304"), "12.34", "12.34"},
        {"digit bytes corrupt", Digits(3, 0, 0), kNone, Hex("000A01"), "0", nullptr},
    };
    return cases;
}

TEST(DecimalField, EveryStorageTypeReadsAndWritesItsBytes)
{
    for (const FieldCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // A table entry whose bytes do not match the declared length stops the test before any
        // decoding runs.
        ASSERT_EQ(static_cast<int>(c.bytes.size()), c.field.length);
        char text[values::kTextSize];
        bool corrupt = false;
        const int n = values::DecimalToText(c.field, values_test::U8(c.bytes), text, corrupt);
        // A negative return, such as the -1 in OrderedNullAndByteOrder, is clamped to an empty
        // text here. The next check then fails on the length.
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n > 0 ? n : 0)), c.text);
        EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
        if (c.input == nullptr)
            continue;
        // The output is prefilled with 0x55, so a byte the writer skips shows up as a mismatch.
        std::string out(c.bytes.size(), '\x55');
        ASSERT_TRUE(values::DecimalFromText(
            c.field, c.options, c.input, reinterpret_cast<std::uint8_t*>(out.data())));
        EXPECT_EQ(Hex(out, true), Hex(c.bytes, true));
    }
}

TEST(DecimalField, CorruptZonedReadsAsItsRawCharacters)
{
    bool corrupt = false;
    char text[values::kTextSize];
    // An invalid digit sets corrupt, and the raw bytes come back as the text.
    const int n = values::DecimalToText(Zoned(5, 0, 0), values_test::U8("12A45"), text, corrupt);
    EXPECT_TRUE(corrupt);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "12A45");
    // A sign where none belongs is corrupt as well.
    values::DecimalToText(Zoned(3, 0, 2), values_test::U8("*12"), text, corrupt);
    EXPECT_TRUE(corrupt);
}

// An unsigned zoned field reads as the text of its decoded digits, all kept:
// the digits straight from the bytes must give exactly that text, and any byte
// that is no digit must still read as the decoder reads it (corrupt or blank).
TEST(DecimalField, UnsignedZonedTextIsItsDecodedDigits)
{
    // Forty digits is more than 18, so this covers runs longer than a 64-bit value holds.
    const std::string forty(40, '7');
    const struct {
        int digits, scale;
        std::string bytes;
    } cases[] = {
        {9, 0, "000012345"},
        {9, 0, "999999999"},
        {1, 0, "0"},
        {8, 0, "20260131"},
        {5, 2, "12345"},
        {5, 5, "12345"},
        {3, 6, "123"},
        {40, 0, forty},
        {40, 3, forty},
        {4, 2, "0000"},
        {5, 0, "12 45"},
        {5, 0, "12A45"},
        {5, 0, "1234}"},
        {5, 0,
            std::string("12\0"
                        "45",
                5)},
        {5, -2, "12345"},
    };
    // The reference text is built from DecodeDecimal and FormatRun with scale clamped to at least
    // 0. The decoded cases must match it byte for byte and end in a terminator. For the corrupt
    // cases, only the corrupt flag is compared with the status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " scale " + std::to_string(c.scale));
        const DecimalField f = Zoned(c.digits, c.scale, 0);
        values::DigitRun run;
        const values::DecodeStatus status = values::DecodeDecimal(f, values_test::U8(c.bytes), run);
        char want[values::kTextSize];
        int wantLength = 0;
        if (status == values::DecodeStatus::Ok)
            wantLength = values::FormatRun(
                run, c.scale > 0 ? c.scale : 0, true, values::SignStyle::None, 0, want);
        char text[values::kTextSize];
        bool corrupt = false;
        const int n = values::DecimalToText(f, values_test::U8(c.bytes), text, corrupt);
        EXPECT_EQ(corrupt, status == values::DecodeStatus::Corrupt);
        if (status == values::DecodeStatus::Ok) {
            ASSERT_EQ(n, wantLength);
            EXPECT_EQ(
                std::string(text, static_cast<std::size_t>(n)), std::string(want, wantLength));
            EXPECT_EQ(text[n], '\0');
        }
    }
    char text[values::kTextSize];
    bool corrupt = false;
    // With scale 6 over 3 digits, the point comes first, then three zeros, then the digits:
    // ".000123".
    const int n = values::DecimalToText(Zoned(3, 6, 0), values_test::U8("123"), text, corrupt);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), ".000123");
}

TEST(DecimalField, OrderedNullAndByteOrder)
{
    char text[values::kTextSize];
    bool corrupt = false;
    // For these bytes the reader returns -1 instead of a text length.
    EXPECT_EQ(
        values::DecimalToText(Ordered(3, 0), values_test::U8(Hex("0000")), text, corrupt), -1);
    // Unsigned byte order of the encoded values follows numeric order.
    const char* ascending[] = {"-999", "-13", "-12", "-1", "0", "1", "12", "999"};
    std::string previous;
    for (const char* v : ascending) {
        // Ordered(3, 0) is 3 / 2 + 1 = 2 bytes. The first value leaves previous empty, and every
        // later one compares against its predecessor.
        std::string bytes(2, '\0');
        ASSERT_TRUE(values::DecimalFromText(
            Ordered(3, 0), kNone, v, reinterpret_cast<std::uint8_t*>(bytes.data())));
        if (!previous.empty()) {
            EXPECT_LT(previous, bytes) << v; // std::string compares bytes as unsigned chars
        }
        previous = bytes;
    }
}

struct WriteCase {
    const char* what;
    DecimalField field;
    const char* input;
    std::string bytes;
};

TEST(DecimalField, WritesRoundTruncateAndDropSigns)
{
    const WriteCase cases[] = {
        {"rounds half up", Zoned(4, 2, 0), "12.345", "1235"},
        {"rounds the magnitude", Zoned(3, 1, 4), "-1.25", "013-"},
        {"round carry", Zoned(4, 1, 0), "99.96", "1000"},
        {"unsigned zoned keeps magnitude", Zoned(3, 0, 0), "-42", "042"},
        {"leading point", Zoned(3, 1, 0), ".5", "005"},
        {"leading point packed", Packed(3, 1, 3), "-.5", Hex("005D")},
        {"exponent", Zoned(5, 0, 0), "1.5e2", "00150"},
        {"negative exponent", Zoned(5, 4, 0), "125E-4", "00125"},
        {"text before the number", Zoned(3, 0, 4), "  $-7 units", "007-"},
        {"no digits is zero", Zoned(3, 0, 4), "abc", "000+"},
        {"even packed leaves the pad nibble 0", Packed(4, 0, 3), "1234", Hex("01234F")},
        {"unsigned binary keeps magnitude", Binary(4, 0, 0, 2), "-5", Hex("0005")},
        {"binary from a double's text", Binary(9, 2, 3, 4), "1.0000000000000000e+02",
            Hex("00002710")},
    };
    for (const WriteCase& c : cases) {
        // The output is prefilled with 0x55 so a short write shows up.
        std::string out(c.bytes.size(), '\x55');
        ASSERT_TRUE(values::DecimalFromText(
            c.field, kNone, c.input, reinterpret_cast<std::uint8_t*>(out.data())))
            << c.what;
        EXPECT_EQ(Hex(out, true), Hex(c.bytes, true)) << c.what;
    }
    // A number with more integer digits than the field declares is refused, the
    // bytes untouched: high-order digits are never dropped.
    const WriteCase refused[] = {
        {"zoned", Zoned(4, 0, 0), "123456", "UUUU"},
        {"binary beyond its digits in bytes that would hold it", Binary(4, 0, 3, 2), "123456",
            "UU"},
        {"a carry out of the last place", Zoned(4, 1, 0), "999.96", "UUUU"},
        {"even packed: the pad nibble is no digit of the picture", Packed(4, 0, 3), "12345", "UUU"},
    };
    // The prefill 0x55 is 'U', so an expected "UUUU" means the refused write changed no byte.
    for (const WriteCase& c : refused) {
        std::string out(c.bytes.size(), '\x55');
        EXPECT_FALSE(values::DecimalFromText(
            c.field, kNone, c.input, reinterpret_cast<std::uint8_t*>(out.data())))
            << c.what;
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

TEST(DecimalField, ScaledValuesAreExactUpTo18Digits)
{
    struct ScaledCase {
        DecimalField field;
        std::uint64_t magnitude;
        bool negative;
    } cases[] = {
        {Zoned(18, 4, 3), 999999999999999999ull, true},
        {Packed(18, 18, 3), 123456789012345678ull, false},
        {Binary(18, 2, 3, 8), 999999999999999999ull, true},
        {Digits(18, 0, 3), 100000000000000001ull, true},
        {NoSign(17, 3), 12345678901234567ull, false},
        {Ordered(17, 5), 98765432109876543ull, true},
        {Zoned(9, 0, 0), 0, false},
    };
    for (const ScaledCase& c : cases) {
        // Zero fill and 32 bytes give room for every field in the table.
        std::uint8_t bytes[32] = {};
        ASSERT_TRUE(values::DecimalFromScaled(c.field, kNone, c.magnitude, c.negative, bytes));
        // m and neg start at values each case disagrees with, so an output the decoder fails to
        // set makes the check fail.
        std::uint64_t m = 1;
        bool neg = !c.negative;
        ASSERT_EQ(values::DecimalToScaled(c.field, bytes, m, neg), values::DecodeStatus::Ok);
        EXPECT_EQ(m, c.magnitude);
        EXPECT_EQ(neg, c.negative);
    }
}

TEST(DecimalField, FieldsThatDoNotFitTheirBytesAreRefused)
{
    const DecimalField bad[] = {
        {values::kZoned, 5, 4, 0, 0},      // 5 digits in 4 bytes
        {values::kZoned, 4, 4, 0, 2},      // separate sign needs a fifth byte
        {values::kDigitBytes, 3, 3, 0, 3}, // sign byte missing
        {values::kBinary, 18, 9, 0, 3},    // more than 8 bytes
        {values::kPacked, 99, 50, 0, 3},   // wider than any decimal text
        {values::kZoned, 0, 0, 0, 0},      // empty
        {7, 4, 4, 0, 0},                   // not a decimal type
    };
    // The buffer holds "12345". The check after the loop shows that no refused write touched it.
    std::uint8_t bytes[64] = {'1', '2', '3', '4', '5'};
    for (const DecimalField& f : bad) {
        EXPECT_FALSE(f.Check());
        EXPECT_FALSE(values::DecimalFromText(f, kNone, "1", bytes));
        char text[values::kTextSize];
        bool corrupt = false;
        // Each field fails Check, and the reader reports a one-character text with corrupt set.
        EXPECT_EQ(values::DecimalToText(f, bytes, text, corrupt), 1);
        EXPECT_TRUE(corrupt);
    }
    EXPECT_EQ(bytes[0], '1');
}

} // namespace
