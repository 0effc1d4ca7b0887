// Values between the application's buffers and the wire.
#include "driver/value_transfer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diag/errors.h"
#include "driver/driver_handles.h"

namespace driver {

namespace {

// Copies the raw bytes of a fixed-size value into the application's buffer. A null target writes
// nothing, which is the case where only the length is wanted.
template <typename T>
void put(SQLPOINTER target, SQLLEN bufferLength, T value)
{
    (void)bufferLength; // fixed-size C types ignore the buffer length
    if (target != nullptr)
        std::memcpy(target, &value, sizeof value);
}

// memcpy avoids any alignment assumption about the application's pointer. It reads sizeof(T)
// bytes, so value must point at that many.
template <typename T>
T read(SQLPOINTER value)
{
    T out {};
    std::memcpy(&out, value, sizeof out);
    return out;
}

// The C type a SQL_C_DEFAULT parameter takes from its SQL type. Both the ODBC 2 and ODBC 3 date
// codes are mapped, and every unlisted type, DECIMAL included, goes as text.
SQLSMALLINT defaultCType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DATE:
    case SQL_TYPE_DATE: return SQL_C_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME: return SQL_C_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return SQL_C_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return SQL_C_WCHAR;
    default: return SQL_C_CHAR;
    }
}

// The SQL type as the server knows it (ODBC 2 names).
SQLSMALLINT serverSqlType(SQLSMALLINT sqlType)
{
    // ODBC 3 and wide codes become their ODBC 2 names. BIGINT is sent as DECIMAL, and TINYINT and
    // BIT as SMALLINT.
    switch (sqlType) {
    case SQL_WCHAR: return SQL_CHAR;
    case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    case SQL_BIGINT: return SQL_DECIMAL;
    case SQL_TINYINT:
    case SQL_BIT: return SQL_SMALLINT;
    default: return sqlType;
    }
}

// The decimal text of an SQL_NUMERIC_STRUCT.
std::string numericText(const SQL_NUMERIC_STRUCT& n)
{
    // val holds the magnitude little-endian, so the loop starts at the most significant byte and
    // shifts each byte in.
    unsigned __int128 magnitude = 0;
    for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i)
        magnitude = (magnitude << 8) | n.val[i];
    std::string digits;
    // A do-while loop, so a magnitude of zero still gives "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    const int scale = n.scale;
    // Pads so there is a digit before the point. For magnitude 5 at scale 3, "5" becomes "0005"
    // and then "0.005".
    if (scale > 0) {
        if (digits.size() <= static_cast<std::size_t>(scale))
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    } else if (scale < 0) {
        digits.append(static_cast<std::size_t>(-scale), '0');
    }
    // In SQL_NUMERIC_STRUCT a sign of 0 means negative.
    return n.sign == 0 ? "-" + digits : digits;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Counts units up to the terminating zero, so the text must have one.
std::size_t wideLength(const SQLWCHAR* text)
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

std::u16string widen(std::string_view text)
{
    std::u16string out;
    widenInto(text, out);
    return out;
}

