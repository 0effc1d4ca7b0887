// OdbcClient: the served operations of orla-server as typed calls over a
// ServerSession. Each call returns the ODBC return code of the operation (and
// its outputs), or kCallFailed when the call did not complete; the session's
// lastFailure() then says why (an unserved operation comes back as code 6 with
// "IDL:omg.org/CORBA/BAD_OPERATION:1.0").
//
// The client does not own the session, which must outlive it. Handles are the
// server's numbers. freeConnect ends the server: after it the session is Ended
// and processEnd() tells how the spawned server exited.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/column_value.h"
#include "client/odbc_codes.h"
#include "client/rowset_buffer.h"
#include "client/rowset_reader.h"
#include "client/row_values.h"
#include "client/server_session.h"

class OwnedValue;

// A return code with the outputs of a call. When rc is kCallFailed the
// outputs are their defaults.
template <typename T>
struct Outcome {
    std::int32_t rc = kCallFailed;
    T value {};
    bool failed() const { return rc == kCallFailed; }
};

struct ErrorRecord {
    std::string sqlState; // five characters, "00000" when none
    std::int32_t native = 0;
    std::string message;
};

struct ColumnDescription {
    std::string name;
    std::int16_t nameLength = 0; // full length of the name at the server
    std::int16_t sqlType = 0;
    std::uint32_t columnSize = 0;
    std::int16_t scale = 0;
    std::int16_t nullable = 0;
};

struct ColumnAttribute {
    std::vector<unsigned char> text; // the attribute's buffer as the server filled it
    std::int16_t textLength = 0;
    std::int32_t number = 0;
};

struct OptionValue {
    std::string text;
    std::int32_t number = 0;
};

struct ExtendedFetchResult {
    std::uint32_t rowCount = 0;
    std::vector<std::uint16_t> rowStatus;
    std::int32_t columnCount = 0;
};

struct ExtendedFetchBindColResult {
    std::uint32_t rowCount = 0;
    std::uint16_t rowStatus = 0;
    // rowCount rows of one value per requested column, row after row.
    std::vector<BoundValue> values;
};

// A rowset in the compact form: rowCount rows of one value per requested
// column, read in place from `values`.
struct RowsetResult {
    std::uint32_t rowCount = 0;
    std::uint16_t rowStatus = 0;
    RowsetBuffer values;
};

// What "SQLExecuteFetch" brings back besides the execute's return code.
struct ExecuteFetchResult {
    // What SQLNumResultCols and SQLRowCount gave right after an execute that
    // succeeded without a warning; columnCount is -1 when they failed, and
    // both are 0 after an execute that did not succeed or warned.
    std::int16_t columnCount = 0;
    std::int32_t rowCount = 0;
    // The first rowset came too, in the compact form: its return code,
    // count, status and values as fetchRowset gives them. When not fetched,
    // the cursor has not moved.
    bool fetched = false;
    std::int32_t fetchRc = 0;
    RowsetResult rowset;
};

struct GetDataResult {
    ColumnValue value;
    std::int32_t indicator = 0;
};

// One parameter of executeParams / execDirectParams / bindParameter.
struct ParamValue {
    std::int16_t paramType = 1; // SQL_PARAM_INPUT
    std::int16_t cType = kSqlCChar;
    std::int16_t sqlType = 1; // SQL_CHAR
    std::uint32_t columnSize = 0;
    std::int16_t scale = 0;
    ColumnValue value;
    std::int32_t bufferLength = 0;
    std::int32_t indicator = kSqlNts;
};

// A catalog argument: a pattern or name, or absent (sent as length -1).
using CatalogArg = std::optional<std::string>;

class OdbcClient {
public:
    explicit OdbcClient(ServerSession& session) : session_(session) { }

    ServerSession& session() { return session_; }

