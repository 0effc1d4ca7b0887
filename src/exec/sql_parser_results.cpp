// SqlParser: fetching the rows of an executed statement (one at a time or as
// a rowset), SQLGetData (long values in pieces), and the result as the column
// descriptions see it.
//
// The rows of a result are numbered from 1; `options.rowNumber` is the row the
// cursor stands on. Forward fetches step from there; FIRST, LAST and PRIOR
// position by number, so that a rowset is always delivered in forward order.
// A materialised result moves there from the nearest of the current row, the
// start and (once the row count is known) the end, reading backwards when
// that is nearer. A streamed join only runs forwards: its first move back
// writes the whole join into the result relation (which spills to temporary
// files when large) and the result is materialised from then on. A FOR
// UPDATE cursor stays streamed, its table standing on the row's record: it
// restarts and steps forward instead.
#include <algorithm>
#include <cstring>

#include "dict/attribute.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "expr/expression.h"
#include "values/cfield.h"
#include "values/stmt_attr.h"

namespace {

// Per-row values that ExtendedFetch writes into the caller's status array.
constexpr std::uint16_t kRowSuccess = 0;
constexpr std::uint16_t kRowNoRow = 3;
constexpr std::uint16_t kRowError = 5;
// The longest value SQLGetData hands out in pieces.
constexpr std::size_t kMaxPieceText = std::size_t {16} << 20;

} // namespace

// Sets up `ownResult` as a result filled outside a SELECT plan. CreateResult then creates its
// storage, and ResultReady puts the cursor before its first row.
StmtRel* SqlParser::BeginResult()
{
    Clear();
    stmtKind = K_SELECT;
    ownResult.SetRel();
    return &ownResult;
}

std::int32_t SqlParser::CreateResult()
{
    ownResult.BufferStmtRelAlloc();
    if (ownResult.Create() != 0) {
        PrintError(ERR_MEMORY, "Temporary file creation failed", ownResult.status);
        return -1;
    }
    return 0;
}

std::int32_t SqlParser::ResultReady()
{
    resultRel = &ownResult;
    resultFields.clear();
    for (StmtAttr* f = ownResult.GetFirstField(); f != nullptr; f = ownResult.GetNextField())
        resultFields.push_back(f);
    // A Start status of 110, which Step reads as the end of the rows, means an empty result, not
    // an error.
    if (ownResult.Start() != 0 && ownResult.status != 110) {
        PrintError(ERR_MEMORY, "Problems on temporary file", ownResult.status);
        return -1;
    }
    prepared = true;
    streamed = false;
    dedupe = false;
    materialised = true;
    executed = true;
    options.rowNumber = 0;
    atEnd = false;
    return 0;
}

// Columns are numbered from 1, and one out of range gives nullptr. A streamed row's values are the
// visible expressions evaluated for the current join row; otherwise the result relation's fields
// hold the row read.
StmtAttr* SqlParser::RowValue(std::int32_t column)
{
    if (streamed && !materialised) {
        if (column < 1 || static_cast<std::size_t>(column) > visibleExprs.size())
            return nullptr;
        return visibleExprs[static_cast<std::size_t>(column - 1)]->getValueUpdated();
    }
    if (column < 1 || static_cast<std::size_t>(column) > resultFields.size())
        return nullptr;
    return resultFields[static_cast<std::size_t>(column - 1)];
}

std::int32_t SqlParser::Restart(bool backwards)
{
    options.rowNumber = 0;
    atEnd = false;
    havePrevious = false;
    // A streamed join only clears `started`. A relation is positioned at its start, or at its end
    // when it is to be read backwards.
    if (streamed && !materialised) {
        started = false;
        return 0;
    }
    const std::int32_t status = backwards ? resultRel->PrevStart() : resultRel->Start();
    if (status != 0 && status != 110) {
        PrintError(ERR_GENERAL, "Error processing table", status);
        return -1;
    }
    return 0;
}

