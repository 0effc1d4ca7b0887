// Result sets made by the driver and their values in the wire's C types.
#include "driver/local_result.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace driver {

namespace {

// A VARCHAR column 128 long. It may be NULL unless the caller passes SQL_NO_NULLS, as the name
// columns of each catalog list below do.
LocalColumn text(const char* name, SQLSMALLINT nullable = SQL_NULLABLE)
{
    return LocalColumn {name, SQL_VARCHAR, 128, nullable};
}

// A SMALLINT column of size 5, the digit count of 32767.
LocalColumn small(const char* name, SQLSMALLINT nullable = SQL_NULLABLE)
{
    return LocalColumn {name, SQL_SMALLINT, 5, nullable};
}

// An INTEGER column of size 10, the digit count of a 32-bit value. It may always be NULL.
LocalColumn integer(const char* name)
{
    return LocalColumn {name, SQL_INTEGER, 10, SQL_NULLABLE};
}

// The whole of text as a number, or nullopt.
std::optional<long long> numberOf(const std::string& text)
{
    // Empty text gives nullopt here, because strtoll would read "" as 0 and the end check would
    // not catch it.
    if (text.empty())
        return std::nullopt;
    // strtoll sets errno only on overflow, so a stale ERANGE left by an earlier call would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // Overflow and any trailing character both give nullopt: "12x" stops `end` at 'x'. strtoll
    // skips leading spaces, so " 12" still gives 12.
    if (errno == ERANGE || end != text.c_str() + text.size())
        return std::nullopt;
    return n;
}

} // namespace

std::string LocalValue::asText() const
{
    // NULL, and any kind not listed, read as the empty string.
    switch (kind) {
    case Kind::Text: return text;
    case Kind::Number: return std::to_string(number);
    default: return std::string();
    }
}

const LocalColumn* LocalResult::column(SQLUSMALLINT number) const
{
    // Column numbers are 1-based. With 6 columns, 6 maps to index 5, while 0 and 7 give null.
    return number >= 1 && number <= columns_.size() ? &columns_[number - 1] : nullptr;
}

bool LocalResult::next()
{
    // current_ stops at rows_.size() + 1, one past the last row. Further calls after the end then
    // stay false and never move it again.
    if (current_ <= rows_.size())
        ++current_;
    return onRow();
}

const LocalValue* LocalResult::value(SQLUSMALLINT column) const
{
    // onRow() is checked first, so current_ - 1 is a valid row index. The column index relies on
    // addRow's rule of one value per column.
    if (!onRow() || column < 1 || column > columns_.size())
        return nullptr;
    return &rows_[current_ - 1][column - 1];
}

