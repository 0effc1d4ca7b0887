// CField: conversions between statement values and the application's C types.
#include "values/cfield.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dates/date_mask.h"
#include "dict/data_base.h"
#include "diag/diag_handle.h"

namespace {

enum ErrorNumber : std::int32_t {
    kTruncated = 2,
    kOutOfRange = 7,
    kAssignment = 8,
    kBufferType = 18,
};

void Report(DiagStatement* statement, std::int32_t number, const char* text = "")
{
    if (statement != nullptr)
        statement->PrintError(number, text);
}

bool IsStringType(DataType t)
{
    return t == T_ALPHA || t == T_CHAR;
}

bool IsFloatingType(DataType t)
{
    return t == T_FLOAT || t == T_DOUBLE || t == T_REAL || t == T_SQLDOUBLE;
}

// The size of a fixed-size C type, 0 for the others.
std::int32_t FixedSize(std::int32_t cType)
{
    switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT: return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_DOUBLE: return 8;
    case SQL_C_TIMESTAMP: return 16;
    default: return 0;
    }
}

// The C type SQL_C_DEFAULT stands for, for a numeric value without a date
// format: the default C type of the SQL type the column is described as, so
// that a long decimal field arrives as exact text.
std::int32_t DefaultCType(const Attribute& column, const DataBase* db)
{
    const bool exactNumeric = db != nullptr && db->exactNumeric;
    switch (Int2OdbcType(column.type, column.sign, 0, column.digits, column.scale, exactNumeric)) {
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DECIMAL: return SQL_C_CHAR;
    default: return SQL_C_DOUBLE;
    }
}

} // namespace

CField::CField(DataBase* db) : ownValue(db, Attribute("Dummy"), StmtAttr::kKindNull) { }

std::int32_t CField::charResult(DiagStatement* statement, StmtAttr& value, char* dst,
    std::int32_t& length, bool storedChars, const tTIMESTAMP_STRUCT* stamp)
{
    const DataType type = value.column->type;
    const char* text = nullptr;
    std::int32_t n = -1;
    std::int32_t rc = 0;
    // A buffer that holds any text of a number or timestamp gets it written
    // straight in, instead of a copy of the value's own text.
    if (bufferLength >= values::kTextSize && !IsStringType(type)) {
        if (stamp != nullptr) {
            length = StmtAttr::TimeStampTextInto(*stamp, dst);
            return 0;
        }
        if (value.DecimalTextInto(dst, n) == 0) {
            length = n;
            if (n < 0)
                dst[0] = '\0';
            return 0;
        }
    }
    // The value's characters as stored, trailing blanks included (a NULL value,
    // an all-blank one among them, never gets here: see ToExt).
    if (storedChars && IsStringType(type) && value.nullFlag == 0 && value.data != nullptr &&
        value.bufferSize() > 0 && value.data[0] != 0) {
        text = reinterpret_cast<const char*>(value.data);
        n = value.bufferSize() < value.column->length ? value.bufferSize() : value.column->length;
        if (type == T_CHAR)
            n = static_cast<std::int32_t>(strnlen(text, static_cast<std::size_t>(n)));
    } else if (stamp != nullptr) {
        value.TimeStampText(*stamp, text, n);
    } else if (value.column->dateFormat != nullptr) {
        rc = value.ToTsChar(text, n);
    } else {
        rc = value.ToChar(text, n);
    }
    if (rc != 0)
        return -1;
    length = n;
    if (n < 0)
        return 0; // NULL: an empty text
    if (IsStringType(type)) {
        std::int32_t copy = n;
        rc = 0;
        if (n >= bufferLength) {
            Report(statement, kTruncated);
            copy = bufferLength - 1;
            rc = 1;
        }
        if (bufferLength > 0) { // no buffer at all: only the length is reported
            std::memcpy(dst, text, static_cast<std::size_t>(copy));
            dst[copy] = '\0';
        }
        return rc;
    }
    if (n < bufferLength) {
        std::memcpy(dst, text, static_cast<std::size_t>(n));
        dst[n] = '\0';
        return 0;
    }
    if (IsFloatingType(type) && bufferLength > 8) {
        double d = 0;
        std::int32_t ignored = 0;
        value.ToDouble(d, ignored);
        std::snprintf(dst, static_cast<std::size_t>(bufferLength), "%.*g", bufferLength - 7, d);
        return 0;
    }
    Report(statement, kOutOfRange);
    return -2; // restore
}

std::int32_t CField::fixedResult(DiagStatement* statement, StmtAttr& value, char* dst,
    std::int32_t cTypeUsed, std::int32_t& length)
{
    const DataType type = value.column->type;
    if (IsStringType(type)) {
        Report(statement, cTypeUsed == SQL_C_FLOAT ? kOutOfRange : kAssignment);
        return -2;
    }
    std::int32_t rc = -1;
    std::int32_t n = -1;
    switch (cTypeUsed) {
    case SQL_C_LONG:
    case SQL_C_SLONG: {
        std::int32_t v = 0;
        rc = value.ToLong(v, n);
        if (rc == 0 && n >= 0)
            std::memcpy(dst, &v, sizeof v);
        break;
    }
    case SQL_C_ULONG: {
        std::uint32_t v = 0;
        rc = value.ToULong(v, n);
        if (rc == 0 && n >= 0)
            std::memcpy(dst, &v, sizeof v);
        break;
    }
    case SQL_C_SHORT:
    case SQL_C_SSHORT: {
        std::int16_t v = 0;
        rc = value.ToShort(v, n);
        if (rc == 0 && n >= 0)
            std::memcpy(dst, &v, sizeof v);
        break;
    }
    case SQL_C_USHORT: {
        std::uint16_t v = 0;
        rc = value.ToUShort(v, n);
        if (rc == 0 && n >= 0)
            std::memcpy(dst, &v, sizeof v);
        break;
    }
    case SQL_C_FLOAT: {
        float v = 0;
        rc = value.ToFloat(v, n);
        if (rc == 0 && n >= 0)
            std::memcpy(dst, &v, sizeof v);
        break;
    }
    default: {
        double v = 0;
        rc = value.ToDouble(v, n);
        if (rc == 0 && n >= 0)
            std::memcpy(dst, &v, sizeof v);
        break;
    }
    }
    if (rc != 0) {
        Report(statement, kOutOfRange);
        return -2;
    }
    length = n;
    return 0;
}

