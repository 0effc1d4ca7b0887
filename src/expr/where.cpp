// Where: parsing of a search condition into postfix Condition nodes.
//
// The pre-scan marks which parentheses group conditions (BOOL_OPEN /
// BOOL_CLOSE) and which enclose a subquery (SUBQUERY_OPEN / SUBQUERY_CLOSE);
// the other parentheses belong to expressions and are left to them. The
// reader then walks the terms with an operator stack (AND above OR, groups
// as stack marks), so that long chains of AND / OR cost no depth at all.
#include "expr/where.h"

#include <vector>

#include "diag/errors.h"
#include "expr/expression.h"
#include "expr/subquery.h"
#include "sql/lex.h"

namespace {

// The operators that make a parenthesised group a condition group. The join
// equality counts too: the statement encloses each ON condition it adds in
// parentheses, and that group is a condition.
bool setsLast(toknum code)
{
    switch (static_cast<std::int32_t>(code)) {
    case JOIN_EQUAL:
    case '<':
    case '=':
    case '>':
    case GREATER_EQUAL:
    case LESS_EQUAL:
    case NOT_EQUAL:
    case K_AND:
    case K_BETWEEN:
    case K_EXISTS:
    case K_IN:
    case K_IS:
    case K_LIKE:
    case K_OR: return true;
    default: return false;
    }
}

// The keywords that end a condition: the clauses that may follow a WHERE,
// HAVING or ON condition.
bool endsScan(toknum code)
{
    switch (static_cast<std::int32_t>(code)) {
    case SUBQUERY_CLOSE:
    case K_FOR:
    case K_FULL:
    case K_GROUP:
    case K_HAVING:
    case K_INNER:
    case K_JOIN:
    case K_LEFT:
    case K_ON:
    case K_ORDER:
    case K_RIGHT:
    case K_UNION:
    case K_WHERE: return true;
    default: return false;
    }
}

bool isComparison(toknum code)
{
    switch (static_cast<std::int32_t>(code)) {
    case '<':
    case '=':
    case '>':
    case GREATER_EQUAL:
    case LESS_EQUAL:
    case NOT_EQUAL:
    case JOIN_EQUAL:
    case K_LIKE: return true;
    default: return false;
    }
}

// "<text>" of a token for the diagnostics.
PString quoted(const Token* token)
{
    return PString("<") + token->text + ">";
}

// Writes a token of a subquery in the form in which the lexer reads it back.
void appendTokenText(PString& out, const Token* token)
{
    const PString& text = token->text;
    if (token->code == QUOTED_STRING && text.length() > 0) {
        const char quote = text[0];
        std::int32_t end = text.length();
        if (end >= 2 && text[end - 1] == quote)
            --end;
        out += quote;
        for (std::int32_t i = 1; i < end; ++i) {
            if (text[i] == quote)
                out += quote;
            out += text[i];
        }
        out += quote;
        return;
    }
    if (token->code == DATE_ESCAPE)
        out += '{';
    out += text;
}

} // namespace

// One parse of a condition: the terms, the operator stack and the rewrites.
class Where::Reader {
public:
    Reader(Where& where_, Lex& lex_) : where(where_), lex(lex_) { }

    std::int32_t Run();

private:
    struct Pending {
        toknum op; // K_AND, K_OR, or BOOL_OPEN for an open group
        bool negate;
    };

    std::int32_t Exists(bool negate);
    std::int32_t InSubquery(std::unique_ptr<Expression> left, bool negate);
    // Reads the tokens of a subquery after its SUBQUERY_OPEN, from its SELECT up to
    // (not including) its SUBQUERY_CLOSE: 0, or -1 after a diagnostic.
    std::int32_t subqueryTokens(std::vector<Token*>& tokens);
    std::int32_t appendExists(const PString& text, bool negate);
    std::int32_t CfrtOp(std::unique_ptr<Expression> left, bool negate);
    std::int32_t SecondTerm(std::unique_ptr<Expression> left, toknum op, bool negate);
    std::unique_ptr<Expression> Operand();
    // Outputs the pending AND / OR nodes that bind at least as tightly as `op`.
    void reduce(toknum op);
    // Outputs the operators of the innermost open group, which must exist,
    // closes it and complements it after a NOT: 0, or -1 when a node of the
    // group has no complement.
    std::int32_t closeGroup();
    bool groupOpen() const;
    std::int32_t append(toknum op, bool negate);
    std::int32_t append(Condition* node, bool negate);
    std::int32_t fail(const PString& text) const { return where.fail(text); }

    Where& where;
    Lex& lex;
    std::vector<Pending> pending;
};

