// The information table of SQLGetInfo and its buffer rules.
#include "odbc/driver_info.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <iterator>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "diag/log.h"

namespace {

// Selects how GetInfoValue writes a row: as copied text, as a number narrowed to 16 or 32 bits, as
// nothing, or at a width chosen by the caller's buffer size.
enum class Kind : std::uint8_t {
    Text,           // a fixed text (one-character answers included)
    DataSourceName, // the connection's data-source name
    Short,          // a 16-bit number
    Long,           // a 32-bit number
    // NoValue rows leave both the caller's buffer and the length untouched.
    NoValue,        // nothing is written
    OuterJoins,     // 32 or 16 bits, by the buffer's size
};

// One answer of SQLGetInfo: `type` is the fInfoType it answers, `number` serves the numeric kinds
// and `text` serves only Kind::Text.
struct Info {
    std::uint16_t type;
    Kind kind;
    // Held as 32 bits for every numeric kind; copyNumber narrows it for Kind::Short.
    std::int32_t number;
    const char* text;
};

// These builders fill the unused field with 0 or null, so each table row fits on one line.
constexpr Info text(std::uint16_t type, const char* value)
{
    return {type, Kind::Text, 0, value};
}
constexpr Info i16(std::uint16_t type, std::int32_t value)
{
    return {type, Kind::Short, value, nullptr};
}
constexpr Info i32(std::uint16_t type, std::int32_t value)
{
    return {type, Kind::Long, value, nullptr};
}

// SQL_CVT_CHAR | SQL_CVT_VARCHAR: the numeric and character types convert to text.
constexpr std::int32_t kToText = 0x81;
// ABS ACOS ASIN ATAN CEILING COS COT EXP FLOOR LOG SIGN SIN SQRT TAN LOG10 ROUND TRUNCATE
constexpr std::int32_t kNumericFunctions = 0xC8F7EF;
// CONCAT LTRIM LENGTH LOCATE LCASE RTRIM SUBSTRING UCASE ASCII CHAR SPACE
constexpr std::int32_t kStringFunctions = 0x47C79;

// Sorted by type.
constexpr Info kInfos[] = {
    i16(0, 0),                            // SQL_ACTIVE_CONNECTIONS
    i16(1, 0),                            // SQL_ACTIVE_STATEMENTS
    {2, Kind::DataSourceName, 0, ""},     // SQL_DATA_SOURCE_NAME
    text(6, "CALVODBC.DLL"),              // SQL_DRIVER_NAME
    text(7, "5.00.0799"),                 // SQL_DRIVER_VER
    i32(8, 15),                           // SQL_FETCH_DIRECTION
    i16(9, 2),                            // SQL_ODBC_API_CONFORMANCE
    {10, Kind::NoValue, 0, nullptr},      // SQL_ODBC_VER
    text(11, "N"),                        // SQL_ROW_UPDATES
    i16(12, 0),                           // SQL_ODBC_SAG_CLI_CONFORMANCE
    text(13, "CALVODBC"),                 // SQL_SERVER_NAME
    text(14, "\\"),                       // SQL_SEARCH_PATTERN_ESCAPE
    i16(15, 1),                           // SQL_ODBC_SQL_CONFORMANCE
    text(16, ""),                         // SQL_DATABASE_NAME
    text(17, "Zovave"),                   // SQL_DBMS_NAME
    text(18, "4.00.0000"),                // SQL_DBMS_VER
    text(19, "Y"),                        // SQL_ACCESSIBLE_TABLES
    text(20, "N"),                        // SQL_ACCESSIBLE_PROCEDURES
    text(21, "N"),                        // SQL_PROCEDURES
    i16(22, 1),                           // SQL_CONCAT_NULL_BEHAVIOR
    i16(23, 2),                           // SQL_CURSOR_COMMIT_BEHAVIOR
    i16(24, 2),                           // SQL_CURSOR_ROLLBACK_BEHAVIOR
    text(25, "N"),                        // SQL_DATA_SOURCE_READ_ONLY
    i32(26, 1),                           // SQL_DEFAULT_TXN_ISOLATION
    text(27, "N"),                        // SQL_EXPRESSIONS_IN_ORDERBY
    i16(28, 1),                           // SQL_IDENTIFIER_CASE
    text(29, " "),                        // SQL_IDENTIFIER_QUOTE_CHAR
    i16(30, 30),                          // SQL_MAX_COLUMN_NAME_LEN
    i16(35, 30),                          // SQL_MAX_TABLE_NAME_LEN
    text(36, "N"),                        // SQL_MULT_RESULT_SETS
    text(37, "N"),                        // SQL_MULTIPLE_ACTIVE_TXN
    text(38, "Y"),                        // SQL_OUTER_JOINS
    text(39, ""),                         // SQL_OWNER_TERM
    text(40, ""),                         // SQL_PROCEDURE_TERM
    text(41, ""),                         // SQL_QUALIFIER_NAME_SEPARATOR
    text(42, ""),                         // SQL_QUALIFIER_TERM
    i32(43, 3),                           // SQL_SCROLL_CONCURRENCY
    i32(44, 1),                           // SQL_SCROLL_OPTIONS
    text(45, "TABLE"),                    // SQL_TABLE_TERM
    i16(46, 4),                           // SQL_TXN_CAPABLE
    text(47, ""),                         // SQL_USER_NAME
    i32(48, 1),                           // SQL_CONVERT_FUNCTIONS
    i32(49, kNumericFunctions),           // SQL_NUMERIC_FUNCTIONS
    i32(50, kStringFunctions),            // SQL_STRING_FUNCTIONS
    i32(51, 0),                           // SQL_SYSTEM_FUNCTIONS
    i32(52, 0),                           // SQL_TIMEDATE_FUNCTIONS
    i32(53, 0),                           // SQL_CONVERT_BIGINT
    i32(54, 0),                           // SQL_CONVERT_BINARY
    i32(55, 0),                           // SQL_CONVERT_BIT
    i32(56, kToText),                     // SQL_CONVERT_CHAR
    i32(57, 0),                           // SQL_CONVERT_DATE
    i32(58, kToText),                     // SQL_CONVERT_DECIMAL
    i32(59, kToText),                     // SQL_CONVERT_DOUBLE
    i32(60, kToText),                     // SQL_CONVERT_FLOAT
    i32(61, kToText),                     // SQL_CONVERT_INTEGER
    i32(62, 0),                           // SQL_CONVERT_LONGVARCHAR
    i32(63, kToText),                     // SQL_CONVERT_NUMERIC
    i32(64, kToText),                     // SQL_CONVERT_REAL
    i32(65, kToText),                     // SQL_CONVERT_SMALLINT
    i32(66, 0),                           // SQL_CONVERT_TIME
    i32(67, 0),                           // SQL_CONVERT_TIMESTAMP
    i32(68, 0),                           // SQL_CONVERT_TINYINT
    i32(69, 0),                           // SQL_CONVERT_VARBINARY
    i32(70, 0),                           // SQL_CONVERT_VARCHAR
    i32(71, 0),                           // SQL_CONVERT_LONGVARBINARY
    i32(72, 1),                           // SQL_TXN_ISOLATION_OPTION
    text(73, "N"),                        // SQL_ODBC_SQL_OPT_IEF
    i16(74, 2),                           // SQL_CORRELATION_NAME
    i16(75, 0),                           // SQL_NON_NULLABLE_COLUMNS
    {76, Kind::NoValue, 0, nullptr},      // SQL_DRIVER_HLIB
    text(77, "02.50"),                    // SQL_DRIVER_ODBC_VER
    i32(78, 6),                           // SQL_LOCK_TYPES
    i32(79, 0),                           // SQL_POS_OPERATIONS
    i32(80, 0),                           // SQL_POSITIONED_STATEMENTS
    i32(81, 11),                          // SQL_GETDATA_EXTENSIONS
    i32(82, 0),                           // SQL_BOOKMARK_PERSISTENCE
    i32(83, 0),                           // SQL_STATIC_SENSITIVITY
    i16(84, 0),                           // SQL_FILE_USAGE
    i16(85, 0),                           // SQL_NULL_COLLATION
    i32(86, 0),                           // SQL_ALTER_TABLE
    text(87, "Y"),                        // SQL_COLUMN_ALIAS
    i16(88, 2),                           // SQL_GROUP_BY
    text(89, ""),                         // SQL_KEYWORDS
    text(90, "N"),                        // SQL_ORDER_BY_COLUMNS_IN_SELECT
    i32(91, 0),                           // SQL_OWNER_USAGE
    i32(92, 0),                           // SQL_QUALIFIER_USAGE
    i16(93, 1),                           // SQL_QUOTED_IDENTIFIER_CASE
    text(94, ""),                         // SQL_SPECIAL_CHARACTERS
    i32(95, 2),                           // SQL_SUBQUERIES
    i32(96, 0),                           // SQL_UNION
    i16(97, 0),                           // SQL_MAX_COLUMNS_IN_GROUP_BY
    i16(98, 0),                           // SQL_MAX_COLUMNS_IN_INDEX
    i16(99, 0),                           // SQL_MAX_COLUMNS_IN_ORDER_BY
    i16(100, 0),                          // SQL_MAX_COLUMNS_IN_SELECT
    i16(101, 0),                          // SQL_MAX_COLUMNS_IN_TABLE
    i32(102, 250),                        // SQL_MAX_INDEX_SIZE
    text(103, "Y"),                       // SQL_MAX_ROW_SIZE_INCLUDES_LONG
    i32(104, 32767),                      // SQL_MAX_ROW_SIZE
    i32(105, 0),                          // SQL_MAX_STATEMENT_LEN
    i16(106, 0),                          // SQL_MAX_TABLES_IN_SELECT
    i16(107, 30),                         // SQL_MAX_USER_NAME_LEN
    i32(108, 32767),                      // SQL_MAX_CHAR_LITERAL_LEN
    i32(109, 0),                          // SQL_TIMEDATE_ADD_INTERVALS
    i32(110, 0),                          // SQL_TIMEDATE_DIFF_INTERVALS
    text(111, "N"),                       // SQL_NEED_LONG_DATA_LEN
    i32(112, 0),                          // SQL_MAX_BINARY_LITERAL_LEN
    text(113, "N"),                       // SQL_LIKE_ESCAPE_CLAUSE
    i16(114, 0),                          // SQL_QUALIFIER_LOCATION
    {115, Kind::OuterJoins, 11, nullptr}, // SQL_OJ_CAPABILITIES
    i16(65000, 2),
    i16(65001, 0),
};

// Binary search, so kInfos must stay ascending by type. Asking for type 31 lands on the row for
// 35; the types differ, so the answer is null and GetInfoValue reports ERR_INFORMATION_TYPE.
const Info* find(std::uint16_t type)
{
    const Info* end = std::end(kInfos);
    const Info* at = std::lower_bound(std::begin(kInfos), end, type,
        [](const Info& info, std::uint16_t wanted) { return info.type < wanted; });
    return at != end && at->type == type ? at : nullptr;
}

// The length is reported as 16 bits, and only when the caller gave a place for it.
void setLength(std::int16_t* pcbInfoValue, std::size_t length)
{
    if (pcbInfoValue != nullptr)
        *pcbInfoValue = static_cast<std::int16_t>(length);
}

// Reports the full length even when the text is cut or no buffer is given. Copying "CALVODBC" (8
// characters) into 5 bytes writes "CALV" and a NUL, reports 8 and answers 1 with
// ERR_DATA_TRUNCATED; 9 bytes hold it whole, with result 0.
InfoOutcome copyText(const char* value, void* buffer, std::int16_t size, std::int16_t* length)
{
    const std::size_t n = std::strlen(value);
    setLength(length, n);
    // Without a buffer only the length is answered, and the call counts as a success.
    if (buffer == nullptr)
        return {};
    auto* out = static_cast<char*>(buffer);
    // The text fits only when the buffer also has room for its NUL, hence n < size.
    if (size > 0 && n < static_cast<std::size_t>(size)) {
        std::memcpy(out, value, n + 1);
        return {};
    }
    // A size of 0 or less writes nothing but still counts as truncation.
    if (size >= 1) {
        std::memcpy(out, value, static_cast<std::size_t>(size - 1));
        // The last byte of the buffer always gets the NUL.
        out[size - 1] = '\0';
    }
    return {1, ERR_DATA_TRUNCATED};
}

// Writes the number as T. The length sizeof(T) is set before any check, so it is reported even
// when the buffer is too small.
template <class T>
InfoOutcome copyNumber(std::int32_t value, void* buffer, std::int16_t size, std::int16_t* length)
{
    setLength(length, sizeof(T));
    if (buffer == nullptr)
        return {};
    // A buffer smaller than T gets nothing written and an answer of -1 with ERR_NUMERIC_RANGE; a
    // Short row asked for with a 1-byte buffer is one such case.
    if (size < static_cast<std::int16_t>(sizeof(T)))
        return {-1, ERR_NUMERIC_RANGE};
    // The value is narrowed by a plain cast; every short number in the table fits in 16 bits.
    const T number = static_cast<T>(value);
    // memcpy puts no alignment demand on the caller's buffer.
    std::memcpy(buffer, &number, sizeof number);
    return {};
}

} // namespace

