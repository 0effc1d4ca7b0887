// ViewRewrite: the token-level substitution of views into a statement.
#include "exec/view_rewrite.h"

#include <cctype>

#include "dict/data_base.h"
#include "dict/rel_view.h"
#include "diag/errors.h"
#include "sql/lex.h"

namespace {

// Case-insensitive equality. The loop stops at the shorter string's end, and the final test
// requires both strings to end there, so "ab" and "ABC" differ.
bool sameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// AppendTokenText writes a '{' before the text of such a token.
bool isDateEscape(const Token* token)
{
    const PString& t = token->text;
    return token->code == DATE_ESCAPE && t.length() > 0 && t[t.length() - 1] == '}';
}

} // namespace

// Appends a token's text and one space. A quoted string is rewritten with its own quote character:
// a closing quote, when present, is dropped and added back, and each inner quote is doubled. For
// example, the text 'it's' gives 'it''s'.
void AppendTokenText(std::string& out, const Token* token)
{
    const PString& t = token->text;
    if (token->code == QUOTED_STRING && t.length() > 0) {
        const char quote = t[0];
        std::int32_t end = t.length();
        if (end >= 2 && t[end - 1] == quote)
            --end;
        out += quote;
        for (std::int32_t i = 1; i < end; ++i) {
            if (t[i] == quote)
                out += quote;
            out += t[i];
        }
        out += quote;
    } else {
        if (isDateEscape(token))
            out += '{';
        out.append(t.gets(), static_cast<std::size_t>(t.length()));
    }
    out += ' ';
}

namespace {

// A name as a quoted alias, which keeps any spelling.
std::string quotedName(const PString& name)
{
    // Inner single quotes are doubled, so a'b becomes 'a''b' followed by a space.
    std::string out("'");
    for (std::int32_t i = 0; i < name.length(); ++i) {
        if (name[i] == '\'')
            out += '\'';
        out += name[i];
    }
    return out + "' ";
}

} // namespace

// A position past the last token matches no code, so lookahead beyond the end returns false.
bool ViewRewrite::Code(std::size_t at, std::int32_t code) const
{
    return at < tokens.size() && static_cast<std::int32_t>(tokens[at]->code) == code;
}

// Only the first failure is kept. The method always returns false, so callers can return its
// result directly.
bool ViewRewrite::Fail(std::int32_t number, const PString& message)
{
    if (errorNumber == 0) {
        errorNumber = number;
        errorText = message;
    }
    return false;
}

void ViewRewrite::Emit(const Token* token)
{
    AppendTokenText(text, token);
}

void ViewRewrite::Emit(const char* word)
{
    text += word;
    text += ' ';
}

// Returns the ')' that closes the level begin lies in, skipping nested pairs, or end when there is
// none. For the tokens SELECT ( a ) ) starting at SELECT, the ')' at index 3 closes the inner '('
// and index 4 is returned.
std::size_t ViewRewrite::LevelEnd(std::size_t begin, std::size_t end) const
{
    std::int32_t depth = 0;
    for (std::size_t k = begin; k < end; ++k) {
        if (Code(k, '('))
            ++depth;
        else if (Code(k, ')') && depth-- == 0)
            return k;
    }
    return end;
}

// Finds the first token with one of the codes at depth 0. A ')' that closes the starting level
// ends the search early, and end means not found.
std::size_t ViewRewrite::FindAtLevel(
    std::size_t begin, std::size_t end, std::initializer_list<std::int32_t> codes) const
{
    std::int32_t depth = 0;
    for (std::size_t k = begin; k < end; ++k) {
        if (Code(k, '(')) {
            ++depth;
        } else if (Code(k, ')')) {
            if (depth-- == 0)
                return end;
        } else if (depth == 0) {
            for (std::int32_t c : codes)
                if (Code(k, c))
                    return k;
        }
    }
    return end;
}

