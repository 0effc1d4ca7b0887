// The in-memory statement of the expression tests.
#include "expr_fixture.h"

#include <cstdio>

#include "dict/attribute.h"
#include "sql/token.h"

namespace expr_test {

namespace {

// The constructor starts a new table each time the table name changes, so the T rows and the U
// rows must each stay together; within a table, offsets follow this order.
const ColumnSpec kColumns[] = {
    {"T", "A", T_ZONED, 7, 2, SIGN_TRAILING, nullptr},
    {"T", "B", T_PACKED, 9, 2, SIGN_TRAILING, nullptr},
    {"T", "C", T_ZONED, 4, 0, SIGN_NONE, nullptr},
    {"T", "D", T_PACKED, 5, 0, SIGN_TRAILING, nullptr},
    {"T", "NAME", T_ALPHA, 10, 0, SIGN_NONE, nullptr},
    {"T", "CODE", T_ALPHA, 5, 0, SIGN_NONE, nullptr},
    {"T", "BORN", T_PACKED, 8, 0, SIGN_NONE, "YYYYMMDD"},
    {"T", "OPT", T_ZONED, 3, 0, SIGN_NONE, nullptr},
    {"T", "M1", T_PACKED, 18, 2, SIGN_TRAILING, nullptr},
    {"T", "M2", T_PACKED, 18, 2, SIGN_TRAILING, nullptr},
    {"T", "M3", T_PACKED, 18, 2, SIGN_TRAILING, nullptr},
    {"T", "F", T_SQLDOUBLE, 0, 0, SIGN_NONE, nullptr},
    {"U", "A", T_ZONED, 3, 0, SIGN_NONE, nullptr},
    {"U", "X", T_ZONED, 3, 0, SIGN_NONE, nullptr},
};

} // namespace

// One zero-filled record is built per table, with its columns laid end to end in the order of
// kColumns.
TestScope::TestScope()
{
    for (const ColumnSpec& spec : kColumns) {
        if (tables.empty() || tables.back().name != spec.table)
            tables.push_back(Table {spec.table, {}, {}});
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
        Table& table = tables[t];
        // For example, T's A starts at 0 and B starts at A's length; the final offset becomes the
        // record length.
        std::uint32_t offset = 0;
        for (const ColumnSpec& spec : kColumns) {
            if (table.name != spec.table)
                continue;
            auto value = std::make_unique<StmtAttr>(nullptr, spec.name, relOf(t));
            value->column->sign = spec.sign;
            value->column->setType(spec.type, spec.digits, spec.scale);
            value->column->offset = offset;
            if (spec.dateMask != nullptr)
                value->column->setDateFmt(spec.dateMask);
            if (std::string(spec.name) == "OPT")
                value->column->condition = 1;
            offset += static_cast<std::uint32_t>(value->column->length);
            table.columns.push_back(std::move(value));
        }
        table.record.assign(offset, 0);
        // Columns are pointed at the record only after assign has sized it to its final length, so
        // no column is left pointing at storage that assign may have moved.
        for (auto& value : table.columns)
            value->setBuffer(table.record.data(), static_cast<std::int32_t>(offset));
    }
    now = 1264982400; // 2010-02-01 00:00:00 UTC
}

TestScope::~TestScope() = default;

StmtRel* TestScope::relOf(std::size_t i) const
{
    // Table instances are only compared and printed, never dereferenced.
    return reinterpret_cast<StmtRel*>(const_cast<Table*>(tables.data()) + i);
}

// With no qualifier, the first table in kColumns order that has the column wins, so an unqualified
// A resolves to T.A, never U.A.
StmtAttr* TestScope::GetTableName(
    const PString& column, PString& qualifier, StmtRel** rel, toknum /*aggregate*/)
{
    StmtAttr* found = nullptr;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (qualifier.length() > 0 && qualifier.compare(tables[t].name.c_str()) != 0)
            continue;
        for (auto& value : tables[t].columns) {
            if (value->name == column) {
                found = value.get();
                *rel = relOf(t);
                break;
            }
        }
        if (found != nullptr)
            break;
    }
    // An unknown column is reported as error 15 with its qualified name, and null is returned.
    if (found == nullptr) {
        PString name = qualifier.length() > 0 ? qualifier + "." + column : column;
        ExprError(15, PString("Column not found: ") + name);
    }
    return found;
}

