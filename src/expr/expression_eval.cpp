// Expression: the type check of the postfix list and its evaluation.
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/perror.h"
#include "dict/attribute.h"
#include "dict/data_base.h"
#include "diag/errors.h"
#include "expr/expression.h"
#include "expr/scalar_functions.h"
#include "values/field_shape.h"
#include "values/stmt_attr.h"

namespace {

// The type of a value for verify: numeric, string or unknown.
std::int32_t typeOf(const Attribute& column)
{
    // IsNumeric is tested first, so a numeric column is a Number whatever its type code; only a
    // non-numeric column of type T_UNKNOWN is Empty, and fits() accepts that for any argument.
    if (column.IsNumeric())
        return ExprItem::Number;
    if (column.type == T_UNKNOWN)
        return ExprItem::Empty;
    return ExprItem::String;
}

// Whether an operand type of the simulated stack is accepted by one argument slot of a function
// signature; NotString accepts every type except String.
bool fits(ArgKind kind, std::int32_t type)
{
    // A value of no type yet (a parameter marker) fits any argument: the
    // statement verifies its expressions again at execution.
    if (type == ExprItem::Empty)
        return true;
    switch (kind) {
    case ArgKind::Numeric: return type == ExprItem::Number;
    case ArgKind::String: return type == ExprItem::String;
    case ArgKind::NotString: return type != ExprItem::String;
    case ArgKind::Any: return true;
    }
    // Reached only for a kind value outside the four enumerators; such a slot accepts nothing.
    return false;
}

// Reports, as an internal error, an inconsistent postfix list near the named operand or operator;
// each caller decides whether to stop.
void corrupted(const char* what)
{
    PString text = PString("Corrupted expression near '") + what + "'";
    PError::InternalError(text.gets());
}

// Expects op with kSwapBit already cleared, as compile passes it; these four operators take Eval's
// two-operand path instead of EvalFunction.
bool isArithmetic(std::int32_t op)
{
    return op == '*' || op == '+' || op == '-' || op == '/';
}

// Column shapes and computed results stay exact only up to the decimal type's own digit limit.
constexpr std::int32_t kMaxExactDigits = values::ExactDecimal::kMaxDigits;
// Number literals are held to a tighter limit than columns.
constexpr std::int32_t kMaxExactLiteral = 18;

// The digits and scale of a decimal number literal, false when it is no plain
// decimal of at most 18 digits.
bool literalShape(
    const PString& text, values::ExactDecimal& value, std::int32_t& digits, std::int32_t& scale)
{
    // The view gets an explicit length, so Parse does not depend on a terminator in the text.
    const std::string_view view(text.gets(), static_cast<std::size_t>(text.length()));
    if (!values::ExactDecimal::Parse(view, value))
        return false;
    scale = value.Scale();
    digits = value.DigitCount();
    // Digits is raised to at least scale, so that digits - scale, the integer part that
    // exactShape's addition rule uses, is never negative.
    if (digits < scale)
        digits = scale;
    return digits <= kMaxExactLiteral;
}

// True when a column is read exactly: decimal storage of at most 38 digits.
bool columnShape(const Attribute& column, std::int32_t& digits, std::int32_t& scale)
{
    // Only numeric columns with decimal storage can be exact; floating columns always take the
    // double path.
    if (!column.IsNumeric() || !IsDecimalStorage(column.type))
        return false;
    digits = column.digits;
    scale = column.scale;
    // Metadata with a negative scale, zero digits, too many digits or a scale above digits makes
    // the column inexact, and exactShape then answers false.
    return scale >= 0 && digits >= 1 && digits <= kMaxExactDigits && scale <= digits;
}

// Pushes a value's current contents: numeric columns as numbers, everything
// else as the text of its storage (never past the value's buffer).
void pushValue(ExprItem& slot, StmtAttr& value)
{
    // value.column must not be null; every branch below reads its type.
    const Attribute& column = *value.column;
    if (column.IsNumeric()) {
        if (IsDecimalStorage(column.type)) {
            values::ExactDecimal exact;
            std::int32_t length = -1;
            // A nonzero result from ToExact falls through to the double read below; a negative
            // length means NULL and is pushed as the kNumericNull number.
            if (value.ToExact(exact, length) == 0) {
                if (length < 0)
                    slot.setNumber(kNumericNull);
                else
                    slot.setExact(exact);
                return;
            }
        }
        double x = kNumericNull;
        std::int32_t length = -1;
        // nullFlag, which getValueUpdated sets for fields missing from the record, a failed
        // conversion and a negative length all give kNumericNull.
        if (value.nullFlag || value.ToDouble(x, length) != 0 || length < 0)
            x = kNumericNull;
        slot.setNumber(x);
        return;
    }
    if (column.type == T_UNKNOWN || value.nullFlag || value.data == nullptr || value.isNull()) {
        slot.setView("", 0);
        return;
    }
    if (column.type == T_ALPHA || column.type == T_CHAR) {
        // The length is the smaller of the declared width and the buffer, never negative, then cut
        // at the first zero byte. For example, digits 10 and a buffer of 8 give 8; a zero at byte
        // 3 then gives 3.
        std::int32_t n = column.digits < value.bufferSize() ? column.digits : value.bufferSize();
        if (n < 0)
            n = 0;
        const char* bytes = reinterpret_cast<const char*>(value.data);
        const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(n));
        if (zero != nullptr)
            n = static_cast<std::int32_t>(static_cast<const char*>(zero) - bytes);
        slot.setView(bytes, n);
        return;
    }
    // A date kept in a numeric storage format: its text.
    const char* text = nullptr;
    std::int32_t length = -1;
    // A failed conversion, a negative length or a null text pointer all push an empty view.
    if (value.ToChar(text, length) != 0 || length < 0 || text == nullptr)
        slot.setView("", 0);
    else
        slot.setView(text, length);
}

