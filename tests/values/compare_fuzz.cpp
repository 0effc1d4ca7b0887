// Fuzz entry: exact decimal texts (parse, format, parse back, arithmetic), LIKE over
// arbitrary values and patterns, and the comparisons and aggregation of two values of
// arbitrary types holding arbitrary bytes.
// Input: 6 header bytes (left type, right type, digits, scale, operator, split), then
// the bytes, split into a left and a right part.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dict/data_base.h"
#include "values/exact_decimal.h"
#include "values/like.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"

namespace {

const std::int32_t kOperators[] = {tokens::kAlwaysTrue, tokens::kLess, tokens::kEqual,
    tokens::kGreater, tokens::kGreaterEqual, tokens::kLessEqual, tokens::kNotEqual, tokens::kIn,
    tokens::kLike, tokens::kNotLike, 0};
const std::int32_t kKinds[] = {
    tokens::kAvg, tokens::kCount, tokens::kMax, tokens::kMin, tokens::kSum};

// Fill copies at most bufferSize() bytes, so a longer part is cut off and a shorter one leaves the
// rest of the buffer as constructed. Clearing nullFlag makes the later calls treat the value as
// present. If there is no buffer, the value is left untouched.
void Fill(StmtAttr& v, const std::uint8_t* bytes, std::size_t n)
{
    if (v.data == nullptr)
        return;
    const std::size_t room = static_cast<std::size_t>(v.bufferSize());
    std::memcpy(v.data, bytes, n < room ? n : room);
    v.nullFlag = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The six header bytes must all be present. The body may be empty.
    if (size < 6)
        return 0;
    const DataType leftType = static_cast<DataType>(data[0] % 17);
    const DataType rightType = static_cast<DataType>(data[1] % 17);
    // digits runs from 1 to 40 and scale from 0 to 19, so both can go past what most field types
    // hold.
    const std::int32_t digits = 1 + data[2] % 40;
    const std::int16_t scale = static_cast<std::int16_t>(data[3] % 20);
    const std::int32_t op = kOperators[data[4] % (sizeof kOperators / sizeof kOperators[0])];
    const std::uint8_t* body = data + 6;
    const std::size_t bodySize = size - 6;
    // split falls in [0, bodySize]. For example, with bodySize 10 and data[5] 25, 25 % 11 = 3, so
    // the left text is 3 bytes and the right text is 7.
    const std::size_t split = bodySize == 0 ? 0 : data[5] % (bodySize + 1);
    const char* text = reinterpret_cast<const char*>(body);

    values::ExactDecimal a, b, r;
    // Parse, format and parse back must give the same value and the same scale. Otherwise the
    // fuzzer traps.
    if (values::ExactDecimal::Parse(std::string_view(text, split), a)) {
        char formatted[values::ExactDecimal::kMaxTextLength + 1];
        const int n = a.Format(formatted);
        values::ExactDecimal back;
        if (!values::ExactDecimal::Parse(
                std::string_view(formatted, static_cast<std::size_t>(n)), back) ||
            values::ExactDecimal::Compare(a, back) != 0 || back.Scale() != a.Scale())
            __builtin_trap();
        // When Add succeeds, subtracting b again must give back a. Sub writes into r, which is
        // also its own input, so the check depends on output aliasing an input.
        if (values::ExactDecimal::Parse(std::string_view(text + split, bodySize - split), b)) {
            if (values::ExactDecimal::Add(a, b, r) && values::ExactDecimal::Sub(r, b, r) &&
                values::ExactDecimal::Compare(r, a) != 0)
                __builtin_trap();
            // The results of Mul and DivideRounded are not checked. These calls only run the code
            // paths.
            values::ExactDecimal::Mul(a, b, r);
            values::ExactDecimal::DivideRounded(a, 7, scale, r);
        }
    }
    // Both parts are passed with explicit lengths, so neither needs a terminator.
    Like(text, text + split, static_cast<std::int32_t>(split),
        static_cast<std::int32_t>(bodySize - split));

    DataBase db;
    Attribute la("L"), ra("R");
    la.sign = (data[4] & 0x80) ? SIGN_TRAILING : SIGN_NONE;
    ra.sign = la.sign;
    // Alpha and char columns always get scale 0. Every other type takes the fuzzed scale.
    la.setType(leftType, digits, leftType == T_ALPHA || leftType == T_CHAR ? 0 : scale);
    ra.setType(rightType, digits, rightType == T_ALPHA || rightType == T_CHAR ? 0 : scale);
    StmtAttr left(&db, la, StmtAttr::kKindNull);
    StmtAttr right(&db, ra, StmtAttr::kKindNull);
    Fill(left, body, split);
    Fill(right, body + split, bodySize - split);
    left.Compare(right, op, data[4] & 1);
    left.IndexCompare(right);
    std::int32_t length = 0;
    // FromExact only runs on a successful conversion with a non-negative length.
    if (left.ToExact(a, length) == 0 && length >= 0)
        right.FromExact(a);
    Attribute layout("A");
    const std::int32_t kind = kKinds[data[5] % 5];
    // AggregateColumn builds the layout for the accumulator from the kind and the left column. The
    // left value is then fed in as row 1 and the right as row 2.
    StmtAttr::AggregateColumn(kind, la, layout);
    StmtAttr acc(&db, layout, kind);
    acc.Aggregate(1, left);
    acc.Aggregate(2, right);
    return 0;
}
