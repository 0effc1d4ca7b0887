// CField parameters: the application's value into the statement (FromExt).
#include <cstring>
#include <string>
#include <string_view>

#include "dates/date_mask.h"
#include "dict/data_base.h"
#include "diag/diag_handle.h"
#include "values/cfield.h"

namespace {

// Diagnostic numbers passed to PrintError: 2 is the truncation warning (FromExt returns 1 with
// it), 8 the assignment error (FromExt returns -1).
constexpr std::int32_t kTruncated = 2;
constexpr std::int32_t kAssignment = 8;

// The bytes of a text parameter: up to `n`, never past the `available` bytes that
// arrived, and up to the terminator when the text is NUL-terminated.
std::int32_t TextBytes(const char* p, std::int32_t n, std::int32_t available, bool nts)
{
    // A bufferLength of zero or less sets no cap. For example, n 10 with available 4 gives 4, and
    // with nts the count then stops at the first NUL inside those 4 bytes.
    if (available > 0 && n > available)
        n = available;
    // strnlen reads at most n bytes, so text without a terminator still ends at n.
    if (nts)
        n = static_cast<std::int32_t>(strnlen(p, static_cast<std::size_t>(n)));
    return n;
}

// Whether a parameter's text is one number: blanks around it, an optional
// sign, digits with an optional "." (at least one digit), and an optional
// exponent. Stored data is read leniently, but what an application sends for a
// numeric column must be a number, not something that would be stored as 0.
bool IsNumberText(std::string_view t)
{
    // Examples: " -1.5e3 " and ".5" pass; "." fails (no digit), "1e" and "1e+" fail (exponent
    // without digits), "1 2" fails because the blank loop stops before "2" and i never reaches the
    // end.
    std::size_t i = 0;
    const auto blank = [&t](std::size_t at) { return at < t.size() && t[at] == ' '; };
    const auto digit = [&t](std::size_t at) {
        return at < t.size() && t[at] >= '0' && t[at] <= '9';
    };
    while (blank(i))
        ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; digit(i); ++i)
        ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; digit(i); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    while (blank(i))
        ++i;
    return i == t.size();
}

} // namespace