    // Reading ahead (rowset_reader.h): forward-only, read-only results are
    // fetched in rowsets of up to `rows` rows and the fetch, read and
    // fetch-and-read calls are answered from them; 0 or 1 fetches every row
    // from the server when it is asked for, which is what a client does until
    // this is called (a caller that reads ahead itself, such as the ODBC
    // driver, leaves it so). With `keyDecides`, connect() lets the data
    // source's "Rowsets" key (read from the settings file here) replace the
    // limit. Applies from the next result.
    static constexpr std::uint32_t kDefaultRowsets = 1024;
    static constexpr std::uint32_t kMaxRowsets = 4096;
    void setRowsets(std::uint32_t rows, bool keyDecides = false);
    std::uint32_t rowsets() const { return rowsets_; }
    // Pipelined rowsets while reading ahead (rowset_reader.h): on unless
    // turned off here or, with `keyDecides` above, by the data source's
    // "Pipeline" key ("0", "no", "off" or "false").
    void setPipelined(bool on) { pipelined_ = on; }
    bool pipelined() const { return pipelined_; }

    // Lifecycle.
    Outcome<std::uint32_t> allocEnv();
    Outcome<std::uint32_t> allocConnect(std::uint32_t henv);
    Outcome<std::uint32_t> allocStmt(std::uint32_t hdbc);
    std::int32_t connect(
        std::uint32_t hdbc, std::string_view dsn, std::string_view user, std::string_view password);
    std::int32_t disconnect(std::uint32_t hdbc);
    std::int32_t freeStmt(std::uint32_t hstmt, std::uint16_t option);
    // Ends the server process whatever the return code; the session is Ended after it.
    std::int32_t freeConnect(std::uint32_t hdbc);
    std::int32_t freeEnv(std::uint32_t henv);
    std::int32_t transact(std::uint32_t henv, std::uint32_t hdbc, std::uint16_t type);
    std::int32_t cancel(std::uint32_t hstmt);

    // Diagnostics: one record per call, newest first; kSqlNoDataFound when none is left.
    Outcome<ErrorRecord> error(
        std::uint32_t henv, std::uint32_t hdbc, std::uint32_t hstmt, std::int16_t messageMax = 512);

    // Execution.
    std::int32_t execDirect(std::uint32_t hstmt, std::string_view sql);
    std::int32_t prepare(std::uint32_t hstmt, std::string_view sql);
    std::int32_t execute(std::uint32_t hstmt);
    std::int32_t bindParameter(std::uint32_t hstmt, std::uint16_t number, const ParamValue& param);
    std::int32_t executeParams(std::uint32_t hstmt, std::span<const ParamValue> params);
    std::int32_t execDirectParams(
        std::uint32_t hstmt, std::string_view sql, std::span<const ParamValue> params);
    // Executes the prepared statement with its parameters and, when `rows` > 0
    // and the result is a read-only one without FOR UPDATE, fetches its first
    // rowset of up to `rows` rows of `columns` in the same round trip
    // (odbc/serv_statement.cpp). A close left for later (closeLater) goes with
    // it. A server without the operation answers kCallFailed with
    // BAD_OPERATION; servesExecuteFetch() is false from then on, and the
    // caller executes and fetches apart.
    Outcome<ExecuteFetchResult> executeFetch(std::uint32_t hstmt,
        std::span<const ParamValue> params, std::int32_t rows, std::span<const BindColumn> columns);
    bool servesExecuteFetch() const { return executeFetchServed_; }
    // The cursor of `hstmt` is closed, but the close is sent only with the
    // next call on the statement: executeFetch carries it, any other call
    // sends SQLFreeStmt with SQL_CLOSE before itself. For a cursor whose rows
    // have all arrived and that locks nothing.
    void closeLater(std::uint32_t hstmt) { closesPending_.insert(hstmt); }
    Outcome<std::int16_t> numParams(std::uint32_t hstmt);
    std::int32_t putData(
        std::uint32_t hstmt, std::span<const unsigned char> data, std::int32_t length);
    Outcome<std::int32_t> rowCount(std::uint32_t hstmt);
    std::int32_t moreResults(std::uint32_t hstmt);

