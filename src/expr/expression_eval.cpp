// Expression: the type check of the postfix list and its evaluation.
#include <cstring>

#include "base/perror.h"
#include "dict/attribute.h"
#include "dict/data_base.h"
#include "diag/errors.h"
#include "expr/expression.h"
#include "expr/scalar_functions.h"
#include "values/stmt_attr.h"

namespace {

// The type of a value for verify: numeric, string or unknown.
std::int32_t typeOf(const Attribute& column)
{
    if (column.IsNumeric())
        return ExprItem::Number;
    if (column.type == T_UNKNOWN)
        return ExprItem::Empty;
    return ExprItem::String;
}

bool fits(ArgKind kind, std::int32_t type)
{
    switch (kind) {
    case ArgKind::Numeric: return type == ExprItem::Number;
    case ArgKind::String: return type == ExprItem::String;
    case ArgKind::NotString: return type != ExprItem::String;
    case ArgKind::Any: return true;
    }
    return false;
}

void corrupted(const char* what)
{
    PString text = PString("Corrupted expression near '") + what + "'";
    PError::InternalError(text.gets());
}

bool isArithmetic(std::int32_t op)
{
    return op == '*' || op == '+' || op == '-' || op == '/';
}

// Pushes a value's current contents: numeric columns as numbers, everything
// else as the text of its storage (never past the value's buffer).
void pushValue(ExprItem& slot, StmtAttr& value)
{
    const Attribute& column = *value.column;
    if (column.IsNumeric()) {
        double x = kNumericNull;
        std::int32_t length = -1;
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
    if (value.ToChar(text, length) != 0 || length < 0 || text == nullptr)
        slot.setView("", 0);
    else
        slot.setView(text, length);
}

} // namespace

std::int32_t Expression::verify(std::int32_t& numeric)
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
            types.push_back(typeOf(*item->value->column));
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
            continue;
        }
        const std::size_t first = types.size() - arity;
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

void Expression::compile()
{
    program.clear();
    conditionalColumns.clear();
    usesClock = false;
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next) {
        auto* item = static_cast<StackItem*>(node->object);
        program.push_back(Step {item->op, item->value});
        if (item->op == K_CURRENT_TIMESTAMP || item->op == K_CURRENT_TIMESTAMP_28)
            usesClock = true;
    }
    stack.assign(program.size(), ExprItem {});
    for (PListItem* node = columns.FirstItem(); node != nullptr; node = node->next) {
        auto* column = static_cast<StmtAttr*>(node->object);
        if (column->column->condition > 0)
            conditionalColumns.push_back(column);
    }
}

StmtAttr* Expression::getValueUpdated()
{
    if (parser != nullptr) {
        for (StmtAttr* column : conditionalColumns) {
            if (!parser->FieldExists(*column)) {
                value->nullFlag = 1;
                return value;
            }
        }
    }
    if (program.size() > 1)
        Eval();
    return value;
}

void Expression::Eval()
{
    if (value == nullptr || program.empty())
        return;
    FunctionContext context;
    if (usesClock) {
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
            pushValue(stack[top++], *step.value);
            continue;
        }
        const std::int32_t op = step.op & ~kSwapBit;
        if (isArithmetic(op)) {
            if (top < 2) {
                corrupted(ToPString(step.op).gets());
                return;
            }
            const double upper = ItemNumber(stack[top - 1]);
            const double lower = ItemNumber(stack[top - 2]);
            const bool swapped = (step.op & kSwapBit) != 0;
            --top;
            stack[top - 1].setNumber(
                swapped ? Arithmetic(op, upper, lower) : Arithmetic(op, lower, upper));
            continue;
        }
        const FunctionSignature* signature = SignatureOf(op);
        const auto arity = signature != nullptr ? static_cast<std::size_t>(signature->arity) : 0;
        if (signature == nullptr || top < arity) {
            corrupted(ToPString(step.op).gets());
            return;
        }
        ExprItem* args = &stack[top - arity];
        EvalFunction(op, args, args[0], context);
        top -= arity - 1;
    }
    if (top != 1) {
        PrintError(ERR_UNKNOWN, "Corrupted expression stack");
        return;
    }
    ExprItem& result = stack[0];
    if (result.type == ExprItem::Number) {
        if (result.number == kNumericNull)
            value->setNullBuffer();
        else
            value->FromDouble(result.number);
    } else if (result.type == ExprItem::String) {
        ItemOwnText(result);
        value->FromString(result.store.c_str());
    } else {
        value->setNullBuffer();
    }
}