std::int32_t SqlParser::Step(bool backwards)
{
    if (atEnd)
        return 100;
    // maxRows caps the rows counted from the start: with maxRows 10, a step from row 10 ends the
    // rows.
    if (options.maxRows != 0 && options.rowNumber >= options.maxRows) {
        atEnd = true;
        return 100;
    }
    if (streamed && !materialised) {
        const std::int32_t status = NextRow(backwards);
        if (status == 100)
            atEnd = true;
        if (status != 0)
            return status;
    } else {
        // With duplicate removal, records equal to the row last returned are read past; the sort
        // has made equal records adjacent.
        for (;;) {
            const std::int32_t status = backwards ? resultRel->ReadPrev() : resultRel->ReadNext();
            if (status == 110 || status == 111) {
                atEnd = true;
                return 100;
            }
            if (status != 0) {
                PrintError(ERR_GENERAL, "Error processing table", status);
                return -1;
            }
            if (!dedupe || !RepeatsRow())
                break;
        }
    }
    // The row number follows the direction of reading, so a backward read from row 11 of a 10-row
    // result lands on row 10.
    if (backwards && !(streamed && !materialised))
        --options.rowNumber;
    else
        ++options.rowNumber;
    // For a streamed join, rowCount is the highest row reached so far.
    if (static_cast<std::int32_t>(options.rowNumber) > rowCount && streamed && !materialised)
        rowCount = static_cast<std::int32_t>(options.rowNumber);
    pieceColumn = 0;
    return 0;
}

// Whether the record read repeats the row the cursor stood on (DISTINCT read
// from a sorted result, in either direction: equal records are adjacent);
// otherwise it becomes that row.
bool SqlParser::RepeatsRow()
{
    // Fields are compared one by one with IndexCompare; before any row is kept, nothing repeats.
    bool same = havePrevious;
    for (std::size_t i = 0; same && i < resultFields.size(); ++i)
        same = previous[i]->IndexCompare(*resultFields[i]) == 0;
    if (same)
        return true;
    // A copy takes as many bytes as the field's column length, and only when its buffer has room
    // for them; the null flag is always copied.
    for (std::size_t i = 0; i < resultFields.size(); ++i) {
        StmtAttr& copy = *previous[i];
        StmtAttr& field = *resultFields[i];
        const auto length = static_cast<std::size_t>(field.column->length);
        if (copy.data != nullptr && field.data != nullptr &&
            copy.bufferSize() >= static_cast<std::int32_t>(length))
            std::memcpy(copy.data, field.data, length);
        copy.nullFlag = field.nullFlag;
    }
    havePrevious = true;
    return false;
}

// Writes the whole streamed join into the result relation; the cursor then
// stands before the first row and the row count is known.
std::int32_t SqlParser::MaterialiseStream()
{
    // ownResult is created anew and RunCore writes every join row into it; the rowCount that
    // RunCore leaves becomes the known total.
    StmtRel& sink = ownResult;
    if (sink.Create() != 0) {
        PrintError(ERR_MEMORY, "Temporary file creation failed", sink.status);
        return -1;
    }
    rowCount = 0;
    if (RunCore(sink) != 0)
        return -1;
    materialised = true;
    totalRows = static_cast<std::uint32_t>(rowCount);
    totalKnown = true;
    return Restart(false);
}

std::int32_t SqlParser::SeekRow(std::uint32_t number)
{
    // With maxRows the cap counts rows from the start, and a FOR UPDATE stream stays streamed. In
    // both cases row `number` is reached by restarting and stepping forward.
    if (options.maxRows != 0 || (streamed && !materialised && forUpdate)) {
        // Rows are counted from the start: restart and step forward.
        if (Restart(false) != 0)
            return -1;
        while (options.rowNumber < number) {
            const std::int32_t status = Step(false);
            if (status != 0)
                return status;
        }
        return 0;
    }
    // A streamed join that is past its end, or asked for an earlier row, is written out first.
    if (streamed && !materialised && (atEnd || number < options.rowNumber) &&
        MaterialiseStream() != 0)
        return -1;
    if (number == 0)
        return Restart(false);
    const auto distance = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
    // Past the end, rowNumber still holds the last row, so it is the total. With 10 rows, seeking
    // 8 sets rowNumber to 11 after PrevStart, then steps back three times.
    if (atEnd) {
        // Past the last row, which is row rowNumber: read back from the end.
        if (number > options.rowNumber)
            return 100;
        totalRows = options.rowNumber;
        totalKnown = true;
        if (Restart(true) != 0)
            return -1;
        options.rowNumber = totalRows + 1;
    } else if (totalKnown && number <= totalRows &&
        totalRows + 1 - number < std::min(distance(options.rowNumber, number), number)) {
        if (Restart(true) != 0)
            return -1;
        options.rowNumber = totalRows + 1;
    } else if (number < options.rowNumber && number <= options.rowNumber - number) {
        if (Restart(false) != 0)
            return -1;
    }
    while (options.rowNumber > number) {
        const std::int32_t status = Step(true);
        if (status != 0)
            return status;
    }
    while (options.rowNumber < number) {
        const std::int32_t status = Step(false);
        if (status != 0)
            return status;
    }
    return 0;
}

