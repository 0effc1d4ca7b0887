// CField: an application binding — a result column bound with SQLBindCol (or the
// temporary one of SQLGetData), or a parameter marker bound with SQLBindParameter.
// ToExt converts a statement value into the application's buffer in its ODBC C type;
// FromExt converts the application's parameter value into a statement value.
// Also the mapping of storage types to ODBC SQL types and type names.
//
// Call order: construct; for a parameter SetParamAttr or SetTimeStamp, then set
// buffer / bufferLength / lengthPtr (or putData) and call FromExt; for a column set
// boundValue, buffer, bufferLength, lengthPtr and call ToExt per row; reset to reuse.
//
// Buffers belong to the caller. For the fixed-size C types (integers, floats,
// timestamps) the caller's element must hold the type's size; text is written within
// bufferLength bytes. The length words are 32-bit.
//
// Diagnostics are queued on the statement given to ToExt/FromExt (which may be null:
// then nothing is queued): 2 "Data truncated column" (warning, result 1),
// 7 "Numeric value out of range", 8 "Error in assignment",
// 18 "Invalid application buffer type".
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "dict/data_type.h"
#include "values/sql_lengths.h"
#include "values/stmt_attr.h"

class DataBase;
class DiagStatement;

// ODBC 2 C type codes, SQL type codes and indicator values used by the bindings.
enum : std::int32_t {
    SQL_C_CHAR = 1,
    SQL_C_LONG = 4,
    SQL_C_SHORT = 5,
    SQL_C_FLOAT = 7,
    SQL_C_DOUBLE = 8,
    SQL_C_DATE = 9,
    SQL_C_TIME = 10,
    SQL_C_TIMESTAMP = 11,
    SQL_C_SSHORT = -15,
    SQL_C_SLONG = -16,
    SQL_C_USHORT = -17,
    SQL_C_ULONG = -18,
    SQL_C_DEFAULT = 99,
};

enum : std::int32_t {
    SQL_CHAR = 1,
    SQL_DECIMAL = 3,
    SQL_INTEGER = 4,
    SQL_SMALLINT = 5,
    SQL_REAL = 7,
    SQL_DOUBLE = 8,
    SQL_DATE = 9,
    SQL_TIME = 10,
    SQL_TIMESTAMP = 11,
};

// The length word of a parameter whose data follows at execution: -100 - n.
constexpr std::int32_t SQL_LEN_DATA_AT_EXEC(std::int32_t n)
{
    return -100 - n;
}

class CField : public PObject {
    P_CLASS_IDENTITY(CField, PObject)

public:
    // A new slot: ownValue of type T_UNKNOWN (column "Dummy"), no buffer, no boundValue.
    explicit CField(DataBase* db);
    CField(const CField&) = delete;
    CField& operator=(const CField&) = delete;
    ~CField() override = default;

    // Converts boundValue into element `row` of the buffer and its length word.
    // 0, 1 (data truncated) or -1; a failure leaves the buffer and the length word as
    // they were.
    std::int32_t ToExt(DiagStatement* statement, std::int32_t row);

    // Converts the application value into ownValue and, when set, on into boundValue.
    // 0, 1 (text cut when assigned to boundValue) or -1.
    std::int32_t FromExt(DiagStatement* statement);

    // Gives ownValue the type, no date format, and a private buffer of the type's
    // length plus a terminating zero byte.
    void SetParamAttr(DataType type, std::int32_t digits, std::int16_t scale);
    // A timestamp parameter: T_CHAR of 17 digits with the mask "YYYYMMDDHHNNSSTTT".
    void SetTimeStamp();
    // buffer = data; the length is stored through lengthPtr.
    void putData(void* data, std::int32_t length);
    // Clears boundValue and buffer, releases ownValue's buffer, back to T_UNKNOWN.
    void reset();

    std::int32_t localLength = 0;
    std::int32_t cType = SQL_C_DEFAULT;
    StmtAttr* boundValue = nullptr; // not owned
    StmtAttr ownValue;
    void* buffer = nullptr;        // the application's buffer, null when unbound
    std::int32_t bufferLength = 0; // element size; for a parameter, the bytes at buffer
    std::int32_t* lengthPtr = &localLength;

private:
    // `stamp` is the value's timestamp when its column has a date mask (read
    // once by ToExt), else nullptr.
    std::int32_t charResult(DiagStatement* statement, StmtAttr& value, char* dst,
        std::int32_t& length, bool storedChars, const tTIMESTAMP_STRUCT* stamp);
    std::int32_t fixedResult(DiagStatement* statement, StmtAttr& value, char* dst,
        std::int32_t cTypeUsed, std::int32_t& length);
    std::int32_t timestampResult(DiagStatement* statement, StmtAttr& value, char* dst,
        std::int32_t& length, bool& restore, const tTIMESTAMP_STRUCT* stamp,
        std::int32_t stampLength);
    std::int32_t paramValue(std::int32_t n, bool nts);
};

// A decimal field (zoned, packed, binary, ...) of more digits than this is
// described as SQL_DECIMAL and converts by default to exact text: a double
// carries at most this many significant digits exactly.
inline constexpr std::int32_t kMaxDoubleDigits = 15;

// With the data source's ExactNumeric setting, a decimal field with decimals
// or of more digits than this is also described as SQL_DECIMAL.
inline constexpr std::int32_t kMaxExactIntegerDigits = 9;

// The ODBC SQL type of a storage type (dateKind 1 date, 2 time, 3 timestamp,
// other non-zero kinds date). `digits` and `scale` are the column's; a caller
// that describes a column passes them, else a long decimal field is taken for
// SQL_DOUBLE. `exactNumeric` is the data source's ExactNumeric setting.
std::int32_t Int2OdbcType(DataType type, SignType sign, std::int32_t dateKind,
    std::int32_t digits = 0, std::int32_t scale = 0, bool exactNumeric = false);
// The SQL type name of a storage type; the second argument is not used.
const char* Int2OdbcTypeStr(DataType type, std::int32_t unused, std::int32_t dateKind);

// Precision, display size and length in bytes of a column described as
// `sqlType`; `length` is the column's own size (16 with a date format, else
// its digits), which text, SQL_DATE and SQL_DECIMAL columns are measured by.
struct OdbcColumnSize {
    std::int32_t precision;
    std::int32_t displaySize;
    std::int32_t length;
};
OdbcColumnSize Int2OdbcColumnSize(std::int32_t sqlType, std::int32_t length);