// Stores a double; into a decimal column only when its integer positions hold
// it (the encoders would drop high-order digits), else NULL.
void storeNumber(StmtAttr& value, double x)
{
    const Attribute& column = *value.column;
    // kNumericNull is a sentinel value compared exactly; it becomes a NULL buffer, not a number.
    if (x == kNumericNull) {
        value.setNullBuffer();
        return;
    }
    if (IsDecimalStorage(column.type)) {
        // The integer positions are digits minus a positive scale. For example, digits 5 and scale
        // 2 give 3, so 999.99 is stored but 1000 becomes NULL because 1000 >= 10^3.
        const int integerDigits = column.digits - (column.scale > 0 ? column.scale : 0);
        if (integerDigits < 0 || std::fabs(x) >= std::pow(10.0, integerDigits)) {
            value.setNullBuffer();
            return;
        }
    }
    // Columns without decimal storage take the double without a range check here.
    value.FromDouble(x);
}

} // namespace

// Walks the postfix list with a stack of shapes to predict whether the whole expression can be
// computed exactly, and with what digits and scale. Operands are exact only as owned number
// literals or as exact decimal columns; only binary +, - and * keep exactness. Division, every
// other function and any result over the digit limit make the shape inexact.
bool Expression::exactShape(std::int32_t& digits, std::int32_t& scale) const
{
    struct Shape {
        bool exact;
        std::int32_t digits;
        std::int32_t scale;
    };
    std::vector<Shape> shapes;
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next) {
        const auto* item = static_cast<const StackItem*>(node->object);
        if (item->op == 0) {
            Shape shape {false, 0, 0};
            // Owned NUMBER items are literals written in the statement; every other operand is
            // judged by its column.
            if (item->value != nullptr && item->owned && item->value->kind == NUMBER) {
                values::ExactDecimal literal;
                shape.exact = literalShape(item->value->name, literal, shape.digits, shape.scale);
            } else if (item->value != nullptr) {
                shape.exact = columnShape(*item->value->column, shape.digits, shape.scale);
            }
            shapes.push_back(shape);
            continue;
        }
        const FunctionSignature* signature = SignatureOf(item->op);
        const auto arity = signature != nullptr ? static_cast<std::size_t>(signature->arity) : 0;
        // An unknown operator or a stack too short for its arity makes the shape unknown, so the
        // answer is false.
        if (signature == nullptr || shapes.size() < arity)
            return false;
        const std::int32_t op = item->op & ~kSwapBit;
        Shape result {false, 0, 0};
        if (arity == 2 && (op == '+' || op == '-' || op == '*')) {
            const Shape& a = shapes[shapes.size() - 2];
            const Shape& b = shapes[shapes.size() - 1];
            if (a.exact && b.exact) {
                if (op == '*') {
                    // A product adds digits and scales. For example, (5,2) * (3,1) gives (8,3).
                    result = {true, a.digits + b.digits, a.scale + b.scale};
                } else {
                    // A sum or difference takes the larger scale and the larger integer part plus
                    // one position for a carry. For example, (5,2) + (4,0): s = 2, ia = 3, ib = 4,
                    // result (7,2).
                    const std::int32_t s = a.scale > b.scale ? a.scale : b.scale;
                    const std::int32_t ia = a.digits - a.scale;
                    const std::int32_t ib = b.digits - b.scale;
                    result = {true, (ia > ib ? ia : ib) + s + 1, s};
                }
                result.exact = result.digits <= kMaxExactDigits;
            }
        }
        // The operator's arguments are replaced by its single result shape, as Eval does with
        // values.
        shapes.resize(shapes.size() - arity);
        shapes.push_back(result);
    }
    // Only a list that reduces to exactly one exact shape gives a result; otherwise digits and
    // scale are left untouched.
    if (shapes.size() != 1 || !shapes[0].exact)
        return false;
    digits = shapes[0].digits;
    scale = shapes[0].scale;
    return true;
}

