// Column values: their text form, and the trip through an Any on the wire
// (AnyView out, the walker's encode and decode, fromAny back).
#include <gtest/gtest.h>

#include "client/column_value.h"
#include "rpc/corba.h"
#include "rpc/message.h"

namespace {

// Each case gives a value, the text it must show, and the kind it must have after the round trip
// through the wire.
struct ValueCase {
    const char* name;
    ColumnValue value;
    std::string text;
    ColumnValue::Kind kind;
};

// Prints a case by its name alone, so failure messages name the case and not the raw value.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.name));
}

class ColumnValues : public ::testing::TestWithParam<ValueCase> { };

TEST_P(ColumnValues, ShowAsTextAndSurviveTheWire)
{
    const ValueCase& c = GetParam();
    EXPECT_EQ(c.value.toText(), c.text);
    CORBA_init();
    Message* m = Message_new();
    AnyView view(c.value);
    // The value is lent to the encoder as an Any and written with the Any type descriptor; 1 means
    // success.
    ASSERT_EQ(Message_encode(m, nullptr, &TCD_any, view.any()), 1);
    // Rewinding to the start makes decode read back exactly what was just encoded.
    Message_seek(m, 0);
    void* decoded = nullptr;
    ASSERT_EQ(Message_decode(m, nullptr, &TCD_any, &decoded, 1), 1);
    const ColumnValue back = ColumnValue::fromAny(static_cast<Any*>(decoded));
    EXPECT_EQ(back.kind(), c.kind);
    EXPECT_EQ(back.toText(), c.text);
    CORBA_Object_delete(decoded, &TCD_any);
    Message_delete(m);
}

INSTANTIATE_TEST_SUITE_P(Client, ColumnValues,
    ::testing::Values(ValueCase {"Null", ColumnValue(), "", ColumnValue::Kind::Null},
        ValueCase {"Text", ColumnValue::text("Smith & Co"), "Smith & Co", ColumnValue::Kind::Text},
        ValueCase {"EmptyText", ColumnValue::text(""), "", ColumnValue::Kind::Text},
        ValueCase {
            "Binary", ColumnValue::binary({0x00, 0x7f, 0xff}), "007FFF", ColumnValue::Kind::Binary},
        ValueCase {"NegativeLong", ColumnValue::integer(-2147483647 - 1), "-2147483648",
            ColumnValue::Kind::Long},
        ValueCase {"Short", ColumnValue::smallInteger(-7), "-7", ColumnValue::Kind::Short},
        ValueCase {"Double", ColumnValue::doubleValue(-0.125), "-0.125", ColumnValue::Kind::Double},
        ValueCase {"Float", ColumnValue::real(1.5f), "1.5", ColumnValue::Kind::Float},
        ValueCase {"Octet", ColumnValue::octet(200), "200", ColumnValue::Kind::Octet},
        ValueCase {"Date", ColumnValue::date({1752, 9, 14}), "1752-09-14", ColumnValue::Kind::Date},
        ValueCase {"Time", ColumnValue::time({7, 5, 0}), "07:05:00", ColumnValue::Kind::Time},
        ValueCase {"TimestampWhole", ColumnValue::timestamp({2000, 1, 1, 0, 0, 0, 0}),
            "2000-01-01 00:00:00", ColumnValue::Kind::Timestamp},
        ValueCase {"TimestampFraction", ColumnValue::timestamp({2000, 1, 1, 12, 30, 1, 123000}),
            "2000-01-01 12:30:01.000123", ColumnValue::Kind::Timestamp}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

TEST(ColumnValue, StructOfAnUnknownShapeIsUnsupportedNotMisread)
{
    // Two unsigned shorts: neither a date, a time nor a timestamp.
    CORBA_TCKindDesc* members[] = {&TCD_ushort, &TCD_ushort, &TCD_KIND_LAST};
    // The member list ends with TCD_KIND_LAST, which marks the end of the struct's members.
    CORBA_TCKindDesc pair {tk_struct, "Pair", members, 0};
    std::uint16_t block[2] = {1, 2};
    Any any {&pair, block, nullptr};
    const ColumnValue v = ColumnValue::fromAny(&any);
    EXPECT_EQ(v.kind(), ColumnValue::Kind::Unsupported);
    EXPECT_EQ(v.toText(), "(value of kind 15)");
    // Lent back to the walker, it goes as NULL.
    AnyView view(v);
    EXPECT_EQ(view.any()->type->kind, tk_null);
}

TEST(ColumnValue, AbsentAnyOrValueIsNull)
{
    // A missing Any, or an Any with no value, becomes NULL for a numeric type. A string Any with
    // no value stays Text instead.
    EXPECT_TRUE(ColumnValue::fromAny(nullptr).isNull());
    Any noValue {&TCD_long, nullptr, nullptr};
    EXPECT_TRUE(ColumnValue::fromAny(&noValue).isNull());
    Any noText {&TCD_string, nullptr, nullptr};
    EXPECT_EQ(ColumnValue::fromAny(&noText).kind(), ColumnValue::Kind::Text);
}

} // namespace
