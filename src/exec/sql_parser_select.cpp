// SqlParser: parsing of a statement text and of the SELECT grammar — the
// FROM list with its joins, the select list, WHERE, FOR UPDATE and UNION;
// GROUP BY, HAVING and ORDER BY are in sql_parser_clauses.cpp.
//
// The statement is read from one token list: each clause is parsed where it
// stands, so nothing is copied. Every SELECT (the first, each UNION branch,
// each EXISTS subquery) is one SqlParser; a branch shares the lexer of the
// statement it belongs to.
#include <algorithm>
#include <cctype>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/sql_parser_scope.h"
#include "expr/condition.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "sql/classify_tokens.h"
#include "sql/lex.h"
#include "values/cfield.h"
#include "values/stmt_attr.h"

namespace {

// The most table instances one SELECT reads, and the deepest nesting of
// parenthesised table references.
constexpr std::size_t kMaxTables = 256;
// FromPrimary rejects a depth above this. The depth grows by one for each level of parentheses and
// also for each join's right-hand side, so a long right-nested join chain counts against it as
// well.
constexpr std::int32_t kMaxFromNesting = 64;

// True only for a non-null token whose code equals `wanted`, so callers can test a GetToken result
// without checking for null first. Single characters such as '(' are compared by their character
// value.
bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

// Gives the token text for error messages; a null token means the list ran out and reads as <end
// statement>.
PString found(const Token* token)
{
    return token != nullptr ? PString("<") + token->text + ">" : PString("<end statement>");
}

// Puts the cursor on `token` (the next GetToken returns the token after it);
// null rewinds to the start.
void seek(Lex& lex, const Token* token)
{
    lex.Rewind();
    if (token == nullptr)
        return;
    // Walks forward from the start, so each seek costs time in proportion to the token's position.
    // If `token` is not in the list, the walk stops past the last token.
    for (Token* t = lex.GetToken(); t != nullptr && t != token; t = lex.GetToken()) { }
}

// Compares without regard to case, and the lengths must match. For "emp" against "EMPL" the loop
// stops with `a` at its terminator and `b` at 'L', so the result is false. The casts to unsigned
// char keep toupper defined for bytes above 127.
bool sameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// FULL counts as a join word so that FromItem can report full outer joins as unsupported, instead
// of ending the table list silently.
bool isJoinWord(const Token* token)
{
    return code(token, K_INNER) || code(token, K_LEFT) || code(token, K_RIGHT) ||
        code(token, K_JOIN) || code(token, K_FULL);
}

} // namespace

// Runs on every new Lex before its tokens are compared against keyword codes (in Parse,
// RecordTypeCondition and ParseSubquery), and only when the lexer has reported no fault.
void SqlParser::PutKeyToken(Lex& text)
{
    ClassifyTokens(text);
}

