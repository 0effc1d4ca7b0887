// StmtAttr aggregation: COUNT, MIN, MAX, and SUM and AVG with an exact running sum;
// the double step CalcAggregate; the accumulator layout AggregateColumn.
#include <cmath>

#include "base/perror.h"
#include "values/field_shape.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"

namespace {

// Only decimal storage and machine-integer columns are summed exactly. Any column with a date
// format is left out even when its storage is decimal, so SUM and AVG over it use double
// arithmetic.
bool IsExactStorage(const Attribute& a)
{
    if (a.dateFormat != nullptr)
        return false;
    return IsDecimalStorage(a.type) || a.type == T_NATIVE2 || a.type == T_NATIVE4 ||
        a.type == T_SMALLINT || a.type == T_INTEGER;
}

bool IsMachineInteger(DataType t)
{
    return t == T_NATIVE2 || t == T_NATIVE4 || t == T_SMALLINT || t == T_INTEGER;
}

// |v| < 10^integerDigits.
bool FitsDigits(double v, int integerDigits)
{
    // Zero or negative integerDigits give a bound of 10^0, so only magnitudes below 1 fit. NaN and
    // infinity never fit. For example, digits 7 and scale 2 give 5 integer digits: 99999.99 fits
    // and 100000 does not.
    return std::isfinite(v) && std::fabs(v) < std::pow(10.0, integerDigits > 0 ? integerDigits : 0);
}

// Digits and places of an exact accumulator.
constexpr std::int32_t kAccumulatorDigits = values::ExactDecimal::kMaxDigits;
// AVG adds 6 places to the argument's scale, capped at 18 places. An argument already above 18
// keeps its own scale.
constexpr int kAvgExtraPlaces = 6;
constexpr int kAvgMaxPlaces = 18;

} // namespace

// A NULL running value takes the current one as it is, and a NULL current value leaves the running
// value unchanged. AVG changes nothing while count is 1 or less.
void CalcAggregate(std::int32_t kind, double current, double& value, std::int64_t count)
{
    const bool currentNull = IsDoubleNull(current);
    const bool valueNull = IsDoubleNull(value);
    switch (kind) {
    case tokens::kSum:
        if (valueNull)
            value = current;
        else if (!currentNull)
            value = current + value;
        return;
    case tokens::kAvg:
        if (valueNull)
            value = current;
        else if (!currentNull && count > 1)
            value = (current * static_cast<double>(count - 1) + value) / static_cast<double>(count);
        return;
    default: PError::InternalError("Invalid Aggregate in CalcAggregate"); return;
    }
}

// For example, AVG over a decimal with scale 2 gets scale 8, scale 15 is capped at 18, and scale
// 20 stays 20. SUM keeps the argument's scale. MIN and MAX copy the argument's layout, date format
// included. COUNT and every inexact SUM or AVG get an 8-byte SQL double.
void StmtAttr::AggregateColumn(std::int32_t kind, const Attribute& argument, Attribute& out)
{
    if ((kind == tokens::kSum || kind == tokens::kAvg) && IsExactStorage(argument)) {
        const int argumentScale =
            IsDecimalStorage(argument.type) && argument.scale > 0 ? argument.scale : 0;
        int scale = argumentScale;
        if (kind == tokens::kAvg) {
            scale = argumentScale + kAvgExtraPlaces;
            if (scale > kAvgMaxPlaces)
                scale = argumentScale > kAvgMaxPlaces ? argumentScale : kAvgMaxPlaces;
        }
        out.sign = SIGN_TRAILING;
        out.setType(T_PACKED, kAccumulatorDigits, static_cast<std::int16_t>(scale));
        return;
    }
    if (kind == tokens::kMax || kind == tokens::kMin) {
        out.sign = argument.sign;
        out.setType(argument.type, argument.digits, argument.scale);
        out.setDateFmt(argument.dateFormat);
        return;
    }
    out.sign = SIGN_TRAILING;
    out.setType(T_SQLDOUBLE, 8, 0);
}

