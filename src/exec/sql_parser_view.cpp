// SqlParser: views — CREATE VIEW (its parse into a view of the connection,
// and its execution, which adds the view), and the substitution of views into
// a statement before it is parsed.
#include <cctype>
#include <string>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "dict/rel_view.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/view_rewrite.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace {

bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

// The longest view name that goes into its tables' internal aliases; longer
// names leave it out, so that an alias stays one token.
constexpr std::int32_t kAliasNameMax = 200;

PString internalAlias(const PString& view, std::size_t position)
{
    std::string alias(1, kViewAliasMark);
    if (view.length() <= kAliasNameMax)
        alias += std::string(view.gets()) + kViewAliasMark;
    alias += std::to_string(position);
    return PString(alias.c_str());
}

} // namespace

std::int32_t SqlParser::SubstituteViews()
{
    if (dataBase == nullptr || dataBase->views.IsEmpty() || lex == nullptr)
        return 0;
    lex->Rewind();
    Token* first = lex->GetToken();
    if (code(first, '('))
        first = lex->GetToken();
    lex->Rewind();
    // CREATE VIEW substitutes when it parses its own SELECT.
    if (first == nullptr || code(first, K_CREATE))
        return 0;
    ViewRewrite rewrite(*dataBase);
    std::string text;
    bool changed = false;
    if (rewrite.Run(*lex, text, changed) != 0) {
        PrintError(rewrite.errorNumber, rewrite.errorText);
        return -1;
    }
    if (!changed)
        return 0;
    auto rewritten = std::make_unique<Lex>(
        text.c_str(), static_cast<std::int32_t>(text.size()), LexSource::Client);
    if (rewritten->Fault() == LexFault::None)
        PutKeyToken(*rewritten);
    if (rewritten->Fault() != LexFault::None)
        return syntax(rewritten->FaultText());
    lex = std::move(rewritten);
    return 0;
}

bool SqlParser::JoinText(PString& out) const
{
    // Every table starts as a part of its own; each join, in the order the
    // joins were parsed (inner ones first), makes one part of the part that
    // ends before its first decided table and the part it decides.
    struct Part {
        std::size_t first;
        std::size_t last;
        PString text;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const StmtRel& rel = *tables[i].rel;
        parts.push_back({i, i, rel.relation->name + " " + rel.name});
    }
    auto positionOf = [this](const StmtRel* rel) {
        return static_cast<std::size_t>(TableOrder(rel)) - 1;
    };
    for (const auto& join : joins) {
        const std::size_t first = positionOf(join->firstRel);
        const std::size_t last = positionOf(join->lastRel);
        std::size_t right = 0;
        while (right < parts.size() && parts[right].last < first)
            ++right;
        // The decided tables: one whole part (an outer join's whole side),
        // or a part ending at the table an inner join is decided at.
        if (right == 0 || right >= parts.size() || parts[right].last != last ||
            (join->outer && parts[right].first != first))
            return false;
        PString on;
        join->on->toString(on);
        Part& left = parts[right - 1];
        left.text = "( " + left.text + (join->outer ? " LEFT OUTER JOIN " : " INNER JOIN ") +
            parts[right].text + " ON " + on + " )";
        left.last = parts[right].last;
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(right));
    }
    if (parts.size() != 1)
        return false;
    out = "( " + parts[0].text + " )";
    return true;
}