// Collects every token of the statement. Only when some identifier names a view is the whole
// statement rewritten into out. The lexer is rewound before and after, so its tokens can be read
// again. Returns -1 when a step failed through Fail.
std::int32_t ViewRewrite::Run(Lex& lex, std::string& out, bool& changed)
{
    changed = false;
    tokens.clear();
    lex.Rewind();
    bool namesView = false;
    for (Token* t = lex.GetToken(); t != nullptr; t = lex.GetToken()) {
        tokens.push_back(t);
        if (t->code == IDENTIFIER && dataBase.GetRelView(t->text.gets()) != nullptr)
            namesView = true;
    }
    lex.Rewind();
    if (!namesView)
        return 0;
    text.clear();
    if (!Copy(0, tokens.size(), nullptr))
        return -1;
    // changed is true only if a view was actually used; out holds the rebuilt text either way.
    changed = substituted;
    out = std::move(text);
    return 0;
}

// Copies the tokens from begin to end. Each SELECT, up to the parenthesis that closes its level,
// goes to Statement. Within a query scope, each identifier that is not an alias goes to Column,
// where view columns are replaced.
bool ViewRewrite::Copy(std::size_t begin, std::size_t end, const Block* scope)
{
    for (std::size_t k = begin; k < end;) {
        const Token* t = tokens[k];
        if (t->code == K_SELECT) {
            const std::size_t stop = LevelEnd(k, end);
            // A subquery's select list is compared, never named.
            const bool named = k <= 1 || !Code(k - 1, '(');
            if (!Statement(k, stop, scope, named))
                return false;
            k = stop;
            continue;
        }
        if (t->code == IDENTIFIER && scope != nullptr) {
            // A word right after an operand or AS is an alias, not a column.
            const bool alias = k > 0 &&
                (Code(k - 1, K_AS) || Code(k - 1, IDENTIFIER) || Code(k - 1, NUMBER) ||
                    Code(k - 1, QUOTED_STRING) || Code(k - 1, ')') || isDateEscape(tokens[k - 1]));
            if (!alias) {
                k = Column(k, end, scope);
                if (errorNumber != 0)
                    return false;
                continue;
            }
        }
        Emit(t);
        ++k;
    }
    return true;
}

// Searches the scope and then its enclosing scopes, innermost first, for a view instance with the
// alias, ignoring case.
const ViewRewrite::Instance* ViewRewrite::FindAlias(const Block* scope, const PString& alias) const
{
    for (; scope != nullptr; scope = scope->parent)
        for (const Instance& instance : scope->views)
            if (sameText(instance.alias.gets(), alias.gets()))
                return &instance;
    return nullptr;
}

// Rewrites a column reference and returns the position after it. For alias.name with a view alias,
// the name is replaced by that view column's definition. A missing column fails with
// ERR_COLUMN_NOT_FOUND and returns end. A qualifier that is not a view alias is copied as it is. A
// bare name is looked up in each view of each scope, innermost first, and the first view having it
// wins; otherwise the word is copied.
std::size_t ViewRewrite::Column(std::size_t at, std::size_t end, const Block* scope)
{
    const Token* first = tokens[at];
    if (at + 2 < end && Code(at + 1, '.') && Code(at + 2, IDENTIFIER)) {
        const Token* name = tokens[at + 2];
        if (const Instance* instance = FindAlias(scope, first->text)) {
            const AttrView* column = instance->view->Column(name->text.gets());
            if (column == nullptr) {
                Fail(ERR_COLUMN_NOT_FOUND, first->text + "." + name->text);
                return end;
            }
            Definition(column->definition, instance->suffix);
            lastColumn = column;
        } else {
            Emit(first);
            Emit(tokens[at + 1]);
            Emit(name);
        }
        return at + 3;
    }
    for (const Block* s = scope; s != nullptr; s = s->parent)
        for (const Instance& instance : s->views)
            if (const AttrView* column = instance.view->Column(first->text.gets())) {
                Definition(column->definition, instance.suffix);
                lastColumn = column;
                return at + 1;
            }
    Emit(first);
    return at + 1;
}