    // Results.
    Outcome<std::int16_t> numResultCols(std::uint32_t hstmt);
    Outcome<ColumnDescription> describeCol(
        std::uint32_t hstmt, std::uint16_t column, std::int16_t nameMax = 256);
    Outcome<ColumnAttribute> colAttributes(
        std::uint32_t hstmt, std::uint16_t column, std::uint16_t type, std::int16_t textMax = 256);
    // The number of result columns comes back with the row.
    Outcome<std::int32_t> fetch(std::uint32_t hstmt);
    Outcome<ExtendedFetchResult> extendedFetch(
        std::uint32_t hstmt, std::uint16_t type, std::int32_t row);
    // One value per requested column, in the same order; none when the fetch
    // did not succeed.
    Outcome<std::vector<BoundValue>> fetchBindCol(
        std::uint32_t hstmt, std::span<const BindColumn> columns);
    // One row in the given direction, or with type 1 (next) and row > 1 a
    // rowset of up to `row` rows (the reply's encoding is described in
    // odbc/serv_rowset.h). A bufferLength below 0 asks for the whole value.
    Outcome<ExtendedFetchBindColResult> extendedFetchBindCol(std::uint32_t hstmt,
        std::uint16_t type, std::int32_t row, std::span<const BindColumn> columns);
    // A rowset of up to max(rows, 1) rows forward in the compact form (fetch
    // type 257; rows, return code and status as for extendedFetchBindCol's
    // rowsets). Not for a statement the client reads ahead itself.
    Outcome<RowsetResult> fetchRowset(
        std::uint32_t hstmt, std::int32_t rows, std::span<const BindColumn> columns);
    // Pipelined rowsets: postRowset sends the request of fetchRowset and
    // returns without its reply (false, nothing sent, when another call is
    // posted on the session or a close waits for the statement);
    // collectRowset answers it as fetchRowset would, reading the reply only
    // now unless a call in between read it first (ServerSession::post).
    // dropRowset forgets a rowset posted for `hstmt` (its rows are lost; the
    // server's cursor has moved past them). Not for a statement the client
    // reads ahead itself. A call on `hstmt` itself while its rowset is posted
    // first reads that reply and, when it carries a warning or an error, the
    // statement's diagnostics (the call would clear them at the server):
    // collectRowset then sets *early and hands them out in *records.
    bool postRowset(std::uint32_t hstmt, std::int32_t rows, std::span<const BindColumn> columns);
    bool rowsetPosted(std::uint32_t hstmt) const
    {
        return posted_.has_value() && posted_->hstmt == hstmt &&
            (posted_->early || session_.posted());
    }
    Outcome<RowsetResult> collectRowset(
        std::uint32_t hstmt, std::vector<ErrorRecord>* records = nullptr, bool* early = nullptr);
    void dropRowset(std::uint32_t hstmt);
    // The compact values of a reply (the one-element BindColOut sequence
    // `values`, its octets taken) as `rows` rows of `columns` columns into
    // `out`; false, with the call failed as `operation` (lastFailure), when
    // the reply does not follow the form.
    bool takeRowset(Sequence* values, std::size_t columns, std::uint32_t rows, RowsetBuffer* out,
        const char* operation);
    Outcome<GetDataResult> getData(
        std::uint32_t hstmt, std::uint16_t column, std::int16_t cType, std::int32_t bufferLength);
    Outcome<std::vector<RowColumn>> getAllData(std::uint32_t hstmt);
    Outcome<std::string> getCursorName(std::uint32_t hstmt, std::int16_t nameMax = 128);
    std::int32_t setCursorName(std::uint32_t hstmt, std::string_view name);

    // Options: the value comes back as text and as a number.
    Outcome<OptionValue> getConnectOption(std::uint32_t hdbc, std::uint16_t option);
    Outcome<OptionValue> getStmtOption(std::uint32_t hstmt, std::uint16_t option);
    std::int32_t setConnectOption(std::uint32_t hdbc, std::uint16_t option, std::int32_t value);
    std::int32_t setStmtOption(std::uint32_t hstmt, std::uint16_t option, std::int32_t value);