std::int32_t SqlParser::Parse(const char* text, std::int32_t length)
{
    Clear();
    // Parameters are counted afresh for each statement text.
    paramCount = 0;
    if (text == nullptr) {
        PrintError(ERR_BUFFER_LENGTH, "");
        return -1;
    }
    lex = std::make_unique<Lex>(text, length < 1 ? -1 : length);
    // The fault is checked twice. The first check skips classification after a lexing fault; the
    // second catches a fault from either step.
    if (lex->Fault() == LexFault::None)
        PutKeyToken(*lex);
    if (lex->Fault() != LexFault::None)
        return syntax(lex->FaultText());
    if (SubstituteViews() != 0)
        return -1;

    Token* first = lex->GetToken();
    // A statement may be wrapped in one pair of parentheses, but only SELECT accepts this; DELETE,
    // INSERT, UPDATE and CREATE reject it. The closing parenthesis is checked after the body has
    // been parsed.
    const bool enclosed = code(first, '(');
    if (enclosed)
        first = lex->GetToken();
    if (first == nullptr) {
        PrintError(ERR_BUFFER_LENGTH, "");
        return -1;
    }
    std::int32_t result = 0;
    switch (static_cast<std::int32_t>(first->code)) {
    // A brace-escaped CALL is recognised only so it can be reported as an unsupported procedure;
    // any other word after '{' is an invalid keyword.
    case '{': {
        Token* next = lex->GetToken();
        if (!code(next, K_CALL))
            return syntax(
                PString("Invalid keyword <{") + (next != nullptr ? next->text : "") + ">");
        return syntax("Procedures not supported: <" + next->text + ">");
    }
    case K_CALL: return syntax("Procedures not supported: <" + first->text + ">");
    case K_ALTER:
    case K_DROP:
    case K_GRANT:
    case K_REVOKE: return syntax("DDL statement not supported: <" + first->text + ">");
    case K_SELECT:
        stmtKind = K_SELECT;
        ownResult.SetRel();
        result = ParseSelect(*lex, this);
        break;
    case K_DELETE:
    case K_INSERT:
    case K_UPDATE:
        stmtKind = first->code;
        if (enclosed)
            return syntax("Invalid keyword <(>");
        result = first->code == K_INSERT ? Insert(*lex)
            : first->code == K_UPDATE    ? Update(*lex)
                                         : Delete(*lex);
        break;
    case K_CREATE:
        stmtKind = first->code;
        if (enclosed)
            return syntax("Invalid keyword <(>");
        // CREATE returns here directly, so it gets neither the trailing-token check nor Plan.
        return CreateView(*lex);
    default: return syntax("Invalid keyword <" + first->text + ">");
    }
    if (result != 0)
        return -1;
    // Only three things may follow the body, in this order: the closing parenthesis if the
    // statement was enclosed, one optional ';', then nothing. For example "(SELECT a FROM t);"
    // passes, while "SELECT a FROM t; x" fails on x.
    Token* rest = lex->GetToken();
    if (enclosed) {
        if (!code(rest, ')'))
            return syntax("Missing parenthesis <)>");
        rest = lex->GetToken();
    }
    if (code(rest, ';'))
        rest = lex->GetToken();
    if (rest != nullptr)
        return syntax("Unexpected <" + rest->text + "> after the end of the statement");
    // `prepared` is set only when the whole text has parsed and Plan has succeeded.
    if (Plan() != 0)
        return -1;
    prepared = true;
    return 0;
}