// Lexes a stored definition and appends it. The instance suffix is added to each word or
// identifier starting with kViewAliasMark, so two uses of one view get different internal aliases:
// the third instance gets the mark followed by "3". Returns the number of tokens.
std::size_t ViewRewrite::Renamed(const PString& stored, const std::string& suffix)
{
    Lex lex(stored.gets(), LexSource::Internal);
    std::size_t count = 0;
    for (Token* t = lex.GetToken(); t != nullptr; t = lex.GetToken(), ++count) {
        if (t->text.length() > 0 && t->text[0] == kViewAliasMark &&
            (t->code == WORD || t->code == IDENTIFIER)) {
            text.append(t->text.gets(), static_cast<std::size_t>(t->text.length()));
            text += suffix;
            text += ' ';
        } else {
            AppendTokenText(text, t);
        }
    }
    return count;
}

// A definition of more than one token is wrapped in parentheses, so it binds as a unit: a column
// defined as price * qty, used in x + col * 2, becomes x + ( price * qty ) * 2.
void ViewRewrite::Definition(const PString& stored, const std::string& suffix)
{
    substituted = true;
    const std::size_t mark = text.size();
    if (Renamed(stored, suffix) > 1) {
        text.insert(mark, "( ");
        text += ") ";
    }
}

// Expands a view to all its columns, comma-separated, each written as its definition AS its quoted
// name.
void ViewRewrite::ViewColumns(const Instance& instance)
{
    bool first = true;
    for (const auto& column : instance.view->columns) {
        if (!first)
            Emit(",");
        first = false;
        Definition(column->definition, instance.suffix);
        Emit("AS");
        text += quotedName(column->name);
    }
}

// Rewrites a query and its UNION branches. Each branch, from its SELECT to the next top-level
// UNION, goes to Select. UNION and an optional ALL are copied. Text after a UNION that does not
// begin with SELECT is copied in the parent scope.
bool ViewRewrite::Statement(std::size_t begin, std::size_t end, const Block* parent, bool named)
{
    for (std::size_t at = begin;;) {
        const std::size_t branchEnd = FindAtLevel(at + 1, end, {K_UNION});
        if (!Select(at, branchEnd, parent, named))
            return false;
        if (branchEnd >= end)
            return true;
        Emit(tokens[branchEnd]);
        at = branchEnd + 1;
        if (Code(at, K_ALL))
            Emit(tokens[at++]);
        if (!Code(at, K_SELECT))
            return Copy(at, end, parent);
    }
}

