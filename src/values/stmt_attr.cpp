// StmtAttr: construction, buffers, NULL images and the NULL test.
#include "values/stmt_attr.h"

#include <cstring>

#include "base/perror.h"
#include "dates/date_mask.h"
#include "dict/data_base.h"
#include "diag/log.h"
#include "values/decimal_field.h"
#include "values/field_shape.h"
#include "values/machine_field.h"

// A new column, owned (owns = 1). Because `bound` is set, init leaves the value without data until
// setBuffer.
StmtAttr::StmtAttr(DataBase* db, const char* name_, StmtRel* rel)
    : name(name_), column(new Attribute(name_, nullptr, 0)), stmtRel(rel), dataBase(db), bound(true)
{
    init(kKindNull, 1);
}

// The column belongs to the caller (owns = 0), so the destructor does not delete it.
StmtAttr::StmtAttr(DataBase* db, Attribute* column_, StmtRel* rel)
    : name(column_->name), column(column_), stmtRel(rel), dataBase(db), bound(true)
{
    init(kKindNull, 0);
}

// `bound` stays false, so init allocates column->length zero bytes for this value.
StmtAttr::StmtAttr(DataBase* db, const Attribute& column_, std::int32_t kind_)
    : name(column_.name), column(new Attribute(column_)), dataBase(db)
{
    init(kind_, 1);
}

// The copy is unbound. init gives it a buffer of the copied column's length, and FromAttr then
// stores the other value into it.
StmtAttr::StmtAttr(const StmtAttr& other)
    : PObject(other), name(other.name), column(new Attribute(*other.column)),
      dataBase(other.dataBase)
{
    init(kKindNull, 1);
    FromAttr(const_cast<StmtAttr&>(other));
}

StmtAttr::~StmtAttr()
{
    // For a bound value `owned` is null, and the record bytes it points into are not freed.
    releaseBuffer();
    if (ownsColumn)
        delete column;
}

void StmtAttr::init(std::int32_t kind_, std::int32_t owns)
{
    kind = kind_;
    ownsColumn = owns;
    searchIndex = nullptr;
    nullFlag = 1;
    if (!bound) {
        allocBuffer(column->length);
    } else {
        data = nullptr;
        dataSize = 0;
    }
}

void StmtAttr::setBuffer(std::uint8_t* record, std::int32_t recordLength)
{
    // Unbound values keep their own buffer, and this call does nothing for them.
    if (!bound)
        return;
    data = nullptr;
    dataSize = 0;
    if (record == nullptr) {
        PError::InternalError("Stmtattr init: Buffer Stmtrel == 0");
        return;
    }
    // Computed in 64 bits so that offset + length cannot overflow. Offset 10 with length 5 needs
    // recordLength >= 15.
    const std::int64_t end = static_cast<std::int64_t>(column->offset) + column->length;
    if (column->length < 0 || end > recordLength) {
        PError::InternalError("Stmtattr init: column outside the record");
        return;
    }
    data = record + column->offset;
    dataSize = column->length;
    // A freshly pointed value starts as NULL, and its field bytes are overwritten with the type's
    // NULL image.
    setNullBuffer();
}

void StmtAttr::allocBuffer(std::int32_t size)
{
    if (bound)
        return;
    // Frees any previous buffer first. A size of 0 or less leaves data null and dataSize 0.
    releaseBuffer();
    if (size > 0) {
        owned = new std::uint8_t[static_cast<std::size_t>(size)]();
        data = owned;
        dataSize = size;
    }
}

void StmtAttr::releaseBuffer()
{
    delete[] owned;
    owned = nullptr;
    // A bound value's pointer into the record stays as it is.
    if (!bound) {
        data = nullptr;
        dataSize = 0;
    }
}

values::CblOptions StmtAttr::cblOptions() const
{
    // Without a database the options are value-initialised, which gives the plain 0xF sign nibble
    // to packed zeros.
    if (dataBase == nullptr)
        return {};
    return {dataBase->cblFlags, dataBase->cblFlagsM, dataBase->cblFlagsN};
}

void StmtAttr::reportCorrupt() const
{
    if (Trace.IsOn())
        Trace.Write("Corrupted numeric field %s\n", name.gets());
}