std::int32_t SqlParser::ParseSelect(Lex& text, SqlParser* top)
{
    // The top SELECT already set its result relation in Parse or ParseSubquery; UNION branches get
    // theirs here.
    if (ownResult.relation == nullptr)
        ownResult.SetRel();
    Token* token = text.GetToken();
    // DISTINCT and UNIQUE both set `distinct`. ALL is consumed and has no effect. Any other token
    // is put back.
    if (code(token, K_DISTINCT) || code(token, K_UNIQUE))
        distinct = true;
    else if (!code(token, K_ALL) && token != nullptr)
        text.UngetToken();
    // This is the last token consumed before the select list, so seeking to it makes the next read
    // the first select item.
    Token* listStart = text.CurrentToken();

    // Skips over the select list to find FROM. The depth count stops a FROM inside parentheses
    // from being taken. A ')' that drops below zero ends the search, which leads to the
    // FROM-not-found error.
    std::int32_t depth = 0;
    for (token = text.GetToken(); token != nullptr; token = text.GetToken()) {
        if (code(token, '('))
            ++depth;
        else if (code(token, ')') && --depth < 0)
            break;
        else if (depth == 0 && code(token, K_FROM))
            break;
    }
    if (!code(token, K_FROM))
        return syntax("FROM keyword not found in SELECT statement");
    // FROM is parsed before the select list, because SelectList expands * by walking `tables`.
    if (From(text) != 0)
        return -1;
    Token* afterFrom = text.CurrentToken();

    // Each seek rewinds and walks forward again: first back to the select list, then forward to
    // just past the FROM list.
    seek(text, listStart);
    if (SelectList(text) != 0)
        return -1;
    seek(text, afterFrom);
    if (BuildWhere(text) != 0)
        return -1;

    // The clauses are read in fixed order: GROUP BY, HAVING, then FOR UPDATE. Each is tried only
    // on the token the previous step left.
    token = text.GetToken();
    if (code(token, K_GROUP)) {
        if (GroupBy(text) != 0)
            return -1;
        token = text.GetToken();
    }
    if (code(token, K_HAVING)) {
        if (Having(text) != 0)
            return -1;
        token = text.GetToken();
    }
    // FOR UPDATE requires exactly one table, no DISTINCT and no aggregate.
    if (code(token, K_FOR)) {
        Token* update = text.GetToken();
        if (!code(update, K_UPDATE))
            return syntax("Expected <UPDATE> found " + found(update));
        if (distinct)
            return syntax("DISTINCT not allowed in a FOR UPDATE select");
        if (grouped)
            return syntax("Function not allowed in a FOR UPDATE select");
        if (tables.size() != 1)
            return syntax("Only 1 tables allowed in a FOR UPDATE select");
        forUpdate = true;
        token = text.GetToken();
    }
    // Whatever ended the clauses is put back for the caller, which is either the UNION loop below
    // or Parse's trailing-token check.
    if (token != nullptr)
        text.UngetToken();
    if (VerifyGroup() != 0)
        return -1;
    // A UNION branch is parsed with the first SELECT as `top`, so it stops here and leaves the
    // next UNION to that SELECT's loop. ParseSubquery passes the child as its own `top`, so a
    // subquery handles its own UNION and ORDER BY.
    if (top != this)
        return 0;

    // The first SELECT owns the UNION branches and the ORDER BY of them all.
    for (token = text.GetToken(); code(token, K_UNION); token = text.GetToken()) {
        // UNION without ALL sets `unionDistinct` and records the index this branch is about to
        // take. For S0 UNION ALL S1 UNION S2, `dedupeThrough` becomes 1, which is S2's index in
        // `unionBranches`.
        Token* next = text.GetToken();
        if (code(next, K_ALL)) {
            next = text.GetToken();
        } else {
            unionDistinct = true;
            dedupeThrough = static_cast<std::int32_t>(unionBranches.size());
        }
        if (!code(next, K_SELECT))
            return syntax("Expected <SELECT> found " + found(next));
        auto branch = std::make_unique<SqlParser>(dataBase, this);
        // The branch shares the outer statement, so a UNION inside a subquery resolves outer
        // references the same way as its first SELECT.
        branch->outerScope = outerScope;
        branch->stmtKind = K_SELECT;
        branch->unionBranch = true;
        // The reference stays valid after the move into the vector, because the unique_ptr keeps
        // the object at the same address as the vector grows.
        SqlParser& added = *branch;
        unionBranches.push_back(std::move(branch));
        if (added.ParseSelect(text, this) != 0)
            return -1;
        if (added.forUpdate)
            return syntax("FOR UPDATE not allowed in a UNION");
    }
    // ORDER BY is read only after the last branch, and only by the first SELECT.
    if (code(token, K_ORDER)) {
        if (OrderBy(text) != 0)
            return -1;
    } else if (token != nullptr) {
        text.UngetToken();
    }
    return 0;
}

std::int32_t SqlParser::From(Lex& text)
{
    const std::size_t before = tables.size();
    for (;;) {
        if (FromItem(text, 0) != 0)
            return -1;
        Token* token = text.GetToken();
        if (code(token, ','))
            continue;
        if (token != nullptr)
            text.UngetToken();
        break;
    }
    if (tables.size() == before)
        return syntax("Empty FROM/INTO list in statement");
    return 0;
}