// Type-checks the postfix list by simulating a stack of types. With markersOpen, parameter markers
// count as Empty and fit any argument. Returns 0 and sets numeric to 0 only when the final type is
// String; an Empty or Number result gives 1.
std::int32_t Expression::verify(std::int32_t& numeric, bool markersOpen)
{
    std::vector<std::int32_t> types;
    types.reserve(static_cast<std::size_t>(items.Count()));
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next) {
        auto* item = static_cast<StackItem*>(node->object);
        if (item->op == 0) {
            if (item->value == nullptr) {
                corrupted("operand");
                return -1;
            }
            types.push_back(
                markersOpen && item->marker != 0 ? ExprItem::Empty : typeOf(*item->value->column));
            continue;
        }
        const FunctionSignature* signature = SignatureOf(item->op);
        if (signature == nullptr) {
            corrupted(ToPString(item->op).gets());
            return -1;
        }
        const auto arity = static_cast<std::size_t>(signature->arity);
        if (types.size() < arity) {
            corrupted(ToPString(item->op).gets());
            // Underflow is reported, and the loop goes on to the next item without changing the
            // type stack.
            continue;
        }
        const std::size_t first = types.size() - arity;
        // Arguments are checked from the deepest slot, which is the first argument; the first
        // misfit returns the signature's own message.
        for (std::size_t i = 0; i < arity; ++i) {
            if (!fits(signature->args[i], types[first + i]))
                return syntax(signature->message);
        }
        types.resize(first);
        types.push_back(signature->result);
    }
    if (types.size() != 1) {
        PrintError(ERR_UNKNOWN, "Corrupted expression stack");
        return -1;
    }
    numeric = types[0] == ExprItem::String ? 0 : 1;
    return 0;
}

// Flattens the postfix list into program, parses owned number literals once, and sizes stack to
// program.size(). Each step pushes at most one value, so Eval never outruns stack. compile must
// run before Eval, and again after items or columns change.
void Expression::compile()
{
    program.clear();
    conditionalColumns.clear();
    usesClock = false;
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next) {
        auto* item = static_cast<StackItem*>(node->object);
        Step step;
        step.op = item->op;
        step.value = item->value;
        if (item->op != 0) {
            const FunctionSignature* signature = SignatureOf(item->op);
            // An unknown operator gets arity 0, which Eval reports as corruption.
            step.arity = signature != nullptr ? signature->arity : 0;
            step.arithmetic = isArithmetic(item->op & ~kSwapBit);
        }
        std::int32_t digits = 0;
        std::int32_t scale = 0;
        if (item->owned && item->value != nullptr && item->value->kind == NUMBER)
            step.constant = literalShape(item->value->name, step.exact, digits, scale);
        program.push_back(step);
        // Eval fetches the time only for programs that use a timestamp function.
        if (item->op == K_CURRENT_TIMESTAMP || item->op == K_CURRENT_TIMESTAMP_28)
            usesClock = true;
    }
    stack.assign(program.size(), ExprItem {});
    for (PListItem* node = columns.FirstItem(); node != nullptr; node = node->next) {
        auto* column = static_cast<StmtAttr*>(node->object);
        // Columns with a positive condition are kept, so getValueUpdated can check on each record
        // whether the field exists.
        if (column->column->condition > 0)
            conditionalColumns.push_back(column);
    }
}