std::int32_t SqlParser::CountRows(std::uint32_t& total)
{
    // A streamed join is counted by writing it out, unless it is a FOR UPDATE cursor or maxRows
    // caps it.
    if (!totalKnown && streamed && !materialised && !forUpdate && options.maxRows == 0) {
        if (MaterialiseStream() != 0)
            return -1;
    }
    // Otherwise every row is stepped through, leaving the cursor past the end; with maxRows the
    // total is the capped count.
    if (!totalKnown) {
        if (Restart(false) != 0)
            return -1;
        std::int32_t status = 0;
        while ((status = Step(false)) == 0) { }
        if (status < 0)
            return -1;
        totalRows = options.rowNumber;
        totalKnown = true;
    }
    total = totalRows;
    return 0;
}

std::int32_t SqlParser::FetchRow(std::int32_t direction)
{
    stmtTime = 0;
    pieceColumn = 0; // also when the cursor stays on its row
    // Directions are 0 next, 1 prior, 2 first and 3 last.
    switch (direction) {
    case 0: return Step(false);
    case 1: {
        // Past the end the cursor follows the last row.
        const std::uint32_t target = atEnd ? options.rowNumber + 1 : options.rowNumber;
        if (target <= 1) {
            Restart(false);
            return 100;
        }
        return SeekRow(target - 1);
    }
    case 2: return SeekRow(1);
    case 3: {
        std::uint32_t total = 0;
        if (CountRows(total) != 0)
            return -1;
        if (total == 0) {
            Restart(false);
            atEnd = true;
            return 100;
        }
        return SeekRow(total);
    }
    default: PrintError(ERR_FETCH_TYPE, ""); return -1;
    }
}

std::int32_t SqlParser::Transfer(std::int32_t rowIndex)
{
    std::int32_t result = 0;
    std::int32_t column = 0;
    const std::int32_t count = visibleColumnCount();
    // Bound columns match result columns by position from 1, up to the visible column count. A
    // slot with no buffer or no value is skipped. The highest conversion result is returned, so a
    // positive warning outlives later successes.
    for (PListItem* node = boundCols.FirstItem(); node != nullptr && column < count;
         node = node->next) {
        ++column;
        auto* slot = static_cast<CField*>(node->object);
        if (slot->buffer == nullptr)
            continue;
        slot->boundValue = RowValue(column);
        if (slot->boundValue == nullptr)
            continue;
        const std::int32_t converted = slot->ToExt(this, rowIndex);
        if (converted < 0)
            return -1;
        result = std::max(result, converted);
    }
    return result;
}

std::int32_t SqlParser::Fetch(std::int32_t direction, std::int32_t rowIndex)
{
    if (!executed) {
        PrintError(ERR_SEQUENCE, "No command executed");
        return -1;
    }
    // rowIndex addresses a slot in the caller's rowset arrays, from 0 up to kMaxRowsetSize - 1.
    if (rowIndex < 0 || static_cast<std::uint32_t>(rowIndex) >= StmtOptions::kMaxRowsetSize) {
        PrintError(ERR_DESCRIPTOR_INDEX, "");
        return -1;
    }
    const std::int32_t status = FetchRow(direction);
    if (status != 0)
        return status;
    rowsetStart = options.rowNumber;
    ++fetchCount;
    return Transfer(rowIndex);
}

