// Expression: construction, the result and accumulator values, copying and
// ownership.
#include "expr/expression.h"

#include <string>

#include "base/perror.h"
#include "dict/attribute.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "sql/token.h"
#include "values/stmt_attr.h"

// Only owned values, the literals, are deleted; columns and parameters stay with the statement.
StackItem::~StackItem()
{
    if (owned)
        delete value;
}

namespace {

// The opening of the printed name of an aggregate; null for any other token.
const char* aggregateName(toknum aggregate)
{
    switch (aggregate) {
    case K_AVG: return "avg(";
    case K_COUNT: return "count(";
    case K_MAX: return "max(";
    case K_MIN: return "min(";
    case K_SUM: return "sum(";
    default: return nullptr;
    }
}

} // namespace

Expression::Expression(ExprScope& scope, Lex& lex_, ExprResolver resolver_, bool aggregatesAllowed_)
    : parser(&scope), aggregatesAllowed(aggregatesAllowed_ ? 1 : 0), resolver(resolver_),
      dataBase(scope.ScopeDataBase()), lex(&lex_)
{
    // Start reads tokens through lex; the lexer is dropped afterwards and finish runs only after a
    // clean parse, so a failed parse leaves valid at 0.
    const std::int32_t started = Start();
    lex = nullptr;
    if (started == 0)
        finish();
}

Expression::Expression(ExprScope* scope, StmtAttr* column)
    : valid(1), parser(scope), value(column), aggregateValue(column)
{
    dataBase = scope != nullptr ? scope->ScopeDataBase() : nullptr;
    // The column is borrowed, and value equals aggregateValue with ownsValue false, so the
    // destructor frees neither.
    items.AddItem(new StackItem(column, false));
    if (column != nullptr) {
        name = column->name;
        // Only a column of a table instance enters columns, which getHighestStmtRelOrder reads; a
        // parameter or literal does not.
        if (column->stmtRel != nullptr)
            columns.AddItem(column);
    }
    compile();
}

Expression::Expression(DataBase* dataBase_, const Token& literal) : valid(1), dataBase(dataBase_)
{
    StmtAttr* literalValue = newLiteral(literal);
    // The item owns the literal; value and aggregateValue only point at it.
    items.AddItem(new StackItem(literalValue, true));
    value = aggregateValue = literalValue;
    name = literalValue->name;
    compile();
}

Expression::Expression(const Expression& other)
    : PObject(other), name(other.name), valid(other.valid), parser(other.parser),
      aggregate(other.aggregate), aggregatesAllowed(other.aggregatesAllowed),
      resolver(other.resolver), dataBase(other.dataBase), aliased(other.aliased)
{
    // items is a list; walk the source's nodes without moving its cursor.
    for (PListItem* node = other.items.FirstItem(); node != nullptr; node = node->next) {
        const auto* item = static_cast<const StackItem*>(node->object);
        // Owned literals are copied so each expression deletes its own; borrowed columns and
        // parameters are shared, keeping their marker.
        if (item->IsOperand() && item->owned) {
            // The copy keeps the literal's kind, which decides how it prints.
            auto* literal = new StmtAttr(*item->value);
            literal->kind = item->value->kind;
            items.AddItem(new StackItem(literal, true));
        } else if (item->IsOperand()) {
            auto* copy = new StackItem(item->value, false);
            copy->marker = item->marker;
            items.AddItem(copy);
        } else {
            items.AddItem(new StackItem(item->op));
        }
    }
    for (PListItem* node = other.distinctColumns.FirstItem(); node != nullptr; node = node->next)
        distinctColumns.AddItem(node->object);
    collectColumns();
    if (items.Count() == 1) {
        // A single item's value is the copied item's own value, so the copy does not own it.
        value = items.GetFirst()->value;
    } else if (other.value != nullptr) {
        value = new StmtAttr(*other.value);
        ownsValue = true;
    }
    // Keeping the identity keeps the destructor's aggregateValue != value test right; otherwise
    // the accumulator is copied and owned.
    if (other.aggregateValue == other.value) {
        aggregateValue = value;
    } else if (other.aggregateValue != nullptr) {
        aggregateValue = new StmtAttr(*other.aggregateValue);
        aggregateValue->kind = other.aggregateValue->kind;
    }
    compile();
}