StmtAttr* Expression::getValueUpdated()
{
    // A field that does not exist in the current record's type reads as NULL
    // for the rest of the record (the next record load clears the mark); the
    // expression is then evaluated as usual, so IFNULL over fields of two
    // record types gives the one that exists.
    if (parser != nullptr)
        for (StmtAttr* column : conditionalColumns)
            if (!parser->FieldExists(*column))
                column->nullFlag = 1;
    // A one-item program is returned as its own value without evaluation.
    if (program.size() > 1)
        Eval();
    return value;
}

void Expression::Eval()
{
    // A single item is its own value: nothing to compute (and a column must
    // not be written back into its record).
    if (value == nullptr || program.size() < 2)
        return;
    FunctionContext context;
    if (usesClock) {
        // The parser's statement time is used when there is a parser; otherwise the current wall
        // clock is used.
        context.now = parser != nullptr ? parser->StatementTime() : std::time(nullptr);
        if (dataBase != nullptr)
            context.julianBase = dataBase->julianBase;
    }
    std::size_t top = 0;
    for (const Step& step : program) {
        if (step.op == 0) {
            if (step.value == nullptr) {
                corrupted("operand");
                return;
            }
            if (step.constant)
                stack[top++].setExact(step.exact);
            else
                pushValue(stack[top++], *step.value);
            continue;
        }
        const std::int32_t op = step.op & ~kSwapBit;
        if (step.arithmetic) {
            if (top < 2) {
                corrupted(ToPString(step.op).gets());
                return;
            }
            // The swap bit means the operand on top is the left one. reduce sets it when the right
            // operand was emitted first.
            const bool swapped = (step.op & kSwapBit) != 0;
            const ExprItem& upperItem = stack[top - 1];
            const ExprItem& lowerItem = stack[top - 2];
            // Exact arithmetic is tried only for +, - and * on two exact values; division always
            // goes through doubles.
            if (upperItem.exact && lowerItem.exact && op != '/') {
                const values::ExactDecimal& left = swapped ? upperItem.decimal : lowerItem.decimal;
                const values::ExactDecimal& right = swapped ? lowerItem.decimal : upperItem.decimal;
                values::ExactDecimal exact;
                const bool fits = op == '+' ? values::ExactDecimal::Add(left, right, exact)
                    : op == '-'             ? values::ExactDecimal::Sub(left, right, exact)
                                            : values::ExactDecimal::Mul(left, right, exact);
                // If the exact result overflows, control falls through to the double computation
                // with the same operands.
                if (fits) {
                    --top;
                    stack[top - 1].setExact(exact);
                    continue;
                }
            }
            const double upper = ItemNumber(upperItem);
            const double lower = ItemNumber(lowerItem);
            --top;
            stack[top - 1].setNumber(
                swapped ? Arithmetic(op, upper, lower) : Arithmetic(op, lower, upper));
            continue;
        }
        const auto arity = static_cast<std::size_t>(step.arity);
        if (arity == 0 || top < arity) {
            corrupted(ToPString(step.op).gets());
            return;
        }
        // The arguments are the top arity slots with the first argument deepest; the result
        // replaces args[0]. For example, a 3-argument function at top 5 uses slots 2 to 4, writes
        // to 2, and leaves top at 3.
        ExprItem* args = &stack[top - arity];
        EvalFunction(op, args, args[0], context);
        top -= arity - 1;
    }
    // A well-formed program leaves exactly one value.
    if (top != 1) {
        PrintError(ERR_UNKNOWN, "Corrupted expression stack");
        return;
    }
    ExprItem& result = stack[0];
    if (result.type == ExprItem::Number && result.exact) {
        value->FromExact(result.decimal); // NULL when it does not fit
    } else if (result.type == ExprItem::Number) {
        // Doubles go through storeNumber, so a decimal column too small for the value gets NULL.
        storeNumber(*value, result.number);
    } else if (result.type == ExprItem::String) {
        // FromString reads result.store's c_str, which ItemOwnText fills from the result text.
        ItemOwnText(result);
        value->FromString(result.store.c_str());
    } else {
        // Any other result type, Empty included, writes NULL.
        value->setNullBuffer();
    }
}