// Walks a FROM clause, recording each table reference (its token extent and alias) and each ON
// condition's extent. expect marks where a table name may stand: at the start, after a comma, or
// after JOIN. A reference naming a view gets an Instance with its own suffix. That Instance is
// null-supplied when the reference follows LEFT [OUTER] JOIN or is followed by RIGHT.
bool ViewRewrite::ScanFrom(std::size_t begin, std::size_t end, Block& block,
    std::vector<FromRef>& refs, std::vector<OnRange>& ons)
{
    bool expect = true;
    std::int32_t depth = 0;
    bool inOn = false;
    std::int32_t onDepth = 0;
    for (std::size_t k = begin; k < end; ++k) {
        const std::int32_t c = tokens[k]->code;
        // An ON condition ends at a ')' closing its level, or at a comma or join word at its
        // level. The token that ends it is then handled as an ordinary FROM token.
        if (inOn) {
            const bool joinWord =
                c == K_INNER || c == K_LEFT || c == K_RIGHT || c == K_FULL || c == K_JOIN;
            bool ends = false;
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth == onDepth)
                    ends = true;
                else
                    --depth;
            } else if (depth == onDepth && (c == ',' || joinWord)) {
                ends = true;
            }
            if (!ends)
                continue;
            ons.back().end = k;
            inOn = false;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
            expect = false;
        } else if (c == ',' || c == K_JOIN) {
            expect = true;
        } else if (c == K_ON) {
            inOn = true;
            onDepth = depth;
            OnRange on;
            on.on = k;
            on.end = end;
            ons.push_back(on);
        } else if (c == IDENTIFIER && expect) {
            FromRef ref;
            ref.begin = k;
            ref.alias = tokens[k]->text;
            std::size_t m = k + 1;
            // The alias is the word after the name, with an optional AS before it. Without one,
            // the name is its own alias.
            if (Code(m, K_AS))
                ++m;
            if (m < end && Code(m, IDENTIFIER))
                ref.alias = tokens[m++]->text;
            ref.end = m;
            if (RelView* view = dataBase.GetRelView(tokens[k]->text.gets())) {
                Instance instance;
                instance.view = view;
                instance.alias = ref.alias;
                instance.suffix = std::string(1, kViewAliasMark) + std::to_string(++instances);
                const bool afterLeft = k >= 2 && Code(k - 1, K_JOIN) &&
                    (Code(k - 2, K_LEFT) ||
                        (k >= 3 && Code(k - 2, K_OUTER) && Code(k - 3, K_LEFT)));
                instance.nullSupplied = afterLeft || Code(m, K_RIGHT);
                ref.instance = static_cast<std::int32_t>(block.views.size());
                block.views.push_back(instance);
            }
            refs.push_back(ref);
            // The scan resumes after the alias, so the alias is not taken as another table name.
            k = m - 1;
            expect = false;
        }
    }
    // The condition of a null-supplied view joins the ON that follows it.
    for (const FromRef& ref : refs) {
        if (ref.instance < 0)
            continue;
        const Instance& instance = block.views[static_cast<std::size_t>(ref.instance)];
        if (!instance.nullSupplied || instance.view->viewWhere.length() == 0)
            continue;
        // The first ON after the view reference receives the view's condition, written with the
        // instance's suffix. If there is no such ON, it is a syntax error.
        OnRange* next = nullptr;
        for (OnRange& on : ons)
            if (on.on >= ref.end) {
                next = &on;
                break;
            }
        if (next == nullptr)
            return Fail(ERR_SYNTAX, "Expected <ON> after view <" + instance.alias + ">");
        // text is set aside because Renamed appends to text. The piece built here goes into the
        // ON's extra instead.
        const std::string saved = std::move(text);
        text = "AND ( ";
        Renamed(instance.view->viewWhere, instance.suffix);
        text += ") ";
        next->extra += text;
        text = saved;
    }
    return true;
}

// Rewrites the select list. A lone * over a FROM that has views expands each reference: a view to
// its columns, any other table to alias.*. Otherwise each comma-separated item is handled on its
// own. alias.* of a view expands that view's columns, a plain or qualified column goes through
// Column, and anything else goes through Copy.
bool ViewRewrite::SelectList(std::size_t begin, std::size_t end, const Block& block,
    const std::vector<FromRef>& refs, bool named)
{
    if (begin + 1 == end && Code(begin, '*') && !block.views.empty()) {
        // Every column of every FROM item, in FROM order.
        bool first = true;
        for (const FromRef& ref : refs) {
            if (!first)
                Emit(",");
            first = false;
            if (ref.instance >= 0) {
                ViewColumns(block.views[static_cast<std::size_t>(ref.instance)]);
            } else {
                text.append(ref.alias.gets(), static_cast<std::size_t>(ref.alias.length()));
                text += " . * ";
            }
        }
        return true;
    }
    for (std::size_t at = begin; at < end;) {
        const std::size_t stop = FindAtLevel(at, end, {','});
        const bool qualified = stop - at == 3 && Code(at, IDENTIFIER) && Code(at + 1, '.');
        const Instance* instance = qualified ? FindAlias(&block, tokens[at]->text) : nullptr;
        if (instance != nullptr && Code(at + 2, '*')) {
            ViewColumns(*instance);
        } else if ((stop - at == 1 && Code(at, IDENTIFIER)) ||
            (qualified && Code(at + 2, IDENTIFIER))) {
            // A lone view column keeps the view column's name.
            lastColumn = nullptr;
            Column(at, stop, &block);
            if (errorNumber != 0)
                return false;
            // Only a named select list gets the AS. lastColumn stays null when the word was not a
            // view column.
            if (lastColumn != nullptr && named) {
                Emit("AS");
                text += quotedName(lastColumn->name);
            }
        } else if (!Copy(at, stop, &block)) {
            return false;
        }
        if (stop < end)
            Emit(tokens[stop]);
        at = stop + 1;
    }
    return true;
}