std::int32_t SqlParser::FromPrimary(Lex& text, std::int32_t depth)
{
    if (depth > kMaxFromNesting)
        return syntax("Table references nested too deeply");
    Token* token = text.GetToken();
    // A parenthesised reference is a full FromItem one level deeper, so "(A JOIN B ON c)" is
    // accepted.
    if (code(token, '(')) {
        if (FromItem(text, depth + 1) != 0)
            return -1;
        Token* close = text.GetToken();
        if (!code(close, ')'))
            return syntax("Missing parenthesis <)>");
        return 0;
    }
    if (!code(token, IDENTIFIER))
        return syntax(PString("Unexpected token") + found(token));
    if (tables.size() >= kMaxTables)
        return syntax("Too many tables in statement");
    // Without a database, every table name is reported as not found.
    if (dataBase == nullptr) {
        PrintError(ERR_TABLE_NOT_FOUND, token->text);
        return -1;
    }
    if (dataBase->GetRelView(token->text.gets()) != nullptr)
        return syntax("Operation not permitted on a view");
    // A null relation ends parsing here without any further message from this method.
    Relation* relation = dataBase->GetRelation(token->text.gets(), this);
    if (relation == nullptr)
        return -1;
    // The alias defaults to the table name. AS must be followed by an identifier, and a bare
    // identifier after the name is taken as the alias too.
    PString alias = token->text;
    Token* next = text.GetToken();
    if (code(next, K_AS)) {
        next = text.GetToken();
        if (!code(next, IDENTIFIER))
            return syntax("Expected <alias> found " + found(next));
    }
    if (code(next, IDENTIFIER))
        alias = next->text;
    else if (next != nullptr)
        text.UngetToken();
    // Names are compared without regard to case, using the alias each StmtRel was built with. So
    // "FROM emp, emp" fails, while "FROM emp, emp e2" passes.
    for (const JoinTable& table : tables)
        if (sameText(table.rel->name.gets(), alias.gets()))
            return syntax("Table name <" + alias + "> used twice in FROM");
    JoinTable table;
    table.rel = std::make_unique<StmtRel>(relation, dataBase, alias.gets());
    // The record-type condition is parsed before the table is pushed onto `tables`.
    if (RecordTypeCondition(table) != 0)
        return -1;
    tables.push_back(std::move(table));
    return 0;
}

std::int32_t SqlParser::RecordTypeCondition(JoinTable& table)
{
    const PString& text = table.rel->getRelCondWhere();
    if (text.length() == 0)
        return 0;
    // The relation's stored condition text is lexed on its own, apart from the statement's token
    // list.
    Lex condition(text.gets(), LexSource::Internal);
    if (condition.Fault() == LexFault::None)
        PutKeyToken(condition);
    if (condition.Fault() != LexFault::None)
        return syntax(
            PString("Record-type condition of ") + table.rel->name + ": " + condition.FaultText());
    table.recordType = std::make_unique<Where>(scope.get(), &ExprScope::GetTableName, 0);
    // `onlyTable` points at this table only while its condition is parsed, and it is cleared
    // whether or not Parse succeeds.
    onlyTable = table.rel.get();
    const std::int32_t status = table.recordType->Parse(condition, nullptr);
    onlyTable = nullptr;
    // Tokens left after the condition make it invalid.
    if (status == 0 && condition.GetToken() != nullptr)
        return syntax(PString("Invalid record-type condition of ") + table.rel->name);
    return status;
}