// Decodes UTF-8 into UTF-16. Any byte that does not start a valid sequence becomes one unit of the
// same value, read as Latin-1, so every byte string converts. C3 A9 and a lone E9 both give
// U+00E9.
void widenInto(std::string_view text, std::u16string& out)
{
    out.clear();
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::uint32_t code = c;
        std::size_t extra = 0;
        // Leads C0, C1 and F5..FF are left out because they could only encode overlong forms or
        // code points past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3, code = c & 0x07;
        // A lone continuation byte (80..BF) or an excluded lead is invalid from the start.
        bool valid = c < 0x80 || extra > 0;
        if (extra > 0) {
            for (std::size_t k = 1; valid && k <= extra; ++k) {
                // If a following byte is missing or is not a continuation byte, only the lead is
                // taken as Latin-1, and decoding resumes at the next byte.
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                    valid = false;
                else
                    code = (code << 6) | (s[i + k] & 0x3F);
            }
            // Rejects overlong three- and four-byte forms, encoded surrogates and anything above
            // U+10FFFF. Two-byte overlongs are already excluded by the C2 lower bound.
            valid = valid &&
                !(extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
                !(extra == 3 && (code < 0x10000 || code > 0x10FFFF));
        }
        if (!valid) {
            out.push_back(static_cast<char16_t>(c)); // Latin-1
            ++i;
            continue;
        }
        // Code points past the BMP become a surrogate pair. U+1F600 leaves 0xF600, which gives
        // D83D (0xD800 + 0x3D) and DE00 (0xDC00 + 0x200).
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
}

// Encodes UTF-16 as UTF-8. A valid surrogate pair is joined first, and an unpaired surrogate
// becomes U+FFFD. A byte that widen read as Latin-1 comes back as its two-byte UTF-8 form, not as
// the original byte.
std::string narrow(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD; // a lone surrogate
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The length of text without a trailing incomplete UTF-8 sequence. For "ab" followed by E2 82 (two
// of three bytes), the lead is at 2 and needs 3, so the result is 2.
std::size_t wholeUtf8Length(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t end = text.size();
    // Step back over at most three continuation bytes to the lead byte.
    std::size_t lead = end;
    // Steps back at most four bytes, the longest sequence, looking for a byte that is not a
    // continuation.
    for (std::size_t k = 0; k < 4 && lead > 0; ++k) {
        --lead;
        if ((s[lead] & 0xC0) != 0x80)
            break;
    }
    // lead >= end happens only for empty text. A lead below C0 is ASCII or a run of continuations
    // with no lead in reach, and both are kept whole.
    if (lead >= end || s[lead] < 0xC0)
        return end; // ASCII or stray bytes: kept as they are
    const std::size_t need = s[lead] >= 0xF0 ? 4 : s[lead] >= 0xE0 ? 3 : 2;
    return end - lead < need ? lead : end;
}

// The stride between elements of a column-wise array. Fixed types use their own size, while char,
// binary and wide buffers use the bound buffer length.
SQLLEN elementSize(SQLSMALLINT appType, SQLLEN bufferLength)
{
    switch (appType) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return sizeof(SQLSMALLINT);
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return sizeof(SQLINTEGER);
    case SQL_C_FLOAT: return sizeof(SQLREAL);
    case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return 1;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return sizeof(SQLBIGINT);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return sizeof(DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return sizeof(TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return sizeof(TIMESTAMP_STRUCT);
    default: return bufferLength;
    }
}

// Row 0 is the bound addresses themselves. Column-wise, values step by the element size and
// indicators by SQLLEN. Row-wise, bindType is the row struct size and both step by it. For
// SQL_C_LONG column-wise, row 3 is target + 12 and, with an 8-byte SQLLEN, indicator + 24.
ElementPlace rowElement(SQLPOINTER target, SQLLEN* indicator, SQLSMALLINT appType,
    SQLLEN bufferLength, SQLULEN bindType, std::size_t row)
{
    if (row == 0)
        return ElementPlace {target, indicator};
    const bool byColumn = bindType == SQL_BIND_BY_COLUMN;
    const std::size_t valueStep =
        byColumn ? static_cast<std::size_t>(elementSize(appType, bufferLength)) : bindType;
    const std::size_t lengthStep = byColumn ? sizeof(SQLLEN) : bindType;
    ElementPlace place;
    if (target != nullptr)
        place.target = static_cast<char*>(target) + row * valueStep;
    if (indicator != nullptr)
        place.indicator =
            reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(indicator) + row * lengthStep);
    return place;
}

// Hands out a wide text across repeated SQLGetData calls. offset and done live with the caller
// between calls, and the indicator gets the bytes still left.
SQLRETURN deliverWidePiece(const std::u16string& text, std::size_t& offset, bool& done,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd, Handle& diagnostics)
{
    if (done)
        return SQL_NO_DATA_FOUND;
    const std::size_t left = text.size() - std::min(offset, text.size());
    if (strLenOrInd != nullptr)
        *strLenOrInd = static_cast<SQLLEN>(left * sizeof(SQLWCHAR));
    std::size_t n = 0;
    // Room is counted in units, minus one for the terminator: a bufferLength of 10 holds 4 units.
    // A piece never ends on a high surrogate, so the pair arrives whole in the next piece. A
    // buffer smaller than one unit takes nothing and warns of truncation.
    if (target != nullptr && bufferLength >= static_cast<SQLLEN>(sizeof(SQLWCHAR))) {
        n = std::min(static_cast<std::size_t>(bufferLength) / sizeof(SQLWCHAR) - 1, left);
        if (n < left && n > 0 && isHighSurrogate(text[offset + n - 1]))
            --n;
        std::memcpy(target, text.data() + offset, n * sizeof(SQLWCHAR));
        static_cast<SQLWCHAR*>(target)[n] = 0;
    } else if (target == nullptr) {
        // Only the length is reported. offset and done stay as they were, so the next call gets
        // the same piece.
        return SQL_SUCCESS; // only the length was asked for
    }
    offset += n;
    if (n < left) {
        diagnostics.postError(ERR_DATA_TRUNCATED);
        return SQL_SUCCESS_WITH_INFO;
    }
    done = true;
    return SQL_SUCCESS;
}

// The same piecewise delivery for char text (withNul) and binary. With withNul, one byte of the
// buffer is kept for the terminator.
SQLRETURN deliverBytePiece(std::string_view bytes, bool withNul, std::size_t& offset, bool& done,
    SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd, Handle& diagnostics)
{
    if (done)
        return SQL_NO_DATA_FOUND;
    const std::size_t left = bytes.size() - std::min(offset, bytes.size());
    if (strLenOrInd != nullptr)
        *strLenOrInd = static_cast<SQLLEN>(left);
    if (target == nullptr)
        return SQL_SUCCESS;
    const std::size_t room = bufferLength <= 0 ? 0
        : withNul                              ? static_cast<std::size_t>(bufferLength) - 1
                                               : static_cast<std::size_t>(bufferLength);
    const std::size_t n = std::min(room, left);
    std::memcpy(target, bytes.data() + offset, n);
    // A buffer length of zero or less gets no terminator, since there is no byte for one.
    if (withNul && bufferLength > 0)
        static_cast<char*>(target)[n] = '\0';
    offset += n;
    if (n < left) {
        diagnostics.postError(ERR_DATA_TRUNCATED);
        return SQL_SUCCESS_WITH_INFO;
    }
    done = true;
    return SQL_SUCCESS;
}

// The C type to ask the server for, given the application's type. ODBC 3 date codes map to ODBC 2.
// Wide, TINYINT and the BIGINTs are fetched as text and converted by deliverValue. nullopt means
// the type is not handled.
std::optional<SQLSMALLINT> wireCType(SQLSMALLINT appType)
{
    switch (appType) {
    case SQL_C_CHAR:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_BINARY:
    case SQL_C_BIT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
    case SQL_C_DEFAULT: return appType;
    case SQL_C_TYPE_DATE: return SQL_C_DATE;
    case SQL_C_TYPE_TIME: return SQL_C_TIME;
    case SQL_C_TYPE_TIMESTAMP: return SQL_C_TIMESTAMP;
    case SQL_C_WCHAR:
    case SQL_C_TINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return SQL_C_CHAR;
    default: return std::nullopt;
    }
}

// Writes one fetched value into the application's buffer. readCode is the server's code for the
// read, and it is returned unless truncation or an error here replaces it.
SQLRETURN deliverValue(const ValueView& value, std::int32_t indicator, SQLRETURN readCode,
    SQLSMALLINT appType, SQLPOINTER target, SQLLEN bufferLength, SQLLEN* strLenOrInd,
    Handle& diagnostics)
{
    // Writing NULL needs an indicator. Without one the call fails with 22002.
    if (indicator == SQL_NULL_DATA || value.isNull()) {
        if (strLenOrInd == nullptr) {
            diagnostics.post("22002", "Indicator variable required but not supplied");
            return SQL_ERROR;
        }
        *strLenOrInd = SQL_NULL_DATA;
        return readCode;
    }
    const bool isText = value.kind == ColumnValue::Kind::Text;
    const std::string_view text = isText ? value.bytes() : std::string_view {};
    const auto truncated = [&]() {
        diagnostics.postError(ERR_DATA_TRUNCATED);
        // A truncation warning never softens a read that already failed.
        return readCode == SQL_ERROR ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    };
    if (appType == SQL_C_WCHAR) {
        // Wide output is built from the UTF-8 text of the value and then widened.
        std::string narrowText = isText ? std::string(text) : value.toText();
        // The server cut the text at a byte count: a character split there
        // is dropped, and the whole length in characters is not known.
        const bool cutByServer = isText && indicator > static_cast<std::int32_t>(text.size());
        // The server's indicator is larger than the bytes received, e.g. 40,000 against 32,767.
        // The split character at the end is dropped, the indicator becomes SQL_NO_TOTAL, and no
        // truncation warning is added here.
        if (cutByServer)
            narrowText.resize(wholeUtf8Length(narrowText));
        const std::u16string wide = widen(narrowText);
        std::size_t n = wide.size();
        if (target != nullptr) {
            n = 0;
            // One unit is kept for the terminator, and a piece never ends on a high surrogate, as
            // in deliverWidePiece.
            if (bufferLength >= static_cast<SQLLEN>(sizeof(SQLWCHAR))) {
                const std::size_t room =
                    static_cast<std::size_t>(bufferLength) / sizeof(SQLWCHAR) - 1;
                n = std::min(room, wide.size());
                if (n < wide.size() && n > 0 && isHighSurrogate(wide[n - 1]))
                    --n;
                std::memcpy(target, wide.data(), n * sizeof(SQLWCHAR));
                static_cast<SQLWCHAR*>(target)[n] = 0;
            }
        }
        if (strLenOrInd != nullptr)
            *strLenOrInd =
                cutByServer ? SQL_NO_TOTAL : static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR));
        return n < wide.size() && !cutByServer ? truncated() : readCode;
    }
    // These types arrive as text (see wireCType) and are parsed in base 10. Empty or non-numeric
    // text, overflow, or a TINYINT outside -128..127 gives 22003.
    if (appType == SQL_C_SBIGINT || appType == SQL_C_UBIGINT || appType == SQL_C_TINYINT) {
        const std::string digits = isText ? std::string(text) : value.toText();
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(digits.c_str(), &end, 10);
        if (digits.empty() || end == digits.c_str() || errno == ERANGE ||
            (appType == SQL_C_TINYINT && (number < -128 || number > 127))) {
            diagnostics.post("22003", "Numeric value out of range");
            return SQL_ERROR;
        }
        if (appType == SQL_C_TINYINT)
            put(target, bufferLength, static_cast<SQLSCHAR>(number));
        else
            put(target, bufferLength, static_cast<SQLBIGINT>(number));
        if (strLenOrInd != nullptr)
            *strLenOrInd = appType == SQL_C_TINYINT ? 1 : 8;
        return readCode;
    }
    switch (value.kind) {
    case ColumnValue::Kind::Text:
        // Copies at most bufferLength - 1 bytes plus a NUL. The indicator is the server's length,
        // which may be larger than what was received.
        if (target != nullptr && bufferLength > 0) {
            const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferLength - 1));
            std::memcpy(target, text.data(), n);
            static_cast<char*>(target)[n] = '\0';
        }
        if (strLenOrInd != nullptr)
            *strLenOrInd = indicator;
        // A text that came whole but does not fit was cut here.
        return target != nullptr && static_cast<SQLLEN>(text.size()) >= bufferLength ? truncated()
                                                                                     : readCode;
    case ColumnValue::Kind::Binary: {
        // Binary has no terminator, so truncation happens only when the size exceeds the buffer.
        if (target != nullptr && bufferLength > 0 && value.size > 0)
            std::memcpy(
                target, value.data, std::min(value.size, static_cast<std::size_t>(bufferLength)));
        if (strLenOrInd != nullptr)
            *strLenOrInd = indicator;
        return target != nullptr && static_cast<SQLLEN>(value.size) > bufferLength ? truncated()
                                                                                   : readCode;
    }
    // The value's own kind decides which bytes are written. bufferLength plays no part for these
    // kinds.
    case ColumnValue::Kind::Long: put(target, bufferLength, value.as<std::int32_t>()); break;
    case ColumnValue::Kind::Short: put(target, bufferLength, value.as<std::int16_t>()); break;
    case ColumnValue::Kind::Float: put(target, bufferLength, value.as<float>()); break;
    case ColumnValue::Kind::Double: put(target, bufferLength, value.as<double>()); break;
    case ColumnValue::Kind::Octet: put(target, bufferLength, value.as<unsigned char>()); break;
    case ColumnValue::Kind::Date: put(target, bufferLength, value.as<Date_record>()); break;
    case ColumnValue::Kind::Time: put(target, bufferLength, value.as<Time_record>()); break;
    case ColumnValue::Kind::Timestamp:
        put(target, bufferLength, value.as<Timestamp_record>());
        break;
    // Any other kind fails with 07006, quoting the value's text.
    default:
        diagnostics.post("07006", "Restricted data type attribute violation: " + value.toText());
        return SQL_ERROR;
    }
    if (strLenOrInd != nullptr)
        *strLenOrInd = indicator;
    return readCode;
}

