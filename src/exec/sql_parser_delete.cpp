// SqlParser: DELETE FROM table [[AS] alias] [WHERE condition | WHERE CURRENT OF
// cursor]: parsing and execution. Without WHERE every record is deleted.
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "sql/lex.h"

namespace {

bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

} // namespace

std::int32_t SqlParser::Delete(Lex& text)
{
    if (!code(text.GetToken(), K_FROM))
        return syntax("FROM keyword not found in DELETE statement");
    if (WriteTarget(text, "DELETE") != 0)
        return -1;
    return WriteCondition(text);
}

std::int32_t SqlParser::ExecDelete()
{
    ClearExec();
    rowCount = 0;
    StmtRel& table = *tables[0].rel;
    if ((table.relation->access & ACCESS_DELETE) == 0) {
        PrintError(ERR_INTEGRITY, "No delete permission");
        return -1;
    }
    if (OpenTarget() != 0)
        return -1;
    if (positionedCursor.length() > 0) {
        const std::int32_t result = PositionedChange(false);
        table.Close();
        return result;
    }
    // The scan goes on after a deleted record: the file server keeps its
    // position as key values. Deleting the record just read leaves those
    // ahead of it as they were, so the scan keeps reading ahead.
    table.KeepReadAheadOverOwnChanges(true);
    const std::int32_t status = ProcessAll([&]() -> std::int32_t {
        if (table.DelCurrent() != 0)
            return WriteError("Cannot delete from table", table);
        ++rowCount;
        return 0;
    });
    table.KeepReadAheadOverOwnChanges(false);
    table.Close();
    return status == 100 || status == 0 ? 0 : -1;
}
