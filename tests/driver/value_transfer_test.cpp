// Values between application buffers and the wire: column values written in
// the C type asked for, bound parameters read into what the server is sent,
// and the wide-character conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/driver_handles.h"
#include "driver/value_transfer.h"

namespace {

using driver::deliverValue;
using driver::narrow;
using driver::paramValue;
using driver::widen;

// Returns the SQLSTATE of the record that takeDiagnostic hands back, or an empty string when it
// reports none, so a test can expect "" to mean that no diagnostic was raised.
std::string firstState(driver::Handle& handle)
{
    driver::Diagnostic record;
    return handle.takeDiagnostic(&record) ? record.sqlState : "";
}

// widen turns UTF-8 into UTF-16, where the four-byte sequence becomes one character outside the
// basic plane and so takes two UTF-16 units; narrow must give back the same bytes.
TEST(ValueTransferTest, WideTextRoundTripsAndNonUtf8BytesReadAsLatin1)
{
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const std::u16string wide = widen(utf8);
    EXPECT_EQ(wide, u"Caf\u00E9 \u20AC \U0001F600");
    EXPECT_EQ(narrow(wide), utf8);
    // A lone 0xE9 and a truncated sequence are Latin-1 characters.
    EXPECT_EQ(widen("Caf\xE9"), u"Caf\u00E9");
    // The two bytes of an unfinished sequence do not fail the conversion: each becomes its own
    // Latin-1 character, so two bytes give two units.
    EXPECT_EQ(widen("\xE2\x82"), u"\u00E2\u0082");
    // A high surrogate with no low half after it narrows to the three UTF-8 bytes of the
    // replacement character instead of being dropped.
    EXPECT_EQ(narrow(u"a\xD800"), "a\xEF\xBF\xBD");
}

TEST(ValueTransferTest, TextIsCutToTheBufferAndNullNeedsAnIndicator)
{
    // The Environment serves only as the Handle that collects diagnostics; firstState reads the
    // SQLSTATE from it.
    driver::Environment diagnostics;
    char buffer[6];
    SQLLEN indicator = 0;
    // The server already cut the text and reported the whole length.
    EXPECT_EQ(deliverValue(ColumnValue::text("Walsh"), 17, SQL_SUCCESS_WITH_INFO, SQL_C_CHAR,
                  buffer, sizeof buffer, &indicator, diagnostics),
        SQL_SUCCESS_WITH_INFO);
    // Six bytes hold the five characters and their NUL, while the indicator keeps the server's
    // whole length of 17, not the 5 delivered, and the server's SQL_SUCCESS_WITH_INFO passes
    // through.
    EXPECT_STREQ(buffer, "Walsh");
    EXPECT_EQ(indicator, 17);

    // A NULL with an indicator to write to succeeds and is reported only through SQL_NULL_DATA.
    EXPECT_EQ(deliverValue(ColumnValue(), SQL_NULL_DATA, SQL_SUCCESS, SQL_C_CHAR, buffer,
                  sizeof buffer, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    // The same NULL with no indicator pointer has nowhere to be reported, so the call fails with
    // 22002.
    EXPECT_EQ(deliverValue(ColumnValue(), SQL_NULL_DATA, SQL_SUCCESS, SQL_C_CHAR, buffer,
                  sizeof buffer, nullptr, diagnostics),
        SQL_ERROR);
    EXPECT_EQ(firstState(diagnostics), "22002");
}

TEST(ValueTransferTest, TypesTheWireDoesNotCarryAreConvertedHere)
{
    driver::Environment diagnostics;
    SQLLEN indicator = 0;

    // Sixteen bytes take the five UTF-16 units and a two-byte terminator; the wire length 6 counts
    // UTF-8 bytes, with the accented letter taking two, while the indicator counts converted
    // bytes, 5 × 2 = 10.
    SQLWCHAR wide[8];
    ASSERT_EQ(deliverValue(ColumnValue::text("Cork\xC3\xA9"), 6, SQL_SUCCESS, SQL_C_WCHAR, wide,
                  sizeof wide, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"Cork\u00E9");
    EXPECT_EQ(indicator, 5 * 2);

    // The digits are parsed from text into 64 bits, beyond any 32-bit range, and the indicator is
    // sizeof(SQLBIGINT), 8.
    SQLBIGINT big = 0;
    ASSERT_EQ(deliverValue(ColumnValue::text("-9000000000"), 11, SQL_SUCCESS, SQL_C_SBIGINT, &big,
                  0, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(big, -9000000000LL);
    EXPECT_EQ(indicator, 8);

    // 300 lies outside the -128..127 of a signed char, so the value is refused with 22003 instead
    // of wrapping.
    SQLSCHAR tiny = 0;
    EXPECT_EQ(deliverValue(ColumnValue::text("300"), 3, SQL_SUCCESS, SQL_C_TINYINT, &tiny, 0,
                  &indicator, diagnostics),
        SQL_ERROR);
    EXPECT_EQ(firstState(diagnostics), "22003");

    SQLINTEGER number = 0;
    ASSERT_EQ(deliverValue(ColumnValue::integer(10021), 4, SQL_SUCCESS, SQL_C_LONG, &number, 0,
                  &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(number, 10021);

    // Each field of the timestamp record lands in the matching struct field; the fraction 500 is
    // copied unscaled.
    SQL_TIMESTAMP_STRUCT stamp {};
    ASSERT_EQ(deliverValue(ColumnValue::timestamp(Timestamp_record {2024, 2, 29, 13, 5, 9, 500}),
                  16, SQL_SUCCESS, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(stamp.year, 2024);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(stamp.second, 9);
    EXPECT_EQ(stamp.fraction, 500u);

    // wireCType gives the C type asked of the server: wide text is fetched as narrow text and
    // converted here, the ODBC 3 date as SQL_C_DATE, and a GUID has no wire type, so the result is
    // empty.
    EXPECT_FALSE(driver::wireCType(SQL_C_GUID));
    EXPECT_EQ(*driver::wireCType(SQL_C_WCHAR), SQL_C_CHAR);
    EXPECT_EQ(*driver::wireCType(SQL_C_TYPE_DATE), SQL_C_DATE);
}

TEST(ValueTransferTest, ParametersAreReadFromTheApplicationsBuffers)
{
    driver::Environment diagnostics;

    // With SQL_NTS the length comes from the terminator, so the indicator becomes 6, the length of
    // "Galway".
    char city[] = "Galway";
    SQLLEN nts = SQL_NTS;
    auto p = paramValue(SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, city, 0, &nts, nullptr,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cType, SQL_C_CHAR);
    EXPECT_EQ(*p->value.asText(), "Galway");
    EXPECT_EQ(p->indicator, 6);

    // pyodbc sends text as UTF-16 with SQL_WVARCHAR.
    const std::u16string wide = u"Cork\u00E9";
    // The same variable is the buffer length and the indicator: five UTF-16 units are 10 bytes;
    // the parameter goes out as narrow text of 6 UTF-8 bytes, typed SQL_VARCHAR.
    SQLLEN bytes = static_cast<SQLLEN>(wide.size() * 2);
    p = paramValue(SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 5, 0,
        const_cast<char16_t*>(wide.data()), bytes, &bytes, nullptr, false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cType, SQL_C_CHAR);
    EXPECT_EQ(p->sqlType, SQL_VARCHAR);
    EXPECT_EQ(*p->value.asText(), "Cork\xC3\xA9");
    EXPECT_EQ(p->indicator, 6);

    // SQL_C_DEFAULT over SQL_INTEGER resolves to SQL_C_LONG, and a null indicator pointer still
    // lets the value be read.
    SQLINTEGER id = 10021;
    p = paramValue(SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 10, 0, &id, 0, nullptr, nullptr,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cType, SQL_C_LONG);
    EXPECT_EQ(*p->value.asLong(), 10021);

    // SQL_NULL_DATA in the indicator makes the parameter NULL whatever the buffer holds.
    SQLLEN null = SQL_NULL_DATA;
    p = paramValue(
        SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 1, 0, city, 0, &null, nullptr, false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->value.isNull());
    EXPECT_EQ(p->indicator, SQL_NULL_DATA);

    // A scale of 2 puts the point two digits from the right of 12345, giving 123.45 before the
    // sign is applied.
    SQL_NUMERIC_STRUCT numeric {};
    numeric.precision = 10;
    numeric.scale = 2;
    numeric.sign = 0; // negative
    numeric.val[0] = 0x39;
    numeric.val[1] = 0x30; // 12345
    p = paramValue(SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_DECIMAL, 10, 2, &numeric, 0, nullptr,
        nullptr, false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->value.asText(), "-123.45");

    // A 64-bit integer goes to the server as decimal text typed SQL_DECIMAL, not SQL_BIGINT.
    SQLBIGINT big = 9000000000LL;
    p = paramValue(SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &big, 0, nullptr, nullptr,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->value.asText(), "9000000000");
    EXPECT_EQ(p->sqlType, SQL_DECIMAL);

    // Data sent at execution replaces the buffer.
    const std::string gathered = "Limerick";
    // SQL_LEN_DATA_AT_EXEC(8) is -108, below the data-at-execution offset, which isDataAtExec
    // recognises; the gathered text then replaces the buffer's "Galway".
    SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(8);
    EXPECT_TRUE(driver::isDataAtExec(&atExec));
    p = paramValue(SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, city, 0, &atExec, &gathered,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->value.asText(), "Limerick");

    // A GUID parameter has no conversion, so paramValue returns an empty result and queues S1003.
    EXPECT_FALSE(paramValue(SQL_PARAM_INPUT, SQL_C_GUID, SQL_CHAR, 1, 0, city, 0, nullptr, nullptr,
        false, diagnostics));
    EXPECT_EQ(firstState(diagnostics), "S1003");
}

} // namespace

namespace {

// Buffer sizes are in bytes and one unit is kept for the terminator. For "a", a surrogate pair and
// "b" in 6 bytes, two units of text fit, but the second would be half the pair, so only "a" goes
// out with 8 bytes left; then the pair with 6, then "b" with 2.
TEST(ValueTransferTest, WidePiecesNeverSplitACharacterAndCountBytesLeft)
{
    const struct {
        std::u16string text;
        SQLLEN buffer; // bytes
        std::vector<std::u16string> pieces;
        std::vector<SQLLEN> lengths;
    } cases[] = {
        {u"abcde", 8, {u"abc", u"de"}, {10, 4}},
        {u"abc", 8, {u"abc"}, {6}},
        // A surrogate pair that would be split waits for the next piece.
        {u"a\U0001F600b", 6, {u"a", u"\U0001F600", u"b"}, {8, 6, 2}},
        {u"\U0001F600\U0001F600", 8, {u"\U0001F600", u"\U0001F600"}, {8, 4}},
        {u"", 8, {u""}, {0}},
    };
    // offset and done carry the read position between calls, and the piece count guard stops a
    // loop that never reaches SQL_NO_DATA_FOUND.
    for (const auto& c : cases) {
        SCOPED_TRACE(driver::narrow(c.text));
        driver::Environment diagnostics;
        std::size_t offset = 0;
        bool done = false;
        std::vector<std::u16string> pieces;
        std::vector<SQLLEN> lengths;
        SQLWCHAR buffer[16];
        SQLLEN length = 0;
        SQLRETURN rc;
        while ((rc = driver::deliverWidePiece(c.text, offset, done, buffer, c.buffer, &length,
                    diagnostics)) != SQL_NO_DATA_FOUND) {
            ASSERT_LT(pieces.size(), 8u);
            std::u16string piece;
            for (const SQLWCHAR* p = buffer; *p != 0; ++p)
                piece.push_back(static_cast<char16_t>(*p));
            pieces.push_back(piece);
            lengths.push_back(length);
            // Only the piece that finishes the text sets done and succeeds outright; every earlier
            // one warns 01004. The empty text still yields one empty piece of length 0.
            EXPECT_EQ(rc, done ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
            EXPECT_EQ(firstState(diagnostics), done ? "" : "01004");
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(lengths, c.lengths);
    }
}

// Text keeps one byte for its NUL: four bytes give "hel" with all 5 remaining reported, then "lo"
// with 2, then no data.
TEST(ValueTransferTest, BytePiecesKeepRoomForTheNulOfText)
{
    driver::Environment diagnostics;
    std::size_t offset = 0;
    bool done = false;
    char buffer[4];
    SQLLEN length = 0;
    EXPECT_EQ(driver::deliverBytePiece(
                  "hello", true, offset, done, buffer, sizeof buffer, &length, diagnostics),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(driver::deliverBytePiece(
                  "hello", true, offset, done, buffer, sizeof buffer, &length, diagnostics),
        SQL_SUCCESS);
    EXPECT_STREQ(buffer, "lo");
    EXPECT_EQ(length, 2);
    EXPECT_EQ(driver::deliverBytePiece(
                  "hello", true, offset, done, buffer, sizeof buffer, &length, diagnostics),
        SQL_NO_DATA_FOUND);
    // Binary data fills the whole buffer.
    offset = 0;
    done = false;
    // With the text flag off there is no NUL, so all four bytes carry data.
    EXPECT_EQ(driver::deliverBytePiece(
                  "hello", false, offset, done, buffer, sizeof buffer, &length, diagnostics),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(buffer, 4), "hell");
}

TEST(ValueTransferTest, WideValuesCutHereWarnAndCutByTheServerHaveNoTotal)
{
    driver::Environment diagnostics;
    SQLWCHAR buffer[4];
    SQLLEN length = 0;
    // Whole from the server but longer than the buffer: cut here, 01004, the
    // whole length in bytes.
    EXPECT_EQ(deliverValue(ColumnValue::text("Galway"), 6, SQL_SUCCESS, SQL_C_WCHAR, buffer,
                  sizeof buffer, &length, diagnostics),
        SQL_SUCCESS_WITH_INFO);
    // Eight bytes hold three characters and a terminator; the length is the whole text in bytes, 6
    // × 2 = 12.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"Gal");
    EXPECT_EQ(length, 12);
    EXPECT_EQ(firstState(diagnostics), "01004");
    // Cut by the server inside a two-byte character: the half character is
    // dropped and the length in characters is unknown.
    EXPECT_EQ(deliverValue(ColumnValue::text("ab\xC3"), 9, SQL_SUCCESS_WITH_INFO, SQL_C_WCHAR,
                  buffer, sizeof buffer, &length, diagnostics),
        SQL_SUCCESS_WITH_INFO);
    // The trailing byte opens a two-byte character the server cut off, so it is dropped; the cut
    // was already reported by the server's return code, so no 01004 is added here and the total is
    // unknown.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"ab");
    EXPECT_EQ(length, SQL_NO_TOTAL);
    EXPECT_EQ(firstState(diagnostics), "");

    // wholeUtf8Length counts bytes up to the last complete character, so an unfinished three- or
    // four-byte sequence after "ab" leaves 2, while a complete one counts all 5.
    EXPECT_EQ(driver::wholeUtf8Length("ab\xE2\x82"), 2u);
    EXPECT_EQ(driver::wholeUtf8Length("ab\xE2\x82\xAC"), 5u);
    EXPECT_EQ(driver::wholeUtf8Length("ab\xF0\x9F\x98"), 2u);
    EXPECT_EQ(driver::wholeUtf8Length("abc"), 3u);
}

// By column, a text value steps by its buffer length (row 3 × 10 = 30) and a fixed type by its own
// size, so 99 is ignored for a double and a 16-byte timestamp puts row 2 at 32; indicators step by
// sizeof(SQLLEN). By row, both step by the structure size, 2 × 24 = 48.
TEST(ValueTransferTest, RowsetElementsStepByColumnOrByRowStructure)
{
    char base[256];
    SQLLEN lengths[8];
    const struct {
        SQLSMALLINT type;
        SQLLEN bufferLength;
        SQLULEN bindType;
        std::size_t row;
        std::ptrdiff_t valueOffset;
        std::ptrdiff_t lengthOffset; // bytes
    } cases[] = {
        {SQL_C_CHAR, 10, SQL_BIND_BY_COLUMN, 3, 30, 3 * sizeof(SQLLEN)},
        {SQL_C_LONG, 0, SQL_BIND_BY_COLUMN, 2, 8, 2 * sizeof(SQLLEN)},
        {SQL_C_DOUBLE, 99, SQL_BIND_BY_COLUMN, 1, 8, sizeof(SQLLEN)},
        {SQL_C_TIMESTAMP, 0, SQL_BIND_BY_COLUMN, 2, 32, 2 * sizeof(SQLLEN)},
        {SQL_C_CHAR, 10, 24, 2, 48, 48},
        {SQL_C_LONG, 0, 24, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const driver::ElementPlace place =
            driver::rowElement(base, lengths, c.type, c.bufferLength, c.bindType, c.row);
        EXPECT_EQ(static_cast<char*>(place.target) - base, c.valueOffset) << c.type;
        EXPECT_EQ(reinterpret_cast<char*>(place.indicator) - reinterpret_cast<char*>(lengths),
            c.lengthOffset)
            << c.type;
    }
    // Unbound buffers stay null for any row instead of becoming offsets from null.
    const driver::ElementPlace none =
        driver::rowElement(nullptr, nullptr, SQL_C_LONG, 0, SQL_BIND_BY_COLUMN, 3);
    EXPECT_EQ(none.target, nullptr);
    EXPECT_EQ(none.indicator, nullptr);
}

// localWireValue fits a local value to the wire type asked for, converting between numbers and
// text, and returns an empty result when digits overflow a short, text is not a number, or a
// number is asked as a date.
TEST(ValueTransferTest, LocalValuesTakeTheWireTypesOrAreRefused)
{
    using driver::LocalValue;
    const auto seq = driver::localWireValue(LocalValue::of(2), SQL_SMALLINT, SQL_C_DEFAULT);
    ASSERT_TRUE(seq);
    EXPECT_EQ(*seq->value.asShort(), 2);
    const auto asText = driver::localWireValue(LocalValue::of(12), SQL_SMALLINT, SQL_C_CHAR);
    ASSERT_TRUE(asText);
    EXPECT_EQ(*asText->value.asText(), "12");
    EXPECT_EQ(asText->indicator, 2);
    const auto digits = driver::localWireValue(LocalValue::of("70000"), SQL_VARCHAR, SQL_C_LONG);
    ASSERT_TRUE(digits);
    EXPECT_EQ(*digits->value.asLong(), 70000);
    EXPECT_FALSE(driver::localWireValue(LocalValue::of("70000"), SQL_VARCHAR, SQL_C_SHORT));
    EXPECT_FALSE(driver::localWireValue(LocalValue::of("CUST_ID"), SQL_VARCHAR, SQL_C_LONG));
    EXPECT_FALSE(driver::localWireValue(LocalValue::of(1), SQL_SMALLINT, SQL_C_DATE));
    const auto null = driver::localWireValue(LocalValue::null(), SQL_VARCHAR, SQL_C_LONG);
    ASSERT_TRUE(null);
    EXPECT_EQ(null->indicator, SQL_NULL_DATA);

    // Columns are numbered from 1; value gives null before the first row, past the last column and
    // after next has returned false, which it keeps doing once the rows are exhausted.
    driver::LocalResult result({{"A"}, {"B", SQL_SMALLINT, 5}});
    result.addRow({LocalValue::of("x"), LocalValue::of(1)});
    EXPECT_EQ(result.value(1), nullptr); // before the first row
    ASSERT_TRUE(result.next());
    EXPECT_EQ(result.value(1)->text, "x");
    EXPECT_EQ(result.value(3), nullptr);
    EXPECT_FALSE(result.next());
    EXPECT_FALSE(result.next());
    EXPECT_EQ(result.value(1), nullptr);
}

} // namespace
