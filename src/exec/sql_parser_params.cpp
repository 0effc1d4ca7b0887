// SqlParser: column bindings, parameter slots and data at execution.
#include <algorithm>
#include <cstring>

#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "values/cfield.h"

namespace {

// Standard ODBC SQL data type codes, used as cases of SetParam.
constexpr std::int32_t SQL_LONGVARCHAR = -1;
constexpr std::int32_t SQL_NUMERIC = 2;
constexpr std::int32_t SQL_FLOAT = 6;
constexpr std::int32_t SQL_VARCHAR = 12;
// The widest exact decimal the engine computes with.
constexpr std::uint32_t kMaxExactDigits = 38;
// The most data one parameter collects through PutData.
constexpr std::size_t kMaxPutData = std::size_t {256} << 20;

// Reads the length through the application's pointer, or the slot's own localLength. With ODBC's
// offset of -100, it matches SQL_DATA_AT_EXEC or any length of -101 or lower.
bool waitsForData(const CField& slot)
{
    const std::int32_t length = slot.lengthPtr != nullptr ? *slot.lengthPtr : slot.localLength;
    return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC(0) - 1;
}

} // namespace

// Returns the 1-based slot number, first growing the list with new slots. For example, number 3 on
// a list of one adds two. Callers pass a number of at least 1.
CField* SqlParser::slotAt(PCopyList<CField>& list, std::int32_t number)
{
    while (list.Count() < number)
        list.AddItem(new CField(dataBase));
    return list.GetAt(number - 1);
}

// Parameters live in the outermost parser, so nested parsers such as the SELECT of an INSERT share
// one numbering.
PCopyList<CField>& SqlParser::paramSlots()
{
    return static_cast<SqlParser*>(Outermost())->params;
}

// Each call takes the next number in the outermost parser, so markers are numbered 1, 2, 3 and so
// on across all nested statements, in call order.
CField* SqlParser::NewParam()
{
    auto* outermost = static_cast<SqlParser*>(Outermost());
    CField* slot = slotAt(outermost->params, outermost->paramCount + 1);
    ++outermost->paramCount;
    return slot;
}

// Column numbers are 1-based and 0 is refused. A null buffer unbinds the column but keeps its
// slot, and does nothing for a column never bound. Without a length pointer, localLength, set to
// bufferLength, is used.
std::int32_t SqlParser::Bind(std::int32_t column, std::int32_t cType, void* buffer,
    std::int32_t bufferLength, std::int32_t* length)
{
    if (column <= 0) {
        PrintError(ERR_NOT_IMPLEMENTED, "");
        return -1;
    }
    if (buffer == nullptr) {
        if (column <= boundCols.Count()) {
            CField* slot = boundCols.GetAt(column - 1);
            slot->cType = 0;
            slot->boundValue = nullptr;
            slot->buffer = nullptr;
            slot->bufferLength = 0;
            slot->localLength = 0;
            slot->lengthPtr = &slot->localLength;
        }
        return 0;
    }
    CField* slot = slotAt(boundCols, column);
    slot->cType = cType;
    slot->buffer = buffer;
    slot->bufferLength = bufferLength;
    slot->localLength = bufferLength;
    slot->lengthPtr = length != nullptr ? length : &slot->localLength;
    return 0;
}

// Unlike Bind with a null buffer, this drops every column slot.
std::int32_t SqlParser::Unbind()
{
    boundCols.DeleteAll();
    return 0;
}

// Decimal types of 1 to 38 digits are held as zoned values with a leading separate sign and a
// scale clamped to 0..digits; columnSize 10 with scale 12 gives scale 10. Other sizes and numeric
// types become doubles. An unknown sqlType is an error, after the slot has already been created.
std::int32_t SqlParser::SetParam(std::int32_t number, std::int32_t cType, std::int32_t sqlType,
    std::int32_t bufferLength, void* buffer, std::int32_t* length, std::uint32_t columnSize,
    std::int16_t scale)
{
    if (number <= 0) {
        PrintError(ERR_DESCRIPTOR_INDEX, "");
        return -1;
    }
    CField* slot = slotAt(paramSlots(), number);
    switch (sqlType) {
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    // Character types take the buffer length as their size, with a negative length treated as 0.
    case SQL_VARCHAR: slot->SetParamAttr(T_CHAR, std::max(bufferLength, 0), 0); break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (columnSize >= 1 && columnSize <= kMaxExactDigits) {
            const auto digits = static_cast<std::int32_t>(columnSize);
            slot->ownValue.column->sign = SIGN_LEADING_SEPARATE;
            slot->SetParamAttr(T_ZONED, digits,
                static_cast<std::int16_t>(std::clamp<std::int32_t>(scale, 0, digits)));
            break;
        }
        slot->SetParamAttr(T_SQLDOUBLE, 0, 0);
        break;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: slot->SetParamAttr(T_SQLDOUBLE, 0, 0); break;
    case SQL_TIMESTAMP: slot->SetTimeStamp(); break;
    default: PrintError(ERR_BUFFER_TYPE, ""); return -1;
    }
    slot->cType = cType;
    slot->buffer = buffer;
    slot->bufferLength = bufferLength;
    slot->localLength = bufferLength;
    slot->lengthPtr = length != nullptr ? length : &slot->localLength;
    return 0;
}

