// ColumnValue: a column or parameter value as it travels in an Any — NULL,
// text, bytes, a number, or an ODBC date, time or timestamp record — read from
// a decoded Any, shown as text, and lent to the walker as an Any (AnyView).
// ValueView: the same kinds of value seen in place, without a copy (a value
// of a compact rowset, or a ColumnValue's own storage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rpc/operation_params.h"
#include "rpc/type_codes.h"

struct ValueView;

class ColumnValue {
public:
    enum class Kind {
        Null,
        Text,
        Binary,
        Long,
        Short,
        Float,
        Double,
        Octet,
        Date,
        Time,
        Timestamp,
        Unsupported
    };

    ColumnValue() = default;
    static ColumnValue text(std::string value);
    static ColumnValue binary(std::vector<unsigned char> value);
    static ColumnValue integer(std::int32_t value);
    static ColumnValue smallInteger(std::int16_t value);
    static ColumnValue real(float value);
    static ColumnValue doubleValue(double value);
    static ColumnValue octet(unsigned char value);
    static ColumnValue date(Date_record value);
    static ColumnValue time(Time_record value);
    static ColumnValue timestamp(Timestamp_record value);

    // The value an Any holds. A null or empty Any, or a value of kind null, is
    // NULL; a type this class does not know is Unsupported (text names its kind).
    static ColumnValue fromAny(const Any* any);
    // A copy of what a view shows.
    static ColumnValue fromView(const ValueView& view);
    // This value seen in place; valid while it lives unchanged.
    ValueView view() const;

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    // Text and Unsupported: the characters; Binary: upper-case hexadecimal;
    // numbers in decimal; dates as YYYY-MM-DD, times as HH:MM:SS, timestamps as
    // YYYY-MM-DD HH:MM:SS with the fraction (nanoseconds) when not zero; NULL: "".
    std::string toText() const;

    const std::string* asText() const { return std::get_if<std::string>(&value_); }
    const std::vector<unsigned char>* asBinary() const
    {
        return std::get_if<std::vector<unsigned char>>(&value_);
    }
    const std::int32_t* asLong() const { return std::get_if<std::int32_t>(&value_); }
    const std::int16_t* asShort() const { return std::get_if<std::int16_t>(&value_); }
    const double* asDouble() const { return std::get_if<double>(&value_); }
    const Date_record* asDate() const { return std::get_if<Date_record>(&value_); }
    const Time_record* asTime() const { return std::get_if<Time_record>(&value_); }
    const Timestamp_record* asTimestamp() const { return std::get_if<Timestamp_record>(&value_); }

private:
    friend class AnyView;
    using Storage =
        std::variant<std::monostate, std::string, std::vector<unsigned char>, std::int32_t,
            std::int16_t, float, double, unsigned char, Date_record, Time_record, Timestamp_record>;
    ColumnValue(Kind kind, Storage value) : kind_(kind), value_(std::move(value)) { }

    Kind kind_ = Kind::Null;
    Storage value_;
};

// A value in place: its kind and its bytes — the characters of a text (no
// NUL) or of an Unsupported value's kind name, binary data, or the storage in
// host byte order of a number or record (`size` bytes of it, at least the
// type's size: a shorter one reads as zero). Valid while the bytes live.
struct ValueView {
    ColumnValue::Kind kind = ColumnValue::Kind::Null;
    const void* data = nullptr;
    std::size_t size = 0;

    bool isNull() const { return kind == ColumnValue::Kind::Null; }
    std::string_view bytes() const
    {
        return data == nullptr ? std::string_view {}
                               : std::string_view(static_cast<const char*>(data), size);
    }
    // A number or record of type T (zero when the view holds fewer bytes).
    template <typename T>
    T as() const
    {
        T out {};
        if (data != nullptr && size >= sizeof out)
            std::memcpy(&out, data, sizeof out);
        return out;
    }
    // As ColumnValue::toText shows it.
    std::string toText() const { return ColumnValue::fromView(*this).toText(); }
};

// An Any that shows a ColumnValue to the walker without copying it. Valid while
// the ColumnValue lives unchanged; an Unsupported value shows as NULL.
class AnyView {
public:
    explicit AnyView(const ColumnValue& value);
    AnyView(const AnyView&) = delete;
    AnyView& operator=(const AnyView&) = delete;
    Any* any() { return &any_; }

private:
    Any any_ {};
    Principal bytes_ {};
};
