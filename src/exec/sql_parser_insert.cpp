// SqlParser: INSERT INTO table [[AS] alias] [(columns | *)] VALUES (...) and
// INSERT INTO table [(columns)] SELECT ...: parsing and execution.
#include <cstring>
#include <vector>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/sql_parser_scope.h"
#include "expr/expression.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace {

// True only when a token exists and its code equals the wanted keyword or character code. A null
// token, the end of the statement, never matches, so each check below also rejects a statement
// that ends too early.
bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

// Quotes a token for a message: a token FROM gives "<FROM>", and a null token gives "<end
// statement>".
PString found(const Token* token)
{
    return token != nullptr ? PString("<") + token->text + ">" : PString("<end statement>");
}

constexpr const char* kInvalidList = "Invalid field list in INSERT statement";

} // namespace

// Parses what follows INSERT and fills insertTargets with one field per value position. A VALUES
// list is bound value by value here; a SELECT is handed to a child parser. It returns 0 once
// parsed, otherwise the error result of syntax or -1.
std::int32_t SqlParser::Insert(Lex& text)
{
    if (!code(text.GetToken(), K_INTO))
        return syntax("INTO keyword not found in INSERT statement");
    if (WriteTarget(text, "INSERT") != 0)
        return -1;
    // After WriteTarget succeeds, tables[0] holds the target table that the rest of this file
    // reads and writes.
    StmtRel& table = *tables[0].rel;

    Token* token = text.GetToken();
    // Only a column list, SELECT or VALUES may follow the table; anything else, including the end
    // of the statement, is a syntax error.
    if (!code(token, '(') && !code(token, K_SELECT) && !code(token, K_VALUES))
        return syntax(kInvalidList);
    bool listed = false;
    if (code(token, '(')) {
        listed = true;
        for (;;) {
            token = text.GetToken();
            // "(*)" adds every field of the table in the table's field order and must be followed
            // directly by ')'.
            if (code(token, '*')) {
                if (!code(text.GetToken(), ')'))
                    return syntax(kInvalidList);
                for (StmtAttr* f = table.GetFirstField(); f != nullptr; f = table.GetNextField())
                    insertTargets.push_back(f);
                break;
            }
            if (!code(token, IDENTIFIER))
                return syntax("Unexpected token " + found(token));
            StmtAttr* column = nullptr;
            if (ColumnRef(text, token, kInvalidList, column) != 0)
                return -1;
            // Duplicates are found by comparing the resolved field pointers, not the spelled
            // names.
            for (StmtAttr* earlier : insertTargets)
                if (earlier == column)
                    return syntax("Column <" + column->name + "> named twice in INSERT statement");
            insertTargets.push_back(column);
            token = text.GetToken();
            if (code(token, ')'))
                break;
            if (!code(token, ','))
                return syntax("Unexpected token " + found(token));
        }
        // A parenthesised list must be followed by VALUES or SELECT.
        token = text.GetToken();
        if (!code(token, K_VALUES) && !code(token, K_SELECT))
            return syntax("Expected <VALUES/SELECT> found " + found(token));
    }
    // Without a list every field is a target in field order, so values match columns by position.
    if (!listed)
        for (StmtAttr* f = table.GetFirstField(); f != nullptr; f = table.GetNextField())
            insertTargets.push_back(f);

    if (code(token, K_SELECT)) {
        // The child parser gets this parser as its parent and reads the SELECT from the tokens
        // that remain.
        insertSelect = std::make_unique<SqlParser>(dataBase, this);
        return InsertSubSelect(text);
    }

    Token* open = text.GetToken();
    if (!code(open, '('))
        return syntax("Expected <(> found " + found(open));
    // Each value is bound to the target at its position. With targets a and b, "VALUES (1, 2, 3)"
    // fails at the third value. Fewer values than targets simply stop at ')'.
    for (std::size_t i = 0;; ++i) {
        if (i >= insertTargets.size()) {
            PrintError(ERR_INSERT_LIST, "More values than columns in INSERT statement");
            return -1;
        }
        if (NewValue(text, *insertTargets[i]) != 0)
            return -1;
        token = text.GetToken();
        if (code(token, ')'))
            break;
        if (!code(token, ','))
            return syntax("Expected <,> or <)> found " + found(token));
    }
    return 0;
}

// Parses and plans the child SELECT. It then checks that its visible output items match the
// targets in count and, pair by pair, in being numeric or not.
std::int32_t SqlParser::InsertSubSelect(Lex& text)
{
    // The SELECT reads the rest of this statement's tokens.
    SqlParser& select = *insertSelect;
    select.stmtKind = K_SELECT;
    select.ownResult.SetRel();
    // Its diagnostics go to this statement, its parent.
    if (select.ParseSelect(text, &select) != 0 || select.Plan() != 0)
        return -1;
    select.prepared = true;
    std::vector<StmtAttr*> sources;
    for (OutItem& item : select.items)
        if (item.visible)
            sources.push_back(item.resultField);
    // For example, INSERT INTO t (a, b) SELECT x FROM u has one source for two targets and fails.
    // Items that are not visible are not counted.
    if (sources.size() != insertTargets.size()) {
        PrintError(ERR_INSERT_LIST, "");
        return -1;
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Attribute* target = insertTargets[i]->column;
        const Attribute* source = sources[i]->column;
        const bool targetNumber = target->IsNumeric();
        // A source of unknown type matches either kind of target. Otherwise a text source into a
        // numeric target, or the reverse, is rejected.
        const bool sourceNumber = source->IsNumeric() || source->type == T_UNKNOWN;
        if (targetNumber != sourceNumber && source->type != T_UNKNOWN) {
            PrintError(ERR_INSERT_LIST, "");
            return -1;
        }
    }
    return 0;
}

