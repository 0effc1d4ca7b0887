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

std::string firstState(driver::Handle& handle)
{
    driver::Diagnostic record;
    return handle.takeDiagnostic(&record) ? record.sqlState : "";
}

TEST(ValueTransferTest, WideTextRoundTripsAndNonUtf8BytesReadAsLatin1)
{
    const std::string utf8 = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const std::u16string wide = widen(utf8);
    EXPECT_EQ(wide, u"Caf\u00E9 \u20AC \U0001F600");
    EXPECT_EQ(narrow(wide), utf8);
    // A lone 0xE9 and a truncated sequence are Latin-1 characters.
    EXPECT_EQ(widen("Caf\xE9"), u"Caf\u00E9");
    EXPECT_EQ(widen("\xE2\x82"), u"\u00E2\u0082");
    EXPECT_EQ(narrow(u"a\xD800"), "a\xEF\xBF\xBD");
}

TEST(ValueTransferTest, TextIsCutToTheBufferAndNullNeedsAnIndicator)
{
    driver::Environment diagnostics;
    char buffer[6];
    SQLLEN indicator = 0;
    // The server already cut the text and reported the whole length.
    EXPECT_EQ(deliverValue(ColumnValue::text("Walsh"), 17, SQL_SUCCESS_WITH_INFO, SQL_C_CHAR,
                  buffer, sizeof buffer, &indicator, diagnostics),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buffer, "Walsh");
    EXPECT_EQ(indicator, 17);

    EXPECT_EQ(deliverValue(ColumnValue(), SQL_NULL_DATA, SQL_SUCCESS, SQL_C_CHAR, buffer,
                  sizeof buffer, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    EXPECT_EQ(deliverValue(ColumnValue(), SQL_NULL_DATA, SQL_SUCCESS, SQL_C_CHAR, buffer,
                  sizeof buffer, nullptr, diagnostics),
        SQL_ERROR);
    EXPECT_EQ(firstState(diagnostics), "22002");
}

TEST(ValueTransferTest, TypesTheWireDoesNotCarryAreConvertedHere)
{
    driver::Environment diagnostics;
    SQLLEN indicator = 0;

    SQLWCHAR wide[8];
    ASSERT_EQ(deliverValue(ColumnValue::text("Cork\xC3\xA9"), 6, SQL_SUCCESS, SQL_C_WCHAR, wide,
                  sizeof wide, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"Cork\u00E9");
    EXPECT_EQ(indicator, 5 * 2);

    SQLBIGINT big = 0;
    ASSERT_EQ(deliverValue(ColumnValue::text("-9000000000"), 11, SQL_SUCCESS, SQL_C_SBIGINT, &big,
                  0, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(big, -9000000000LL);
    EXPECT_EQ(indicator, 8);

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

    SQL_TIMESTAMP_STRUCT stamp {};
    ASSERT_EQ(deliverValue(ColumnValue::timestamp(Timestamp_record {2024, 2, 29, 13, 5, 9, 500}),
                  16, SQL_SUCCESS, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &indicator, diagnostics),
        SQL_SUCCESS);
    EXPECT_EQ(stamp.year, 2024);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(stamp.second, 9);
    EXPECT_EQ(stamp.fraction, 500u);

    EXPECT_FALSE(driver::wireCType(SQL_C_GUID));
    EXPECT_EQ(*driver::wireCType(SQL_C_WCHAR), SQL_C_CHAR);
    EXPECT_EQ(*driver::wireCType(SQL_C_TYPE_DATE), SQL_C_DATE);
}

TEST(ValueTransferTest, ParametersAreReadFromTheApplicationsBuffers)
{
    driver::Environment diagnostics;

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
    SQLLEN bytes = static_cast<SQLLEN>(wide.size() * 2);
    p = paramValue(SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 5, 0,
        const_cast<char16_t*>(wide.data()), bytes, &bytes, nullptr, false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cType, SQL_C_CHAR);
    EXPECT_EQ(p->sqlType, SQL_VARCHAR);
    EXPECT_EQ(*p->value.asText(), "Cork\xC3\xA9");
    EXPECT_EQ(p->indicator, 6);

    SQLINTEGER id = 10021;
    p = paramValue(SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 10, 0, &id, 0, nullptr, nullptr,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cType, SQL_C_LONG);
    EXPECT_EQ(*p->value.asLong(), 10021);

    SQLLEN null = SQL_NULL_DATA;
    p = paramValue(
        SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 1, 0, city, 0, &null, nullptr, false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->value.isNull());
    EXPECT_EQ(p->indicator, SQL_NULL_DATA);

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

    SQLBIGINT big = 9000000000LL;
    p = paramValue(SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &big, 0, nullptr, nullptr,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->value.asText(), "9000000000");
    EXPECT_EQ(p->sqlType, SQL_DECIMAL);

    // Data sent at execution replaces the buffer.
    const std::string gathered = "Limerick";
    SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(8);
    EXPECT_TRUE(driver::isDataAtExec(&atExec));
    p = paramValue(SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, city, 0, &atExec, &gathered,
        false, diagnostics);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->value.asText(), "Limerick");

    EXPECT_FALSE(paramValue(SQL_PARAM_INPUT, SQL_C_GUID, SQL_CHAR, 1, 0, city, 0, nullptr, nullptr,
        false, diagnostics));
    EXPECT_EQ(firstState(diagnostics), "S1003");
}

} // namespace