std::int32_t SqlParser::ExtendedFetch(
    std::int32_t fetchType, std::uint32_t& rowsFetched, std::uint16_t* rowStatus)
{
    rowsFetched = 0;
    if (!executed) {
        PrintError(ERR_SEQUENCE, "No command executed");
        return -1;
    }
    // A rowset size of 0 counts as 1, and larger sizes are capped at kMaxRowsetSize.
    const std::uint32_t size =
        std::clamp<std::uint32_t>(options.rowsetSize, 1, StmtOptions::kMaxRowsetSize);
    stmtTime = 0;
    std::int32_t status = 0;
    switch (fetchType) {
    case 1: break; // next: on from the row the cursor stands on
    case 2: status = Restart(false); break;
    // For the last rowset, the seek leaves the steps below ending on the last row. 25 rows with
    // size 10 seek row 15 and fetch 16 to 25; 8 rows seek row 0 and fetch all 8.
    case 3: {
        std::uint32_t total = 0;
        status = CountRows(total);
        if (status == 0)
            status = SeekRow(total > size ? total - size : 0);
        break;
    }
    // The prior rowset ends just before rowsetStart, or is the first rowset. From rowsetStart 21
    // with size 10 it seeks 10 and fetches 11 to 20; from rowsetStart 5 it fetches 1 to 10.
    case 4: {
        std::uint32_t start = rowsetStart;
        // Past the end with no rowset start, the prior rowset ends on the last row.
        if (atEnd && start == 0) {
            std::uint32_t total = 0;
            if (CountRows(total) != 0)
                return -1;
            start = total + 1;
        }
        if (start <= 1) {
            Restart(false);
            rowsetStart = 0;
            if (rowStatus != nullptr)
                std::fill(rowStatus, rowStatus + size, kRowNoRow);
            return 100;
        }
        status = SeekRow(start > size ? start - size - 1 : 0);
        break;
    }
    default:
        if (rowStatus != nullptr)
            rowStatus[0] = kRowError;
        PrintError(ERR_FETCH_TYPE, "");
        return -1;
    }
    if (status < 0)
        return -1;

    std::int32_t result = 0;
    std::uint32_t i = 0;
    rowsetStart = 0;
    for (; i < size; ++i) {
        const std::int32_t got = status == 100 ? 100 : Step(false);
        if (got == 100)
            break;
        if (got < 0) {
            if (rowStatus != nullptr)
                rowStatus[i] = kRowError;
            result = -1;
            // A row that failed still counts in rowsFetched and carries kRowError.
            ++i;
            break;
        }
        if (rowsetStart == 0)
            rowsetStart = options.rowNumber;
        ++fetchCount;
        const std::int32_t converted = Transfer(static_cast<std::int32_t>(i));
        if (rowStatus != nullptr)
            rowStatus[i] = converted < 0 ? kRowError : kRowSuccess;
        if (converted < 0)
            result = -1;
        else if (converted > 0 && result == 0)
            result = converted;
    }
    rowsFetched = i;
    if (rowStatus != nullptr)
        for (std::uint32_t j = i; j < size; ++j)
            rowStatus[j] = kRowNoRow;
    // When nothing was fetched, rowsetStart points just past the current row, so a following prior
    // rowset ends on that row.
    if (rowsetStart == 0)
        rowsetStart = options.rowNumber + 1;
    if (i == 0)
        return 100;
    return result;
}

