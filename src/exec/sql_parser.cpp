// SqlParser: construction on a connection, registration in its statement
// list and removal from it, clearing, and the statement as the scope of its
// expressions (column names, parameters, diagnostics, subqueries).
#include "exec/sql_parser.h"

#include <cctype>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/rel_view.h"
#include "diag/errors.h"
#include "exec/sql_parser_scope.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "sql/lex.h"
#include "values/cfield.h"
#include "values/stmt_attr.h"

// resultRel starts out pointing at the statement's own result relation, and Clear points it back
// there. The scope is built before where and having, because both of them take it.
SqlParser::SqlParser(DataBase* dataBase_, SqlParser* parent_)
    : ownResult(nullptr, dataBase_), resultRel(&ownResult), dataBase(dataBase_), parent(parent_),
      scope(std::make_unique<Scope>(*this))
{
    // Only a top-level statement on a connection joins the connection's statement list; the
    // destructor leaves it under the same condition.
    if (dataBase != nullptr && parent == nullptr)
        dataBase->statements.AddItem(this);
    where = std::make_unique<Where>(scope.get(), &ExprScope::GetTableName, 0, scope.get());
    having = std::make_unique<Where>(scope.get(), &ExprScope::GetViewName, 1, scope.get());
}

SqlParser::~SqlParser()
{
    // Clear runs before the statement leaves the list, so its tables are closed while it is still
    // registered.
    Clear();
    if (dataBase == nullptr || parent != nullptr)
        return;
    // The list is searched for this statement, and only the first match is deleted, through the
    // iterator's current item.
    for (SqlParser* s = dataBase->statements.GetFirst(); s != nullptr;
         s = dataBase->statements.GetNext())
        if (s == this) {
            dataBase->statements.DeleteCurrent();
            break;
        }
}

DiagConnection* SqlParser::DiagConnectionOf() const
{
    return dataBase;
}

std::int32_t SqlParser::ClearExec()
{
    // Each table's cache is dropped before its relation is closed.
    for (JoinTable& table : tables) {
        table.cache.reset();
        table.rel->Close();
    }
    for (auto& branch : unionBranches)
        branch->ClearExec();
    if (groupRel)
        groupRel->Close();
    if (resultRel != nullptr && resultRel->relation != nullptr)
        resultRel->Erase();
    // Only execution state is reset here; the parsed statement stays and can be run again.
    rowCount = 0;
    fetchCount = 0;
    options.rowNumber = 0;
    executed = false;
    started = false;
    atEnd = false;
    havePrevious = false;
    totalKnown = false;
    totalRows = 0;
    rowsetStart = 0;
    pieceColumn = 0;
    return 0;
}

void SqlParser::Clear()
{
    ClearExec();
    where->Clear();
    having->Clear();
    // Conditions and expressions refer to table fields: drop them first.
    ClearWrites();
    items.clear();
    groupKeys.clear();
    groupKeyFields.clear();
    orderItems.clear();
    unionBranches.clear();
    unionRel.reset();
    groupRel.reset();
    joins.clear();
    tables.clear();
    ownResult.Close();
    ownResult.DeleteRel();
    resultRel = &ownResult;
    previous.clear();
    outerRefs.clear();
    visibleExprs.clear();
    resultFields.clear();
    sinkFields.clear();
    // The parameter list itself is kept; only what each parameter was bound to is cleared.
    for (CField* slot = params.GetFirst(); slot != nullptr; slot = params.GetNext())
        slot->boundValue = nullptr;
    lex.reset();
    viewDraft.reset();
    stmtKind = K_NULL;
    distinct = unionDistinct = forUpdate = grouped = explicitJoins = false;
    dedupeThrough = -1;
    streamed = materialised = dedupe = reverseScan = orderByKey = false;
    prepared = false;
    stmtTime = 0;
}

// One time serves the whole statement tree: subqueries read it from the outermost statement. It is
// taken on the first call and stays until Clear sets stmtTime back to 0.
std::time_t SqlParser::StatementTime()
{
    SqlParser* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    if (top->stmtTime == 0)
        top->stmtTime = std::time(nullptr);
    return top->stmtTime;
}

std::int32_t SqlParser::syntax(const PString& text)
{
    // Returning -1 lets a parsing step write `return syntax(...)` directly.
    PrintError(ERR_SYNTAX, text);
    return -1;
}