std::int32_t Where::Reader::Run()
{
    for (;;) {
        Token* token = lex.GetToken();
        bool negate = false;
        if (token != nullptr && token->code == K_NOT) {
            negate = true;
            token = lex.GetToken();
        }
        if (token == nullptr)
            return fail("Unaspected end of statement");
        if (token->code == BOOL_OPEN) {
            pending.push_back({BOOL_OPEN, negate});
            continue;
        }
        if (token->code == K_EXISTS) {
            if (Exists(negate) != 0)
                return -1;
        } else {
            lex.UngetToken();
            std::unique_ptr<Expression> left = Operand();
            if (left == nullptr)
                return -1;
            if (CfrtOp(std::move(left), negate) != 0)
                return -1;
        }

        // After a term: AND / OR continue, a group's end closes it, anything
        // else ends the condition.
        for (;;) {
            Token* next = lex.GetToken();
            if (next != nullptr && (next->code == K_AND || next->code == K_OR)) {
                reduce(next->code);
                pending.push_back({next->code, false});
                break;
            }
            if (next != nullptr && next->code == BOOL_CLOSE && groupOpen()) {
                if (closeGroup() != 0)
                    return fail("Unknown operator in Invert");
                continue;
            }
            if (groupOpen()) {
                return fail(next == nullptr ? PString("Missing parenthesis before end")
                                            : PString("Missing parenthesis before ") + next->text);
            }
            reduce(K_OR);
            if (next != nullptr) {
                lex.UngetToken();
                if (next->code != toknum(')') && next->code != toknum(',') &&
                    next->code != toknum(';') && !endsScan(next->code))
                    return fail(PString("Unexpected token ") + quoted(next) + " in WHERE clause");
            }
            return 0;
        }
    }
}

std::unique_ptr<Expression> Where::Reader::Operand()
{
    auto expression =
        std::make_unique<Expression>(*where.parser, lex, where.resolver, where.aggregatesAllowed);
    if (!expression->valid)
        return nullptr;
    // A name after an operand is no alias here: the condition ends before it.
    if (expression->Aliased()) {
        fail("Unexpected alias <" + expression->name + "> in condition");
        return nullptr;
    }
    return expression;
}

std::int32_t Where::Reader::subqueryTokens(std::vector<Token*>& tokens)
{
    Token* select = lex.GetToken();
    if (select == nullptr)
        return fail("<SELECT> expected, found <>");
    if (select->code != K_SELECT)
        return fail(PString("<SELECT> expected, found ") + quoted(select));
    tokens.push_back(select);
    for (;;) {
        Token* token = lex.GetToken();
        if (token == nullptr)
            return fail("Missing parenthesis before end");
        if (token->code == SUBQUERY_CLOSE)
            return 0;
        tokens.push_back(token);
    }
}

std::int32_t Where::Reader::appendExists(const PString& text, bool negate)
{
    if (where.subqueries == nullptr)
        return fail("EXISTS without SubQuery");
    Subquery* subquery = where.subqueries->ParseSubquery(text);
    if (subquery == nullptr)
        return -1;
    return append(new Condition(K_EXISTS, where.parser, subquery, text), negate);
}

std::int32_t Where::Reader::Exists(bool negate)
{
    Token* open = lex.GetToken();
    if (open == nullptr)
        return fail("Empty statement after <EXISTS>");
    if (open->code != SUBQUERY_OPEN)
        return fail(PString("<(> expected, found ") + quoted(open));
    std::vector<Token*> tokens;
    if (subqueryTokens(tokens) != 0)
        return -1;
    PString text("SELECT");
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        text += ' ';
        appendTokenText(text, tokens[i]);
    }
    return appendExists(text, negate);
}