// Writes one row from VALUES, or every row the child SELECT fetches, into tables[0], and counts
// them in rowCount. It returns -1 on failure. On the VALUES path it returns the result of
// ComputeValues; on the SELECT path it returns 1 when any row was truncated, otherwise 0.
std::int32_t SqlParser::ExecInsert()
{
    // INSERT ... VALUES keeps its table open from one execution to the next
    // (it holds no record locks): closing hands the file back to the
    // connection's cache, which costs a call to the file server each time.
    StmtRel& table = *tables[0].rel;
    // ClearExec runs for an INSERT ... SELECT or when the target is closed; an open VALUES target
    // is reused as it is.
    if (insertSelect != nullptr || table.isOpen == 0)
        ClearExec();
    rowCount = 0;
    // The permission is checked on every execution, before the target is opened.
    if ((table.relation->access & ACCESS_INSERT) == 0) {
        PrintError(ERR_INTEGRITY, "No insert permission");
        return -1;
    }
    if (OpenTarget() != 0)
        return -1;
    std::int32_t result = 0;
    if (insertSelect == nullptr) {
        table.Clear();
        if (VerifyValues() != 0) {
            table.Close();
            return -1;
        }
        result = ComputeValues();
        // Every failure closes the table before returning, so the next execution takes the
        // ClearExec path above.
        if (result < 0 || ApplyValues(false) != 0 || CheckRecordType() != 0) {
            table.Close();
            return -1;
        }
        if (table.Write() != 0) {
            WriteError("Error writing table", table);
            table.Close();
            return -1;
        }
        rowCount = 1;
        return result;
    }

    SqlParser& select = *insertSelect;
    if (select.ChecksBeforeExec() != 0 || select.ExecSelect() != 0) {
        table.Close();
        return -1;
    }
    // A SELECT that reads the file being written would meet the new records:
    // its rows are then all read before the first is written.
    bool readsTarget = false;
    // readsTarget is true when any source table is the target Relation itself or SameFile finds
    // the same file.
    for (const JoinTable& source : select.tables)
        readsTarget = readsTarget || SameFile(*source.rel->relation, *table.relation);
    // Each entry is a full-length copy of the target record buffer, written only after the SELECT
    // has run out of rows.
    std::vector<std::vector<std::uint8_t>> pending;
    const auto length = static_cast<std::size_t>(table.relation->recordLength);
    for (;;) {
        // FetchRow returns 100 when no rows remain and a negative value on error.
        const std::int32_t fetched = select.FetchRow(0);
        if (fetched == 100)
            break;
        if (fetched < 0) {
            result = -1;
            break;
        }
        table.Clear();
        const std::int32_t copied = InsertBuffer(select);
        if (copied < 0) {
            result = -1;
            break;
        }
        // One truncated row makes the whole statement return 1; a later clean row does not reset
        // it.
        if (copied == 1)
            result = 1;
        if (CheckRecordType() != 0) {
            result = -1;
            break;
        }
        if (readsTarget) {
            pending.emplace_back(table.buffer, table.buffer + length);
            continue;
        }
        if (table.Write() != 0) {
            WriteError("Error writing table", table);
            result = -1;
            break;
        }
        ++rowCount;
    }
    // The SELECT is cleared before the deferred writes, so its reading is over before the first
    // pending record is written.
    select.ClearExec();
    // Deferred rows are written only if fetching succeeded. A failing write stops the loop, and
    // the rows written before it stay counted.
    for (std::size_t i = 0; result >= 0 && i < pending.size(); ++i) {
        std::memcpy(table.buffer, pending[i].data(), length);
        if (table.Write() != 0) {
            WriteError("Error writing table", table);
            result = -1;
            break;
        }
        ++rowCount;
    }
    table.Close();
    return result;
}

// Copies the SELECT's current row into the target record buffer, item i+1 into insertTargets[i],
// stopping at the first item RowValue does not return. It returns -1 when a value does not fit, 1
// when any value was truncated, otherwise 0.
std::int32_t SqlParser::InsertBuffer(SqlParser& select)
{
    std::int32_t result = 0;
    std::vector<StmtAttr*> values;
    for (std::size_t i = 0; i < insertTargets.size(); ++i) {
        StmtAttr* value = select.RowValue(static_cast<std::int32_t>(i + 1));
        if (value == nullptr)
            break;
        values.push_back(value);
    }
    const std::vector<StmtAttr*> targets(
        insertTargets.begin(), insertTargets.begin() + static_cast<std::ptrdiff_t>(values.size()));
    // Entries marked false are skipped, so those columns keep what Clear left in the buffer.
    const std::vector<bool> writable = RecordTypeTargets(targets, values, false);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!writable[i])
            continue;
        StmtAttr* value = values[i];
        StmtAttr& target = *insertTargets[i];
        if (value->isNull()) {
            target.setNullBuffer();
            continue;
        }
        // A negative result means the value does not fit and aborts the row. A result of 1 means
        // truncation, which is reported but still written.
        const std::int32_t stored = target.FromAttr(*value);
        if (stored < 0) {
            PrintError(ERR_NUMERIC_RANGE,
                "A value does not fit column <" + target.name + ">" + ChangedSoFar());
            return -1;
        }
        if (stored == 1) {
            PrintError(ERR_DATA_TRUNCATED, "Data truncated column: " + target.name);
            result = 1;
        }
    }
    return result;
}

// Matches the same Relation object, or two whose file name and directory strings are equal byte
// for byte; different spellings of one path do not match.
bool SqlParser::SameFile(const Relation& a, const Relation& b)
{
    return &a == &b ||
        (std::strcmp(a.fileName.gets(), b.fileName.gets()) == 0 &&
            std::strcmp(a.directory.gets(), b.directory.gets()) == 0);
}