void StmtAttr::setNullBuffer()
{
    nullFlag = 1;
    // Any store invalidates the literal's kept decimal, and every writer starts here.
    literalExact = false;
    const DataType type = column->type;
    if (type == T_UNKNOWN) {
        PError::InternalError("T_UNKNOWN in setNullBuffer");
        return;
    }
    if (!IsValidDataType(type)) {
        PError::InternalError("Invalid type in setNullBuffer");
        return;
    }
    // The flag is set even when there are no bytes to write.
    if (data == nullptr)
        return;
    const std::size_t n = static_cast<std::size_t>(dataSize);
    switch (type) {
    case T_ALPHA: std::memset(data, ' ', n); break;
    case T_ZONED:
    case T_PACKED:
    case T_BINARY:
    case T_COMP:
    case T_PACKED_NOSIGN: {
        // The value zero in the field's own format: valid data for COBOL programs.
        std::memset(data, type == T_ZONED ? '0' : 0, n);
        const values::DecimalField f = DecimalShape(*column);
        if (has(column->length))
            values::DecimalFromScaled(f, cblOptions(), 0, false, data);
        break;
    }
    case T_SMALLINT:
        // These sentinels are the images imageNull recognises, so a value written here reads back
        // as NULL even after its flag is cleared.
        if (has(2))
            values::WriteNativeInteger(data, 2, -32768);
        break;
    case T_INTEGER:
        if (has(4))
            values::WriteNativeInteger(data, 4, INT32_MIN);
        break;
    case T_REAL:
        if (has(4))
            values::WriteFloat(data, kRealNull);
        break;
    case T_SQLDOUBLE:
        if (has(8))
            values::WriteDouble(data, kDoubleNull);
        break;
    // For T_PACKED_ORDERED a first byte of 0 is the NULL image that DecodePackedOrdered reports.
    default: // T_PACKED_ORDERED, T_CHAR, natives, floats: zero bytes
        std::memset(data, 0, n);
        break;
    }
}

bool StmtAttr::isNull()
{
    if (nullFlag)
        return true;
    const DataType type = column->type;
    if (type == T_UNKNOWN) {
        PError::InternalError("T_UNKNOWN in isNull");
        return true;
    }
    if (!IsValidDataType(type)) {
        PError::InternalError("Invalid type in isNull");
        return true;
    }
    // A date column is NULL exactly when its timestamp conversion reports length -1.
    if (column->dateFormat != nullptr) {
        tTIMESTAMP_STRUCT ts;
        std::int32_t length = 0;
        ToTimeStamp(ts, length);
        return length < 0;
    }
    // Asking never changes the value: a NULL image leaves the flag as it is,
    // so that other readings of the same bytes still see them.
    return imageNull();
}

bool StmtAttr::imageNull() const
{
    if (data == nullptr)
        return true;
    switch (column->type) {
    case T_ALPHA: {
        // Uses the smaller of the buffer and column lengths, so the scan stays inside the buffer.
        const std::int32_t n = dataSize < column->length ? dataSize : column->length;
        // A leading zero byte is NULL even when stringsNotNull is set.
        if (n <= 0 || data[0] == 0)
            return true;
        if (dataBase != nullptr && dataBase->stringsNotNull)
            return false;
        for (std::int32_t i = 0; i < n; ++i)
            if (data[i] != ' ')
                return false;
        return true;
    }
    case T_CHAR:
        if ((column->flags & ATTR_EMPTY_TEXT) != 0)
            return dataSize <= 0;
        return dataSize <= 0 || data[0] == 0;
    case T_PACKED_ORDERED: return dataSize <= 0 || data[0] == 0;
    case T_SMALLINT: return has(2) && values::ReadNativeInteger(data, 2, true) == -32768;
    case T_INTEGER: return has(4) && values::ReadNativeInteger(data, 4, true) == INT32_MIN;
    case T_REAL: return has(4) && IsRealNull(values::ReadFloat(data));
    case T_SQLDOUBLE: return has(8) && IsDoubleNull(values::ReadDouble(data));
    // The decimal COBOL types have no NULL image, because their NULL image is a valid zero.
    default: return false;
    }
}

bool StmtAttr::couldBeTimeStamp()
{
    if (column->dateFormat != nullptr)
        return true;
    // Only an unbound T_CHAR value that is not flagged NULL is inspected.
    if (bound || column->type != T_CHAR || data == nullptr || nullFlag)
        return false;
    const std::int32_t n = static_cast<std::int32_t>(
        strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(dataSize)));
    char copy[64];
    // Texts of 64 or more characters are rejected so that the copy and its terminator fit.
    if (n >= static_cast<std::int32_t>(sizeof copy))
        return false;
    std::memcpy(copy, data, static_cast<std::size_t>(n));
    copy[n] = '\0';
    const char* mask = isStringTimeStamp(copy, n);
    if (mask == nullptr)
        return false;
    // The mask is kept on the column, so later calls take the first branch. The result checks
    // whether setDateFmt accepted it.
    column->setDateFmt(mask);
    return column->dateFormat != nullptr;
}