// x IN (SELECT s FROM f WHERE c) becomes EXISTS (SELECT * FROM f WHERE (c) AND
// s = x), x being the outer expression printed with its table instance, so that
// the subquery refers to it as a correlated column. x NOT IN (...) is false when
// the subquery gives a NULL s, or when x is NULL and the subquery gives any row:
// NOT EXISTS (SELECT * FROM f WHERE (c) AND (s = x OR s IS NULL OR x IS NULL)).
// A subquery with GROUP BY, HAVING or UNION, or more than one select item, is
// refused; its ORDER BY does not change the answer and is left out.
std::int32_t Where::Reader::InSubquery(std::unique_ptr<Expression> left, bool negate)
{
    std::vector<Token*> tokens;
    if (subqueryTokens(tokens) != 0)
        return -1;
    std::size_t from = 0, whereAt = 0, end = tokens.size();
    std::int32_t depth = 0;
    bool manyItems = false;
    for (std::size_t i = 1; i < tokens.size() && end == tokens.size(); ++i) {
        const std::int32_t code = tokens[i]->code;
        if (code == toknum('('))
            ++depth;
        else if (code == toknum(')'))
            --depth;
        if (depth != 0)
            continue;
        if (code == K_FROM && from == 0)
            from = i;
        else if (code == toknum(',') && from == 0)
            manyItems = true;
        else if (code == K_WHERE && from != 0 && whereAt == 0)
            whereAt = i;
        else if (code == K_GROUP || code == K_HAVING || code == K_UNION)
            return fail("IN with a subquery that has GROUP BY, HAVING or UNION is not supported");
        else if (code == K_ORDER)
            end = i;
    }
    std::size_t first = 1;
    if (first < tokens.size() && tokens[first]->code == K_DISTINCT)
        ++first;
    if (from == 0 || from == first)
        return fail("<FROM> expected in the subquery of IN");
    if (manyItems || (from == first + 1 && tokens[first]->code == toknum('*')))
        return fail("The subquery of IN must select exactly one column");

    auto print = [&](std::size_t a, std::size_t b) {
        PString out;
        for (std::size_t i = a; i < b; ++i) {
            if (i > a)
                out += ' ';
            appendTokenText(out, tokens[i]);
        }
        return out;
    };
    const PString item = print(first, from);
    PString outer;
    left->toString(outer);
    PString text("SELECT * ");
    text += print(from, whereAt != 0 ? whereAt : end);
    text += " WHERE ";
    if (whereAt != 0)
        text += "( " + print(whereAt + 1, end) + " ) AND ";
    if (negate)
        text += "( " + item + " = " + outer + " OR " + item + " IS NULL OR " + outer + " IS NULL )";
    else
        text += item + " = " + outer;
    return appendExists(text, negate);
}

std::int32_t Where::Reader::CfrtOp(std::unique_ptr<Expression> left, bool negate)
{
    Token* token = lex.GetToken();
    if (token != nullptr && token->code == K_NOT) {
        negate = !negate;
        token = lex.GetToken();
    }
    if (token == nullptr)
        return fail("Unaspected end of statement");
    if (isComparison(token->code))
        return SecondTerm(std::move(left), token->code, negate);

    switch (static_cast<std::int32_t>(token->code)) {
    case K_BETWEEN: {
        // x BETWEEN a AND b is x >= a AND x <= b, one subtree; with NOT,
        // x < a OR x > b.
        if (SecondTerm(std::make_unique<Expression>(*left), GREATER_EQUAL, negate) != 0)
            return -1;
        Token* andToken = lex.GetToken();
        if (andToken == nullptr)
            return fail("Expected <AND>, found <end statement>");
        if (andToken->code != K_AND)
            return fail(PString("Expected <AND>, found ") + quoted(andToken));
        if (SecondTerm(std::move(left), LESS_EQUAL, negate) != 0)
            return -1;
        return append(K_AND, negate);
    }
    case K_IN: {
        // x IN (a, b) is x = a OR x = b, one subtree; with NOT,
        // x <> a AND x <> b.
        Token* open = lex.GetToken();
        if (open == nullptr)
            return fail("Expected <(>, found <end statement>");
        if (open->code == SUBQUERY_OPEN)
            return InSubquery(std::move(left), negate);
        if (open->code != toknum('('))
            return fail(PString("Expected <(>, found ") + quoted(open));
        for (bool first = true;; first = false) {
            if (SecondTerm(std::make_unique<Expression>(*left), toknum('='), negate) != 0)
                return -1;
            if (!first && append(K_OR, negate) != 0)
                return -1;
            Token* next = lex.GetToken();
            if (next == nullptr)
                return fail("Expected <)>, found <end statement>");
            if (next->code == toknum(')'))
                return 0;
            if (next->code != toknum(','))
                return fail(PString("Expected <)>, found ") + quoted(next));
        }
    }
    case K_IS: {
        Token* next = lex.GetToken();
        if (next != nullptr && next->code == K_NOT) {
            negate = !negate;
            next = lex.GetToken();
        }
        if (next == nullptr)
            return fail("Unexpected end of statement after <IS>");
        if (next->code != K_NULL)
            return fail(PString("NULL expected, found ") + quoted(next));
        return append(new Condition(IS_NULL, left.release(), where.parser), negate);
    }
    default: return fail(PString("Expected cfrt operator found ") + quoted(token));
    }
}