// A table reference and the joins that follow it. The right side of a join
// is itself a reference with its joins, so both A JOIN B ON c1 JOIN C ON c2
// and A JOIN B JOIN C ON c2 ON c1 read as written.
std::int32_t SqlParser::FromItem(Lex& text, std::int32_t depth)
{
    // `start` marks the first table of this reference; the joins below refer to positions counted
    // from it.
    const std::size_t start = tables.size();
    if (FromPrimary(text, depth) != 0)
        return -1;
    for (;;) {
        Token* token = text.GetToken();
        if (!isJoinWord(token)) {
            if (token != nullptr)
                text.UngetToken();
            return 0;
        }
        if (code(token, K_FULL)) {
            PrintError(ERR_NO_FUNCTION, "Full outer join is not supported");
            return -1;
        }
        // Accepted forms are LEFT [OUTER] JOIN, RIGHT [OUTER] JOIN, INNER JOIN and bare JOIN.
        const std::int32_t kind = token->code;
        if (kind == K_LEFT || kind == K_RIGHT) {
            token = text.GetToken();
            if (code(token, K_OUTER))
                token = text.GetToken();
        } else if (kind == K_INNER) {
            token = text.GetToken();
        }
        if (!code(token, K_JOIN))
            return syntax("Expected <JOIN> found " + found(token));
        // `tables[start, middle)` holds the left side and `tables[middle, end)` holds the right
        // side, including the right side's own nested joins. The ON clause is read only after
        // those joins, which gives the nested reading.
        const std::size_t middle = tables.size();
        if (FromItem(text, depth + 1) != 0)
            return -1;
        const std::size_t end = tables.size();
        Token* on = text.GetToken();
        if (!code(on, K_ON))
            return syntax("Expected <ON> found " + found(on));
        explicitJoins = true;

        auto join = std::make_unique<JoinCond>();
        join->outer = kind == K_LEFT || kind == K_RIGHT;
        if (kind == K_RIGHT) {
            // The preserved side is read first; the tables written before
            // RIGHT JOIN supply the nulls.
            std::rotate(tables.begin() + static_cast<std::ptrdiff_t>(start),
                tables.begin() + static_cast<std::ptrdiff_t>(middle), tables.end());
            // For left side A,B and right side C (start 0, middle 2, end 3), the rotation gives
            // C,A,B. Then firstRel is tables[1], which is A, and lastRel is B.
            join->firstRel = tables[start + (end - middle)].rel.get();
        } else {
            // For LEFT, firstRel is the first table of the right side. For INNER or bare JOIN, it
            // is the last table, the same as lastRel.
            join->firstRel = tables[kind == K_LEFT ? middle : end - 1].rel.get();
        }
        join->lastRel = tables[end - 1].rel.get();
        if (join->outer) {
            // The null-supplying tables, from firstRel to the end.
            for (std::size_t t = end; t-- > 0 && tables[t].rel.get() != join->firstRel;)
                tables[t].rel->outerJoin = 1;
            join->firstRel->outerJoin = 1;
        }
        // The ON condition is stored before it is parsed and is given the ON token. A parse
        // failure returns with the join already recorded.
        join->on = std::make_unique<Where>(scope.get(), &ExprScope::GetTableName, 0);
        JoinCond& added = *join;
        joins.push_back(std::move(join));
        if (added.on->Parse(text, on) != 0)
            return -1;
    }
}

std::int32_t SqlParser::BuildWhere(Lex& text)
{
    Token* token = text.GetToken();
    if (!code(token, K_WHERE)) {
        if (token != nullptr)
            text.UngetToken();
        return 0;
    }
    // With no WHERE, `where` is left untouched and the token is put back.
    return where->Parse(text, token);
}

std::int32_t SqlParser::AddItem(std::unique_ptr<Expression> expr, bool visible)
{
    OutItem item;
    item.visible = visible;
    StmtAttr* source = expr->value;
    // An aggregate reads into a new accumulator column, which becomes the source of the result
    // field. Its shape is copied from the argument with the date format cleared. AggregateColumn
    // adjusts the shape for every aggregate except MIN and MAX, which keep the argument's date
    // format.
    if (expr->aggregate != K_NULL) {
        grouped = true;
        Attribute shape(*expr->value->column);
        shape.setDateFmt(nullptr);
        if (expr->aggregate != K_MIN && expr->aggregate != K_MAX)
            StmtAttr::AggregateColumn(expr->aggregate, *expr->value->column, shape);
        else if (expr->value->column->DateFormat() != nullptr)
            shape.setDateFmt(expr->value->column->DateFormat());
        item.accumulator = std::make_unique<StmtAttr>(dataBase, shape, expr->aggregate);
        item.distinctArg = expr->distinctColumns.Count() > 0;
        source = item.accumulator.get();
    }
    if (source == nullptr || source->column == nullptr)
        return syntax("Invalid SELECT list");
    // Visible items are added under the expression's name; invisible ones are added as hidden
    // fields.
    item.resultField =
        visible ? ownResult.AddNewField(source, &expr->name) : ownResult.AddNewInvis(source);
    if (item.resultField == nullptr)
        return syntax("Invalid SELECT list");
    GiveOwnId(*item.resultField);
    item.resultField->column->setName(expr->name.gets());
    // The expression is moved only now, because its name is used by both steps above.
    item.expr = std::move(expr);
    items.push_back(std::move(item));
    return 0;
}