std::int32_t CField::paramValue(std::int32_t n, bool nts)
{
    // Every -1 here becomes error 8 in FromExt. The code dereferences ownValue.column, so the
    // column must have been set up before FromExt runs.
    const char* p = static_cast<const char*>(buffer);
    if (p == nullptr)
        return -1;
    StmtAttr& v = ownValue;
    const DataType type = v.column->type;
    // This is the raw length word, not the clamped n of FromExt. Date and numeric text use it to
    // decide how much to read.
    const std::int32_t indicator = *lengthPtr;

    // A column with a date format takes only text or a timestamp struct; other C types fail.
    if (v.column->dateFormat != nullptr) {
        if (cType == SQL_C_CHAR) {
            // The whole text the application sent: a timestamp literal is longer than
            // the 17 digits the value holds.
            const std::int32_t want = indicator > 0 ? indicator : 64;
            const std::int32_t len = TextBytes(p, want, bufferLength, indicator <= 0);
            // A null result means the text is no recognised timestamp form. The string copy below
            // gives StringToTimeStamp a terminated text, because p need not end within len.
            if (isStringTimeStamp(p, len) == nullptr)
                return -1;
            std::string text(p, static_cast<std::size_t>(len));
            tTIMESTAMP_STRUCT ts;
            std::int32_t tsLength = len;
            // Without a database the base falls back to 6.
            const std::int32_t base = v.dataBase != nullptr ? v.dataBase->julianBase : 6;
            StringToTimeStamp(ts, text.c_str(), &tsLength, isStringTimeStamp(p, len), base);
            // StringToTimeStamp reports failure through a negative length.
            if (tsLength < 0)
                return -1;
            return v.FromTimeStamp(ts);
        }
        if (cType == SQL_C_TIMESTAMP) {
            // Only a known positive bufferLength smaller than the struct is rejected. Zero or less
            // means the size is unknown, and a whole struct is read.
            if (bufferLength > 0 &&
                bufferLength < static_cast<std::int32_t>(sizeof(tTIMESTAMP_STRUCT)))
                return -1;
            tTIMESTAMP_STRUCT ts;
            std::memcpy(&ts, p, sizeof ts);
            if (!isTimeStampOk(ts))
                return -1;
            return v.FromTimeStamp(ts);
        }
        return -1;
    }
    // Text is cut to the smallest of the bytes sent, the column length and the value's buffer, and
    // still returns 0. Bytes past the copy keep what setNullBuffer left there.
    if (type == T_ALPHA || type == T_CHAR) {
        v.setNullBuffer();
        const std::int32_t len = TextBytes(p, n, bufferLength, nts);
        const std::int32_t room =
            v.column->length < v.bufferSize() ? v.column->length : v.bufferSize();
        std::memcpy(v.data, p, static_cast<std::size_t>(len < room ? len : room));
        v.nullFlag = 0;
        return 0;
    }
    // Numbers: text keeps every digit (decimal storage formats take it
    // exactly); binary C values arrive through a double.
    if (v.column->IsNumeric()) {
        // The same size rule as for the timestamp struct: bufferLength <= 0 is taken as room
        // enough.
        auto fixed = [&](std::size_t size) {
            return bufferLength <= 0 || bufferLength >= static_cast<std::int32_t>(size);
        };
        switch (cType) {
        case SQL_C_CHAR: {
            const std::int32_t want = indicator > 0 ? indicator : 64;
            // nts is always true here, so with indicator 3 and bytes "12\0" the text is "12". The
            // text is checked as a whole number before FromString stores it.
            const std::int32_t len = TextBytes(p, want, bufferLength, true);
            const std::string text(p, static_cast<std::size_t>(len));
            if (!IsNumberText(text))
                return -1;
            return v.FromString(text.c_str());
        }
        case SQL_C_LONG:
        case SQL_C_SLONG: {
            std::int32_t x;
            if (!fixed(sizeof x))
                return -1;
            std::memcpy(&x, p, sizeof x);
            // Every integer C type converts exactly to double, so all binary numbers pass through
            // FromDouble.
            return v.FromDouble(x);
        }
        case SQL_C_ULONG: {
            std::uint32_t x;
            if (!fixed(sizeof x))
                return -1;
            std::memcpy(&x, p, sizeof x);
            return v.FromDouble(x);
        }
        case SQL_C_SHORT:
        case SQL_C_SSHORT: {
            std::int16_t x;
            if (!fixed(sizeof x))
                return -1;
            std::memcpy(&x, p, sizeof x);
            return v.FromDouble(x);
        }
        case SQL_C_USHORT: {
            std::uint16_t x;
            if (!fixed(sizeof x))
                return -1;
            std::memcpy(&x, p, sizeof x);
            return v.FromDouble(x);
        }
        case SQL_C_FLOAT: {
            float x;
            if (!fixed(sizeof x))
                return -1;
            std::memcpy(&x, p, sizeof x);
            return v.FromDouble(x);
        }
        case SQL_C_DOUBLE: {
            double x;
            if (!fixed(sizeof x))
                return -1;
            std::memcpy(&x, p, sizeof x);
            return v.FromDouble(x);
        }
        // Date, time, default and other C types are not accepted for a numeric column.
        default: return -1;
        }
    }
    // Reached by a column that is neither dated, text nor numeric.
    return -1;
}

std::int32_t CField::FromExt(DiagStatement* statement)
{
    // lengthPtr is redirected for good, so later calls also use localLength.
    if (lengthPtr == nullptr)
        lengthPtr = &localLength;
    const std::int32_t indicator = *lengthPtr;
    const std::int32_t declared = ownValue.column->length;
    // n is the byte count handed to paramValue. SQL_LEN_DATA_AT_EXEC(0) (-100) gives 0, and
    // SQL_NTS or an over-long count gives the declared length; for example, declared 10 with
    // indicator 25 gives 10. Other negative indicators leave n <= 0, so the parameter stays null.
    std::int32_t n = indicator;
    if (indicator == SQL_LEN_DATA_AT_EXEC(0))
        n = 0;
    else if (indicator == SQL_NTS || indicator > declared)
        n = declared;

    // The value starts as null, so when nothing is converted a null is passed on.
    ownValue.nullFlag = 1;
    if (ownValue.column->type != T_UNKNOWN)
        ownValue.setNullBuffer();
    if (n > 0 && paramValue(n, indicator == SQL_NTS) < 0) {
        // paramValue may have cleared the flag before it failed, so the value is marked null
        // again.
        ownValue.nullFlag = 1;
        if (statement != nullptr)
            statement->PrintError(kAssignment, "");
        return -1;
    }
    // Without a bound value only ownValue receives the parameter.
    if (boundValue == nullptr)
        return 0;
    const std::int32_t rc = boundValue->FromAttr(ownValue);
    if (rc < 0) {
        if (statement != nullptr)
            statement->PrintError(kAssignment, "");
        return -1;
    }
    // FromAttr's 1 means text was cut; the warning names the bound value.
    if (rc == 1) {
        if (statement != nullptr)
            statement->PrintError(kTruncated, boundValue->name.gets());
        return 1;
    }
    return 0;
}