std::int32_t Where::Reader::SecondTerm(std::unique_ptr<Expression> left, toknum op, bool negate)
{
    std::unique_ptr<Expression> right = Operand();
    if (right == nullptr)
        return -1;
    auto node = std::make_unique<Condition>(op, left.release(), where.parser);
    node->SetRight(right.release());
    return append(node.release(), negate);
}

std::int32_t Where::Reader::append(toknum op, bool negate)
{
    return append(new Condition(op, where.parser), negate);
}

std::int32_t Where::Reader::append(Condition* node, bool negate)
{
    if (negate && node->Complement() != 0) {
        delete node;
        return fail("Unknown operator in Invert");
    }
    where.conditions.AddItem(node);
    return 0;
}

void Where::Reader::reduce(toknum op)
{
    while (!pending.empty()) {
        const toknum top = pending.back().op;
        if (top == BOOL_OPEN || (op == K_AND && top == K_OR))
            return;
        where.conditions.AddItem(new Condition(top, where.parser));
        pending.pop_back();
    }
}

std::int32_t Where::Reader::closeGroup()
{
    reduce(K_OR);
    const bool negate = pending.back().negate;
    pending.pop_back();
    return negate ? where.Complement() : 0;
}

bool Where::Reader::groupOpen() const
{
    for (const Pending& p : pending) {
        if (p.op == BOOL_OPEN)
            return true;
    }
    return false;
}

Where::Where(ExprScope* parser_, ExprResolver resolver_, std::int32_t aggregatesAllowed_,
    SubqueryFactory* subqueries_)
    : parser(parser_), resolver(resolver_), aggregatesAllowed(aggregatesAllowed_),
      subqueries(subqueries_)
{
}

Where::~Where() = default;

std::int32_t Where::Parse(Lex& lex, const Token* start)
{
    if (start == nullptr) {
        lex.Rewind();
    } else if (lex.CurrentToken() != start) {
        lex.Rewind();
        const Token* token = nullptr;
        do
            token = lex.GetToken();
        while (token != nullptr && token != start);
        if (token == nullptr)
            return fail("Unaspected end of statement");
    }
    if (PreScan(lex) != 0)
        return -1;

    const std::int32_t before = conditions.Count();
    Reader reader(*this, lex);
    if (reader.Run() != 0) {
        while (conditions.Count() > before) {
            delete conditions.GetLast();
            conditions.DeleteCurrent();
        }
        return -1;
    }
    if (before > 0)
        conditions.AddItem(new Condition(K_AND, parser));
    return 0;
}

std::int32_t Where::PreScan(Lex& lex)
{
    std::vector<Token*> open;
    std::int32_t last = 0;
    std::int32_t read = 0;
    std::int32_t status = 0;
    auto tooDeep = [&](std::int32_t depth) {
        if (depth <= MaxNesting)
            return false;
        status = fail("Too many nested parentheses");
        return true;
    };

    for (Token* token = lex.GetToken(); token != nullptr; token = lex.GetToken()) {
        ++read;
        const toknum code = token->code;
        if (setsLast(code)) {
            last = static_cast<std::int32_t>(open.size());
        } else if (code == toknum('(')) {
            Token* next = lex.GetToken();
            if (next == nullptr) {
                open.push_back(token);
                break;
            }
            ++read;
            if (next->code != K_SELECT) {
                lex.UngetToken();
                --read;
                open.push_back(token);
                if (tooDeep(static_cast<std::int32_t>(open.size())))
                    break;
                continue;
            }
            // A subquery: its own parentheses are left to its own parse,
            // but they count towards the nesting bound.
            token->code = SUBQUERY_OPEN;
            std::int32_t depth = 1;
            Token* inner = nullptr;
            while ((inner = lex.GetToken()) != nullptr) {
                ++read;
                if (inner->code == toknum('(')) {
                    ++depth;
                    if (tooDeep(static_cast<std::int32_t>(open.size()) + depth))
                        break;
                } else if (inner->code == toknum(')') && --depth == 0) {
                    inner->code = SUBQUERY_CLOSE;
                    break;
                }
            }
            if (inner == nullptr || status != 0)
                break;
        } else if (code == toknum(')')) {
            if (open.empty())
                break;
            if (last == static_cast<std::int32_t>(open.size())) {
                token->code = BOOL_CLOSE;
                open.back()->code = BOOL_OPEN;
                --last;
            }
            open.pop_back();
        } else if (endsScan(code)) {
            break;
        }
    }
    for (; read > 0; --read)
        lex.UngetToken();
    return status;
}

std::int32_t Where::fail(const PString& text) const
{
    if (parser != nullptr)
        parser->ExprError(ERR_SYNTAX, text);
    return -1;
}
