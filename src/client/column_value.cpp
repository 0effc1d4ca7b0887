// ColumnValue: reading values out of Any records and showing them as text.
#include "client/column_value.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "rpc/corba.h"

namespace {

// Member kinds of a struct descriptor, up to its end marker.
std::vector<std::uint32_t> memberKinds(const CORBA_TCKindDesc* type)
{
    // The result is empty when the descriptor has no member array; otherwise it holds the kinds in
    // order until a null member, the tk_last marker or 64 members, whichever comes first.
    std::vector<std::uint32_t> kinds;
    if (type->members == nullptr)
        return kinds;
    for (int i = 0; i < 64 && type->members[i] != nullptr && type->members[i]->kind != tk_last; ++i)
        kinds.push_back(type->members[i]->kind);
    return kinds;
}

template <typename Record>
bool copyRecord(const CORBA_TCKindDesc* type, const void* block, Record* out)
{
    // The descriptor's computed size must equal the record's size before any bytes are copied; on
    // a mismatch this returns false, and fromAny then reports the value as Unsupported.
    if (CORBA_Object_calcSize(type, 0) != static_cast<std::int32_t>(sizeof(Record)))
        return false;
    std::memcpy(out, block, sizeof(Record));
    return true;
}

template <typename Number>
std::string numberText(Number value)
{
    char buffer[64];
    // Without a format argument, to_chars writes the shortest text that reads back to the same
    // value, so 0.1f shows as 0.1.
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, done.ptr);
}

} // namespace

// Each factory pairs a Kind with the matching alternative of value_. toText and AnyView read the
// alternative with std::get by kind, which throws std::bad_variant_access if the two disagree.
ColumnValue ColumnValue::text(std::string value)
{
    return {Kind::Text, std::move(value)};
}
ColumnValue ColumnValue::binary(std::vector<unsigned char> value)
{
    return {Kind::Binary, std::move(value)};
}
ColumnValue ColumnValue::integer(std::int32_t value)
{
    return {Kind::Long, value};
}
ColumnValue ColumnValue::smallInteger(std::int16_t value)
{
    return {Kind::Short, value};
}
ColumnValue ColumnValue::real(float value)
{
    return {Kind::Float, value};
}
ColumnValue ColumnValue::doubleValue(double value)
{
    return {Kind::Double, value};
}
ColumnValue ColumnValue::octet(unsigned char value)
{
    return {Kind::Octet, value};
}
ColumnValue ColumnValue::date(Date_record value)
{
    return {Kind::Date, value};
}
ColumnValue ColumnValue::time(Time_record value)
{
    return {Kind::Time, value};
}
ColumnValue ColumnValue::timestamp(Timestamp_record value)
{
    return {Kind::Timestamp, value};
}

ColumnValue ColumnValue::fromView(const ValueView& view)
{
    switch (view.kind) {
    // A view with null data gives an empty text, not NULL.
    case Kind::Text: return text(std::string(view.bytes()));
    case Kind::Binary: {
        const auto* bytes = static_cast<const unsigned char*>(view.data);
        return binary(bytes == nullptr ? std::vector<unsigned char> {}
                                       : std::vector<unsigned char>(bytes, bytes + view.size));
    }
    // as<T> yields zero when the view holds fewer bytes than the type, so a short number view
    // becomes 0.
    case Kind::Long: return integer(view.as<std::int32_t>());
    case Kind::Short: return smallInteger(view.as<std::int16_t>());
    case Kind::Float: return real(view.as<float>());
    case Kind::Double: return doubleValue(view.as<double>());
    case Kind::Octet: return octet(view.as<unsigned char>());
    case Kind::Date: return date(view.as<Date_record>());
    case Kind::Time: return time(view.as<Time_record>());
    case Kind::Timestamp: return timestamp(view.as<Timestamp_record>());
    case Kind::Unsupported: return {Kind::Unsupported, std::string(view.bytes())};
    // Kind::Null lands here and returns the default NULL value.
    default: return {};
    }
}