namespace {

// Characters are compared case-insensitively one at a time; the names match only if both end
// together, so "ab" and "AB" match but "ab" and "abc" do not.
bool sameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

StmtAttr* SqlParser::FindColumn(const PString& column, PString& qualifier, StmtRel** rel)
{
    if (onlyTable != nullptr) {
        // A record-type condition names its own table's columns (qualified by
        // the table's name, whatever the alias).
        StmtAttr* field = onlyTable->getByName(column);
        if (field != nullptr && rel != nullptr)
            *rel = onlyTable;
        return field;
    }
    for (JoinTable& table : tables) {
        // A qualifier is compared with each table's name, which is its alias.
        if (qualifier.length() > 0 && !sameName(table.rel->name.gets(), qualifier.gets()))
            continue;
        // The tables of a view are reached only through the view's columns.
        if (qualifier.length() == 0 && table.rel->name.length() > 0 &&
            table.rel->name[0] == kViewAliasMark)
            continue;
        // A hidden column, or a field with no column, does not end the search; later tables are
        // still tried. For an unqualified name, the first table in order that has the column wins.
        StmtAttr* field = table.rel->getByName(column);
        if (field != nullptr && field->column != nullptr && !field->column->IsHidden()) {
            // An unqualified match fills in the table's name, so later diagnostics and callers see
            // the qualified name.
            if (qualifier.length() == 0)
                qualifier = table.rel->name;
            if (rel != nullptr)
                *rel = table.rel.get();
            return field;
        }
    }
    // A name found in no table here is looked up in the enclosing statement. The table it came
    // from is kept in outerRefs for OuterOrder.
    if (outerScope == nullptr)
        return nullptr;
    StmtRel* found = nullptr;
    StmtAttr* field = outerScope->FindColumn(column, qualifier, &found);
    if (field != nullptr) {
        outerRefs.push_back(found);
        if (rel != nullptr)
            *rel = found;
    }
    return field;
}

// Positions are counted from 1, so 0 means the relation is not one of this statement's tables.
std::int32_t SqlParser::TableOrder(const StmtRel* rel) const
{
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i].rel.get() == rel)
            return static_cast<std::int32_t>(i + 1);
    return 0;
}

std::int32_t SqlParser::OuterOrder() const
{
    // The result is the highest position, in the outer statement, of any outer table referenced
    // here or in a union branch. For example, references to outer tables 1 and 3 give 3.
    std::int32_t highest = 0;
    if (outerScope == nullptr)
        return 0;
    for (const StmtRel* rel : outerRefs)
        highest = std::max(highest, outerScope->TableOrder(rel));
    for (const auto& branch : unionBranches)
        highest = std::max(highest, branch->OuterOrder());
    return highest;
}

void SqlParser::Scope::ExprError(std::int32_t number, const PString& text)
{
    statement.PrintError(number, text);
}

StmtAttr* SqlParser::Scope::GetTableName(
    const PString& column, PString& qualifier, StmtRel** rel, toknum /*aggregate*/)
{
    StmtAttr* field = statement.FindColumn(column, qualifier, rel);
    // The error names the column with its qualifier when one was given.
    if (field == nullptr)
        statement.PrintError(
            ERR_COLUMN_NOT_FOUND, qualifier.length() > 0 ? qualifier + "." + column : column);
    return field;
}

StmtAttr* SqlParser::Scope::GetViewName(
    const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate)
{
    return statement.ViewColumn(column, qualifier, rel, aggregate);
}

StmtAttr* SqlParser::Scope::NewParam()
{
    CField* slot = statement.NewParam();
    // The caller gets the value inside the new parameter slot, or null when no slot was made.
    return slot != nullptr ? &slot->ownValue : nullptr;
}

PString SqlParser::Scope::StmtRelName(const StmtRel* rel) const
{
    return rel != nullptr ? rel->name : PString();
}

std::int32_t SqlParser::Scope::StmtRelOrder(const StmtRel* rel) const
{
    return statement.TableOrder(rel);
}

bool SqlParser::Scope::FieldExists(StmtAttr& column)
{
    // A column that belongs to no statement relation always counts as existing.
    return column.stmtRel == nullptr || column.stmtRel->FieldExists(column);
}
