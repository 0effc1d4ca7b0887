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
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/data_type.h"
#include "diag/diag_handle.h"
#include "exec/inner_cache.h"
#include "exec/stmt_options.h"
#include "exec/stmt_rel.h"
#include "expr/equal_columns.h"
#include "sql/toknum.h"

class Attribute;
class CField;
class DataBase;
class Expression;
class Lex;
class Relation;
class RelView;
class Token;
class StmtAttr;
class Where;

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
    // The cursor name: the one SetCursorName gave, else "SQL_CUR" and a
    // number of the statement's own. Always 0.
    std::int32_t GetCursorName(PString& name);
    // Names the statement's cursor (`length` in bytes, or SQL_NTS): 0, or -1
    // after error 23 (a negative length), 36 (34000: empty, longer than 18
    // characters, not an identifier, or beginning SQLCUR or SQL_CUR) or 35
    // (3C000: another statement of the connection has that name).
    std::int32_t SetCursorName(const char* name, std::int32_t length);
    // The statement of the connection (not this one) whose cursor has that
    // name, ignoring case; null when none.
    SqlParser* FindCursor(const PString& name) const;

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
    // Drops everything the last parse built (ClearExec first); parameter
    // slots and column bindings stay.
    void Clear();
    // Releases the bound columns (SQL_UNBIND): 0.
    std::int32_t Unbind();
    // Releases the bound parameters and their data (SQL_RESET_PARAMS): 0.
    std::int32_t ResetParams();

    // The slot of the next parameter marker met by the parse (slots live on the
    // outermost statement and survive re-parsing).
    CField* NewParam();

    // ---- Building blocks shared with the other statements ----
    //
    // FROM list: parses a comma-separated list of table references from the
    // token after the lexer's cursor (tables with an optional [AS] alias,
    // parenthesised references, INNER / LEFT OUTER / RIGHT OUTER JOIN ... ON)
    // and appends them to `tables` in join order. On return the cursor is on
    // the last token consumed. 0, or -1 after a diagnostic.
    std::int32_t From(Lex& lex);
    // WHERE: when the token after the cursor is WHERE, parses the condition
    // into `where`; otherwise leaves the cursor. 0 or -1.
    std::int32_t BuildWhere(Lex& lex);
    // The nested loop over `tables` (ON conditions, outer joins, `where`):
    // calls `row` once per qualifying row with every table on its record;
    // a non-zero answer of `row` stops the loop and is returned. Opens the
    // tables first. 100 at the end, -1 after a diagnostic.
    std::int32_t ProcessAll(const std::function<std::int32_t()>& row);
    // The pre-execution checks of the select list and the conditions.
    std::int32_t ChecksBeforeExec();

    // ---- INSERT, UPDATE and DELETE ----
    //
    // Parsing, on the lexer after the statement's keyword: 0, or -1 after a
    // diagnostic. The new values of VALUES and SET are expressions computed
    // at each execution (UPDATE: for each record it changes).
    std::int32_t Insert(Lex& lex);
    std::int32_t Update(Lex& lex);
    std::int32_t Delete(Lex& lex);
    // Execution inside the connection's transaction: 0, 1 (a warning) or -1;
    // `rowCount` is the number of records written, rewritten or deleted (also
    // after a failure, when the diagnostic says how many stay changed).
    std::int32_t ExecInsert();
    std::int32_t ExecUpdate();
    std::int32_t ExecDelete();

    // ---- Views (sql_parser_view.cpp) ----
    //
    // CREATE VIEW, on the lexer after CREATE: parses the view's SELECT on this
    // statement and keeps the view it defines; 0, or -1 after error 12.
    std::int32_t CreateView(Lex& lex);
    // Adds a copy of the parsed view to the connection's views: 0.
    std::int32_t ExecCreateView();

    // ---- Materialised results made by other code (catalog functions) ----
    //
    // A function that answers with a result set of its own does:
    //   StmtRel* result = statement.BeginResult();   // Clear(), empty result
    //   result->AddNewField(value, &name) ...         // one per column
    //   statement.CreateResult();                     // buffer and store
    //   per row: set the fields (FromString, FromAttr, setNullBuffer ...),
    //            then result->Write();
    //   statement.ResultReady();                      // rows can be fetched
    // Fetch, ExtendedFetch, GetData and the column descriptions then read it
    // like the rows of a SELECT. Each returns 0, or -1 after a diagnostic.
    StmtRel* BeginResult();
    std::int32_t CreateResult();
    std::int32_t ResultReady();

    // One table instance of the statement with its join information.
    struct JoinTable {
        std::unique_ptr<StmtRel> rel;
        bool nullRow = false; // the table stands on its null record
        bool ended = false;   // the scan has no further record
        // Set by Plan from `joins`: the join conditions evaluated at this
        // table (indexes of `joins`, innermost join first), the outer join
        // whose null-supplying tables begin here (-1: none), and whether
        // `where` may reject a record here (not while an outer join that
        // spans later tables is still deciding whether it found a match).
        std::vector<std::size_t> conds;
        std::int32_t startsOuter = -1;
        bool whereHere = true;
        // The outer join (index of `joins`) that supplies this table's null
        // record for the current row, -1 when the table is scanned; and a
        // null record armed by StartTable for NextRecord.
        std::int32_t forcedBy = -1;
        bool pendingNull = false;
        // The record-type condition of a table that is one record type of a
        // multi-record file: records of other types are no rows of it.
        std::unique_ptr<Where> recordType;
        // The table held in memory when the nested loop starts it often
        // enough (an inner table only); dropped by ClearExec.
        std::unique_ptr<InnerCache> cache;
        // `where` when it is only equalities with the columns of tables read
        // before this one (equal_columns.h), set by Plan; else null.
        std::unique_ptr<EqualColumns> whereEqual;
        // Every condition of `where` waits for a later table (Where::WaitsAt):
        // it passes every record here. Set by Plan.
        bool whereWaits = false;
    };
    // One ON condition. An inner join's condition is decided at the last of
    // its joined tables; an outer join's at each of its null-supplying tables
    // (a run of `tables`), fully at the last of them. `joins` keeps them in
    // the order they were parsed, which puts every join before the joins
    // that enclose it.
    struct JoinCond {
        std::unique_ptr<Where> on;
        bool outer = false;
        StmtRel* firstRel = nullptr; // first and last table it is decided at
        StmtRel* lastRel = nullptr;
        std::size_t first = 0; // their positions in `tables`, set by Plan
        std::size_t last = 0;
        bool matched = false; // a row of the null-supplying tables passed `on`
    };
    // One result column (visible) or a hidden value the result carries for
    // ORDER BY or HAVING.
    struct OutItem {
        std::unique_ptr<Expression> expr;
        bool visible = true;
        StmtAttr* resultField = nullptr;       // in ownResult
        StmtAttr* groupField = nullptr;        // in groupRel, when grouping sorts
        std::unique_ptr<StmtAttr> accumulator; // an aggregate's running value
        bool distinctArg = false;              // COUNT(DISTINCT x) and the like
        std::int64_t aggregated = 0;           // rows aggregated in this group
    };
    struct OrderItem {
        StmtAttr* field = nullptr; // the ordered field of the result relation
        bool descending = false;
    };

    toknum stmtKind = K_NULL;      // the leading keyword of the parsed statement
    std::vector<JoinTable> tables; // join order
    // The ON conditions, innermost join first.
    std::vector<std::unique_ptr<JoinCond>> joins;
    std::unique_ptr<Where> where;  // the row condition
    std::unique_ptr<Where> having; // over the result record
    std::vector<OutItem> items;    // visible first, then hidden
    std::vector<std::unique_ptr<Expression>> groupKeys;
    std::vector<StmtAttr*> groupKeyFields; // groupRel fields of groupKeys
    std::vector<OrderItem> orderItems;
    StmtRel ownResult;                 // the result record of this SELECT
    StmtRel* resultRel = nullptr;      // what fetches read and describe
    std::unique_ptr<StmtRel> groupRel; // the grouping stage
    std::unique_ptr<StmtRel> unionRel; // the rows of every UNION branch
    std::vector<std::unique_ptr<SqlParser>> unionBranches;
    bool distinct = false;      // SELECT DISTINCT
    bool unionDistinct = false; // a UNION without ALL removes duplicate rows
    // UNION is left-associative: the rows of the first SELECT and of the
    // branches up to this one (an index of unionBranches, -1 for none) lose
    // their duplicates; later branches joined by UNION ALL keep theirs.
    std::int32_t dedupeThrough = -1;
    bool forUpdate = false;
    bool grouped = false; // aggregates, GROUP BY or HAVING
    bool explicitJoins = false;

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

    // Column resolution for expressions of this statement (and, through
    // `outerScope`, of the statement it is nested in).
    StmtAttr* FindColumn(const PString& column, PString& qualifier, StmtRel** rel);
    // The join-order position (1 and up) of one of this statement's tables, 0
    // for any other instance.
    std::int32_t TableOrder(const StmtRel* rel) const;
    // The highest position in the enclosing statement's join order of the
    // tables this (sub)statement refers to.
    std::int32_t OuterOrder() const;
    // 1 when table instance `first` is read before `second` (the enclosing
    // statements are asked first: their tables come before this one's), else 0.
    std::int32_t RedBefore(const StmtRel* first, const StmtRel* second) const;
    std::time_t StatementTime();

    class Scope;
    friend class Scope;
    class Branch;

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

    // Parsing (sql_parser_select.cpp).
    std::int32_t ParseSelect(Lex& lex, SqlParser* top);
    std::int32_t FromItem(Lex& lex, std::int32_t depth);
    std::int32_t FromPrimary(Lex& lex, std::int32_t depth);
    std::int32_t RecordTypeCondition(JoinTable& table);
    std::int32_t SelectList(Lex& lex);
    std::int32_t GroupBy(Lex& lex);
    std::int32_t Having(Lex& lex);
    std::int32_t OrderBy(Lex& lex);
    std::int32_t AddItem(std::unique_ptr<Expression> expr, bool visible);
    std::int32_t VerifyGroup();
    std::int32_t BuildUnion();
    std::int32_t Plan();
    void SortRelation();
    // Before the join order is fixed: no key range yet (a full scan).
    void ChooseIndex(JoinTable& table);
    // Index selection for every table once the join order is fixed.
    std::int32_t ChooseIndexes();
    // ORDER BY read along a key of the first table instead of sorted: sets
    // orderByKey, and reverseScan for DESC.
    void OrderByKey();
    std::int32_t syntax(const PString& text);
    // Rewrites the parsed tokens so that the views they name stand for their
    // tables (ViewRewrite); 0, or -1 after a diagnostic.
    std::int32_t SubstituteViews();
    // The FROM list of a parsed view as one join expression of its tables
    // (every ON condition in its place); false when tables are not joined.
    bool JoinText(PString& out) const;
    void PutKeyToken(Lex& lex);
    // Gives a field of a relation the statement made a column id of its own,
    // so that sort criteria (which find fields by column id) name only it.
    static void GiveOwnId(StmtAttr& field);
    StmtAttr* ViewColumn(
        const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate);

    // INSERT, UPDATE and DELETE (sql_parser_write.cpp and the files of each).
    // One new value: the target field (of tables[0]) and the value computed
    // for it into `newValue` (a copy of the target's column), from `expr` or
    // NULL.
    struct Assignment {
        StmtAttr* target = nullptr;
        std::unique_ptr<Expression> expr;
        std::unique_ptr<StmtAttr> newValue;
        bool isNull = false;
        bool hasMarkers = false; // parameter markers: verified at each execution
    };
    std::int32_t WriteTarget(Lex& lex, const char* statement);
    std::int32_t ColumnRef(Lex& lex, Token* first, const char* listError, StmtAttr*& column);
    std::int32_t NewValue(Lex& lex, StmtAttr& target);
    std::int32_t WriteCondition(Lex& lex);
    std::int32_t InsertSubSelect(Lex& lex);
    std::int32_t InsertBuffer(SqlParser& select);
    // Parameter markers in arithmetic of VALUES and SET: the number each
    // takes, and the shape it gets when bound as character data.
    struct MarkerShape {
        std::int32_t number = 0;
        bool exact = false; // a decimal of `digits` and `scale`; else a double
        std::int32_t digits = 0;
        std::int16_t scale = 0;
        bool retyped = false; // the slot's shape before TypeMarkers changed it:
        DataType boundType = T_UNKNOWN;
        std::int32_t boundDigits = 0;
        std::int16_t boundScale = 0;
        SignType boundSign = SIGN_NONE;
    };
    void NumericMarkers(Expression& expr, StmtAttr& target, std::int32_t markersBefore);
    std::int32_t TypeMarkers();
    void UntypeMarkers();
    std::int32_t VerifyValue(Assignment& assignment);
    std::int32_t VerifyValues();
    std::int32_t ComputeValues();
    std::int32_t ApplyValues(bool update);
    std::int32_t PositionedChange(bool update);
    std::int32_t OpenTarget();
    std::int32_t WriteError(const char* what, StmtRel& table);
    bool ChangesAnyKey() const;
    static bool SameValue(StmtAttr& current, StmtAttr& wanted);
    static bool SameFile(const Relation& a, const Relation& b);
    void ClearWrites();
    PString ChangedSoFar() const;
    std::int32_t CheckRecordType();
    // For a write into a table with record-type conditions: which of
    // `targets` (fields of tables[0]) the paired `values` may fill, judged
    // on the new record; gives the new record's fields that take no value
    // and were not in the old record their NULL image. All true otherwise.
    std::vector<bool> RecordTypeTargets(
        const std::vector<StmtAttr*>& targets, const std::vector<StmtAttr*>& values, bool update);

    std::vector<Assignment> assignments;
    std::vector<MarkerShape> markerShapes;
    std::vector<StmtAttr*> insertTargets;    // fields of tables[0], in VALUES order
    std::unique_ptr<SqlParser> insertSelect; // INSERT ... SELECT
    PString positionedCursor;                // WHERE CURRENT OF
    std::unique_ptr<RelView> viewDraft;      // the view a parsed CREATE VIEW adds
    PString cursorName = GeneratedCursorName();
    static PString GeneratedCursorName();

    // Execution (sql_parser_exec.cpp).
    std::int32_t ExecSelect();
    std::int32_t OpenTables();
    // The nested loop (sql_parser_join.cpp).
    std::int32_t StartTable(std::size_t level, bool backwards);
    bool CachedStart(std::size_t level, bool backwards, std::int32_t& status);
    std::int32_t NextRecord(std::size_t level, bool backwards, bool& found);
    std::int32_t JoinConditions(std::size_t level, std::int32_t after, std::int32_t& pass);
    std::int32_t NullRecord(std::size_t level, std::int32_t outer, bool& found);
    std::int32_t PlanJoins();
    std::int32_t NextRow(bool backwards);
    std::int32_t RunCore(StmtRel& sink);
    std::int32_t RunDistinctStage(StmtRel& sink, std::int32_t from, std::int32_t through);
    std::int32_t RunGrouped(StmtRel& sink);
    // GROUP BY aggregated as the rows come, in memory (sql_parser_group.cpp):
    // `overBudget` when the groups outgrew the data source's HashGroups (nothing
    // emitted then; the caller sorts the rows instead).
    std::int32_t RunHashGrouped(StmtRel& sink, bool& overBudget);
    std::int32_t Output(StmtRel& sink);
    std::int32_t EmitGroup(StmtRel& sink);
    std::int32_t CopyValue(StmtAttr& target, StmtAttr& source);
    std::int32_t TableError(StmtRel& rel);
    void ResetAggregates();

    // Fetching (sql_parser_results.cpp).
    std::int32_t Restart(bool backwards);
    std::int32_t Step(bool backwards);
    std::int32_t SeekRow(std::uint32_t number);
    bool RepeatsRow();
    std::int32_t MaterialiseStream();
    std::int32_t CountRows(std::uint32_t& total);
    std::int32_t FetchRow(std::int32_t direction);
    std::int32_t Transfer(std::int32_t rowIndex);
    StmtAttr* RowValue(std::int32_t column);

    std::unique_ptr<Scope> scope;
    std::unique_ptr<Lex> lex;        // the tokens of the parsed text
    SqlParser* outerScope = nullptr; // where unresolved columns are looked up
    std::vector<StmtRel*> outerRefs; // outer instances this statement reads
    StmtRel* onlyTable = nullptr;    // while set, columns resolve in it alone
    bool unionBranch = false;        // a SELECT after UNION; the first SELECT owns the result
    bool streamed = false;           // rows come from the join at each fetch
    bool orderByKey = false;         // the first table's key gives the ORDER BY: no sort
    bool reverseScan = false;        // the first table is read backwards (ORDER BY ... DESC by key)
    bool executed = false;
    bool materialised = false;                       // rows are in resultRel
    bool started = false;                            // the streamed join has begun
    bool dedupe = false;                             // skip rows equal to the one read before
    std::vector<std::unique_ptr<StmtAttr>> previous; // the row read before (dedupe)
    bool havePrevious = false;
    bool atEnd = false;                    // the cursor is past the last row
    std::vector<StmtAttr*> sinkFields;     // visible fields of the relation written
    std::vector<StmtAttr*> resultFields;   // visible fields of resultRel
    std::vector<Expression*> visibleExprs; // the select list, for streamed rows
    std::uint32_t totalRows = 0;           // rows of the result, once counted
    bool totalKnown = false;
    std::uint32_t rowsetStart = 0; // first row of the current rowset
    std::time_t stmtTime = 0;
    // Piecewise SQLGetData: the column read last, its text and how much of
    // it went out.
    std::int32_t pieceColumn = 0;
    std::vector<char> pieceText;
    std::size_t pieceOffset = 0;
    bool pieceDone = false;
    bool pieceNull = false;
    // The binding SQLGetData converts through, made once and reused for every
    // value (with the data source it was made for).
    std::unique_ptr<CField> getDataField;
    DataBase* getDataFieldBase = nullptr;
};