ValueView ColumnValue::view() const
{
    // Text and binary views point at the held buffer; every other kind points at the variant's own
    // value with that value's size, and NULL points at nothing.
    if (const auto* s = std::get_if<std::string>(&value_))
        return {kind_, s->data(), s->size()};
    if (const auto* b = std::get_if<std::vector<unsigned char>>(&value_))
        return {kind_, b->data(), b->size()};
    return std::visit(
        [&](const auto& stored) -> ValueView {
            using T = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {kind_, nullptr, 0};
            else
                return {kind_, &stored, sizeof stored};
        },
        value_);
}

ColumnValue ColumnValue::fromAny(const Any* any)
{
    if (any == nullptr || any->type == nullptr)
        return {};
    const CORBA_TCKindDesc* type = any->type;
    const void* v = any->value;
    // NULL and void kinds are NULL whatever the value pointer holds.
    if (type->kind == tk_null || type->kind == tk_void)
        return {};
    // This test comes before the null check below, so a string Any with no value is an empty text,
    // not NULL.
    if (type->kind == tk_string)
        return text(v != nullptr ? static_cast<const char*>(v) : "");
    if (v == nullptr)
        return {};
    switch (type->kind) {
    case tk_Principal: {
        const auto* p = static_cast<const Principal*>(v);
        if (p->data == nullptr)
            return binary({});
        return binary(std::vector<unsigned char>(p->data, p->data + p->length));
    }
    // Unsigned and enum values are copied into a signed 32-bit number, so 4294967295 reads as -1.
    case tk_long:
    case tk_ulong:
    case tk_enum: {
        std::int32_t n;
        std::memcpy(&n, v, sizeof n);
        return integer(n);
    }
    case tk_short:
    // In the same way, 65535 as an unsigned short reads as -1.
    case tk_ushort: {
        std::int16_t n;
        std::memcpy(&n, v, sizeof n);
        return smallInteger(n);
    }
    case tk_float: {
        float f;
        std::memcpy(&f, v, sizeof f);
        return real(f);
    }
    case tk_double: {
        double d;
        std::memcpy(&d, v, sizeof d);
        return doubleValue(d);
    }
    // The boolean is read as an int's bytes, and that int is then kept modulo 256.
    case tk_boolean: {
        int b;
        std::memcpy(&b, v, sizeof b);
        return octet(static_cast<unsigned char>(b));
    }
    case tk_char:
    case tk_octet: return octet(*static_cast<const unsigned char*>(v));
    // Records are recognised by their member kinds. Three unsigned shorts are a time when the
    // descriptor is named Time_struct and a date otherwise; six unsigned shorts followed by an
    // unsigned long are a timestamp.
    case tk_struct: {
        const std::vector<std::uint32_t> kinds = memberKinds(type);
        const bool threeShorts =
            kinds == std::vector<std::uint32_t> {tk_ushort, tk_ushort, tk_ushort};
        const bool isTime = type->name != nullptr && std::strcmp(type->name, "Time_struct") == 0;
        if (threeShorts && isTime) {
            Time_record t {};
            // If the sizes disagree, control falls through to the break and the value becomes
            // Unsupported.
            if (copyRecord(type, v, &t))
                return time(t);
        } else if (threeShorts) {
            Date_record d {};
            if (copyRecord(type, v, &d))
                return date(d);
        } else if (kinds ==
            std::vector<std::uint32_t> {
                tk_ushort, tk_ushort, tk_ushort, tk_ushort, tk_ushort, tk_ushort, tk_ulong}) {
            Timestamp_record ts {};
            if (copyRecord(type, v, &ts))
                return timestamp(ts);
        }
        break;
    }
    default: break;
    }
    // Every unrecognised kind or record ends here, with text that names its kind number.
    return {Kind::Unsupported, "(value of kind " + std::to_string(type->kind) + ")"};
}

