// SqlParser: the description of the result's columns, behind SQLDescribeCol
// and SQLColAttributes.
#include "dict/attribute.h"
#include "dict/data_base.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "values/cfield.h"

namespace {

constexpr std::int32_t kTimestampKind = 3;

} // namespace

// Shared entry of every per-column getter below. It fails with ERR_SEQUENCE when no executed
// result is described, and with the caller's own error code when column lies outside
// 1..visibleColumnCount(). Columns count from 1. On either failure the error is recorded and null
// is returned.
Attribute* SqlParser::describedColumn(std::int32_t column, std::int32_t outOfRangeError)
{
    if (!describesResult()) {
        PrintError(ERR_SEQUENCE, "No command executed");
        return nullptr;
    }
    Attribute* attribute =
        column >= 1 && column <= visibleColumnCount() ? visibleColumn(column) : nullptr;
    if (attribute == nullptr)
        PrintError(outOfRangeError, "");
    return attribute;
}

std::int32_t SqlParser::GetColNum(std::int32_t& count)
{
    // With no described result the count is 0 and the call still succeeds, unlike the per-column
    // getters, which fail.
    count = describesResult() ? visibleColumnCount() : 0;
    return 0;
}

std::int32_t SqlParser::GetColName(std::int32_t column, PString& name)
{
    const Attribute* attribute = describedColumn(column, ERR_TABLE_NOT_FOUND);
    if (attribute == nullptr)
        return -1;
    name = attribute->name;
    return 0;
}

std::int32_t SqlParser::GetColType(
    std::int32_t column, DataType& type, SignType& sign, std::int32_t& dateKind)
{
    const Attribute* attribute = describedColumn(column, ERR_DESCRIPTOR_INDEX);
    if (attribute == nullptr)
        return -1;
    type = attribute->type;
    sign = attribute->sign;
    // A column with a date format reports kTimestampKind whatever its stored type; every other
    // column reports 0.
    dateKind = attribute->DateFormat() != nullptr ? kTimestampKind : 0;
    return 0;
}

std::int32_t SqlParser::GetColSign(std::int32_t column, SignType& sign)
{
    const Attribute* attribute = describedColumn(column, ERR_DESCRIPTOR_INDEX);
    if (attribute == nullptr)
        return -1;
    sign = attribute->sign;
    return 0;
}

std::int32_t SqlParser::GetColScale(std::int32_t column, std::int32_t& scale)
{
    const Attribute* attribute = describedColumn(column, ERR_DESCRIPTOR_INDEX);
    if (attribute == nullptr)
        return -1;
    scale = attribute->scale;
    return 0;
}

std::int32_t SqlParser::GetIsChar(std::int32_t column, std::int32_t& isChar)
{
    const Attribute* attribute = describedColumn(column, ERR_DESCRIPTOR_INDEX);
    if (attribute == nullptr)
        return -1;
    const DataType t = attribute->type;
    // A date format overrides the type, so a text column holding a date does not count as
    // character; T_UNKNOWN does count.
    isChar = attribute->DateFormat() == nullptr && (t == T_ALPHA || t == T_CHAR || t == T_UNKNOWN);
    return 0;
}

std::int32_t SqlParser::GetUpdatable(std::int32_t column, std::int32_t& updatable)
{
    const Attribute* attribute = describedColumn(column, ERR_DESCRIPTOR_INDEX);
    if (attribute == nullptr)
        return -1;
    // Any bit set in the attribute's flags makes the column not updatable.
    updatable = attribute->flags == 0;
    return 0;
}

std::int32_t SqlParser::GetLength(std::int32_t column, std::int32_t& length)
{
    const Attribute* attribute = describedColumn(column, ERR_DESCRIPTOR_INDEX);
    if (attribute == nullptr)
        return -1;
    // Columns with a date format report 16 regardless of their digits; all others report their
    // digits.
    length = attribute->DateFormat() != nullptr ? 16 : attribute->digits;
    return 0;
}

// Builds the ODBC type from type, sign, date kind, length and scale, then reads the chosen measure
// from that type's column size. GetColType alone validates the column. Exact-numeric mapping needs
// a database with exactNumeric set; without a database it is off.
std::int32_t SqlParser::columnMeasure(std::int32_t column, Measure measure, std::int32_t& value)
{
    DataType type;
    SignType sign;
    std::int32_t dateKind = 0;
    if (GetColType(column, type, sign, dateKind) != 0)
        return -1;
    std::int32_t length = 0;
    std::int32_t scale = 0;
    // The column is already known to be valid here, so these two results are not checked.
    GetLength(column, length);
    GetColScale(column, scale);
    const bool exact = dataBase != nullptr && dataBase->exactNumeric;
    const OdbcColumnSize size =
        Int2OdbcColumnSize(Int2OdbcType(type, sign, dateKind, length, scale, exact), length);
    switch (measure) {
    case Measure::Precision: value = size.precision; break;
    case Measure::DisplaySize: value = size.displaySize; break;
    case Measure::Length: value = size.length; break;
    }
    return 0;
}

std::int32_t SqlParser::GetColPrecision(std::int32_t column, std::int32_t& precision)
{
    return columnMeasure(column, Measure::Precision, precision);
}

std::int32_t SqlParser::GetColDisplaySize(std::int32_t column, std::int32_t& size)
{
    return columnMeasure(column, Measure::DisplaySize, size);
}

std::int32_t SqlParser::GetColLength(std::int32_t column, std::int32_t& length)
{
    return columnMeasure(column, Measure::Length, length);
}