std::optional<WireValue> localWireValue(
    const LocalValue& value, SQLSMALLINT columnSqlType, SQLSMALLINT wireCType)
{
    // NULL gives SQL_NULL_DATA whatever C type was asked, before any conversion is tried.
    if (value.kind == LocalValue::Kind::Null)
        return WireValue {ColumnValue(), SQL_NULL_DATA};
    // SMALLINT columns default to SQL_C_SHORT, INTEGER columns to SQL_C_LONG, and every other
    // column to text.
    if (wireCType == SQL_C_DEFAULT)
        wireCType = columnSqlType == SQL_SMALLINT ? SQL_C_SHORT
            : columnSqlType == SQL_INTEGER        ? SQL_C_LONG
                                                  : SQL_C_CHAR;
    // A Number is used as it is, while text is parsed whole. So "42" can go out as SQL_C_LONG, but
    // "abc" only as char or binary.
    const std::optional<long long> number = value.kind == LocalValue::Kind::Number
        ? std::optional<long long>(value.number)
        : numberOf(value.text);
    const auto inRange = [&](long long low, long long high) {
        return number && *number >= low && *number <= high;
    };
    switch (wireCType) {
    // The indicator is the byte length of the text. A number goes out as its decimal text, e.g. 5
    // becomes "5" with indicator 1.
    case SQL_C_CHAR: {
        std::string text = value.asText();
        const auto size = static_cast<std::int32_t>(text.size());
        return WireValue {ColumnValue::text(std::move(text)), size};
    }
    // Binary carries the same bytes as the text form, with no terminator.
    case SQL_C_BINARY: {
        const std::string text = value.asText();
        return WireValue {ColumnValue::binary(std::vector<unsigned char>(text.begin(), text.end())),
            static_cast<std::int32_t>(text.size())};
    }
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
        // The unsigned C types are also checked against the signed 32-bit range.
        if (!inRange(
                std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return WireValue {ColumnValue::integer(static_cast<std::int32_t>(*number)), 4};
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        // A value outside -32768..32767, e.g. 40000, gives nullopt.
        if (!inRange(
                std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()))
            return std::nullopt;
        return WireValue {ColumnValue::smallInteger(static_cast<std::int16_t>(*number)), 2};
    case SQL_C_DOUBLE:
        if (!number)
            return std::nullopt;
        return WireValue {ColumnValue::doubleValue(static_cast<double>(*number)), 8};
    case SQL_C_FLOAT:
        if (!number)
            return std::nullopt;
        return WireValue {ColumnValue::real(static_cast<float>(*number)), 4};
    case SQL_C_BIT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
        // All three one-octet types take only 0 through 255.
        if (!inRange(0, 255))
            return std::nullopt;
        return WireValue {ColumnValue::octet(static_cast<unsigned char>(*number)), 1};
    // Other C types, such as dates, give nullopt.
    default: return std::nullopt;
    }
}

// The order of each list fixes the column numbers that column() and value() index by. KEY_SEQ and
// the table and column names are never NULL.
std::vector<LocalColumn> primaryKeysColumns()
{
    return {text("TABLE_QUALIFIER"), text("TABLE_OWNER"), text("TABLE_NAME", SQL_NO_NULLS),
        text("COLUMN_NAME", SQL_NO_NULLS), small("KEY_SEQ", SQL_NO_NULLS), text("PK_NAME")};
}

// Thirteen columns, with the referenced table first and then the referencing one.
std::vector<LocalColumn> foreignKeysColumns()
{
    return {text("PKTABLE_QUALIFIER"), text("PKTABLE_OWNER"), text("PKTABLE_NAME", SQL_NO_NULLS),
        text("PKCOLUMN_NAME", SQL_NO_NULLS), text("FKTABLE_QUALIFIER"), text("FKTABLE_OWNER"),
        text("FKTABLE_NAME", SQL_NO_NULLS), text("FKCOLUMN_NAME", SQL_NO_NULLS),
        small("KEY_SEQ", SQL_NO_NULLS), small("UPDATE_RULE"), small("DELETE_RULE"), text("FK_NAME"),
        text("PK_NAME")};
}

// The parameter and result-set counts are INTEGER. PROCEDURE_TYPE is SMALLINT.
std::vector<LocalColumn> proceduresColumns()
{
    return {text("PROCEDURE_QUALIFIER"), text("PROCEDURE_OWNER"),
        text("PROCEDURE_NAME", SQL_NO_NULLS), integer("NUM_INPUT_PARAMS"),
        integer("NUM_OUTPUT_PARAMS"), integer("NUM_RESULT_SETS"), text("REMARKS"),
        small("PROCEDURE_TYPE")};
}

std::vector<LocalColumn> procedureColumnsColumns()
{
    return {text("PROCEDURE_QUALIFIER"), text("PROCEDURE_OWNER"),
        text("PROCEDURE_NAME", SQL_NO_NULLS), text("COLUMN_NAME", SQL_NO_NULLS),
        small("COLUMN_TYPE", SQL_NO_NULLS), small("DATA_TYPE", SQL_NO_NULLS),
        text("TYPE_NAME", SQL_NO_NULLS), integer("PRECISION"), integer("LENGTH"), small("SCALE"),
        small("RADIX"), small("NULLABLE", SQL_NO_NULLS), text("REMARKS")};
}

// GRANTEE and PRIVILEGE are never NULL. GRANTOR and IS_GRANTABLE may be NULL.
std::vector<LocalColumn> tablePrivilegesColumns()
{
    return {text("TABLE_QUALIFIER"), text("TABLE_OWNER"), text("TABLE_NAME", SQL_NO_NULLS),
        text("GRANTOR"), text("GRANTEE", SQL_NO_NULLS), text("PRIVILEGE", SQL_NO_NULLS),
        text("IS_GRANTABLE")};
}

std::vector<LocalColumn> columnPrivilegesColumns()
{
    return {text("TABLE_QUALIFIER"), text("TABLE_OWNER"), text("TABLE_NAME", SQL_NO_NULLS),
        text("COLUMN_NAME", SQL_NO_NULLS), text("GRANTOR"), text("GRANTEE", SQL_NO_NULLS),
        text("PRIVILEGE", SQL_NO_NULLS), text("IS_GRANTABLE")};
}

} // namespace driver
