// SqlParser: the clauses after WHERE — GROUP BY, HAVING (with the columns it
// names resolved against the result), ORDER BY, and the grouping check of
// the select list.
#include <cctype>

#include "dict/attribute.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/sql_parser_scope.h"
#include "expr/condition.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace {

// True only when a token is present and carries the wanted code, so the end of the statement (a
// null token) never matches any code.
bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

// Builds the "found" part of a syntax message: the token's text in angle brackets, or "<end
// statement>" when the text has run out.
PString found(const Token* token)
{
    return token != nullptr ? PString("<") + token->text + ">" : PString("<end statement>");
}

// Compares byte by byte after toupper and is equal only when both strings end together: "abc"
// equals "ABC", but "abc" and "ABCD" differ because one ends first.
bool sameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

// Parses the keys after GROUP: BY is required, then a comma-separated list of expressions appended
// to groupKeys. Grouping is marked before any key is parsed.
std::int32_t SqlParser::GroupBy(Lex& text)
{
    Token* by = text.GetToken();
    if (!code(by, K_BY))
        return syntax("Expected <BY> found " + found(by));
    grouped = true;
    for (;;) {
        auto expr = std::make_unique<Expression>(*scope, text, &ExprScope::GetTableName, false);
        if (!expr->valid)
            return -1;
        if (expr->Aliased())
            return syntax("Unexpected <" + expr->name + "> in GROUP BY");
        // An expression with no column and a single item is a constant, taken as an ordinal of the
        // select list.
        if (expr->columns.Count() == 0 && expr->items.Count() == 1) {
            // An ordinal names a column of the select list.
            std::int32_t n = 0;
            std::int32_t length = 0;
            if (!expr->value->column->IsNumeric() || expr->value->ToLong(n, length) != 0) {
                PrintError(ERR_COLUMN_NOT_FOUND, "Invalid expression in ORDER/GROUP BY");
                return -1;
            }
            std::int32_t visible = 0;
            Expression* named = nullptr;
            // Only visible items are counted. With items a (visible), h (hidden) and b (visible),
            // GROUP BY 2 names b.
            for (OutItem& item : items)
                if (item.visible && ++visible == n)
                    named = item.expr.get();
            if (named == nullptr || named->aggregate != K_NULL) {
                PrintError(ERR_COLUMN_NOT_FOUND,
                    "Invalid ordinal number <" + ToPString(n) + "> in ORDER/GROUP BY");
                return -1;
            }
            // The key becomes a copy of the named select expression, so an aggregate named by
            // ordinal is rejected above.
            expr = std::make_unique<Expression>(*named);
        }
        groupKeys.push_back(std::move(expr));
        Token* token = text.GetToken();
        // The token after the last key is pushed back for the caller's next clause, unless the
        // text has ended.
        if (!code(token, ',')) {
            if (token != nullptr)
                text.UngetToken();
            return 0;
        }
    }
}

// Resolves a column named in HAVING. An aggregate's argument resolves against the tables. An
// unqualified name equal to a visible item's name gives that item's result field. Any other table
// field reuses a non-aggregate item computing exactly it, or is added as a hidden item, so the
// condition always reads the result record.
StmtAttr* SqlParser::ViewColumn(
    const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate)
{
    if (aggregate != K_NULL)
        return scope->GetTableName(column, qualifier, rel, aggregate);
    if (qualifier.length() == 0)
        for (OutItem& item : items)
            if (item.visible && sameText(item.expr->name.gets(), column.gets())) {
                if (rel != nullptr)
                    *rel = &ownResult;
                return item.resultField;
            }
    StmtAttr* field = scope->GetTableName(column, qualifier, rel, aggregate);
    if (field == nullptr)
        return nullptr;
    for (OutItem& item : items)
        if (item.expr->aggregate == K_NULL && item.expr->value == field)
            return item.resultField;
    // A grouping column outside an aggregate travels as a hidden result value.
    if (AddItem(std::make_unique<Expression>(scope.get(), field), false) != 0)
        return nullptr;
    if (rel != nullptr)
        *rel = &ownResult;
    return items.back().resultField;
}

std::int32_t SqlParser::Having(Lex& text)
{
    grouped = true;
    // Parsing starts at the lexer's current token, which is taken as the first token of the
    // condition.
    if (having->Parse(text, text.CurrentToken()) != 0)
        return -1;
    // Aggregates are computed per group into hidden result values; the
    // condition then compares those values.
    for (Condition* node = having->conditions.GetFirst(); node != nullptr;
         node = having->conditions.GetNext()) {
        for (Expression** side : {&node->left, &node->right}) {
            if (*side == nullptr || (*side)->aggregate == K_NULL)
                continue;
            // The side's raw pointer moves into a unique_ptr and the side is nulled before
            // AddItem. The expression then has one owner even when AddItem fails and -1 returns.
            std::unique_ptr<Expression> aggregate(*side);
            *side = nullptr;
            if (AddItem(std::move(aggregate), false) != 0)
                return -1;
            *side = new Expression(scope.get(), items.back().resultField);
        }
    }
    return 0;
}

