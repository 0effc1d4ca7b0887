// StmtAttr: a typed value of a statement — a table column read from a COBOL record,
// a literal, a parameter, an expression result, a sort key. It pairs a column
// description (Attribute: type, digits, length, scale, sign, date mask) with a buffer
// holding the value in the column's storage format, and converts between storage
// formats, text, numbers and timestamps.
//
// Buffers. A value bound to a table instance points into that instance's record
// buffer at the column's offset (setBuffer, called by the table instance whenever it
// (re)allocates its record); it never owns those bytes. Any other value owns a
// buffer of its column's length. Every conversion reads and writes only inside the
// buffer: a buffer shorter than the column's type needs makes the conversion fail.
//
// NULL. `nullFlag` is set by init and setNullBuffer and cleared by every successful
// store. A value whose flag is set reads as NULL without looking at its bytes; the
// table instance clears the flags of its fields when it loads a record. Reading also
// recognises the NULL images of the types that have one (isNull).
//
// Call order: construct, (bound values: setBuffer), then any conversions.
// Conversions return 0 on success and -1 on failure; the length outputs are -1 for
// NULL. Texts handed out stay valid until the next text conversion of the same value
// (or change of its bytes); the texts of T_ALPHA and T_CHAR values point into the
// value's bytes and are not terminated, so callers use the length.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"
#include "dates/timestamp.h"
#include "dict/attribute.h"
#include "values/digit_run.h"

class DataBase;
class StmtRel;
class SearchIndex;
class Token;

class StmtAttr : public PObject {
    P_CLASS_IDENTITY(StmtAttr, PObject)

public:
    // Token codes a value is made from (the shared token enumeration of the SQL
    // engine): the keyword NULL, a number, a string literal, a timestamp escape.
    static constexpr std::int32_t kKindNull = 330;
    static constexpr std::int32_t kKindNumber = 261;
    static constexpr std::int32_t kKindString = 262;
    static constexpr std::int32_t kKindTimestamp = 355;

    // A column of a table instance: a new column named `name_` (flags 0), owned, bound
    // to `rel`; the caller sets the column's layout and then calls setBuffer.
    StmtAttr(DataBase* db, const char* name_, StmtRel* rel);
    // A field of a table instance over an existing column (not owned), bound to `rel`.
    StmtAttr(DataBase* db, Attribute* column_, StmtRel* rel);
    // An unbound value with its own copy of `column_` and its own buffer.
    StmtAttr(DataBase* db, const Attribute& column_, std::int32_t kind_);
    // A literal or marker: an unbound value over the column made from the token
    // (ColumnOfToken), holding the token's value (FromToken).
    StmtAttr(DataBase* db, const Token& token, std::int32_t kind_);
    // A copy of another value: a copy of its column, unbound, holding its value.
    StmtAttr(const StmtAttr& other);
    StmtAttr& operator=(const StmtAttr&) = delete;
    ~StmtAttr() override;

    // No data; an unbound value gets a buffer of its column's length (none for a length
    // of 0 or less). Sets `kind`, `ownsColumn` and `nullFlag`.
    void init(std::int32_t kind_, std::int32_t owns);

    // Points a bound value into a record of `recordLength` bytes at its column's offset,
    // then setNullBuffer. A null record, or a column that does not lie inside it, is
    // an internal error that leaves the value without data.
    void setBuffer(std::uint8_t* record, std::int32_t recordLength);

    // Replaces the private buffer of an unbound value by `size` zero bytes (none for 0
    // or less). Does nothing for a bound value.
    void allocBuffer(std::int32_t size);
    void releaseBuffer();
    bool isBound() const { return bound; }
    std::int32_t bufferSize() const { return dataSize; }

    // Sets nullFlag and writes the type's NULL image into the buffer.
    void setNullBuffer();
    // True when the value is NULL (flag or NULL image; see the type table).
    bool isNull();
    // True when the column has a date mask, or when an unbound T_CHAR value holds a
    // date or timestamp literal (whose mask then becomes the column's).
    bool couldBeTimeStamp();

    // Reading.
    std::int32_t ToChar(const char*& text, std::int32_t& length);
    std::int32_t ToDouble(double& value, std::int32_t& length);
    std::int32_t ToUShort(std::uint16_t& value, std::int32_t& length);
    std::int32_t ToShort(std::int16_t& value, std::int32_t& length);
    std::int32_t ToULong(std::uint32_t& value, std::int32_t& length);
    std::int32_t ToLong(std::int32_t& value, std::int32_t& length);
    std::int32_t ToFloat(float& value, std::int32_t& length);
    std::int32_t ToTimeStamp(tTIMESTAMP_STRUCT& ts, std::int32_t& length);
    std::int32_t ToTsChar(const char*& text, std::int32_t& length);

    // Writing; each starts from setNullBuffer.
    std::int32_t FromString(const char* text);
    std::int32_t FromDouble(double x);
    std::int32_t FromTimeStamp(const tTIMESTAMP_STRUCT& ts);
    // The value of a literal token: its code (kKind*) and its text as the lexer gives
    // it (a string literal with its quotes). 0, 1 (a string cut to the column) or -1.
    std::int32_t FromLiteral(std::int32_t code, const char* text, std::int32_t textLength);
    // The value of a literal token (FromLiteral with its code and text).
    std::int32_t FromToken(const Token& token);
    // A timestamp from up to seven runs of digits (year, month, day, hour, minute,
    // second, fraction); NULL when they do not make a valid timestamp.
    std::int32_t FromTokenTs(const char* text, std::int32_t textLength);
    // 0, 1 (text cut to the target) or -1.
    std::int32_t FromAttr(StmtAttr& source);

    PString name;
    Attribute* column = nullptr;
    std::uint8_t* data = nullptr;
    StmtRel* stmtRel = nullptr;
    SearchIndex* searchIndex = nullptr;
    std::int32_t ownsColumn = 0;
    std::int32_t nullFlag = 1;
    std::int32_t kind = kKindNull;
    DataBase* dataBase = nullptr;

private:
    // The bytes hold the type's NULL image (ignoring the flag and date masks).
    bool imageNull() const;
    bool has(std::int32_t bytes) const { return data != nullptr && dataSize >= bytes; }
    values::CblOptions cblOptions() const;
    void reportCorrupt() const;
    // The text of a decimal COBOL field into `text` (never NULL by the flag).
    std::int32_t decimalText(std::int32_t& length);
    std::int32_t storeText(const char* text, std::int32_t length);
    std::int32_t storeInteger(std::int64_t v);
    std::int32_t storeFloating(double v);
    std::int32_t copyChars(const char* src, std::int32_t n);

    bool bound = false;
    std::uint8_t* owned = nullptr;
    std::int32_t dataSize = 0;
    char text[values::kTextSize] = {};
};

// The column description of a literal or marker token: "?" T_UNKNOWN with digits and
// length 0; NULL T_UNKNOWN with digits and length -1; a number T_SQLDOUBLE (length
// 8); a quoted string T_CHAR named by its text between the quotes, digits its
// character count, length one more; a date or timestamp escape T_CHAR with the date
// mask "YYYYMMDDHHNNSSTTT", digits 17, length 18. Any other token: T_UNKNOWN, 0.
Attribute ColumnOfToken(const Token& token);