std::int32_t CField::timestampResult(DiagStatement* statement, StmtAttr& value, char* dst,
    std::int32_t& length, bool& restore, const tTIMESTAMP_STRUCT* stamp, std::int32_t stampLength)
{
    if (value.column->dateFormat == nullptr) {
        Report(statement, kAssignment);
        restore = true;
        return -1;
    }
    if (bufferLength < static_cast<std::int32_t>(sizeof(tTIMESTAMP_STRUCT))) {
        Report(statement, kOutOfRange);
        restore = true;
        return 0;
    }
    tTIMESTAMP_STRUCT ts;
    std::int32_t n = 0;
    if (stamp != nullptr) {
        ts = *stamp;
        n = stampLength;
    } else if (value.ToTimeStamp(ts, n) != 0) {
        Report(statement, kOutOfRange);
        restore = true;
        return -1;
    }
    if (n >= 0)
        std::memcpy(dst, &ts, sizeof ts);
    length = n;
    return 0;
}

std::int32_t CField::ToExt(DiagStatement* statement, std::int32_t row)
{
    if (buffer == nullptr || boundValue == nullptr)
        return 0;
    if (row < 0)
        return -1;
    char* dst = static_cast<char*>(buffer) + static_cast<std::int64_t>(row) * bufferLength;
    std::int32_t* lengthWord =
        (lengthPtr == nullptr || lengthPtr == &localLength) ? &localLength : lengthPtr + row;
    // The first byte is put back by a failing conversion. A text buffer of no bytes
    // is never written: only the length is reported.
    const bool touchable = bufferLength > 0 || FixedSize(cType) > 0;
    const char saved = touchable ? dst[0] : '\0';
    if (touchable)
        dst[0] = '\0';
    std::int32_t length = bufferLength;
    std::int32_t rc = 0;
    bool restore = false;
    StmtAttr& value = *boundValue;
    const DataType type = value.column->type;

    // A value with a date mask is read as a timestamp once: that reading tells
    // NULL (as isNull does) and gives the text or the structure below.
    tTIMESTAMP_STRUCT stampRead;
    const tTIMESTAMP_STRUCT* stamp = nullptr;
    std::int32_t stampLength = -1;
    bool null = type == T_UNKNOWN;
    if (!null && value.nullFlag == 0 && value.column->dateFormat != nullptr &&
        IsValidDataType(type)) {
        value.ToTimeStamp(stampRead, stampLength);
        null = stampLength < 0;
        stamp = &stampRead;
    } else if (!null) {
        null = value.isNull();
    }
    if (null) {
        // A value of no type (NULL in a select list) is NULL in every C type, and so
        // is a value holding its type's NULL image (an all-blank PIC X unless the
        // connection keeps blank strings, a date of 0): a fetch sees the same NULL as
        // IS NULL, DISTINCT and joins.
        *lengthWord = SQL_NULL_DATA;
        return 0;
    }
    std::int32_t used = cType;
    if (used == SQL_C_DEFAULT && value.column->dateFormat != nullptr)
        used = SQL_C_TIMESTAMP;
    const bool defaultText = used == SQL_C_DEFAULT && IsStringType(type);
    if (used == SQL_C_DEFAULT && !defaultText)
        used = DefaultCType(*value.column, value.dataBase);

    switch (used) {
    case SQL_C_CHAR:
    case SQL_C_DEFAULT:
        rc = charResult(statement, value, dst, length, defaultText, stamp);
        if (rc == -2) {
            restore = true;
            rc = -1;
        }
        break;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
        rc = fixedResult(statement, value, dst, used, length);
        if (rc == -2) {
            restore = true;
            rc = -1;
        }
        break;
    case SQL_C_TIMESTAMP:
        rc = timestampResult(statement, value, dst, length, restore, stamp, stampLength);
        break;
    default:
        Report(statement, kBufferType);
        restore = true;
        rc = -1;
        break;
    }
    if (restore) {
        if (touchable)
            dst[0] = saved;
        return rc;
    }
    *lengthWord = length;
    return rc;
}

void CField::SetParamAttr(DataType type, std::int32_t digits, std::int16_t scale)
{
    ownValue.column->setType(type, digits, scale);
    ownValue.column->setDateFmt(nullptr);
    if (!ownValue.isBound()) {
        const std::int32_t length = ownValue.column->length > 0 ? ownValue.column->length : 0;
        ownValue.allocBuffer(length + 1);
    }
    ownValue.nullFlag = 1;
}

void CField::SetTimeStamp()
{
    SetParamAttr(T_CHAR, 17, 0);
    ownValue.column->setDateFmt("YYYYMMDDHHNNSSTTT");
}

void CField::putData(void* data, std::int32_t length)
{
    buffer = data;
    if (lengthPtr == nullptr)
        lengthPtr = &localLength;
    *lengthPtr = length;
}

void CField::reset()
{
    boundValue = nullptr;
    buffer = nullptr;
    ownValue.releaseBuffer();
    ownValue.column->setType(T_UNKNOWN, 0, 0);
    ownValue.column->setDateFmt(nullptr);
    ownValue.nullFlag = 1;
}
