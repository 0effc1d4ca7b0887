// SqlParser: the statement handle of a connection: parsing, execution,
// fetching, column and parameter bindings, and the description of the result.
//
// Life: constructed on its DataBase (a top-level statement enters the
// connection's `statements` list; a sub-statement names its parent instead),
// then any sequence of the calls below, then deletion, which takes the
// statement out of the connection's list and drops its queued diagnostics.
// The connection must outlive its statements.
//
// Call order of a statement: Parse (prepared), then Exec (executed; 99 when a
// parameter's data comes at execution: ParamData / PutData until ParamData
// executes), then Fetch / ExtendedFetch / GetData until 100, ClearExec to
// close the cursor. Bind and SetParam may come at any time; their bindings
// outlive re-preparation until Unbind / ResetParams.
//
// Every method answers an ODBC return code: 0, 1 (a warning queued), 99 (need
// data), 100 (no data) or -1 (an error queued on the outermost statement).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/data_type.h"
#include "diag/diag_handle.h"
#include "exec/stmt_options.h"

class Attribute;
class CField;
class DataBase;

class SqlParser : public DiagStatement {
    P_CLASS_IDENTITY(SqlParser, DiagStatement)

public:
    // `dataBase_` may be null (a statement of no connection); `parent_` is the
    // statement this one is a subquery or UNION branch of, or null.
    explicit SqlParser(DataBase* dataBase_, SqlParser* parent_ = nullptr);
    SqlParser(const SqlParser&) = delete;
    SqlParser& operator=(const SqlParser&) = delete;
    ~SqlParser() override;

    DiagConnection* DiagConnectionOf() const override;
    DiagStatement* DiagParent() const override { return parent; }

    // Parses one statement; `length` is the exact byte count, or below 1 for a
    // NUL-terminated text. 0 or 1 on success (the statement is prepared).
    std::int32_t Parse(const char* text, std::int32_t length);
    // Executes the prepared statement with the bound parameters: 0, 1, 99 when
    // a parameter's data comes at execution, 100, -1. Unprepared: error 19.
    std::int32_t Exec();

    // One row into the bound columns: direction 0 next, 1 prior, 2 first,
    // 3 last; `rowIndex` is the element of the bound buffers to fill.
    std::int32_t Fetch(std::int32_t direction, std::int32_t rowIndex);
    // A rowset of rowsetSize rows (ODBC fetch type 1 next, 2 first, 3 last,
    // 4 prior); `rowStatus` must hold rowsetSize elements.
    std::int32_t ExtendedFetch(
        std::int32_t fetchType, std::uint32_t& rowsFetched, std::uint16_t* rowStatus);
    // Column `column` of the current row in C type `cType` into `buffer` of
    // `bufferLength` bytes; *length receives the length or SQL_NULL_DATA.
    std::int32_t GetData(std::int32_t column, std::int32_t cType, void* buffer,
        std::int32_t bufferLength, std::int32_t* length);

    // Binds result column `column` (from 1); a null buffer unbinds it. The
    // buffers stay the caller's and must outlive the binding.
    std::int32_t Bind(std::int32_t column, std::int32_t cType, void* buffer,
        std::int32_t bufferLength, std::int32_t* length);
    // Binds parameter `number` (from 1): C type, SQL type, the buffer's length,
    // the buffer and its length/indicator word (null: an internal word holding
    // `bufferLength`). Unsupported SQL types: error 18.
    // NUMERIC and DECIMAL parameters with a column size of 1 to 38 digits are
    // kept exactly (a decimal of that size and scale); others as doubles.
    std::int32_t SetParam(std::int32_t number, std::int32_t cType, std::int32_t sqlType,
        std::int32_t bufferLength, void* buffer, std::int32_t* length, std::uint32_t columnSize = 0,
        std::int16_t scale = 0);
    // The number of parameter markers of the parsed statement.
    std::int32_t GetNumParams(std::int16_t& count);
    // Data at execution: ParamData names the next parameter waiting for data
    // (its buffer as the token, 99), or executes when none waits. PutData
    // appends to the data of the parameter ParamData named last. Either one
    // outside that state: error 20.
    std::int32_t ParamData(void*& token);
    std::int32_t PutData(const void* data, std::int32_t length);

