// SqlParser: the statement entry points of parsing, execution, fetching and
// the description of the result.
//
// The SQL engine behind them is not in place yet: Parse answers error 32
// "Driver doesn't support this function", so no statement is ever prepared
// and every call after it answers as for a statement that was neither
// prepared nor executed.
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "values/cfield.h"

std::int32_t SqlParser::Parse(const char* text, std::int32_t length)
{
    (void)text;
    (void)length;
    prepared = false;
    paramCount = 0;
    PrintError(ERR_NO_FUNCTION, "");
    return -1;
}

std::int32_t SqlParser::Exec()
{
    if (!prepared) {
        PrintError(ERR_NOT_PREPARED, "");
        return -1;
    }
    PrintError(ERR_NO_FUNCTION, "");
    return -1;
}

std::int32_t SqlParser::Fetch(std::int32_t direction, std::int32_t rowIndex)
{
    (void)direction;
    (void)rowIndex;
    PrintError(ERR_SEQUENCE, "No command executed");
    return -1;
}

std::int32_t SqlParser::ExtendedFetch(
    std::int32_t fetchType, std::uint32_t& rowsFetched, std::uint16_t* rowStatus)
{
    (void)fetchType;
    (void)rowStatus;
    rowsFetched = 0;
    PrintError(ERR_SEQUENCE, "No command executed");
    return -1;
}

std::int32_t SqlParser::GetData(std::int32_t column, std::int32_t cType, void* buffer,
    std::int32_t bufferLength, std::int32_t* length)
{
    (void)column;
    (void)cType;
    (void)buffer;
    (void)bufferLength;
    (void)length;
    PrintError(ERR_SEQUENCE, "No command executed");
    return -1;
}

std::int32_t SqlParser::GetRowCount(std::int32_t& count)
{
    count = rowCount;
    return 0;
}

std::int32_t SqlParser::GetCursorName(PString& name)
{
    name = "";
    PrintError(ERR_SEQUENCE, "No command executed");
    return -1;
}

bool SqlParser::describesResult() const
{
    return false;
}

std::int32_t SqlParser::visibleColumnCount() const
{
    return 0;
}

Attribute* SqlParser::visibleColumn(std::int32_t column)
{
    (void)column;
    return nullptr;
}
