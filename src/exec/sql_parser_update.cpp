// SqlParser: UPDATE table [[AS] alias] SET column = value [, ...] WHERE ...,
// searched or positioned (WHERE CURRENT OF cursor): parsing and execution.
//
// The new values are expressions over the record: they are computed for each
// record that satisfies the condition, at each execution, all from the
// record as it was read (so SET A = B, B = A swaps). When the statement
// changes a column of a key, the scan could meet a rewritten record again
// further along that key: the changed records are then collected during the
// scan and rewritten after it, so that no record is visited twice. Otherwise
// each record is rewritten as the scan meets it, and the scan keeps reading
// ahead across those rewrites.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/sql_parser_scope.h"
#include "expr/expression.h"
#include "expr/where.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace {

bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

bool isWord(const Token* token, const char* word)
{
    if (!code(token, IDENTIFIER))
        return false;
    const char* text = token->text.gets();
    for (; *text != '\0' && *word != '\0'; ++text, ++word)
        if (std::toupper(static_cast<unsigned char>(*text)) != *word)
            return false;
    return *text == *word;
}

PString found(const Token* token)
{
    return token != nullptr ? PString("<") + token->text + ">" : PString("<end statement>");
}

} // namespace

std::int32_t SqlParser::Update(Lex& text)
{
    if (WriteTarget(text, "UPDATE") != 0)
        return -1;
    if (!code(text.GetToken(), K_SET))
        return syntax("SET keyword not found in UPDATE statement");
    for (bool first = true;; first = false) {
        Token* token = text.GetToken();
        if (code(token, ',') && !first)
            token = text.GetToken();
        if (token == nullptr)
            return syntax("WHERE keyword not found in UPDATE statement");
        if (code(token, K_WHERE)) {
            if (first)
                return syntax("Unknown token <WHERE> in UPDATE statement");
            text.UngetToken();
            break;
        }
        if (!code(token, IDENTIFIER))
            return syntax("Unknown token <" + token->text + "> in UPDATE statement");
        StmtAttr* column = nullptr;
        if (ColumnRef(text, token, "Invalid field list in UPDATE statement", column) != 0)
            return -1;
        for (const Assignment& earlier : assignments)
            if (earlier.target == column)
                return syntax("Column <" + column->name + "> set twice in UPDATE statement");
        Token* equals = text.GetToken();
        if (!code(equals, '='))
            return syntax("<=> after column-identifier not found in UPDATE statement");
        Token* next = text.GetToken();
        if (next == nullptr || code(next, K_WHERE) || code(next, ','))
            return syntax("not expression found after '=' in UPDATE statement");
        text.UngetToken();
        if (NewValue(text, *column) != 0)
            return -1;
    }
    return WriteCondition(text);
}

std::int32_t SqlParser::WriteCondition(Lex& text)
{
    // Anything but WHERE is left for the end-of-statement check.
    Token* token = text.GetToken();
    if (!code(token, K_WHERE)) {
        if (token != nullptr)
            text.UngetToken();
        return 0;
    }
    // WHERE CURRENT OF cursor: CURRENT and OF are no keywords of the lexer.
    Token* current = text.GetToken();
    Token* of = current != nullptr ? text.GetToken() : nullptr;
    if (isWord(current, "CURRENT") && isWord(of, "OF")) {
        Token* name = text.GetToken();
        if (code(name, IDENTIFIER)) {
            positionedCursor = name->text;
        } else if (code(name, QUOTED_STRING) && name->text.length() >= 2) {
            const std::string quoted = name->text.gets();
            positionedCursor.puts(quoted.substr(1, quoted.size() - 2).c_str());
        } else {
            return syntax("Expected a cursor name found " + found(name));
        }
        return 0;
    }
    if (of != nullptr)
        text.UngetToken();
    if (current != nullptr)
        text.UngetToken();
    text.UngetToken();
    return BuildWhere(text);
}

std::int32_t SqlParser::ExecUpdate()
{
    ClearExec();
    rowCount = 0;
    StmtRel& table = *tables[0].rel;
    if ((table.relation->access & ACCESS_UPDATE) == 0) {
        PrintError(ERR_INTEGRITY, "No update permission");
        return -1;
    }
    if (VerifyValues() != 0)
        return -1;
    if (OpenTarget() != 0)
        return -1;
    if (positionedCursor.length() > 0) {
        const std::int32_t result = PositionedChange(true);
        table.Close();
        return result;
    }

    const bool collect = ChangesAnyKey();
    const auto length = static_cast<std::size_t>(table.relation->recordLength);
    std::vector<std::vector<std::uint8_t>> pending;
    std::int32_t warned = 0;
    // Without a key change each rewrite leaves the records ahead of the scan
    // as they were: the scan goes on reading ahead.
    table.KeepReadAheadOverOwnChanges(!collect);
    std::int32_t status = ProcessAll([&]() -> std::int32_t {
        const std::int32_t computed = ComputeValues();
        if (computed < 0 || ApplyValues(true) != 0 || CheckRecordType() != 0)
            return -1;
        if (computed == 1)
            warned = 1;
        if (collect) {
            pending.emplace_back(table.buffer, table.buffer + length);
            return 0;
        }
        if (table.UpdCurrent() != 0)
            return WriteError("Cannot update table", table);
        ++rowCount;
        return 0;
    });
    table.KeepReadAheadOverOwnChanges(false);
    for (std::size_t i = 0; status == 100 && i < pending.size(); ++i) {
        std::memcpy(table.buffer, pending[i].data(), length);
        if (table.UpdCurrent() != 0)
            status = WriteError("Cannot update table", table);
        else
            ++rowCount;
    }
    table.Close();
    if (status == 100 || status == 0)
        return warned;
    return -1;
}

std::int32_t SqlParser::PositionedChange(bool update)
{
    StmtRel& table = *tables[0].rel;
    StmtRel* cursor = nullptr;
    SqlParser* owner = FindCursor(positionedCursor);
    if (owner != nullptr && (owner->stmtKind != K_SELECT || !owner->describesResult()))
        owner = nullptr;
    if (owner == nullptr) {
        PrintError(ERR_SEQUENCE, "Cursor <" + positionedCursor + "> not found");
        return -1;
    }
    if (owner->tables.size() == 1 && owner->streamed && owner->started && !owner->atEnd &&
        owner->tables[0].rel->status == 0 &&
        SameFile(*owner->tables[0].rel->relation, *table.relation))
        cursor = owner->tables[0].rel.get();
    if (cursor == nullptr) {
        PrintError(ERR_SEQUENCE,
            "Cursor <" + positionedCursor + "> is not positioned on a record of <" + table.name +
                ">");
        return -1;
    }
    std::memcpy(
        table.buffer, cursor->buffer, static_cast<std::size_t>(table.relation->recordLength));
    for (PListItem* node = table.fields.FirstItem(); node != nullptr; node = node->next)
        static_cast<StmtAttr*>(node->object)->nullFlag = 0;
    std::int32_t result = 0;
    if (update) {
        result = ComputeValues();
        if (result < 0 || ApplyValues(true) != 0 || CheckRecordType() != 0)
            return -1;
        if (table.UpdCurrent() != 0)
            return WriteError("Cannot update table", table);
        // The cursor's record now holds the new values.
        std::memcpy(
            cursor->buffer, table.buffer, static_cast<std::size_t>(table.relation->recordLength));
    } else if (table.DelCurrent() != 0) {
        return WriteError("Cannot delete from table", table);
    }
    rowCount = 1;
    return result;
}