// Parses the ORDER BY list into orderItems. Each entry names a field of the result record: an
// alias, an ordinal, an item computing the same column, or a new hidden item.
std::int32_t SqlParser::OrderBy(Lex& text)
{
    Token* by = text.GetToken();
    if (!code(by, K_BY))
        return syntax("Expected <BY> found " + found(by));
    for (;;) {
        StmtAttr* field = nullptr;
        Token* token = text.GetToken();
        // A name of the select list (an alias) that is no column of a table.
        if (code(token, IDENTIFIER) && unionBranches.empty()) {
            Token* next = text.GetToken();
            const bool alone = next == nullptr || code(next, ',') || code(next, K_ASC) ||
                code(next, K_DESC) || code(next, ')') || code(next, ';');
            if (next != nullptr)
                text.UngetToken();
            PString qualifier;
            if (alone && FindColumn(token->text, qualifier, nullptr) == nullptr)
                for (OutItem& item : items)
                    if (item.visible && sameText(item.expr->name.gets(), token->text.gets()))
                        field = item.resultField;
        }
        if (field == nullptr) {
            if (token != nullptr)
                text.UngetToken();
            // The identifier was not an alias, so it is pushed back and the whole entry is parsed
            // as an expression.
            auto expr = std::make_unique<Expression>(*scope, text, &ExprScope::GetTableName, true);
            if (!expr->valid)
                return -1;
            if (expr->Aliased())
                return syntax("Unexpected <" + expr->name + "> in ORDER BY");
            // A constant names the n-th visible item. In a UNION, only this ordinal form is
            // accepted.
            if (expr->columns.Count() == 0 && expr->aggregate == K_NULL &&
                expr->items.Count() == 1) {
                std::int32_t n = 0;
                std::int32_t length = 0;
                if (!expr->value->column->IsNumeric() || expr->value->ToLong(n, length) != 0) {
                    PrintError(ERR_COLUMN_NOT_FOUND, "Invalid expression in ORDER/GROUP BY");
                    return -1;
                }
                std::int32_t visible = 0;
                for (OutItem& item : items)
                    if (item.visible && ++visible == n)
                        field = item.resultField;
                if (field == nullptr) {
                    PrintError(ERR_COLUMN_NOT_FOUND,
                        "Invalid ordinal number <" + ToPString(n) + "> in ORDER/GROUP BY");
                    return -1;
                }
            } else if (!unionBranches.empty()) {
                return syntax("Only ordinal numbers are allowed in UNION ORDER BY");
            } else {
                // A plain column expression reuses the result field of a non-aggregate item
                // holding the same value, so ORDER BY a after SELECT a adds no hidden value.
                for (OutItem& item : items)
                    if (expr->aggregate == K_NULL && item.expr->aggregate == K_NULL &&
                        expr->items.Count() == 1 && item.expr->value == expr->value)
                        field = item.resultField;
                if (field == nullptr) {
                    // Under DISTINCT, an entry outside the select list is rejected instead of
                    // being added as a hidden item.
                    if (distinct)
                        return syntax(
                            "ORDER BY items must be in the select list of a SELECT DISTINCT");
                    if (AddItem(std::move(expr), false) != 0)
                        return -1;
                    field = items.back().resultField;
                }
            }
        }
        OrderItem order;
        order.field = field;
        // The direction is optional and defaults to ascending. Any other token is pushed back for
        // the comma check.
        Token* direction = text.GetToken();
        if (code(direction, K_DESC))
            order.descending = true;
        else if (!code(direction, K_ASC) && direction != nullptr)
            text.UngetToken();
        orderItems.push_back(order);
        Token* comma = text.GetToken();
        if (!code(comma, ',')) {
            if (comma != nullptr)
                text.UngetToken();
            return 0;
        }
    }
}

// Only for grouped statements. Every table column used by a non-aggregate item must appear among
// the columns of some GROUP BY key. SELECT a, b ... GROUP BY a fails on b. Columns of enclosing
// statements are exempt.
std::int32_t SqlParser::VerifyGroup()
{
    if (!grouped)
        return 0;
    for (OutItem& item : items) {
        if (item.expr->aggregate != K_NULL)
            continue;
        for (PListItem* node = item.expr->columns.FirstItem(); node != nullptr; node = node->next) {
            auto* column = static_cast<StmtAttr*>(node->object);
            if (TableOrder(column->stmtRel) == 0)
                continue; // an outer reference is constant here
            bool keyed = false;
            for (const auto& key : groupKeys)
                for (PListItem* k = key->columns.FirstItem(); k != nullptr && !keyed; k = k->next)
                    keyed = k->object == column;
            if (!keyed)
                return syntax(
                    "<" + item.expr->name + "> not part of aggregate function or grouping");
        }
    }
    return 0;
}