std::int32_t SqlParser::CreateView(Lex& text)
{
    Token* kind = text.GetToken();
    if (kind == nullptr)
        return syntax("Expected keyword, found <end_statement>");
    if (code(kind, K_INDEX) || code(kind, K_TABLE) || code(kind, K_UNIQUE))
        return syntax("Unsupported statement");
    if (!code(kind, K_VIEW))
        return syntax("Unexpected token <" + kind->text + ">");
    Token* nameToken = text.GetToken();
    if (!code(nameToken, IDENTIFIER))
        return syntax("Missing username");
    const PString viewName = RelObject::NormaliseName(nameToken->text.gets());
    if (dataBase != nullptr &&
        (dataBase->GetRelObject(viewName.gets()) != nullptr ||
            dataBase->GetRelView(viewName.gets()) != nullptr))
        return syntax("Duplicate object");

    const char* const unexpectedEnd = "Unexpected end of CREATE VIEW statement";
    Token* token = text.GetToken();
    if (token == nullptr)
        return syntax(unexpectedEnd);
    std::vector<PString> names;
    if (code(token, '(')) {
        for (;;) {
            token = text.GetToken();
            if (token == nullptr)
                return syntax(unexpectedEnd);
            if (!code(token, IDENTIFIER))
                return syntax("Expected <)>, found <" + token->text + ">");
            names.push_back(token->text);
            token = text.GetToken();
            if (token == nullptr)
                return syntax(unexpectedEnd);
            if (code(token, ')'))
                break;
            if (!code(token, ','))
                return syntax("Expected <)>, found <" + token->text + ">");
        }
        token = text.GetToken();
        if (token == nullptr)
            return syntax("Expected <AS>, found end statement");
    }
    if (!code(token, K_AS))
        return syntax("Expected <AS>, found <" + token->text + ">");
    token = text.GetToken();
    if (token == nullptr)
        return syntax(unexpectedEnd);
    if (!code(token, K_SELECT))
        return syntax("Expected <SELECT>, found <" + token->text + ">");

    // A view keeps one SELECT whose condition it can print back: no UNION,
    // no EXISTS, no subquery.
    std::string select;
    for (bool first = true; token != nullptr; token = text.GetToken(), first = false) {
        if (code(token, K_UNION))
            return syntax("UNION is not allowed in CREATE VIEW");
        if (code(token, K_EXISTS))
            return syntax("EXISTS is not allowed in CREATE VIEW");
        if (!first && code(token, K_SELECT))
            return syntax("Subqueries are not allowed in CREATE VIEW");
        AppendTokenText(select, token);
    }
    // Parse replaces this statement's tokens: none of them is used below.
    if (Parse(select.c_str(), static_cast<std::int32_t>(select.size())) != 0)
        return -1;
    prepared = false;

    for (std::size_t i = 0; i < tables.size(); ++i)
        tables[i].rel->name = internalAlias(viewName, i);
    PString from;
    if (!JoinText(from))
        return syntax("Tables in CREATE VIEW must be joined using ON clause");
    if (paramCount > 0)
        return syntax("Parameters are not allowed in CREATE VIEW");
    if (!orderItems.empty())
        return syntax("ORDER BY is not allowed in CREATE VIEW");
    if (grouped || distinct || !groupKeys.empty())
        return syntax("Aggregate functions are not allowed in CREATE VIEW");
    std::vector<OutItem*> visible;
    for (OutItem& item : items)
        if (item.visible)
            visible.push_back(&item);
    if (!names.empty() && names.size() != visible.size())
        return syntax("Invalid number of fields in CREATE VIEW");
    for (std::size_t i = 0; i < names.size(); ++i)
        visible[i]->expr->name = names[i];
    for (std::size_t i = 0; i < visible.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (visible[i]->expr->name == visible[j]->expr->name)
                return syntax("Duplicated field name in CREATE VIEW");

    auto view = std::make_unique<RelView>(viewName.gets(), dataBase);
    for (OutItem* item : visible) {
        PString definition;
        item->expr->toString(definition);
        view->columns.push_back(
            std::make_unique<AttrView>(item->expr->name, definition, *item->resultField->column));
    }
    where->toString(view->viewWhere);
    view->fromText = from;

    Clear();
    stmtKind = CREATE_VIEW;
    viewDraft = std::move(view);
    prepared = true;
    return 0;
}

std::int32_t SqlParser::ExecCreateView()
{
    if (dataBase == nullptr || viewDraft == nullptr) {
        PrintError(ERR_NO_FUNCTION, "Unknown command");
        return -1;
    }
    dataBase->views.AddItem(new RelView(*viewDraft));
    rowCount = 0;
    return 0;
}