    // Catalog result sets.
    std::int32_t tables(std::uint32_t hstmt, const CatalogArg& qualifier, const CatalogArg& owner,
        const CatalogArg& name, const CatalogArg& type);
    std::int32_t columns(std::uint32_t hstmt, const CatalogArg& qualifier, const CatalogArg& owner,
        const CatalogArg& table, const CatalogArg& column);
    std::int32_t statistics(std::uint32_t hstmt, const CatalogArg& qualifier,
        const CatalogArg& owner, const CatalogArg& table, std::uint16_t unique,
        std::uint16_t accuracy);
    std::int32_t specialColumns(std::uint32_t hstmt, std::uint16_t columnType,
        const CatalogArg& qualifier, const CatalogArg& owner, const CatalogArg& table,
        std::uint16_t scope, std::uint16_t nullable);
    std::int32_t getTypeInfo(std::uint32_t hstmt, std::int16_t sqlType);
    // Not served by orla-server: answered with BAD_OPERATION (kCallFailed).
    std::int32_t primaryKeys(std::uint32_t hstmt, const CatalogArg& qualifier,
        const CatalogArg& owner, const CatalogArg& table);
    std::int32_t foreignKeys(std::uint32_t hstmt, std::span<const CatalogArg, 6> names);

private:
    // Every call goes through here: a close left for later on the statement
    // the call names is sent first.
    bool call(ClientOp op, void** values);
    std::int32_t handleOnly(ClientOp op, std::uint32_t handle);
    std::int32_t withText(ClientOp op, std::uint32_t hstmt, std::string_view text);
    Outcome<std::uint32_t> allocate(ClientOp op, std::uint32_t* parent);
    Outcome<OptionValue> getOption(ClientOp op, std::uint32_t handle, std::uint16_t option);
    std::int32_t setOption(
        ClientOp op, std::uint32_t handle, std::uint16_t option, std::int32_t value);
    std::int32_t catalog(ClientOp op, std::uint32_t hstmt, std::span<const std::uint16_t> before,
        std::span<const CatalogArg* const> names, std::span<const std::uint16_t> after);
    std::int32_t withParams(ClientOp op, std::uint32_t hstmt, const std::string_view* sql,
        std::span<const ParamValue> params);
    std::int32_t refuse(const char* why);
    // Reading ahead (odbc_client_rowsets.cpp).
    RowsetReader& stateOf(std::uint32_t hstmt) { return statements_[hstmt]; }
    RowsetReader* readAhead(std::uint32_t hstmt);
    void newResult(std::uint32_t hstmt);
    void readRowsetsKey(std::string_view dsn);
    std::int32_t nextRow(std::uint32_t hstmt, RowsetReader& r);
    void postNext(std::uint32_t hstmt, RowsetReader& r);
    bool notHeld(RowsetReader* r, const char* operation);
    Outcome<GetDataResult> textPiece(RowsetReader& r, const RowsetBuffer::Cell& whole,
        std::uint16_t column, std::int32_t bufferLength);
    Outcome<std::int32_t> serverFetch(std::uint32_t hstmt);
    Outcome<std::vector<BoundValue>> serverFetchBindCol(
        std::uint32_t hstmt, std::span<const BindColumn> columns);
    Outcome<GetDataResult> serverGetData(
        std::uint32_t hstmt, std::uint16_t column, std::int16_t cType, std::int32_t bufferLength);
    Outcome<std::vector<RowColumn>> serverGetAllData(std::uint32_t hstmt);
    Outcome<ExtendedFetchResult> serverExtendedFetch(
        std::uint32_t hstmt, std::uint16_t type, std::int32_t row);
    Outcome<RowsetResult> serverFetchRowset(
        std::uint32_t hstmt, std::int32_t rows, std::span<const BindColumn> columns);
    Outcome<ExtendedFetchBindColResult> serverExtendedFetchBindCol(std::uint32_t hstmt,
        std::uint16_t type, std::int32_t row, std::span<const BindColumn> columns);
    void readPostedEarly();
    bool checkRowset(Outcome<RowsetResult>& out, std::int32_t rc, std::int32_t rows,
        std::size_t columns, OwnedValue& result);
    bool boundValues(const Sequence* sequence, std::size_t expected,
        std::vector<BoundValue>* values, const char* operation);

    ServerSession& session_;
    std::unordered_map<std::uint32_t, RowsetReader> statements_;
    std::uint32_t rowsets_ = 0;
    bool rowsetsKeyDecides_ = false;
    bool pipelined_ = true;
    bool executeFetchServed_ = true;
    std::unordered_set<std::uint32_t> closesPending_;
    // The rowset posted: its statement, the rows and columns asked for.
    // When a call on its statement came first: its reply, read then, and
    // the statement's diagnostics that went with it.
    struct PostedRowset {
        std::uint32_t hstmt = 0;
        std::int32_t rows = 0;
        std::size_t columns = 0;
        bool early = false;
        Outcome<RowsetResult> reply;
        std::vector<ErrorRecord> records;
    };
    std::optional<PostedRowset> posted_;
};