// Rewrites one SELECT. FROM is scanned first, so the select list can resolve view columns. Then it
// emits the list, and the FROM with each view replaced by its stored FROM text and ON conditions
// extended. Last comes a WHERE that joins the other views' conditions with the statement's own.
bool ViewRewrite::Select(std::size_t begin, std::size_t end, const Block* parent, bool named)
{
    const std::size_t from = FindAtLevel(begin + 1, end, {K_FROM});
    Emit(tokens[begin]);
    // Without FROM there are no views to bind, so the rest is copied in the parent scope.
    if (from >= end)
        return Copy(begin + 1, end, parent);
    const std::size_t fromEnd =
        FindAtLevel(from + 1, end, {K_WHERE, K_GROUP, K_HAVING, K_ORDER, K_FOR});

    Block block;
    block.parent = parent;
    std::vector<FromRef> refs;
    std::vector<OnRange> ons;
    if (!ScanFrom(from + 1, fromEnd, block, refs, ons))
        return false;
    if (!block.views.empty())
        substituted = true;

    std::size_t listStart = begin + 1;
    if (Code(listStart, K_DISTINCT) || Code(listStart, K_ALL) || Code(listStart, K_UNIQUE))
        Emit(tokens[listStart++]);
    if (!SelectList(listStart, from, block, refs, named))
        return false;

    Emit(tokens[from]);
    std::size_t nextRef = 0;
    std::size_t nextOn = 0;
    for (std::size_t k = from + 1; k < fromEnd;) {
        if (nextRef < refs.size() && refs[nextRef].begin == k) {
            const FromRef& ref = refs[nextRef++];
            if (ref.instance >= 0) {
                const Instance& instance = block.views[static_cast<std::size_t>(ref.instance)];
                Renamed(instance.view->fromText, instance.suffix);
            } else {
                for (std::size_t m = ref.begin; m < ref.end; ++m)
                    Emit(tokens[m]);
            }
            k = ref.end;
            continue;
        }
        if (nextOn < ons.size() && ons[nextOn].on == k) {
            const OnRange& on = ons[nextOn++];
            Emit(tokens[k]);
            // With an added condition, the original one is parenthesized, giving ON ( cond ) AND (
            // view condition ).
            if (!on.extra.empty())
                Emit("(");
            if (!Copy(k + 1, on.end, &block))
                return false;
            if (!on.extra.empty()) {
                Emit(")");
                text += on.extra;
            }
            k = on.end;
            continue;
        }
        Emit(tokens[k++]);
    }

    // The conditions of the views that are not null-supplied join WHERE.
    std::string conditions;
    for (const Instance& instance : block.views) {
        if (instance.nullSupplied || instance.view->viewWhere.length() == 0)
            continue;
        const std::string saved = std::move(text);
        text = conditions.empty() ? "( " : "AND ( ";
        Renamed(instance.view->viewWhere, instance.suffix);
        text += ") ";
        conditions += text;
        text = saved;
    }
    std::size_t rest = fromEnd;
    // The view conditions come first, and an existing WHERE follows as AND ( ... ): for example
    // WHERE ( v ) AND ( a = 1 ). Without view conditions, the original WHERE is copied unchanged
    // by the final Copy.
    if (!conditions.empty()) {
        Emit("WHERE");
        text += conditions;
        if (Code(fromEnd, K_WHERE)) {
            const std::size_t whereEnd =
                FindAtLevel(fromEnd + 1, end, {K_GROUP, K_HAVING, K_ORDER, K_FOR});
            Emit("AND (");
            if (!Copy(fromEnd + 1, whereEnd, &block))
                return false;
            Emit(")");
            rest = whereEnd;
        }
    }
    return Copy(rest, end, &block);
}