std::int32_t SqlParser::GetData(std::int32_t column, std::int32_t cType, void* buffer,
    std::int32_t bufferLength, std::int32_t* length)
{
    if (!executed || !describesResult()) {
        PrintError(ERR_SEQUENCE, "No command executed");
        return -1;
    }
    if (options.rowNumber == 0 || atEnd) {
        PrintError(ERR_SEQUENCE, "No current row");
        return -1;
    }
    if (column < 1 || column > visibleColumnCount()) {
        PrintError(ERR_DESCRIPTOR_INDEX, "");
        return -1;
    }
    if (buffer == nullptr || bufferLength < 0) {
        PrintError(ERR_BUFFER_LENGTH, "");
        return -1;
    }
    std::int32_t localLength = 0;
    if (length == nullptr)
        length = &localLength;
    StmtAttr* value = RowValue(column);
    if (value == nullptr) {
        PrintError(ERR_DESCRIPTOR_INDEX, "");
        return -1;
    }
    // Text is handed out in pieces: SQL_C_CHAR, or SQL_C_DEFAULT on a character column without
    // date format. Every other type is converted whole on each call, and any pieces in progress
    // end.
    const bool text = cType == SQL_C_CHAR ||
        (cType == SQL_C_DEFAULT && value->column != nullptr &&
            (value->column->type == T_CHAR || value->column->type == T_ALPHA) &&
            value->column->DateFormat() == nullptr);
    if (!getDataField || getDataFieldBase != dataBase) {
        getDataField = std::make_unique<CField>(dataBase);
        getDataFieldBase = dataBase;
    }
    CField& field = *getDataField;
    if (!text) {
        pieceColumn = 0;
        field.cType = cType;
        field.boundValue = value;
        field.buffer = buffer;
        field.bufferLength = bufferLength;
        field.lengthPtr = length;
        return field.ToExt(this, 0);
    }

    if (pieceColumn != column && bufferLength > 0) {
        // The usual case, a text that fits the caller's buffer, is converted
        // straight into it; any other goes through the piece text below.
        char* const out = static_cast<char*>(buffer);
        // No statement is passed, so a failed conversion reports nothing here. The text must fit
        // with its terminating byte: with bufferLength 10, 9 characters fit and 10 don't.
        const char saved = out[0];
        field.cType = SQL_C_CHAR;
        field.boundValue = value;
        field.buffer = buffer;
        field.bufferLength = bufferLength;
        std::int32_t whole = 0;
        field.lengthPtr = &whole;
        if (field.ToExt(nullptr, 0) == 0 &&
            (whole == SQL_NULL_DATA ||
                (whole >= 0 && whole < bufferLength &&
                    static_cast<std::size_t>(whole) < kMaxPieceText))) {
            pieceText.clear();
            pieceColumn = column;
            pieceOffset = 0;
            // The value is finished in one call, so the next call for this column returns 100.
            pieceDone = true;
            pieceNull = whole == SQL_NULL_DATA;
            if (pieceNull)
                out[0] = saved;
            *length = whole;
            return 0;
        }
        out[0] = saved;
    }
    if (pieceColumn != column) {
        // The whole text, converted once; the calls hand it out in pieces.
        std::size_t size = static_cast<std::size_t>(std::max(value->column->length, 0)) * 2 + 64;
        for (;;) {
            // Only the converted text is read back: what the buffer held before stays.
            pieceText.resize(size);
            field.cType = SQL_C_CHAR;
            field.boundValue = value;
            field.buffer = pieceText.data();
            field.bufferLength = static_cast<std::int32_t>(size);
            std::int32_t whole = 0;
            field.lengthPtr = &whole;
            const std::int32_t converted = field.ToExt(nullptr, 0);
            if (converted < 0) {
                // Converted again with the statement passed in, unlike the call above.
                field.ToExt(this, 0);
                return -1;
            }
            if (whole == SQL_NULL_DATA) {
                pieceText.clear();
                pieceNull = true;
                break;
            }
            pieceNull = false;
            if (whole >= 0 && static_cast<std::size_t>(whole) < size) {
                pieceText.resize(static_cast<std::size_t>(whole));
                break;
            }
            if (size >= kMaxPieceText) {
                PrintError(ERR_MEMORY, "Value too long for SQLGetData");
                return -1;
            }
            size = std::min(kMaxPieceText, std::max(size * 4, static_cast<std::size_t>(whole) + 1));
        }
        pieceColumn = column;
        pieceOffset = 0;
        pieceDone = false;
    } else if (pieceDone) {
        return 100;
    }
    if (pieceNull) {
        *length = SQL_NULL_DATA;
        pieceDone = true;
        return 0;
    }
    // length gives the bytes left before this piece, and each piece keeps one byte for the
    // terminator. 25 characters into a 10-byte buffer come as 9, 9 and 7, with lengths 25, 16 and
    // 7; the first two return 1 and the next call returns 100.
    const std::size_t remaining = pieceText.size() - pieceOffset;
    *length = static_cast<std::int32_t>(remaining);
    const std::size_t room = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) - 1 : 0;
    const std::size_t n = std::min(remaining, room);
    auto* out = static_cast<char*>(buffer);
    if (bufferLength > 0) {
        std::memcpy(out, pieceText.data() + pieceOffset, n);
        out[n] = '\0';
    }
    pieceOffset += n;
    if (n < remaining) {
        PrintError(ERR_DATA_TRUNCATED, "Data truncated column");
        return 1;
    }
    pieceDone = true;
    return 0;
}

// This is rowCount as RunCore left it, or for a streamed join the highest row stepped to so far.
std::int32_t SqlParser::GetRowCount(std::int32_t& count)
{
    count = rowCount;
    return 0;
}

// Columns are described only once the statement is prepared and its result relation has a
// relation.
bool SqlParser::describesResult() const
{
    return resultRel != nullptr && resultRel->relation != nullptr && prepared;
}

std::int32_t SqlParser::visibleColumnCount() const
{
    return describesResult() ? resultRel->relation->visible.Count() : 0;
}

Attribute* SqlParser::visibleColumn(std::int32_t column)
{
    if (!describesResult() || column < 1 || column > visibleColumnCount())
        return nullptr;
    return resultRel->relation->visible.GetAt(column - 1);
}
