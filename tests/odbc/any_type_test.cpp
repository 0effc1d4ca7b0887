// The descriptors of column data by C type and the default C type of each
// SQL type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbc/any_type.h"
#include "odbc/serv_values.h"
#include "rpc/operation_params.h"

namespace {

TEST(OdbcAnyType, DefaultCTypeOfEachSqlType)
{
    struct Case {
        std::int32_t sqlType;
        std::int32_t cType;
    };
    const Case cases[] = {
        {-4, -2},
        {-3, 1},
        {-2, 1},
        {-1, -2},
        {0, 1},
        {1, 1},
        {2, 1},
        {3, 1},
        {4, 4},
        {5, 5},
        {6, 8},
        {7, 7},
        {8, 8},
        {9, 9},
        {10, 10},
        {11, 11},
        {12, 1},
        {-5, 1},
        {-6, 1},
        {-7, 1},
        {91, 1},
        {93, 1},
        {-99, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlToCDefault(c.sqlType), c.cType) << "SQL type " << c.sqlType;
}

TEST(OdbcAnyType, DescriptorOfEachCType)
{
    struct Case {
        std::int32_t cType;
        const CORBA_TCKindDesc* desc;
    };
    const Case cases[] = {
        {1, &TCD_string},
        {4, &TCD_long},
        {-16, &TCD_long},
        {-18, &TCD_long},
        {5, &TCD_short},
        {-15, &TCD_short},
        {-17, &TCD_short},
        {7, &TCD_float},
        {8, &TCD_double},
        {9, &Date_struct},
        {10, &Time_struct},
        {11, &Timestamp_struct},
        {-2, &TCD_Principal},
        {-7, &TCD_octet},
        {-26, &TCD_octet},
        {-28, &TCD_octet},
        {-6, &TCD_string},
        {-25, &TCD_string},
        {-27, &TCD_string},
        {SQL_C_DEFAULT, &TCD_string},
        {-29, &TCD_string},
        {12, &TCD_string},
        {0, &TCD_string},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTypeDescriptor(c.cType), c.desc) << "C type " << c.cType;
}

// A rowset measures each text up to its first 0 byte within the length read:
// every place of the first 0 byte against words of eight, limits before and
// after it, texts of no 0 byte at all.
TEST(OdbcAnyType, TextBytesStopAtTheFirstZeroWithinTheLimit)
{
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t zero = 0; zero <= length; ++zero) {
            std::string text(length + 8, 'x');
            text[zero] = '\0';
            text[length + 3] = '\0';
            for (std::size_t limit = 0; limit <= length + 8; ++limit) {
                EXPECT_EQ(serv::textBytes(text.data(), limit), strnlen(text.data(), limit))
                    << "length " << length << " zero at " << zero << " limit " << limit;
            }
        }
    }
    const char highBytes[] = "\x80\x81\xff\x7f\x01\x80\xfe\x80\x80\x01";
    EXPECT_EQ(serv::textBytes(highBytes, sizeof highBytes), sizeof highBytes - 1);
}

} // namespace
