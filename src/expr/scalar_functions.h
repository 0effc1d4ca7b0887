// The scalar functions and operators of expressions: their argument counts and
// types (for parsing and verify), and their evaluation on ExprItem slots.
#pragma once

#include <cstdint>
#include <ctime>

#include "expr/expr_item.h"

// What an argument must be, for verify.
enum class ArgKind : std::int32_t { Numeric, String, NotString, Any };

struct FunctionSignature {
    std::int32_t code;
    std::int32_t arity;
    ArgKind args[3];
    std::int32_t result; // ExprItem::Number or ExprItem::String
    const char* message; // diagnostic when the arguments do not fit
};

// The signature of a scalar function keyword, an arithmetic operator (with or
// without the swap bit) or a conversion; null for any other code.
const FunctionSignature* SignatureOf(std::int32_t code);
// The argument count of a scalar function keyword written with parentheses,
// 0 for any other code (operators and conversions included).
std::int32_t FunctionArity(std::int32_t code);

// Longest string a function makes (SPACE, CONCAT): the longest literal.
inline constexpr std::int32_t kMaxStringResult = 255;

// What the functions need from outside: the statement's time and the
// connection's Julian base for CURRENT_TIMESTAMP.
struct FunctionContext {
    std::time_t now = 0;
    std::int32_t julianBase = 6;
};

// Evaluates function `code` (no swap bit) on `args` (arity slots, first
// argument first) into `result`, which may be args[0]. A non-finite number
// becomes the numeric NULL.
void EvalFunction(std::int32_t code, ExprItem* args, ExprItem& result, const FunctionContext& ctx);

// Arithmetic of two numbers with NULL propagation; a non-finite result is NULL.
double Arithmetic(std::int32_t op, double left, double right);

// int() of a double, clamped to the 32-bit range (NaN gives 0).
std::int32_t ClampToInt(double x);

// ROUND and TRUNCATE (towards zero) of n to k decimal places.
double RoundTo(double n, double places);
double TruncateTo(double n, double places);

// The item as a number: a string is read as a decimal number, nothing is NULL.
double ItemNumber(const ExprItem& item);
// Makes the item a string (a number printed with 36 significant digits, a
// NULL number or nothing the empty string).
void ItemToString(ExprItem& item);
// Moves the item's string into its own store, terminated.
void ItemOwnText(ExprItem& item);