Expression::~Expression()
{
    // An accumulator shared with value is freed, if at all, through ownsValue alone.
    if (aggregateValue != value)
        delete aggregateValue;
    if (ownsValue)
        delete value;
    // The column lists own nothing, so they are only emptied; the items are deleted one by one.
    columns.RemoveAll();
    distinctColumns.RemoveAll();
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    items.RemoveAll();
}

StmtAttr* Expression::newLiteral(const Token& token)
{
    return new StmtAttr(dataBase, token, token.code);
}

void Expression::collectColumns()
{
    columns.RemoveAll();
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next) {
        auto* item = static_cast<StackItem*>(node->object);
        if (item->IsOperand() && item->value->stmtRel != nullptr)
            columns.AddItem(item->value);
    }
}

void Expression::finish()
{
    valid = 1;
    collectColumns();
    if (items.Count() == 1) {
        value = items.GetFirst()->value;
    } else {
        std::int32_t numeric = 1;
        // markersOpen is true: parameter markers fit any argument until the statement verifies
        // again.
        if (verify(numeric, true) != 0) {
            valid = 0;
            return;
        }
        std::int32_t digits = 0;
        std::int32_t scale = 0;
        // Example: an exact shape of 12 digits with scale 2 gives a packed result of 12 digits and
        // 2 places.
        if (numeric && exactShape(digits, scale)) {
            // An exact result is kept in a packed decimal wide enough for it.
            Attribute shape("0");
            shape.sign = SIGN_TRAILING;
            shape.setType(T_PACKED, digits, static_cast<std::int16_t>(scale));
            value = new StmtAttr(dataBase, shape, NUMBER);
        } else if (numeric) {
            value = newLiteral(Token(NUMBER, "0"));
        } else {
            // A string result is made from a quoted literal of 255 blanks.
            std::string blanks = "'" + std::string(255, ' ') + "'";
            value = newLiteral(Token(QUOTED_STRING, blanks.c_str()));
        }
        ownsValue = true;
        value->name = value->column->name;
    }
    if (aggregate != K_NULL) {
        // AVG and SUM accept only a numeric argument; MAX and MIN keep their accumulator in a copy
        // of the value, the others start from a numeric 0.
        if ((aggregate == K_AVG || aggregate == K_SUM) && !value->column->IsNumeric()) {
            syntax(aggregate == K_AVG ? "Invalid AVG argument" : "Invalid SUM argument");
            valid = 0;
            return;
        }
        if (aggregate == K_MAX || aggregate == K_MIN)
            aggregateValue = new StmtAttr(*value);
        else
            aggregateValue = newLiteral(Token(NUMBER, "0"));
        aggregateValue->kind = aggregate;
        if (!aliased)
            name = PString(aggregateName(aggregate)) + value->name + ")";
    } else {
        aggregateValue = value;
        if (!aliased)
            name = items.Count() == 1 ? value->name : PString("(expression)");
    }
    compile();
}

std::int32_t Expression::getHighestStmtRelOrder() const
{
    std::int32_t highest = 0;
    // Without a scope no order can be asked, so the expression never waits.
    if (parser == nullptr)
        return 0;
    for (PListItem* node = columns.FirstItem(); node != nullptr; node = node->next) {
        const auto* column = static_cast<const StmtAttr*>(node->object);
        const std::int32_t order = parser->StmtRelOrder(column->stmtRel);
        if (order > highest)
            highest = order;
    }
    return highest;
}

void Expression::PrintError(std::int32_t number, const PString& text, std::int32_t native)
{
    // With a scope the diagnostic is queued; without one it goes out with no handle.
    if (parser != nullptr) {
        parser->ExprError(number, text);
        return;
    }
    ::PrintError(nullptr, nullptr, nullptr, number, text, native);
}

std::int32_t Expression::syntax(const PString& text)
{
    // Returns -1 so a parsing step can pass the failure straight up.
    PrintError(ERR_SYNTAX, text);
    return -1;
}