// Answers from the table alone; the caller reports the outcome's error on its connection and
// returns its result.
InfoOutcome GetInfoValue(std::uint16_t fInfoType, const char* dataSourceName, void* rgbInfoValue,
    std::int16_t cbInfoValueMax, std::int16_t* pcbInfoValue)
{
    const Info* info = find(fInfoType);
    if (info == nullptr)
        return {-1, ERR_INFORMATION_TYPE};
    switch (info->kind) {
    case Kind::Text: return copyText(info->text, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
    case Kind::DataSourceName:
        // A null data-source name is answered as empty text, with length 0.
        return copyText(dataSourceName != nullptr ? dataSourceName : "", rgbInfoValue,
            cbInfoValueMax, pcbInfoValue);
    case Kind::Short:
        return copyNumber<std::int16_t>(info->number, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
    case Kind::Long:
        return copyNumber<std::int32_t>(info->number, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
    // Nothing is written and no length is set; the answer is 0.
    case Kind::NoValue: return {};
    // The buffer size picks the width: 2 or 3 bytes get the 16-bit 11, 4 or more get the 32-bit
    // 11, and a null buffer gets the length 4.
    case Kind::OuterJoins:
        if (cbInfoValueMax >= 2 && cbInfoValueMax < 4)
            return copyNumber<std::int16_t>(
                info->number, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        if (cbInfoValueMax >= 4 || rgbInfoValue == nullptr)
            return copyNumber<std::int32_t>(
                info->number, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        // A buffer of fewer than 2 bytes gets nothing written; the length reads 4 and the answer
        // is still 0.
        setLength(pcbInfoValue, sizeof(std::int32_t));
        return {};
    }
    // Reached only with a Kind value that the switch does not name.
    return {-1, ERR_INFORMATION_TYPE};
}

std::int32_t SQLGetInfo(PObject* hdbc, std::uint16_t fInfoType, void* rgbInfoValue,
    std::int16_t cbInfoValueMax, std::int16_t* pcbInfoValue)
{
    // -2 stays when the handle is null or not a DataBase; nothing is written then.
    std::int32_t result = -2;
    if (hdbc != nullptr && hdbc->IsA(DataBase::Class)) {
        auto* connection = static_cast<DataBase*>(hdbc);
        // Earlier diagnostics of the connection are cleared, so only this call's error remains.
        DelError(nullptr, connection, nullptr);
        // The connection's dsn supplies the text for Kind::DataSourceName rows.
        const InfoOutcome outcome = GetInfoValue(
            fInfoType, connection->dsn.gets(), rgbInfoValue, cbInfoValueMax, pcbInfoValue);
        // Any error is recorded, including the truncation warning that comes with a result of 1.
        if (outcome.error != 0)
            ::PrintError(nullptr, connection, nullptr, outcome.error, "");
        result = outcome.result;
    }
    // The trace line is written for invalid handles too, with the buffer size but not the value.
    if (Trace.IsOn())
        Trace.Write("SQLGetInfo(0x%" PRIxPTR ",%u,...,%d,...)=%d\n",
            reinterpret_cast<std::uintptr_t>(hdbc), fInfoType, cbInfoValueMax, result);
    return result;
}

// Every call answers 0.
std::int32_t IsDriverReadOnly()
{
    return 0;
}
