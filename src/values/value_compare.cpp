// StmtAttr comparison: the operator comparison of search conditions (Compare), numbers
// (NumberCompare), timestamps (TimeStampCompare, TimeStampDiff) and the three-way
// order of key ranges and sorting (IndexCompare).
#include <cstring>

#include "base/perror.h"
#include "diag/log.h"
#include "dict/relation.h"
#include "values/exact_decimal.h"
#include "values/string_compare.h"
#include "values/token_codes.h"
#include "values/stmt_attr.h"

namespace {

bool IsNumericType(DataType t)
{
    return (t >= T_ZONED && t <= T_DOUBLE) || (t >= T_SMALLINT && t <= T_PACKED_ORDERED);
}

bool IsLike(std::int32_t op)
{
    return op == tokens::kLike || op == tokens::kNotLike;
}

// The bytes of a text value: T_ALPHA its whole field, T_CHAR up to its terminator.
struct TextSpan {
    const char* p;
    std::int32_t n;
};

TextSpan Text(const StmtAttr& v)
{
    std::int32_t n = v.bufferSize() < v.column->length ? v.bufferSize() : v.column->length;
    if (v.data == nullptr || n < 0)
        n = 0;
    const char* p = reinterpret_cast<const char*>(v.data);
    if (v.column->type == T_CHAR && n > 0)
        n = static_cast<std::int32_t>(strnlen(p, static_cast<std::size_t>(n)));
    return {p, n};
}

const unsigned char* Collating(const StmtAttr& left, const StmtAttr& right)
{
    if (left.column->relation != nullptr)
        return left.column->relation->Collating();
    if (right.column->relation != nullptr)
        return right.column->relation->Collating();
    return nullptr;
}

// Text against text, the shorter one padded with blanks whatever the storage type:
// a T_CHAR value (a literal, a parameter, a function result) that keeps the trailing
// blanks of a PIC X source equals the same text without them. The operator form and
// the order of keys and sorting use the same padding, so they always agree.
std::int32_t CompareTexts(StmtAttr& left, std::int32_t op, StmtAttr& right)
{
    const TextSpan l = Text(left), r = Text(right);
    return StringCompare(l.p, l.n, op, r.p, r.n, Collating(left, right), ' ');
}

int OrderTexts(StmtAttr& left, StmtAttr& right)
{
    const TextSpan l = Text(left), r = Text(right);
    return StringCompare(l.p, l.n, r.p, r.n, Collating(left, right), ' ');
}

// Numeric order with NULL lowest; `anyNull` tells whether an operand was NULL.
int NumberOrder(StmtAttr& left, StmtAttr& right, bool& anyNull)
{
    // Two values that read as 64-bit scaled integers (keys, amounts, counters) are
    // ordered as integers: the same order as their exact decimals, without building them.
    std::int64_t x = 0, y = 0;
    std::int32_t xScale = 0, yScale = 0;
    const std::int32_t leftScaled = left.ToScaled(x, xScale);
    const std::int32_t rightScaled = leftScaled >= 0 ? right.ToScaled(y, yScale) : -1;
    if (rightScaled >= 0) {
        anyNull = leftScaled == 0 || rightScaled == 0;
        if (anyNull)
            return leftScaled == 0 ? (rightScaled == 0 ? 0 : -1) : 1;
        if (xScale == yScale)
            return x < y ? -1 : (x > y ? 1 : 0);
        // At most 18 places each: 10^18 times a 64-bit value fits 128 bits.
        __int128 p = x, q = y;
        if (xScale < yScale)
            p *= values::PowerOfTen128(yScale - xScale);
        else
            q *= values::PowerOfTen128(xScale - yScale);
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    values::ExactDecimal a, b;
    std::int32_t la = 0, lb = 0;
    int order = 0;
    // Each side is decoded once: an exact left side that meets a floating right
    // side is compared through its own double.
    const bool leftExact = left.ToExact(a, la) == 0;
    const bool rightExact = leftExact && right.ToExact(b, lb) == 0;
    if (rightExact) {
        if (la >= 0 && lb >= 0)
            order = values::ExactDecimal::Compare(a, b);
    } else {
        double x = 0, y = 0;
        if (leftExact)
            x = a.ToDouble();
        else if (left.ToDouble(x, la) != 0)
            la = -1;
        if (right.ToDouble(y, lb) != 0)
            lb = -1;
        if (la >= 0 && lb >= 0)
            order = x < y ? -1 : (x > y ? 1 : 0);
    }
    anyNull = la < 0 || lb < 0;
    if (anyNull)
        return la < 0 ? (lb < 0 ? 0 : -1) : 1;
    return order;
}

// The record bytes are COBOL HIGH-VALUES: all 0xFF, in a format where that is not a
// valid value.
bool IsHighValues(const StmtAttr& v)
{
    const DataType t = v.column->type;
    if (t == T_NATIVE2 || t == T_NATIVE4 || t == T_SMALLINT || t == T_INTEGER ||
        (t == T_BINARY && v.column->sign != SIGN_NONE))
        return false;
    const std::int32_t n = v.bufferSize() < v.column->length ? v.bufferSize() : v.column->length;
    if (v.data == nullptr || n <= 0)
        return false;
    for (std::int32_t i = 0; i < n; ++i)
        if (v.data[i] != 0xFF)
            return false;
    return true;
}

// Reads a timestamp; false when the value is NULL or does not convert.
bool ReadTimeStamp(StmtAttr& v, tTIMESTAMP_STRUCT& ts)
{
    std::int32_t length = 0;
    return v.ToTimeStamp(ts, length) == 0 && length >= 0;
}

int TimeStampOrder(const tTIMESTAMP_STRUCT& a, const tTIMESTAMP_STRUCT& b)
{
    if (a.year != b.year)
        return a.year - b.year;
    if (a.month != b.month)
        return a.month - b.month;
    if (a.day != b.day)
        return a.day - b.day;
    if (a.hour != b.hour)
        return a.hour - b.hour;
    if (a.minute != b.minute)
        return a.minute - b.minute;
    if (a.second != b.second)
        return a.second - b.second;
    if (a.fraction != b.fraction)
        return a.fraction < b.fraction ? -1 : 1;
    return 0;
}

void TraceMismatch(const char* which, StmtAttr& left, StmtAttr& right)
{
    if (Trace.IsOn())
        Trace.Write("InternalError %s attr=%s type=%d attr=%s type=%d\n", which, left.name.gets(),
            static_cast<int>(left.column->type), right.name.gets(),
            static_cast<int>(right.column->type));
}

} // namespace

std::int32_t NumberCompare(StmtAttr& left, std::int32_t op, StmtAttr& right)
{
    bool anyNull = false;
    const int order = NumberOrder(left, right, anyNull);
    if (anyNull)
        return op == tokens::kAlwaysTrue ? 1 : 0;
    return OperatorHolds(op, order) ? 1 : 0;
}

int TimeStampDiff(StmtAttr& left, StmtAttr& right)
{
    tTIMESTAMP_STRUCT a {}, b {};
    const bool hasA = ReadTimeStamp(left, a), hasB = ReadTimeStamp(right, b);
    if (!hasA || !hasB)
        return hasA ? 1 : (hasB ? -1 : 0);
    return TimeStampOrder(a, b);
}

std::int32_t StmtAttr::TimeStampCompare(StmtAttr& other, std::int32_t op)
{
    tTIMESTAMP_STRUCT a {}, b {};
    if (!ReadTimeStamp(*this, a) || !ReadTimeStamp(other, b))
        return op == tokens::kAlwaysTrue ? 1 : 0;
    return OperatorHolds(op, TimeStampOrder(a, b)) ? 1 : 0;
}

std::int32_t StmtAttr::Compare(StmtAttr& other, std::int32_t op, std::int32_t checkOnly)
{
    const DataType lt = column->type, rt = other.column->type;
    const std::int32_t unknownAnswer = checkOnly ? 1 : 0;

    if (column->dateFormat != nullptr || other.column->dateFormat != nullptr) {
        if (column->dateFormat != nullptr) {
            if (rt == T_UNKNOWN)
                return unknownAnswer;
        } else if (lt == T_UNKNOWN) {
            return unknownAnswer;
        }
        StmtAttr& plain = column->dateFormat != nullptr ? other : *this;
        if (plain.column->dateFormat == nullptr && !plain.couldBeTimeStamp())
            return 0;
        if (checkOnly)
            return IsLike(op) ? 0 : 1;
        return TimeStampCompare(other, op);
    }

    if (!IsValidDataType(lt) || !IsValidDataType(rt) || lt == T_UNKNOWN)
        return 0;
    if (rt == T_UNKNOWN)
        return unknownAnswer;
    const bool leftText = lt == T_ALPHA || lt == T_CHAR;
    const bool rightText = rt == T_ALPHA || rt == T_CHAR;
    if (checkOnly)
        return (leftText || !IsLike(op)) ? 1 : 0;
    if (leftText && rightText) {
        if (isNull() || other.isNull())
            return op == tokens::kAlwaysTrue ? 1 : 0;
        return CompareTexts(*this, op, other);
    }
    return NumberCompare(*this, op, other);
}

int StmtAttr::IndexCompare(StmtAttr& other)
{
    const DataType lt = column->type, rt = other.column->type;
    if (column->dateFormat != nullptr || other.column->dateFormat != nullptr) {
        if (rt == T_UNKNOWN) {
            PError::InternalError("a->Attr T_UNKNOWN in IndexCompare");
        } else if (lt == T_UNKNOWN) {
            PError::InternalError("Attr T_UNKNOWN in IndexCompare");
        } else {
            StmtAttr& plain = column->dateFormat != nullptr ? other : *this;
            if (plain.column->dateFormat == nullptr && !plain.couldBeTimeStamp())
                return 0;
            return TimeStampDiff(*this, other);
        }
    }

    auto numeric = [&]() {
        if (rt < T_ZONED || rt > T_PACKED_ORDERED) {
            TraceMismatch("default3", *this, other);
            PError::InternalError("default3 su IndexCompare");
            return 0;
        }
        const bool leftHigh = IsHighValues(*this), rightHigh = IsHighValues(other);
        if (leftHigh)
            return rightHigh ? 0 : 1;
        if (rightHigh)
            return -1;
        bool anyNull = false;
        return NumberOrder(*this, other, anyNull);
    };

    if (IsNumericType(lt))
        return numeric();
    if (lt == T_CHAR) {
        if (IsNumericType(rt))
            return numeric();
        if (rt == T_CHAR || rt == T_ALPHA)
            return OrderTexts(*this, other);
        PError::InternalError("default2 su IndexCompare");
        return 0;
    }
    if (lt == T_ALPHA) {
        if (rt == T_ALPHA || rt == T_CHAR)
            return OrderTexts(*this, other);
        TraceMismatch("default1", *this, other);
        PError::InternalError("default1 su IndexCompare");
        return 0;
    }
    if (Trace.IsOn())
        Trace.Write("InternalError default4 attr=%s type=%d\n", name.gets(), static_cast<int>(lt));
    PError::InternalError("default4 su IndexCompare");
    return 0;
}
