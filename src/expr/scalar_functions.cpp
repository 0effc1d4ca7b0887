// The scalar functions and arithmetic of expressions.
#include "expr/scalar_functions.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dates/date_mask.h"
#include "sql/toknum.h"
#include "values/decimal_text.h"

namespace {

constexpr std::int32_t N = ExprItem::Number;
constexpr std::int32_t S = ExprItem::String;
constexpr ArgKind AN = ArgKind::Numeric;
constexpr ArgKind AS = ArgKind::String;

const char kArith[] = "Invalid operands in arithmetic expression";
const char kNumFn[] = "Invalid argument in function";
const char kStrFn[] = "Invalid argument in string function";
const char kStrFnArgs[] = "Invalid arguments in string function";
const char kStrOps[] = "Invalid operands in string function";
const char kRound[] = "Invalid argument in ROUND/TRUNCATE";

// One row per code: the argument count, the kind each argument must have, the result type and the
// diagnostic when the arguments do not fit. SignatureOf scans it in order and returns the first
// row with a matching code. The two conversions carry no message.
const FunctionSignature signatures[] = {
    {'*', 2, {AN, AN}, N, kArith},
    {'+', 2, {AN, AN}, N, kArith},
    {'-', 2, {AN, AN}, N, kArith},
    {'/', 2, {AN, AN}, N, kArith},
    {K_ABS, 1, {AN}, N, kNumFn},
    {K_ACOS, 1, {AN}, N, kNumFn},
    {K_ASIN, 1, {AN}, N, kNumFn},
    {K_ATAN, 1, {AN}, N, kNumFn},
    {K_CEILING, 1, {AN}, N, kNumFn},
    {K_COS, 1, {AN}, N, kNumFn},
    {K_COT, 1, {AN}, N, kNumFn},
    {K_EXP, 1, {AN}, N, kNumFn},
    {K_FLOOR, 1, {AN}, N, kNumFn},
    {K_LOG, 1, {AN}, N, kNumFn},
    {K_LOG10, 1, {AN}, N, kNumFn},
    {K_SIGN, 1, {AN}, N, kNumFn},
    {K_SIN, 1, {AN}, N, kNumFn},
    {K_SQRT, 1, {AN}, N, kNumFn},
    {K_TAN, 1, {AN}, N, kNumFn},
    {K_ASCII, 1, {AS}, N, kStrFnArgs},
    {K_LENGTH, 1, {AS}, N, kStrFnArgs},
    {K_CHAR, 1, {ArgKind::NotString}, S, kStrFn},
    {K_SPACE, 1, {ArgKind::NotString}, S, kStrFn},
    {K_CURRENT_TIMESTAMP, 1, {AS}, S, kStrFn},
    {K_CURRENT_TIMESTAMP_28, 1, {AS}, S, kStrFn},
    {K_LCASE, 1, {AS}, S, kStrFn},
    {K_LOWER, 1, {AS}, S, kStrFn},
    {K_LTRIM, 1, {AS}, S, kStrFn},
    {K_RTRIM, 1, {AS}, S, kStrFn},
    {K_UCASE, 1, {AS}, S, kStrFn},
    {K_UPPER, 1, {AS}, S, kStrFn},
    {K_CONCAT, 2, {AS, AS}, S, kStrOps},
    {K_ROUND, 2, {AN, AN}, N, kRound},
    {K_TRUNCATE, 2, {AN, AN}, N, kRound},
    {K_LOCATE, 3, {AS, AS, AN}, N, kStrOps},
    {K_SUBSTRING, 3, {AS, AN, AN}, S, kStrOps},
    {CONVERT_CHAR, 1, {ArgKind::Any}, S, nullptr},
    {CONVERT_DOUBLE, 1, {ArgKind::Any}, N, nullptr},
};

// Infinity and NaN become the numeric NULL, so a result passed through here is finite or NULL; for
// example 1/0 in Arithmetic gives infinity and so NULL.
double finiteOrNull(double x)
{
    return std::isfinite(x) ? x : kNumericNull;
}

// The argument as a number: a string is read as a decimal number.
double numberOf(const ExprItem& item)
{
    // An exact number is read through its decimal value; otherwise the stored double is used.
    if (item.type == ExprItem::Number)
        return item.exact ? item.decimal.ToDouble() : item.number;
    // Only the first len characters are parsed, so the text needs no terminator. An empty string
    // gives 0, and any other type gives NULL.
    if (item.type == ExprItem::String && item.len > 0)
        return myAtof(item.text, static_cast<std::size_t>(item.len));
    return item.type == ExprItem::String ? 0.0 : kNumericNull;
}

// Makes the item a string: a number is printed with 36 significant digits (a
// NULL number becomes the empty string), nothing becomes the empty string.
void makeString(ExprItem& item)
{
    // A string with a negative length or no text becomes the empty view, so later code can read
    // len characters from text.
    if (item.type == ExprItem::String) {
        if (item.len < 0 || item.text == nullptr)
            item.setView("", 0);
        return;
    }
    if (item.type == ExprItem::Number && !item.isNull()) {
        char buffer[64];
        // A "%.36g" double fits in 64 bytes; n is the count of characters written, and exactly
        // those are copied into a fresh text of n characters.
        int n = std::snprintf(buffer, sizeof buffer, "%.36g", numberOf(item));
        std::memcpy(item.makeText(n), buffer, static_cast<std::size_t>(n));
        return;
    }
    item.setView("", 0);
}

// Moves the item's characters to the start of its own store.
void ownText(ExprItem& item)
{
    const char* begin = item.store.data();
    const std::int32_t n = item.len;
    // When text already points into store (its end included), the characters before it are erased
    // and the rest is cut to len in place. Assigning store from its own characters would overwrite
    // them. Otherwise the characters are copied in. Either way text ends at the start of store.
    if (item.text >= begin && item.text <= begin + item.store.size()) {
        const std::size_t offset = static_cast<std::size_t>(item.text - begin);
        item.store.erase(0, offset);
        item.store.resize(static_cast<std::size_t>(n));
    } else {
        item.store.assign(item.text, static_cast<std::size_t>(n));
    }
    item.text = item.store.data();
}

// The length up to the first NUL byte within len, or len when there is none; "ab\0cd" with len 5
// gives 2.
std::int32_t boundedLength(const ExprItem& item)
{
    const void* zero = std::memchr(item.text, 0, static_cast<std::size_t>(item.len));
    return zero == nullptr ? item.len
                           : static_cast<std::int32_t>(static_cast<const char*>(zero) - item.text);
}

// The 0-based start b = int(start - 1), kept within 0..length.
std::int32_t startOffset(double start, std::int32_t length)
{
    double b = start - 1;
    // The negated test also sends a NaN start to 0. Start 3.7 with length 10 gives b 2.7, which
    // becomes offset 2.
    if (!(b >= 0))
        return 0;
    if (b >= length)
        return length;
    return static_cast<std::int32_t>(b);
}

const double* powersOfTen()
{
    // The table holds 10^0 to 10^308, built once on the first call. 10^308 is the largest power of
    // ten a double holds finitely.
    static const double* table = [] {
        static double p[309];
        p[0] = 1;
        for (int i = 1; i < 309; ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    return table;
}

double scaled(double n, std::int32_t k, bool& beyond)
{
    beyond = false;
    // An exponent outside ±308 sets beyond and scales nothing. Otherwise k 2 turns 3.14159 into
    // 314.159, and k -2 divides by 100.
    if (k > 308 || k < -308) {
        beyond = true;
        return 0;
    }
    const double p = powersOfTen()[k < 0 ? -k : k];
    return k >= 0 ? n * p : n / p;
}

double unscaled(double f, std::int32_t k)
{
    // Undoes scaled for the same k, which must lie within ±308.
    const double p = powersOfTen()[k < 0 ? -k : k];
    return k >= 0 ? f / p : f * p;
}

void numericFunction(std::int32_t code, ExprItem& arg, ExprItem& result)
{
    const double x = numberOf(arg);
    // A NULL argument gives NULL without calling any math function.
    if (x == kNumericNull) {
        result.setNumber(kNumericNull);
        return;
    }
    double y = 0;
    switch (code) {
    case K_ABS: y = std::fabs(x); break;
    case K_ACOS: y = std::acos(x); break;
    case K_ASIN: y = std::asin(x); break;
    case K_ATAN: y = std::atan(x); break;
    case K_CEILING: y = std::ceil(x); break;
    case K_COS: y = std::cos(x); break;
    case K_COT: y = 1 / std::tan(x); break;
    case K_EXP: y = std::exp(x); break;
    case K_FLOOR: y = std::floor(x); break;
    case K_LOG: y = std::log(x); break;
    case K_LOG10: y = std::log10(x); break;
    case K_SIGN: y = x < 0 ? -1 : x > 0 ? 1 : 0; break;
    case K_SIN: y = std::sin(x); break;
    case K_SQRT: y = std::sqrt(x); break;
    case K_TAN: y = std::tan(x); break;
    default: y = kNumericNull; break;
    }
    // Domain errors such as sqrt(-1) (NaN) or log(0) (-infinity) become NULL. So does a code with
    // no case here.
    result.setNumber(finiteOrNull(y));
}

// Returns the 1-based position of args[0] in args[1], searching from position args[2], or 0 when
// it is not found. Both strings are cut at their first NUL. An empty needle gives the start
// itself. For LOCATE('b','abcb',3): b is 2, 'c' fails at i 2 and 'b' matches at i 3, giving 4.
void locate(ExprItem* args, ExprItem& result)
{
    makeString(args[0]);
    makeString(args[1]);
    const std::int32_t n1 = boundedLength(args[0]);
    const std::int32_t n2 = boundedLength(args[1]);
    const std::int32_t b = startOffset(numberOf(args[2]), n2);
    std::int32_t found = 0;
    if (n1 == 0) {
        found = b + 1;
    } else {
        // The loop stops once the rest of the haystack is shorter than the needle.
        for (std::int32_t i = b; i + n1 <= n2; ++i) {
            if (std::memcmp(args[1].text + i, args[0].text, static_cast<std::size_t>(n1)) == 0) {
                found = i + 1;
                break;
            }
        }
    }
    result.setNumber(found);
}

void substring(ExprItem* args, ExprItem& result)
{
    makeString(args[0]);
    const double count = numberOf(args[2]);
    const std::int32_t length = args[0].len;
    const std::int32_t b = startOffset(numberOf(args[1]), length);
    // The rest of the string is kept unless start plus count stays within the length. A NaN count
    // fails that test and also keeps the rest. SUBSTRING('hello',2,3): b 1, 1+3 <= 5, so n 3 and
    // the result is "ell". SUBSTRING('hello',4,10): 3+10 > 5, so n 2 and the result is "lo".
    std::int32_t n = length - b;
    if (b + count <= length)
        n = count > 0 ? ClampToInt(count) : 0;
    if (n > length - b)
        n = length - b;
    const char* from = args[0].text + b;
    // When result is args[0], only text and len move, so the characters stay in the same item's
    // store.
    if (&result == &args[0]) {
        result.text = from;
        result.len = n;
    } else {
        result.setView(from, n);
    }
}

void currentTimestamp(ExprItem& arg, ExprItem& result, const FunctionContext& ctx, bool minus28)
{
    makeString(arg);
    // The mask is cut at its first NUL and copied, so it can be passed as a C string. The _28 form
    // passes -28 to CurrentTime.
    const std::string mask(arg.text, static_cast<std::size_t>(boundedLength(arg)));
    const std::string text = CurrentTime(ctx.now, mask.c_str(), ctx.julianBase, minus28 ? -28 : 0);
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    std::memcpy(result.makeText(n), text.data(), text.size());
}

} // namespace

double ItemNumber(const ExprItem& item)
{
    return numberOf(item);
}

void ItemToString(ExprItem& item)
{
    makeString(item);
}

void ItemOwnText(ExprItem& item)
{
    // makeString runs first, so a number or an empty item has characters to move.
    makeString(item);
    ownText(item);
}

const FunctionSignature* SignatureOf(std::int32_t code)
{
    // Removing 128, the swap bit, lets the swapped operators share the rows of the plain ones.
    if (code == SWAPPED_MUL || code == SWAPPED_ADD || code == SWAPPED_SUB || code == SWAPPED_DIV)
        code -= 128;
    for (const FunctionSignature& signature : signatures) {
        if (signature.code == code)
            return &signature;
    }
    return nullptr;
}

std::int32_t FunctionArity(std::int32_t code)
{
    // Codes outside the keyword range K_ABS..K_WHERE give 0 without a table search.
    if (code < K_ABS || code > K_WHERE)
        return 0;
    const FunctionSignature* signature = SignatureOf(code);
    return signature != nullptr ? signature->arity : 0;
}

std::int32_t ClampToInt(double x)
{
    // Only NaN fails x == x. Out-of-range values clamp: 3e9 gives 2147483647.
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

double Arithmetic(std::int32_t op, double left, double right)
{
    // A NULL operand gives NULL; an unknown op also gives NULL, and an overflowing result becomes
    // NULL.
    if (left == kNumericNull || right == kNumericNull)
        return kNumericNull;
    double y = 0;
    switch (op) {
    case '*': y = left * right; break;
    case '+': y = left + right; break;
    case '-': y = left - right; break;
    case '/': y = left / right; break;
    default: return kNumericNull;
    }
    return finiteOrNull(y);
}

double RoundTo(double n, double places)
{
    // ROUND rounds a half up, towards +infinity: 1.25 to 1 place gives y 12.5, floor 12, then 13,
    // so 1.3; -1.25 gives floor -13, fraction 0.5, so -12, which is -1.2.
    if (n == kNumericNull || places == kNumericNull || !std::isfinite(n))
        return kNumericNull;
    const std::int32_t k = ClampToInt(places);
    bool beyond = false;
    const double y = scaled(n, k, beyond);
    // Beyond ±308 places, a positive count keeps n and a negative count gives 0.
    if (beyond)
        return k > 0 ? n : 0.0;
    // Here scaling overflowed to infinity.
    if (!std::isfinite(y))
        return n; // more places than a double holds: nothing to round
    double f = std::floor(y);
    if (y - f >= 0.5)
        f += 1;
    return finiteOrNull(unscaled(f, k));
}

double TruncateTo(double n, double places)
{
    if (n == kNumericNull || places == kNumericNull || !std::isfinite(n))
        return kNumericNull;
    const std::int32_t k = ClampToInt(places);
    bool beyond = false;
    double y = scaled(n, k, beyond);
    if (beyond)
        return k > 0 ? n : 0.0;
    if (!std::isfinite(y))
        return n;
    // A product such as 0.29 * 100 lands just below the integer it stands for.
    const double nearest = std::nearbyint(y);
    // The snap tolerates about four units of relative rounding error. Thus 0.29 to 2 places
    // truncates 29, not 28.
    if (std::fabs(y - nearest) <= std::fabs(y) * 4 * DBL_EPSILON)
        y = nearest;
    return finiteOrNull(unscaled(std::trunc(y), k));
}

void EvalFunction(std::int32_t code, ExprItem* args, ExprItem& result, const FunctionContext& ctx)
{
    switch (code) {
    // Both arguments are read as numbers, so numeric strings are accepted.
    case K_ROUND: result.setNumber(RoundTo(numberOf(args[0]), numberOf(args[1]))); return;
    case K_TRUNCATE: result.setNumber(TruncateTo(numberOf(args[0]), numberOf(args[1]))); return;
    case K_ASCII:
        makeString(args[0]);
        // The first byte is read as a signed char, so a byte above 127 gives a negative code. An
        // empty string gives 0.
        result.setNumber(args[0].len > 0 ? static_cast<signed char>(args[0].text[0]) : 0);
        return;
    case K_LENGTH:
        makeString(args[0]);
        // LENGTH counts all len characters, including NUL bytes.
        result.setNumber(args[0].len);
        return;
    case K_LOCATE: locate(args, result); return;
    case K_SUBSTRING: substring(args, result); return;
    case K_CHAR: {
        const std::int32_t c = ClampToInt(numberOf(args[0]));
        // Only the low 8 bits are kept: 321 gives character 65.
        result.makeText(1)[0] = static_cast<char>(c & 0xff);
        return;
    }
    case K_SPACE: {
        std::int32_t n = ClampToInt(numberOf(args[0]));
        // The count is kept within 0..kMaxStringResult.
        n = n < 0 ? 0 : n > kMaxStringResult ? kMaxStringResult : n;
        std::memset(result.makeText(n), ' ', static_cast<std::size_t>(n));
        return;
    }
    case K_CONCAT: {
        makeString(args[0]);
        makeString(args[1]);
        ExprItem& left = args[0];
        // The left text is cut at its first NUL and moved into its own store before the right side
        // is appended.
        left.len = boundedLength(left);
        ownText(left);
        std::int32_t room = kMaxStringResult - left.len;
        // At most room characters are appended, so the result never grows past kMaxStringResult
        // through the append. With a 250-character left side, 5 of a 10-character right side are
        // added. A left side already longer than the limit gets nothing.
        std::int32_t add = args[1].len < room ? args[1].len : (room > 0 ? room : 0);
        left.store.append(args[1].text, static_cast<std::size_t>(add));
        // text is re-read because append may reallocate the store.
        left.text = left.store.data();
        left.len = static_cast<std::int32_t>(left.store.size());
        if (&result != &left)
            result.setView(left.text, left.len);
        return;
    }
    case K_LCASE:
    case K_LOWER:
    case K_UCASE:
    case K_UPPER: {
        makeString(args[0]);
        // The case change works on args[0]'s own store, so any string the item only viewed is left
        // unchanged. The unsigned char cast keeps toupper and tolower within their defined range.
        ownText(args[0]);
        const bool upper = code == K_UCASE || code == K_UPPER;
        for (char& c : args[0].store)
            c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        args[0].text = args[0].store.data();
        if (&result != &args[0])
            result.setView(args[0].text, args[0].len);
        return;
    }
    case K_LTRIM:
    case K_RTRIM: {
        makeString(args[0]);
        const char* t = args[0].text;
        std::int32_t n = args[0].len;
        // Only the space character is trimmed. The view narrows in place, and no characters are
        // copied.
        if (code == K_LTRIM) {
            while (n > 0 && *t == ' ') {
                ++t;
                --n;
            }
        } else {
            while (n > 0 && t[n - 1] == ' ')
                --n;
        }
        args[0].text = t;
        args[0].len = n;
        if (&result != &args[0])
            result.setView(t, n);
        return;
    }
    case K_CURRENT_TIMESTAMP:
    case K_CURRENT_TIMESTAMP_28:
        currentTimestamp(args[0], result, ctx, code == K_CURRENT_TIMESTAMP_28);
        return;
    case CONVERT_CHAR:
        makeString(args[0]);
        if (&result != &args[0])
            result.setView(args[0].text, args[0].len);
        return;
    // A non-finite number becomes NULL, and a non-numeric string reads as its parsed value.
    case CONVERT_DOUBLE: result.setNumber(finiteOrNull(numberOf(args[0]))); return;
    // Every other code goes to numericFunction, which gives NULL for a code it does not know.
    default: numericFunction(code, args[0], result); return;
    }
}
