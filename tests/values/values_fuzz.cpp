// Fuzz entry: arbitrary record bytes and texts through every storage type's reads and
// writes, the decimal text functions, copies between values and the C type bindings.
// Input: 6 header bytes (type, digits, scale, sign, options, C type), then the bytes
// of the value followed by a text.
#include <cstdint>
#include <cstring>
#include <string>

#include "dict/data_base.h"
#include "values/cfield.h"
#include "values/decimal_field.h"
#include "values/decimal_text.h"
#include "values/stmt_attr.h"

namespace {

// The first entry is nullptr, so `setDateFmt` gets no mask when `(options >> 5) % 6` is 0. Bits
// 5-7 give 0..7, so the values 6 and 7 wrap to entries 0 and 1.
const char* const kMasks[] = {
    nullptr, "YYYYMMDD", "YYMMDD", "YYYYEEE", "JJJJ", "YYYYMMDDHHNNSSTTT"};
// These are the C type codes that both bindings below may receive. The last entry is a plain -2,
// listed beside the named codes.
const std::int32_t kCTypes[] = {SQL_C_CHAR, SQL_C_LONG, SQL_C_SHORT, SQL_C_FLOAT, SQL_C_DOUBLE,
    SQL_C_SLONG, SQL_C_USHORT, SQL_C_ULONG, SQL_C_SSHORT, SQL_C_DEFAULT, SQL_C_TIMESTAMP, -2};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Inputs without the six header bytes are ignored.
    if (size < 6)
        return 0;
    const DataType type = static_cast<DataType>(data[0] % 18); // 17: an invalid code
    const std::int32_t digits = data[1] % 64;
    // The byte is read as signed before `%`, and `%` keeps the sign, so scale runs from -39 to 39.
    // For example, 0xF0 is -16, and -16 % 40 is -16.
    const std::int16_t scale = static_cast<std::int16_t>(static_cast<std::int8_t>(data[2]) % 40);
    const SignType sign = static_cast<SignType>(data[3] % 5);
    const std::uint8_t options = data[4];
    const std::int32_t cType = kCTypes[data[5] % (sizeof kCTypes / sizeof kCTypes[0])];
    data += 6;
    size -= 6;

    DataBase db;
    // Bits 0-3 set the database flags and bit 4 forces a length. Bits 5-7 pick both that length
    // and the date mask. Bit 6 picks the literal kind and bit 7 picks the parameter type.
    db.cblFlags = options & 1;
    db.cblFlagsM = options & 2;
    db.cblFlagsN = options & 4;
    db.stringsNotNull = options & 8;

    Attribute column("F");
    column.sign = sign;
    column.setType(type, digits, scale);
    if (options & 16)
        column.length = (options >> 5) + 1; // a dictionary size that may not fit the type
    column.setDateFmt(kMasks[(options >> 5) % 6]);
    StmtAttr value(&db, column, StmtAttr::kKindNull);

    const std::size_t bytes =
        value.bufferSize() > 0 ? static_cast<std::size_t>(value.bufferSize()) : 0;
    // Only as many input bytes as the value buffer holds are copied, and the rest becomes the
    // text. With an 8-byte buffer and 20 bytes left, 8 go to the value and 12 form the text.
    const std::size_t taken = bytes < size ? bytes : size;
    if (taken > 0)
        std::memcpy(value.data, data, taken);
    const std::string text(reinterpret_cast<const char*>(data + taken), size - taken);
    // Clearing the flag here means the value is not flagged null during the reads below.
    value.nullFlag = 0;

    const char* t = nullptr;
    std::int32_t n = 0;
    double d = 0;
    std::int32_t l = 0;
    tTIMESTAMP_STRUCT ts;
    // Each conversion runs only for its effect, since `t`, `n`, `d`, `l` and `ts` are overwritten
    // or left unused.
    value.ToChar(t, n);
    value.ToDouble(d, n);
    value.ToLong(l, n);
    value.ToTimeStamp(ts, n);
    value.ToTsChar(t, n);
    value.isNull();

    values::DecimalField field {
        static_cast<int>(type), digits, column.length, scale, static_cast<int>(sign)};
    // The record is zero-filled, so a short input still leaves 64 defined bytes.
    std::uint8_t record[64] = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);
    char out[values::kTextSize];
    bool corrupt = false;
    // The field is decoded only when its length fits the 64-byte record.
    if (field.length <= static_cast<int>(sizeof record))
        values::DecimalToText(field, record, out, corrupt);
    // The text is encoded back into the same record, over the decoded bytes.
    values::DecimalFromText(field, {}, text, record);
    char roundBuffer[values::kTextSize] = {};
    // The buffer is zeroed and the copy stops two bytes short, so the last two bytes stay zero for
    // `Round`.
    std::strncpy(roundBuffer, text.c_str(), sizeof roundBuffer - 2);
    values::Round(roundBuffer, scale, sizeof roundBuffer);
    myAtof(text.data(), text.size());

    CField binding(&db);
    binding.boundValue = &value;
    binding.cType = cType;
    alignas(8) char app[64];
    binding.buffer = app;
    // The length is the text size modulo 64, raised to at least 16. A 70-character text gives 6,
    // which becomes 16.
    binding.bufferLength = static_cast<std::int32_t>(text.size() % sizeof app);
    if (binding.bufferLength < 16)
        binding.bufferLength = 16;
    binding.ToExt(nullptr, 0);

    // The copy is taken before the `From*` calls change `value`, so `FromAttr` later copies the
    // changed value into it.
    StmtAttr copy(value);
    value.FromString(text.c_str());
    value.FromLiteral(options & 64 ? StmtAttr::kKindString : StmtAttr::kKindNumber, text.data(),
        static_cast<std::int32_t>(text.size()));
    value.FromDouble(d);
    copy.FromAttr(value);

    CField param(&db);
    param.SetParamAttr(options & 128 ? T_SQLDOUBLE : T_ALPHA, 12, 0);
    param.cType = cType;
    param.buffer = const_cast<char*>(text.data());
    param.bufferLength = static_cast<std::int32_t>(text.size());
    // `localLength` is the text size minus 3, which is negative for texts shorter than 3 bytes.
    param.localLength = static_cast<std::int32_t>(text.size()) - 3;
    param.boundValue = &value;
    // `FromExt` is skipped on empty text.
    if (!text.empty())
        param.FromExt(nullptr);
    return 0;
}