std::int32_t SqlParser::SelectList(Lex& text)
{
    for (bool firstItem = true;; firstItem = false) {
        Token* token = text.GetToken();
        // An empty list and a trailing comma before FROM get different messages.
        if (token == nullptr || code(token, K_FROM)) {
            if (firstItem)
                return syntax("Invalid SELECT list");
            return syntax("Expression expected before FROM");
        }
        Token* star = nullptr;
        PString qualifier;
        if (code(token, '*')) {
            star = token;
        } else if (code(token, IDENTIFIER)) {
            Token* dot = text.GetToken();
            Token* after = code(dot, '.') ? text.GetToken() : nullptr;
            if (code(after, '*')) {
                star = after;
                qualifier = token->text;
            } else {
                // Tokens are put back in the reverse of the order they were read, so the
                // expression starts again at the identifier.
                if (after != nullptr)
                    text.UngetToken();
                if (dot != nullptr)
                    text.UngetToken();
            }
        }
        if (star != nullptr) {
            bool any = false;
            for (std::size_t t = 0; t < tables.size(); ++t) {
                StmtRel& rel = *tables[t].rel;
                if (qualifier.length() > 0 && !sameText(rel.name.gets(), qualifier.gets()))
                    continue;
                any = true;
                std::vector<StmtAttr*> columns;
                for (StmtAttr* f = rel.GetFirstField(); f != nullptr; f = rel.GetNextField())
                    columns.push_back(f);
                for (StmtAttr* column : columns)
                    if (AddItem(std::make_unique<Expression>(scope.get(), column), true) != 0)
                        return -1;
            }
            // A qualifier that matches no table is reported as table not found, under the
            // qualifier's name.
            if (!any) {
                PrintError(ERR_TABLE_NOT_FOUND, qualifier);
                return -1;
            }
        } else {
            // The first token is put back so the Expression reads the item from its start.
            text.UngetToken();
            auto expr = std::make_unique<Expression>(*scope, text, &ExprScope::GetTableName, true);
            if (!expr->valid)
                return -1;
            if (AddItem(std::move(expr), true) != 0)
                return -1;
        }
        token = text.GetToken();
        // FROM is consumed here; ParseSelect seeks past the FROM list afterwards anyway.
        if (code(token, K_FROM))
            return 0;
        if (!code(token, ','))
            return syntax("Expected <,> found " + found(token));
    }
}

Subquery* SqlParser::Scope::ParseSubquery(const PString& text)
{
    // The child gets its own Lex over the subquery text and takes this statement as its outer
    // scope, so its conditions can refer to outer tables.
    auto child = std::make_unique<SqlParser>(statement.dataBase, &statement);
    child->outerScope = &statement;
    child->lex = std::make_unique<Lex>(text.gets(), LexSource::Internal);
    if (child->lex->Fault() == LexFault::None)
        child->PutKeyToken(*child->lex);
    if (child->lex->Fault() != LexFault::None) {
        child->syntax(child->lex->FaultText());
        return nullptr;
    }
    Token* select = child->lex->GetToken();
    if (!code(select, K_SELECT)) {
        child->syntax("<SELECT> expected, found " + found(select));
        return nullptr;
    }
    child->stmtKind = K_SELECT;
    child->ownResult.SetRel();
    // Unlike Parse, no trailing ';' is accepted here, and Plan runs for the child alone.
    if (child->ParseSelect(*child->lex, child.get()) != 0)
        return nullptr;
    Token* rest = child->lex->GetToken();
    if (rest != nullptr) {
        child->syntax("Unexpected <" + rest->text + "> after the end of the subquery");
        return nullptr;
    }
    if (child->Plan() != 0)
        return nullptr;
    child->prepared = true;
    // The returned Branch owns the child statement, and the caller receives it as a raw pointer.
    // On every failure path, the error goes through the child and the child is destroyed.
    return new Branch(std::move(child));
}