// Each marker's value is owned by params through a unique_ptr, so the pointers handed out stay
// valid while the scope lives.
StmtAttr* TestScope::NewParam()
{
    Token marker(static_cast<toknum>('?'), "?");
    params.push_back(std::make_unique<StmtAttr>(nullptr, marker, '?'));
    return params.back().get();
}

PString TestScope::StmtRelName(const StmtRel* rel) const
{
    // relOf gives each table index a distinct pointer, so a pointer maps back to a table by
    // comparing it with relOf(t); an unknown pointer gives "?".
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (relOf(t) == rel)
            return tables[t].name.c_str();
    }
    return "?";
}

// The order is the table index counted from 1, so T is 1 and U is 2; an unknown pointer gives 0.
std::int32_t TestScope::StmtRelOrder(const StmtRel* rel) const
{
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (relOf(t) == rel)
            return static_cast<std::int32_t>(t + 1);
    }
    return 0;
}

// The lookup aborts instead of returning null, so a wrong name stops the test at once.
StmtAttr& TestScope::Column(const char* table, const char* name)
{
    for (Table& t : tables) {
        if (t.name != table)
            continue;
        for (auto& value : t.columns) {
            if (value->name == name)
                return *value;
        }
    }
    std::abort();
}

// A null text makes the column NULL; otherwise the status of FromString is not checked.
void TestScope::Set(const char* table, const char* name, const char* text)
{
    StmtAttr& value = Column(table, name);
    if (text == nullptr)
        value.setNullBuffer();
    else
        value.FromString(text);
}

// A lexing fault is recorded as error 12 with the lexer's text, and null is returned. Otherwise
// the expression is built with this scope resolving column names, and rest, when given, receives
// the next token's text, or empty when none follows.
std::unique_ptr<Expression> TestScope::Parse(
    const std::string& text, bool aggregates, std::string* rest)
{
    Lex lex(text.data(), static_cast<std::int32_t>(text.size()));
    ClassifyTokens(lex);
    if (lex.Fault() != LexFault::None) {
        errors.emplace_back(12, lex.FaultText());
        return nullptr;
    }
    auto expression =
        std::make_unique<Expression>(*this, lex, &ExprScope::GetTableName, aggregates);
    if (rest != nullptr) {
        Token* next = lex.GetToken();
        *rest = next != nullptr ? next->text.gets() : "";
    }
    return expression;
}

// Numbers print with %.15g, so 12.5 prints as "12.5" and 1e20 as "1e+20"; a negative length from
// either conversion also reads as NULL.
std::string ValueText(Expression& expression)
{
    StmtAttr* value = expression.getValueUpdated();
    if (value == nullptr)
        return "<none>";
    if (value->isNull())
        return "NULL";
    if (value->column->IsNumeric()) {
        double x = 0;
        std::int32_t length = 0;
        if (value->ToDouble(x, length) != 0)
            return "<error>";
        if (length < 0)
            return "NULL";
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", x);
        return buffer;
    }
    const char* text = nullptr;
    std::int32_t length = 0;
    if (value->ToChar(text, length) != 0)
        return "<error>";
    if (length < 0)
        return "NULL";
    return std::string(text, static_cast<std::size_t>(length));
}

// Operands print by name. The four arithmetic operators print as themselves and any other operator
// as its number in brackets, with a "~" after an operator that has kSwapBit set, as in "A B -~".
std::string Postfix(const Expression& expression)
{
    std::string out;
    for (PListItem* node = expression.items.FirstItem(); node != nullptr; node = node->next) {
        const auto* item = static_cast<const StackItem*>(node->object);
        if (!out.empty())
            out += ' ';
        if (item->IsOperand()) {
            out += item->value->name.gets();
            continue;
        }
        const std::int32_t op = item->op & ~kSwapBit;
        if (op == '*' || op == '+' || op == '-' || op == '/')
            out += static_cast<char>(op);
        else
            out += "[" + std::to_string(op) + "]";
        if (item->op & kSwapBit)
            out += '~';
    }
    return out;
}

} // namespace expr_test