void StmtAttr::StoreAggregate()
{
    AggregateState& s = aggregateState;
    // Only non-NULL rows are counted, so COUNT can be 0 but is never NULL.
    if (kind == tokens::kCount) {
        FromExact(values::ExactDecimal::FromInteger(s.count));
        return;
    }
    if (kind != tokens::kSum && kind != tokens::kAvg)
        return; // MIN and MAX hold their result already
    // A count of 0 means every row was NULL, so SUM and AVG give NULL.
    if (s.count == 0) {
        setNullBuffer();
        return;
    }
    const DataType type = column->type;
    const bool scaled = IsDecimalStorage(type) || IsMachineInteger(type);
    if (s.exact && kind == tokens::kSum) {
        // A result that does not fit the accumulator stays NULL rather than losing
        // digits.
        if (FromExact(s.exactSum) != 0 && !scaled)
            FromDouble(s.exactSum.ToDouble());
        return;
    }
    // If DivideRounded fails, control falls through to the double path below.
    if (s.exact && scaled) {
        // AVG: one rounding of the exact quotient, to the accumulator's scale.
        const int scale = IsDecimalStorage(type) && column->scale > 0 ? column->scale : 0;
        values::ExactDecimal mean;
        if (values::ExactDecimal::DivideRounded(s.exactSum, s.count, scale, mean)) {
            FromExact(mean);
            return;
        }
    }
    const double sum = s.exact ? s.exactSum.ToDouble() : s.doubleSum;
    const double result = kind == tokens::kSum ? sum : sum / static_cast<double>(s.count);
    // A decimal result whose integer part is too long for the column's digits minus its scale
    // becomes NULL rather than being stored truncated.
    if (IsDecimalStorage(type) && !FitsDigits(result, column->digits - column->scale)) {
        setNullBuffer();
        return;
    }
    FromDouble(result);
}

void StmtAttr::Aggregate(std::uint32_t rowNumber, StmtAttr& source)
{
    Accumulate(rowNumber, source);
    StoreAggregate();
}

// A rowNumber of 0 or 1 starts a new group and clears the state, so rows must come in group order.
// Aggregate stores the result again after each row.
void StmtAttr::Accumulate(std::uint32_t rowNumber, StmtAttr& source)
{
    const bool first = rowNumber <= 1;
    switch (kind) {
    case tokens::kMax:
    case tokens::kMin:
        // The first row is copied even when it is NULL. A later non-NULL value then replaces the
        // NULL through the isNull test.
        if (first) {
            FromAttr(source);
        } else if (!source.isNull()) {
            const std::int32_t op = kind == tokens::kMax ? tokens::kGreater : tokens::kLess;
            if (isNull() || source.Compare(*this, op, 0))
                FromAttr(source);
        }
        return;
    case tokens::kCount:
        if (first)
            aggregateState = AggregateState {};
        if (!source.isNull())
            ++aggregateState.count;
        return;
    case tokens::kSum:
    case tokens::kAvg: break;
    default: PError::InternalError("Invalid Aggregate in CalcAggregate"); return;
    }

    AggregateState& s = aggregateState;
    if (first)
        s = AggregateState {};
    values::ExactDecimal v;
    std::int32_t length = 0;
    // A NULL value (negative length) is skipped and not counted. If an exact Add fails, the sum is
    // carried over to doubleSum, and the group stays inexact from then on.
    if (source.ToExact(v, length) == 0) {
        if (length < 0)
            return;
        if (s.exact && !values::ExactDecimal::Add(s.exactSum, v, s.exactSum)) {
            s.doubleSum = s.exactSum.ToDouble();
            s.exact = false;
        }
        if (!s.exact)
            s.doubleSum += v.ToDouble();
    } else {
        // A value that cannot be read exactly makes the rest of the group a double sum, seeded
        // from the exact sum so far.
        double d = 0;
        if (source.ToDouble(d, length) != 0 || length < 0)
            return;
        if (s.exact) {
            s.doubleSum = s.exactSum.ToDouble();
            s.exact = false;
        }
        s.doubleSum += d;
    }
    ++s.count;
}