std::string ColumnValue::toText() const
{
    char buffer[64];
    switch (kind_) {
    case Kind::Null: return {};
    case Kind::Text:
    case Kind::Unsupported: return std::get<std::string>(value_);
    case Kind::Binary: {
        // Each byte becomes two upper-case digits, high half first: byte 58 gives 3A.
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char b : std::get<std::vector<unsigned char>>(value_)) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    }
    case Kind::Long: return numberText(std::get<std::int32_t>(value_));
    case Kind::Short: return numberText(std::get<std::int16_t>(value_));
    // The byte is widened to int so it prints as a number: 65 shows as 65, not A.
    case Kind::Octet: return numberText(static_cast<int>(std::get<unsigned char>(value_)));
    case Kind::Float: return numberText(std::get<float>(value_));
    case Kind::Double: return numberText(std::get<double>(value_));
    case Kind::Date: {
        const auto& d = std::get<Date_record>(value_);
        // Fields print at least the given width, zero-padded; wider values widen the text, and
        // snprintf cuts anything past 63 characters.
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", d.year, d.month, d.day);
        return buffer;
    }
    case Kind::Time: {
        const auto& t = std::get<Time_record>(value_);
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", t.hour, t.minute, t.second);
        return buffer;
    }
    case Kind::Timestamp: {
        const auto& ts = std::get<Timestamp_record>(value_);
        int n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", ts.year,
            ts.month, ts.day, ts.hour, ts.minute, ts.second);
        // A nonzero fraction is appended as nine digits after the n characters already written,
        // and then trailing zeros are dropped: 500000000 becomes .500000000 and then .5. The
        // nonzero digit stops the trimming before it reaches the dot, and n > 0 skips this step
        // when the first snprintf failed.
        if (ts.fraction != 0 && n > 0) {
            std::snprintf(
                buffer + n, sizeof buffer - static_cast<std::size_t>(n), ".%09u", ts.fraction);
            std::string out = buffer;
            while (out.back() == '0')
                out.pop_back();
            return out;
        }
        return buffer;
    }
    }
    // Only a kind value outside the listed enumerators reaches this line.
    return {};
}

AnyView::AnyView(const ColumnValue& value)
{
    // The Any's value pointer is not const, so the storage is cast; the Any points into the
    // ColumnValue itself rather than at a copy.
    auto* storage = const_cast<ColumnValue::Storage*>(&value.value_);
    switch (value.kind_) {
    case ColumnValue::Kind::Text:
        any_.type = &TCD_string;
        any_.value = const_cast<char*>(std::get<std::string>(*storage).c_str());
        break;
    case ColumnValue::Kind::Binary: {
        // A binary Any points to a Principal struct, so bytes_ holds the vector's data pointer and
        // length for as long as this view lives.
        auto& bytes = std::get<std::vector<unsigned char>>(*storage);
        bytes_.data = bytes.data();
        bytes_.length = static_cast<std::uint32_t>(bytes.size());
        any_.type = &TCD_Principal;
        any_.value = &bytes_;
        break;
    }
    case ColumnValue::Kind::Long:
        any_.type = &TCD_long;
        any_.value = &std::get<std::int32_t>(*storage);
        break;
    case ColumnValue::Kind::Short:
        any_.type = &TCD_short;
        any_.value = &std::get<std::int16_t>(*storage);
        break;
    case ColumnValue::Kind::Float:
        any_.type = &TCD_float;
        any_.value = &std::get<float>(*storage);
        break;
    case ColumnValue::Kind::Double:
        any_.type = &TCD_double;
        any_.value = &std::get<double>(*storage);
        break;
    case ColumnValue::Kind::Octet:
        any_.type = &TCD_octet;
        any_.value = &std::get<unsigned char>(*storage);
        break;
    case ColumnValue::Kind::Date:
        any_.type = &Date_struct;
        any_.value = &std::get<Date_record>(*storage);
        break;
    case ColumnValue::Kind::Time:
        any_.type = &Time_struct;
        any_.value = &std::get<Time_record>(*storage);
        break;
    case ColumnValue::Kind::Timestamp:
        any_.type = &Timestamp_struct;
        any_.value = &std::get<Timestamp_record>(*storage);
        break;
    // An Unsupported value goes out as NULL, so its descriptive text never reaches the walker.
    case ColumnValue::Kind::Null:
    case ColumnValue::Kind::Unsupported:
        any_.type = &TCD_null;
        any_.value = nullptr;
        break;
    }
}