// Builds one parameter as the wire sends it. The value comes from data collected for the parameter
// (data), from a NULL marker, or from the bound buffer.
std::optional<ParamValue> paramValue(SQLSMALLINT paramType, SQLSMALLINT cType, SQLSMALLINT sqlType,
    SQLULEN columnSize, SQLSMALLINT scale, SQLPOINTER value, SQLLEN bufferLength,
    const SQLLEN* indicator, const std::string* data, bool dataIsNull, Handle& diagnostics)
{
    if (cType == SQL_C_DEFAULT)
        cType = defaultCType(sqlType);
    ParamValue p;
    p.paramType = paramType;
    p.sqlType = serverSqlType(sqlType);
    // Column sizes are capped at 0x7FFFFFFF to fit the 32-bit field.
    p.columnSize = columnSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::uint32_t>(columnSize);
    p.scale = scale;
    // Every text form goes as SQL_C_CHAR, with its byte length as both buffer length and
    // indicator.
    const auto asText = [&](std::string text) {
        p.cType = SQL_C_CHAR;
        p.bufferLength = p.indicator = static_cast<std::int32_t>(text.size());
        p.value = ColumnValue::text(std::move(text));
        return p;
    };
    const auto fixed = [&](SQLSMALLINT type, ColumnValue v, std::int32_t size) {
        p.cType = type;
        p.value = std::move(v);
        p.bufferLength = p.indicator = size;
        return p;
    };
    // This path is taken when data was collected, NULL was flagged, the indicator says NULL, or
    // there is no value buffer.
    if (data != nullptr || dataIsNull || (indicator != nullptr && *indicator == SQL_NULL_DATA) ||
        value == nullptr) {
        // Without data the parameter is NULL, and a wide type is reported as char.
        if (data == nullptr) {
            p.cType = cType == SQL_C_WCHAR ? SQL_C_CHAR : cType;
            p.indicator = SQL_NULL_DATA;
            return p;
        }
        if (cType == SQL_C_WCHAR) {
            // Collected wide data is read as whole units, so an odd last byte is dropped.
            std::u16string wide(data->size() / 2, u'\0');
            std::memcpy(wide.data(), data->data(), wide.size() * 2);
            return asText(narrow(wide));
        }
        if (cType == SQL_C_BINARY) {
            p.cType = SQL_C_BINARY;
            p.value = ColumnValue::binary(std::vector<unsigned char>(data->begin(), data->end()));
            p.bufferLength = p.indicator = static_cast<std::int32_t>(data->size());
            return p;
        }
        return asText(*data);
    }
    // With no indicator, char and wide values are read up to their terminator.
    const SQLLEN length = indicator != nullptr ? *indicator : SQL_NTS;
    switch (cType) {
    case SQL_C_CHAR: {
        const char* s = static_cast<const char*>(value);
        // Any negative length, not only SQL_NTS, is read as a terminated string.
        return asText(length == SQL_NTS || length < 0
                ? std::string(s)
                : std::string(s, static_cast<std::size_t>(length)));
    }
    case SQL_C_WCHAR: {
        const auto* s = static_cast<const SQLWCHAR*>(value);
        const std::size_t n = length == SQL_NTS || length < 0
            ? wideLength(s)
            : static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
        std::u16string wide(n, u'\0');
        std::memcpy(wide.data(), s, n * sizeof(SQLWCHAR));
        return asText(narrow(wide));
    }
    case SQL_C_BINARY: {
        const auto* bytes = static_cast<const unsigned char*>(value);
        // Without a non-negative length, bufferLength bytes are sent.
        const std::size_t n = static_cast<std::size_t>(length >= 0 ? length : bufferLength);
        p.cType = SQL_C_BINARY;
        p.value = ColumnValue::binary(std::vector<unsigned char>(bytes, bytes + n));
        p.bufferLength = p.indicator = static_cast<std::int32_t>(n);
        return p;
    }
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return fixed(cType, ColumnValue::integer(read<std::int32_t>(value)), 4);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return fixed(cType, ColumnValue::smallInteger(read<std::int16_t>(value)), 2);
    case SQL_C_FLOAT: return fixed(cType, ColumnValue::real(read<float>(value)), 4);
    case SQL_C_DOUBLE: return fixed(cType, ColumnValue::doubleValue(read<double>(value)), 8);
    // BIT, the TINYINTs, the BIGINTs and NUMERIC go as decimal text: a TINYINT of -5 becomes "-5".
    case SQL_C_BIT:
    case SQL_C_UTINYINT:
        return asText(std::to_string(static_cast<unsigned>(read<unsigned char>(value))));
    case SQL_C_TINYINT:
    case SQL_C_STINYINT: return asText(std::to_string(static_cast<int>(read<SQLSCHAR>(value))));
    case SQL_C_SBIGINT: return asText(std::to_string(read<SQLBIGINT>(value)));
    case SQL_C_UBIGINT: return asText(std::to_string(read<SQLUBIGINT>(value)));
    case SQL_C_NUMERIC: return asText(numericText(read<SQL_NUMERIC_STRUCT>(value)));
    case SQL_C_DATE:
    // The date, time and timestamp records go with wire sizes of 6, 6 and 16.
    case SQL_C_TYPE_DATE: return fixed(SQL_C_DATE, ColumnValue::date(read<Date_record>(value)), 6);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return fixed(SQL_C_TIME, ColumnValue::time(read<Time_record>(value)), 6);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return fixed(SQL_C_TIMESTAMP, ColumnValue::timestamp(read<Timestamp_record>(value)), 16);
    default:
        // An unhandled C type posts error 18 naming the type number and gives nullopt.
        diagnostics.postError(18, "C type " + std::to_string(cType) + " of a parameter");
        return std::nullopt;
    }
}

} // namespace driver