    std::int32_t GetRowCount(std::int32_t& count);
    // The cursor name of the described result; error 20 without one.
    std::int32_t GetCursorName(PString& name);

    // The result's columns: their number (0 without a described result), and
    // per column (from 1) its description. Without a described result: error
    // 20; a column out of range: error 5 (14 for the name).
    std::int32_t GetColNum(std::int32_t& count);
    std::int32_t GetColName(std::int32_t column, PString& name);
    std::int32_t GetColType(
        std::int32_t column, DataType& type, SignType& sign, std::int32_t& dateKind);
    std::int32_t GetColSign(std::int32_t column, SignType& sign);
    std::int32_t GetColScale(std::int32_t column, std::int32_t& scale);
    std::int32_t GetIsChar(std::int32_t column, std::int32_t& isChar);
    std::int32_t GetUpdatable(std::int32_t column, std::int32_t& updatable);
    std::int32_t GetLength(std::int32_t column, std::int32_t& length);
    std::int32_t GetColPrecision(std::int32_t column, std::int32_t& precision);
    std::int32_t GetColDisplaySize(std::int32_t column, std::int32_t& size);
    std::int32_t GetColLength(std::int32_t column, std::int32_t& length);

    // Closes the cursor and discards pending results (SQL_CLOSE): 0.
    std::int32_t ClearExec();
    // Releases the bound columns (SQL_UNBIND): 0.
    std::int32_t Unbind();
    // Releases the bound parameters and their data (SQL_RESET_PARAMS): 0.
    std::int32_t ResetParams();

    // The slot of the next parameter marker met by the parse (slots live on the
    // outermost statement and survive re-parsing).
    CField* NewParam();

    DataBase* dataBase = nullptr; // not owned
    SqlParser* parent = nullptr;  // not owned

    PCopyList<CField> params;     // parameter slots, from 1 (owned)
    std::int32_t paramCount = 0;  // markers met by the current parse
    PCopyList<CField> boundCols;  // bound result columns, from 1 (owned)
    std::int32_t rowCount = 0;    // rows produced or affected by the last execution
    std::uint32_t fetchCount = 0; // rows fetched since the last execution
    bool prepared = false;
    StmtOptions options; // SQL_MAX_ROWS, SQL_ROWSET_SIZE, SQL_ROW_NUMBER

    // A copy of a parameter value (and its length word) that the statement
    // keeps for as long as the binding pointing at it: values that arrive in
    // a request are freed after its reply. Cleared by ResetParams.
    struct HeldParam {
        std::vector<unsigned char> bytes;
        std::int32_t length = 0;
    };
    // The held copy of parameter `number` (from 1), created empty when new.
    HeldParam& holdParam(std::int32_t number);

private:
    // Whether a result is described (a SELECT was prepared or executed), how
    // many visible columns it has, and the n-th of them (from 1).
    bool describesResult() const;
    std::int32_t visibleColumnCount() const;
    Attribute* visibleColumn(std::int32_t column);
    // The visible result column `column`, or null after queuing error 20 (no
    // result) or `outOfRangeError`.
    Attribute* describedColumn(std::int32_t column, std::int32_t outOfRangeError);
    enum class Measure { Precision, DisplaySize, Length };
    // Precision, display size or length by the column's ODBC type.
    std::int32_t columnMeasure(std::int32_t column, Measure measure, std::int32_t& value);

    // A slot (empty) at position `number` of `list`, growing it as needed.
    CField* slotAt(PCopyList<CField>& list, std::int32_t number);
    // The parameter slots (the outermost statement's).
    PCopyList<CField>& paramSlots();

    // Data-at-execution state: the parameter ParamData named (from 1), or 0
    // when no data is being supplied.
    std::int32_t needDataParam = 0;
    // Bytes supplied by PutData, per parameter (index 0 is parameter 1); kept
    // until ResetParams or the next data-at-execution round.
    std::vector<std::vector<unsigned char>> putBuffers;
    std::vector<std::unique_ptr<HeldParam>> heldParams; // index 0 is parameter 1
};
