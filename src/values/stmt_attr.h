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
#include "values/exact_decimal.h"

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
    // Only reads: the value and its flag stay as they are.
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
    // The text ToTsChar gives for a timestamp already read by ToTimeStamp (so
    // that one reading serves both the NULL test and the text); `text` points
    // into this value and stays valid until its next conversion.
    void TimeStampText(const tTIMESTAMP_STRUCT& ts, const char*& text, std::int32_t& length);
    // The same texts written into a caller's buffer of at least values::kTextSize
    // bytes (terminated), for callers that would only copy them there: the text
    // of a decimal COBOL field as ToChar gives it (0, or -1 as ToChar; `length`
    // -1 for NULL; -1 without writing for any other type or a date mask), and a
    // timestamp's text as TimeStampText gives it (its length).
    std::int32_t DecimalTextInto(char* out, std::int32_t& length);
    static std::int32_t TimeStampTextInto(const tTIMESTAMP_STRUCT& ts, char* out);
    // The value as an exact decimal, for the storage formats that hold one: the decimal
    // COBOL types (zoned, packed, binary, digit-per-byte, unsigned and ordered packed;
    // the column's scale applies), the native and SQL integers (scale 0, up to 2^53),
    // T_CHAR / T_ALPHA values whose whole text is a plain decimal number (blanks
    // around it allowed, no exponent), and a number literal without exponent stored
    // in a floating column (the decimal of its text, not of the rounded double).
    // 0 with `length` 16, or `length` -1 for NULL;
    // -1 when the value cannot be read exactly (floating types, other texts, corrupt
    // bytes, more than 38 digits): the caller then reads it with ToDouble.
    std::int32_t ToExact(values::ExactDecimal& value, std::int32_t& length);
    // The same number as ToExact, read straight into a 64-bit scaled integer
    // (value = coefficient / 10^scale) for the formats that allow it: the decimal COBOL
    // types of at most 18 stored digits and a scale of at most 18, and the native and
    // SQL integers (scale 0). 1 with the value, 0 for NULL (as ToExact), -1 when the
    // value is to be read by ToExact (any other type, corrupt bytes, a larger value).
    std::int32_t ToScaled(std::int64_t& coefficient, std::int32_t& scale);

    // Writing; each starts from setNullBuffer.
    std::int32_t FromString(const char* text);
    std::int32_t FromDouble(double x);
    std::int32_t FromTimeStamp(const tTIMESTAMP_STRUCT& ts);
    // Stores an exact decimal without a trip through a double: its text goes through
    // the type's text encoder (decimal types round half up to the column's scale,
    // integer types drop the fraction, floating types take the nearest value, text
    // types take the text). -1, leaving the value NULL, when the number does not fit
    // the column's digits (decimal types) or range (integer types), or the type holds
    // no number.
    std::int32_t FromExact(const values::ExactDecimal& value);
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

    // Comparison (token codes of values/token_codes.h as operators).
    //
    // Compare: whether `this op other` holds, 1 or 0. With `checkOnly` no value is read
    // and the answer is whether the two can be compared with `op` at all. Evaluated,
    // it is the comparison of a search condition: an operand that is NULL makes every
    // operator false except the always-true code (so, with NOT pushed down to the
    // comparisons, a condition on NULL never selects a row). Dates compare as
    // timestamps, numbers numerically (exactly when both read as exact decimals),
    // T_CHAR and T_ALPHA as text padded with blanks (0 between two T_CHAR values),
    // with the collating table of the left value's table (else the right one's);
    // LIKE and NOT LIKE match text against a pattern (Like).
    std::int32_t Compare(StmtAttr& other, std::int32_t op, std::int32_t checkOnly);
    // Both values as timestamps under `op`; false when either is NULL or does not
    // convert (the always-true code still holds).
    std::int32_t TimeStampCompare(StmtAttr& other, std::int32_t op);
    // Three-way order for key ranges and sorting: negative, 0 or positive. NULL is
    // below every value and equal to NULL. Numeric keys of all 0xFF bytes (COBOL
    // HIGH-VALUES) are above every number and equal to each other, for the formats in
    // which all 0xFF bytes are no valid number (not signed binary, native or SQL
    // integers, where they are -1 or a valid maximum). Mismatched types report an
    // internal error and give 0.
    int IndexCompare(StmtAttr& other);

    // Aggregation: called on the accumulating value (its `kind` is the aggregate,
    // tokens::kSum ...) once per row of a group with rowNumber 1, 2, ...; rowNumber 1
    // starts a new group. The value holds the group's result after every call.
    //   COUNT: the rows whose source is not NULL.
    //   MIN, MAX: the least / greatest non-NULL source (Compare); NULL when none.
    //   SUM: the sum of the non-NULL sources; NULL when there are none.
    //   AVG: SUM divided by the number of non-NULL sources; NULL when there are none.
    // SUM and AVG add exactly (ExactDecimal) while every source reads as an exact
    // decimal (ToExact) and the sum stays within 38 digits; from the first source that
    // does not, or the first overflow, the group continues in doubles. The result is
    // stored with FromExact (or FromDouble). AVG's exact quotient is rounded half away
    // from zero once, to the accumulator's scale when it has a decimal or integer
    // storage format; an accumulator of a floating type gets sum / count in doubles.
    // Which storage gives exact results: see AggregateColumn.
    void Aggregate(std::uint32_t rowNumber, StmtAttr& source);
    // Aggregate in two steps, for callers that read the result only once per group:
    // Accumulate takes a row into the group's running state (MIN and MAX store their
    // value as they go; COUNT, SUM and AVG do not), StoreAggregate stores the result
    // of the rows taken so far (what Aggregate would hold after the last of them).
    void Accumulate(std::uint32_t rowNumber, StmtAttr& source);
    void StoreAggregate();

    // The storage an accumulator needs so that SUM and AVG keep their exact results,
    // for an argument column `argument`: for an argument of an exact storage format
    // (ToExact) without a date mask, a signed T_PACKED of 38 digits with the
    // argument's scale (SUM) or the argument's scale + 6, at most 18 unless the
    // argument's is larger (AVG); otherwise, and for COUNT, a T_SQLDOUBLE. MIN and MAX
    // keep the argument's own column. Sets type, digits, scale and sign of `out`.
    static void AggregateColumn(std::int32_t kind, const Attribute& argument, Attribute& out);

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
    // FromAttr into a decimal field (no date mask) straight from a scaled integer
    // of the same scale: 0 or -1 as the text would give, or 1, the value untouched,
    // when the source does not read so (the text decides).
    std::int32_t fromScaled(StmtAttr& source);
    std::int32_t storeInteger(std::int64_t v);
    std::int32_t storeFloating(double v);
    std::int32_t copyChars(const char* src, std::int32_t n);

    // Running state of SUM and AVG within a group (Aggregate).
    struct AggregateState {
        values::ExactDecimal exactSum;
        double doubleSum = 0;
        std::int64_t count = 0; // non-NULL sources so far
        bool exact = true;      // exactSum holds the sum; otherwise doubleSum does
    };

    AggregateState aggregateState;
    // A number literal in a floating column also keeps the exact decimal of its text
    // (parsed once by FromLiteral), so that ToExact can compare it exactly with
    // decimal columns. Valid while `literalExact` is set and the stored double is
    // still `literalDouble`; every store of another value clears it.
    values::ExactDecimal literalDecimal;
    double literalDouble = 0;
    bool literalExact = false;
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

// Whether `left op right` holds for two numbers, compared exactly when both read as
// exact decimals and as doubles otherwise; a NULL operand makes it false (the
// always-true code still holds). 1 or 0.
std::int32_t NumberCompare(StmtAttr& left, std::int32_t op, StmtAttr& right);

// Three-way order of two values read as timestamps; NULL or not convertible is
// lowest (two such are equal). Otherwise the first differing field decides.
int TimeStampDiff(StmtAttr& left, StmtAttr& right);

// One step of a double aggregate: `value` in is the row's value v and out the new
// result, `current` the result so far x (kDoubleNull stands for NULL), `count` the
// number of non-NULL values including v. SUM: x + v; AVG: the running mean
// (x * (count - 1) + v) / count over the non-NULL values; a NULL v leaves x, a NULL x
// gives v. Any other kind is an internal error that leaves `value`.
void CalcAggregate(std::int32_t kind, double current, double& value, std::int64_t count);