// Resets this parser's own params list, not paramSlots(). It also drops the PutData buffers and
// held params and ends any data-at-exec sequence.
std::int32_t SqlParser::ResetParams()
{
    for (CField* slot = params.GetFirst(); slot != nullptr; slot = params.GetNext())
        slot->reset();
    putBuffers.clear();
    heldParams.clear();
    needDataParam = 0;
    return 0;
}

// Numbers below 1 map to the first entry, which is created on first use like the others.
SqlParser::HeldParam& SqlParser::holdParam(std::int32_t number)
{
    const auto index = static_cast<std::size_t>(std::max(number, 1) - 1);
    if (heldParams.size() <= index)
        heldParams.resize(index + 1);
    if (!heldParams[index])
        heldParams[index] = std::make_unique<HeldParam>();
    return *heldParams[index];
}

// The count is clamped to the int16 range.
std::int32_t SqlParser::GetNumParams(std::int16_t& count)
{
    count = static_cast<std::int16_t>(std::clamp<std::int32_t>(paramCount, 0, INT16_MAX));
    return 0;
}

// Scans from needDataParam for the next slot waiting for data and returns 99 with that slot's
// buffer as the token. When none waits, it runs Exec. It is an error unless needDataParam was set
// beforehand.
std::int32_t SqlParser::ParamData(void*& token)
{
    token = nullptr;
    if (needDataParam == 0) {
        PrintError(ERR_SEQUENCE, "");
        return -1;
    }
    PCopyList<CField>& slots = paramSlots();
    const std::int32_t count = std::min(paramCount, slots.Count());
    for (std::int32_t n = needDataParam; n <= count; ++n) {
        CField* slot = slots.GetAt(n - 1);
        if (waitsForData(*slot)) {
            needDataParam = n;
            if (static_cast<std::int32_t>(putBuffers.size()) < n)
                putBuffers.resize(static_cast<std::size_t>(n));
            putBuffers[static_cast<std::size_t>(n - 1)].clear();
            token = slot->buffer;
            // PutData stores into the slot from now on; a slot without any
            // PutData is then an empty value, not one still waiting.
            slot->putData(putBuffers[static_cast<std::size_t>(n - 1)].data(), 0);
            slot->bufferLength = 0;
            return 99;
        }
    }
    needDataParam = 0;
    return Exec();
}

std::int32_t SqlParser::PutData(const void* data, std::int32_t length)
{
    // PutData is accepted only after ParamData has returned 99 for the current parameter.
    if (needDataParam == 0 || static_cast<std::int32_t>(putBuffers.size()) < needDataParam) {
        PrintError(ERR_SEQUENCE, "");
        return -1;
    }
    CField* slot = paramSlots().GetAt(needDataParam - 1);
    std::vector<unsigned char>& bytes = putBuffers[static_cast<std::size_t>(needDataParam - 1)];
    // SQL_NULL_DATA discards the data collected so far and makes the value null.
    if (length == SQL_NULL_DATA) {
        bytes.clear();
        slot->putData(bytes.data(), SQL_NULL_DATA);
        return 0;
    }
    // SQL_NTS measures text up to its NUL. A zero length or null data appends nothing, while any
    // other negative length, including SQL_NTS with null data, is an error.
    std::size_t n = 0;
    if (length == SQL_NTS && data != nullptr)
        n = std::strlen(static_cast<const char*>(data));
    else if (length > 0 && data != nullptr)
        n = static_cast<std::size_t>(length);
    else if (length < 0) {
        PrintError(ERR_BUFFER_LENGTH, "");
        return -1;
    }
    // Successive calls append to one buffer, limited to 256 MiB in total.
    if (bytes.size() + n > kMaxPutData) {
        PrintError(ERR_MEMORY, "Parameter data longer than 256 MiB");
        return -1;
    }
    // The bytes end in a NUL that is not counted, so that text conversions
    // can stop there.
    if (!bytes.empty())
        bytes.pop_back();
    const auto* from = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), from, from + n);
    // For example, after "ab" the bytes are a, b, NUL with total 2; a following "cd" drops the
    // NUL, giving a, b, c, d, NUL with total 4.
    const auto total = static_cast<std::int32_t>(bytes.size());
    bytes.push_back(0);
    slot->putData(bytes.data(), total);
    slot->bufferLength = total;
    return 0;
}
