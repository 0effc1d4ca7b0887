// OdbcClient: statement execution, parameters and result calls. Replies are
// outside input: every count and value read from one is checked before use.
#include "client/odbc_client.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "client/owned_value.h"
#include "rpc/operation_params.h"

namespace {

// The elements of a decoded sequence of pointers, or an empty span.
template <typename T>
std::span<T* const> pointerElements(const Sequence* sequence)
{
    // A null sequence, or one with a null buffer, yields an empty span. Callers can then compare
    // sizes instead of testing pointers, and a count with no buffer reads as zero elements.
    if (sequence == nullptr || sequence->buffer == nullptr)
        return {};
    // The buffer is read as `count` pointers to T. The elements themselves may still be null, and
    // each caller checks them.
    return {static_cast<T* const*>(sequence->buffer), sequence->count};
}

// A ParamSeq over the caller's parameters, lending their values as Any records.
class ParamSequence {
public:
    // Builds three parallel vectors: an AnyView lending each parameter's value, a Param record
    // carrying that view's Any, and a pointer to each record. The sequence lends the pointer array
    // to the call, so this object has to live until the call returns.
    explicit ParamSequence(std::span<const ParamValue> params)
    {
        // Reserving here stops views_ from reallocating while it is filled. Each view is
        // heap-held, so the Any a record points at keeps its address anyway.
        views_.reserve(params.size());
        // records_ gets its full size before any address is taken and is never resized afterwards,
        // so the pointers pushed below stay valid.
        records_.resize(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const ParamValue& p = params[i];
            views_.push_back(std::make_unique<AnyView>(p.value));
            // The record copies the caller's fields, but its value is the view's Any, not a copy
            // of the parameter value.
            records_[i] = Param {p.paramType, p.cType, p.sqlType, p.columnSize, p.scale,
                views_[i]->any(), p.bufferLength, p.indicator};
            pointers_.push_back(&records_[i]);
        }
        // sequence_ points into pointers_, so it is valid only while this object lives.
        sequence_.count = static_cast<std::uint32_t>(pointers_.size());
        sequence_.buffer = pointers_.data();
    }
    Sequence* sequence() { return &sequence_; }

private:
    // One view per parameter, owning the Any that records_ refers to.
    std::vector<std::unique_ptr<AnyView>> views_;
    // The Param records whose addresses fill pointers_.
    std::vector<Param> records_;
    // The element array of sequence_, one entry per record in order.
    std::vector<void*> pointers_;
    Sequence sequence_ {};
};

} // namespace

// Shared by execDirect and prepare. It refuses text whose length doesn't fit the int32 length
// argument, then resets the statement's result state and records whether the text locks rows. It
// then calls `op` with rc, handle, text and length. It returns the server's rc, or kCallFailed
// when the call did not complete.
std::int32_t OdbcClient::withText(ClientOp op, std::uint32_t hstmt, std::string_view text)
{
    // A text longer than 2147483647 bytes is refused before anything about hstmt changes.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return refuse("a statement text is too long");
    // The copy gives a NUL-terminated buffer, which a string_view need not have.
    const std::string sql(text);
    // Reset before the call, so it is reset even when the call fails.
    newResult(hstmt);
    stateOf(hstmt).locking = RowsetReader::locksRows(text);
    std::int32_t rc = 0;
    auto length = static_cast<std::int32_t>(sql.size());
    // The value vector is positional: rc comes first as an output, then the inputs. The const_cast
    // only fits the buffer into the void* slot.
    void* values[] = {&rc, &hstmt, const_cast<char*>(sql.c_str()), &length};
    return call(op, values) ? rc : kCallFailed;
}

std::int32_t OdbcClient::execDirect(std::uint32_t hstmt, std::string_view sql)
{
    return withText(ClientOp::ExecDirect, hstmt, sql);
}

std::int32_t OdbcClient::prepare(std::uint32_t hstmt, std::string_view sql)
{
    return withText(ClientOp::Prepare, hstmt, sql);
}

std::int32_t OdbcClient::execute(std::uint32_t hstmt)
{
    // A new execution starts from a reset result state, as with execDirect and prepare.
    newResult(hstmt);
    return handleOnly(ClientOp::Execute, hstmt);
}

// Binds a single parameter. Each field is copied into a local of the exact width its slot is read
// as, because the call reads every argument through a void pointer by position.
std::int32_t OdbcClient::bindParameter(
    std::uint32_t hstmt, std::uint16_t number, const ParamValue& param)
{
    // The view lends param.value as an Any for the length of the call.
    AnyView value(param.value);
    std::int32_t rc = 0;
    std::int16_t paramType = param.paramType, cType = param.cType, sqlType = param.sqlType,
                 scale = param.scale;
    std::uint32_t columnSize = param.columnSize;
    std::int32_t bufferLength = param.bufferLength, indicator = param.indicator;
    void* values[] = {&rc, &hstmt, &number, &paramType, &cType, &sqlType, &columnSize, &scale,
        value.any(), &bufferLength, &indicator};
    return call(ClientOp::BindParameter, values) ? rc : kCallFailed;
}

// A null `sql` executes an already prepared statement with rc, handle and params. Otherwise the
// text goes along too: rc, handle, text, length and params.
std::int32_t OdbcClient::withParams(ClientOp op, std::uint32_t hstmt, const std::string_view* sql,
    std::span<const ParamValue> params)
{
    // Built first and kept until return, so both call paths below can lend its sequence.
    ParamSequence sequence(params);
    newResult(hstmt);
    if (sql != nullptr)
        stateOf(hstmt).locking = RowsetReader::locksRows(*sql);
    std::int32_t rc = 0;
    if (sql == nullptr) {
        void* values[] = {&rc, &hstmt, sequence.sequence()};
        return call(op, values) ? rc : kCallFailed;
    }
    // The same int32 length limit as withText.
    if (sql->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return refuse("a statement text is too long");
    const std::string text(*sql);
    auto length = static_cast<std::int32_t>(text.size());
    void* values[] = {&rc, &hstmt, const_cast<char*>(text.c_str()), &length, sequence.sequence()};
    return call(op, values) ? rc : kCallFailed;
}

std::int32_t OdbcClient::executeParams(std::uint32_t hstmt, std::span<const ParamValue> params)
{
    return withParams(ClientOp::ExecuteParams, hstmt, nullptr, params);
}

std::int32_t OdbcClient::execDirectParams(
    std::uint32_t hstmt, std::string_view sql, std::span<const ParamValue> params)
{
    return withParams(ClientOp::ExecDirectParams, hstmt, &sql, params);
}

// Counts the statement's parameters. If the call fails, the default-constructed Outcome is
// returned. Otherwise it carries the server's rc and count.
Outcome<std::int16_t> OdbcClient::numParams(std::uint32_t hstmt)
{
    Outcome<std::int16_t> out;
    std::int32_t rc = 0;
    std::int16_t count = 0;
    void* values[] = {&rc, &hstmt, &count};
    if (call(ClientOp::NumParams, values))
        out = {rc, count};
    return out;
}

// The bytes are lent as a Principal of pointer and size. `length` is sent as given, not derived
// from data.size().
std::int32_t OdbcClient::putData(
    std::uint32_t hstmt, std::span<const unsigned char> data, std::int32_t length)
{
    Principal bytes {
        const_cast<unsigned char*>(data.data()), static_cast<std::uint32_t>(data.size())};
    std::int32_t rc = 0;
    void* values[] = {&rc, &hstmt, &bytes, &length};
    return call(ClientOp::PutData, values) ? rc : kCallFailed;
}

// Same pattern as numParams: rc and the row count are filled only when the call completes.
Outcome<std::int32_t> OdbcClient::rowCount(std::uint32_t hstmt)
{
    Outcome<std::int32_t> out;
    std::int32_t rc = 0, rows = 0;
    void* values[] = {&rc, &hstmt, &rows};
    if (call(ClientOp::RowCount, values))
        out = {rc, rows};
    return out;
}

// Only the handle is sent; the server's rc is returned as is.
std::int32_t OdbcClient::moreResults(std::uint32_t hstmt)
{
    return handleOnly(ClientOp::MoreResults, hstmt);
}

Outcome<std::int16_t> OdbcClient::numResultCols(std::uint32_t hstmt)
{
    Outcome<std::int16_t> out;
    std::int32_t rc = 0;
    std::int16_t count = 0;
    void* values[] = {&rc, &hstmt, &count};
    if (call(ClientOp::NumResultCols, values))
        out = {rc, count};
    return out;
}

// The name is decoded into an OwnedValue, freed on return. The other fields are written straight
// into out.value through the vector. If the call fails, a fresh Outcome is returned, so partly
// written fields are dropped.
Outcome<ColumnDescription> OdbcClient::describeCol(
    std::uint32_t hstmt, std::uint16_t column, std::int16_t nameMax)
{
    Outcome<ColumnDescription> out;
    std::int32_t rc = 0;
    OwnedValue name(&TCD_string);
    ColumnDescription& d = out.value;
    void* values[] = {&rc, &hstmt, &column, name.slot(), &nameMax, &d.nameLength, &d.sqlType,
        &d.columnSize, &d.scale, &d.nullable};
    if (!call(ClientOp::DescribeCol, values))
        return {};
    out.rc = rc;
    // The name is copied into a std::string before the holder frees it. A missing name becomes "".
    d.name = name.as<char>() != nullptr ? name.as<char>() : "";
    return out;
}

// The attribute text comes back as Principal bytes and is copied by its length, so embedded NULs
// and a missing terminator are both handled.
Outcome<ColumnAttribute> OdbcClient::colAttributes(
    std::uint32_t hstmt, std::uint16_t column, std::uint16_t type, std::int16_t textMax)
{
    Outcome<ColumnAttribute> out;
    std::int32_t rc = 0;
    OwnedValue text(&TCD_Principal);
    ColumnAttribute& a = out.value;
    void* values[] = {&rc, &hstmt, &column, &type, text.slot(), &textMax, &a.textLength, &a.number};
    if (!call(ClientOp::ColAttributes, values))
        return {};
    out.rc = rc;
    // A missing Principal, or one with null data, leaves a.text empty.
    if (const auto* bytes = text.as<Principal>(); bytes != nullptr && bytes->data != nullptr)
        a.text.assign(bytes->data, bytes->data + bytes->length);
    return out;
}

// A plain server fetch. It returns rc and the column count the server reports.
Outcome<std::int32_t> OdbcClient::serverFetch(std::uint32_t hstmt)
{
    Outcome<std::int32_t> out;
    std::int32_t rc = 0, columns = 0;
    void* values[] = {&rc, &hstmt, &columns};
    if (call(ClientOp::Fetch, values))
        out = {rc, columns};
    return out;
}

// The row status array comes back as a sequence of 16-bit values and is copied element by element
// into r.rowStatus.
Outcome<ExtendedFetchResult> OdbcClient::serverExtendedFetch(
    std::uint32_t hstmt, std::uint16_t type, std::int32_t row)
{
    Outcome<ExtendedFetchResult> out;
    std::int32_t rc = 0;
    OwnedValue status(&UShortSeq);
    ExtendedFetchResult& r = out.value;
    void* values[] = {&rc, &hstmt, &type, &row, &r.rowCount, status.slot(), &r.columnCount};
    if (!call(ClientOp::ExtendedFetch, values))
        return {};
    out.rc = rc;
    if (const auto* seq = status.as<Sequence>(); seq != nullptr && seq->buffer != nullptr) {
        const auto* elements = static_cast<const std::uint16_t*>(seq->buffer);
        r.rowStatus.assign(elements, elements + seq->count);
    }
    return out;
}

namespace {

// The columns as the BindColSeqIn the server reads.
class BindColumnSequence {
public:
    // records_ and pointers_ get their full size in the initializer, so every address taken in the
    // loop stays fixed. sequence_ then points at pointers_.
    explicit BindColumnSequence(std::span<const BindColumn> columns)
        : records_(columns.size()), pointers_(columns.size())
    {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            records_[i] = BindColIn {columns[i].column, columns[i].cType, columns[i].bufferLength};
            pointers_[i] = &records_[i];
        }
        sequence_ = Sequence {static_cast<std::uint32_t>(columns.size()), pointers_.data()};
    }
    Sequence* sequence() { return &sequence_; }

private:
    std::vector<BindColIn> records_;
    std::vector<void*> pointers_;
    Sequence sequence_ {};
};

} // namespace

// Turns decoded BindColOut pointers into BoundValues. The count must equal `expected`. For
// example, expecting 3 but receiving 2 fails the call with "SQLFetchBindCol answered 2 values for
// 3 columns" and returns false.
bool OdbcClient::boundValues(const Sequence* sequence, std::size_t expected,
    std::vector<BoundValue>* values, const char* operation)
{
    const auto elements = pointerElements<BindColOut>(sequence);
    if (elements.size() != expected) {
        session_.failCall(4,
            std::string(operation) + " answered " + std::to_string(elements.size()) +
                " values for " + std::to_string(expected) + " columns");
        return false;
    }
    // Values are appended to whatever *values holds. The callers pass an empty vector.
    values->reserve(elements.size());
    for (const BindColOut* element : elements) {
        // A null element becomes a default BoundValue, so positions stay aligned with the columns.
        if (element == nullptr)
            values->push_back(BoundValue {});
        else
            values->push_back(
                BoundValue {ColumnValue::fromAny(element->value), element->indicator});
    }
    return true;
}

// Fetches one row into the bound columns. Values are checked only when rc is SQL_SUCCESS or
// SQL_SUCCESS_WITH_INFO. Any other rc returns with empty values.
Outcome<std::vector<BoundValue>> OdbcClient::serverFetchBindCol(
    std::uint32_t hstmt, std::span<const BindColumn> columns)
{
    BindColumnSequence in(columns);
    std::int32_t rc = 0;
    OwnedValue result(&BindColOut_seq);
    void* values[] = {&rc, &hstmt, in.sequence(), result.slot()};
    if (!call(ClientOp::FetchBindCol, values))
        return {};
    // After a failed fetch the values carry nothing; otherwise there is one per column.
    Outcome<std::vector<BoundValue>> out {rc, {}};
    // A count mismatch turns the whole result into a failed Outcome, not just an empty value list.
    if (sqlSucceeded(rc) &&
        !boundValues(result.as<Sequence>(), columns.size(), &out.value, "SQLFetchBindCol"))
        return {};
    return out;
}

Outcome<ExtendedFetchBindColResult> OdbcClient::serverExtendedFetchBindCol(
    std::uint32_t hstmt, std::uint16_t type, std::int32_t row, std::span<const BindColumn> columns)
{
    BindColumnSequence in(columns);
    std::int32_t rc = 0;
    Outcome<ExtendedFetchBindColResult> out;
    OwnedValue result(&BindColOut_seq);
    void* values[] = {&rc, &hstmt, &type, &row, &out.value.rowCount, &out.value.rowStatus,
        in.sequence(), result.slot()};
    if (!call(ClientOp::ExtendedFetchBindCol, values))
        return {};
    out.rc = rc;
    // A rowset (fetch type 1, row > 1) carries at most `row` rows; any other
    // request at most one. Values, when there are any, are one per column for
    // each row returned (one row's worth after a single-row fetch that failed).
    const std::uint32_t most = type == 1 && row > 1 ? static_cast<std::uint32_t>(row) : 1;
    if (out.value.rowCount > most) {
        session_.failCall(4,
            "SQLExtendedFetchBindCol answered " + std::to_string(out.value.rowCount) +
                " rows for " + std::to_string(most) + " asked");
        return {};
    }
    // A rowset carries exactly the values of its rows.
    const Sequence* sequence = result.as<Sequence>();
    const bool rowset = most > 1;
    // A single-row fetch expects at least one row's values even when rowCount is 0. For example,
    // with 3 columns, a rowset of 4 rows needs 12 values, while a single fetch with rowCount 0
    // needs 3.
    const std::size_t rows =
        rowset ? out.value.rowCount : std::max<std::uint32_t>(out.value.rowCount, 1);
    // Values are checked when the reply has any, or when a non-empty rowset needs them. An empty
    // reply to a single fetch, or to a rowset of zero rows, passes with no values.
    if (((sequence != nullptr && sequence->count > 0) || (rowset && rows > 0)) &&
        !boundValues(sequence, rows * columns.size(), &out.value.values, "SQLExtendedFetchBindCol"))
        return {};
    return out;
}

// The compact form is exactly one BindColOut whose Any holds a Principal. Its bytes go to
// RowsetBuffer::take with the column and row counts, and take reports any problem through `error`.
bool OdbcClient::takeRowset(Sequence* values, std::size_t columns, std::uint32_t rows,
    RowsetBuffer* out, const char* operation)
{
    const auto elements = pointerElements<BindColOut>(values);
    // Any element count other than one, or a null element, leaves `any` null and fails the call.
    const Any* any = elements.size() == 1 && elements[0] != nullptr ? elements[0]->value : nullptr;
    if (any == nullptr || any->type == nullptr || any->type->kind != tk_Principal ||
        any->value == nullptr) {
        session_.failCall(4, std::string(operation) + " answered no compact rowset");
        return false;
    }
    std::string error;
    if (!out->take(*static_cast<Principal*>(any->value), columns, rows, error)) {
        session_.failCall(4, std::string(operation) + ": " + error);
        return false;
    }
    return true;
}

Outcome<RowsetResult> OdbcClient::fetchRowset(
    std::uint32_t hstmt, std::int32_t rows, std::span<const BindColumn> columns)
{
    // If notHeld refuses the reader, a failed Outcome is returned. Otherwise any reader is
    // switched off before the direct server fetch.
    RowsetReader* r = readAhead(hstmt);
    if (!notHeld(r, "SQLExtendedFetchBindCol"))
        return {};
    if (r != nullptr)
        r->mode = RowsetReader::Mode::Off;
    return serverFetchRowset(hstmt, rows, columns);
}

Outcome<RowsetResult> OdbcClient::serverFetchRowset(
    std::uint32_t hstmt, std::int32_t rows, std::span<const BindColumn> columns)
{
    BindColumnSequence in(columns);
    std::int32_t rc = 0;
    // A local, because the vector needs its address.
    std::uint16_t type = kFetchNextCompact;
    Outcome<RowsetResult> out;
    OwnedValue result(&BindColOut_seq);
    void* values[] = {&rc, &hstmt, &type, &rows, &out.value.rowCount, &out.value.rowStatus,
        in.sequence(), result.slot()};
    if (!call(ClientOp::ExtendedFetchBindCol, values) ||
        !checkRowset(out, rc, rows, columns.size(), result))
        return {};
    return out;
}

// Checks a compact rowset reply and takes its values into `out`.
bool OdbcClient::checkRowset(Outcome<RowsetResult>& out, std::int32_t rc, std::int32_t rows,
    std::size_t columns, OwnedValue& result)
{
    // A row request of 0 or less is treated as 1. For example, rows 0 allows 1, and rows 50 allows
    // 50.
    const auto most = static_cast<std::uint32_t>(std::max(rows, 1));
    if (out.value.rowCount > most) {
        session_.failCall(4,
            "SQLExtendedFetchBindCol answered " + std::to_string(out.value.rowCount) +
                " rows for " + std::to_string(most) + " asked");
        return false;
    }
    // An invalid handle comes without values, and so does an error for want
    // of memory; every other answer carries them.
    const Sequence* sequence = result.as<Sequence>();
    const bool none = sequence == nullptr || sequence->count == 0;
    // Values may be absent only when the reply is empty and rc is SQL_INVALID_HANDLE or SQL_ERROR.
    // For example, SQL_ERROR with an empty sequence passes, while SQL_SUCCESS with an empty
    // sequence reaches takeRowset and fails.
    if (!(none && (rc == kSqlInvalidHandle || rc == kSqlError)) &&
        !takeRowset(result.as<Sequence>(), columns, out.value.rowCount, &out.value.values,
            "SQLExtendedFetchBindCol"))
        return false;
    // rc is stored only once the checks pass. rowCount and rowStatus were already written by the
    // call.
    out.rc = rc;
    return true;
}

// Sends the compact fetch without waiting for its answer. It returns false if the session already
// has a posted call, if a rowset is already pending, or if hstmt has a close pending. The output
// slots are null because nothing is read until collection.
bool OdbcClient::postRowset(
    std::uint32_t hstmt, std::int32_t rows, std::span<const BindColumn> columns)
{
    if (session_.posted() || posted_.has_value() || closesPending_.count(hstmt) != 0)
        return false;
    BindColumnSequence in(columns);
    std::uint16_t type = kFetchNextCompact;
    void* values[] = {nullptr, &hstmt, &type, &rows, nullptr, nullptr, in.sequence(), nullptr};
    if (!session_.post(ClientOp::ExtendedFetchBindCol, values))
        return false;
    // posted_ is set only after post succeeds, so a failed post leaves no pending rowset. hstmt,
    // rows and columns are kept so checkRowset can run when the answer is read.
    posted_.emplace();
    posted_->hstmt = hstmt;
    posted_->rows = rows;
    posted_->columns = columns.size();
    return true;
}

Outcome<RowsetResult> OdbcClient::collectRowset(
    std::uint32_t hstmt, std::vector<ErrorRecord>* records, bool* early)
{
    if (early != nullptr)
        *early = false;
    // The pending rowset must belong to hstmt, and it must either have been read early or still be
    // outstanding on the session. Anything else fails the call.
    if (!posted_.has_value() || posted_->hstmt != hstmt ||
        (!posted_->early && !session_.posted())) {
        session_.failCall(9, "no rowset was asked for ahead");
        return {};
    }
    // posted_ is cleared before the answer is read, so a failed collection also forgets the
    // request.
    PostedRowset asked = std::move(*posted_);
    posted_.reset();
    if (asked.early) {
        if (early != nullptr)
            *early = true;
        if (records != nullptr)
            *records = std::move(asked.records);
        // This may be a default Outcome if the early read failed.
        return std::move(asked.reply);
    }
    std::int32_t rc = 0;
    Outcome<RowsetResult> out;
    OwnedValue result(&BindColOut_seq);
    // Only the output slots are filled, because collect reads the answer to the call posted
    // earlier.
    void* values[] = {&rc, nullptr, nullptr, nullptr, &out.value.rowCount, &out.value.rowStatus,
        nullptr, result.slot()};
    if (!session_.collect(values) || !checkRowset(out, rc, asked.rows, asked.columns, result))
        return {};
    return out;
}

// Requires posted_ to hold a rowset. Reads the posted answer now and marks it early, so
// collectRowset returns the stored reply instead of reading again.
void OdbcClient::readPostedEarly()
{
    PostedRowset& asked = *posted_;
    asked.early = true;
    std::int32_t rc = 0;
    OwnedValue result(&BindColOut_seq);
    void* values[] = {&rc, nullptr, nullptr, nullptr, &asked.reply.value.rowCount,
        &asked.reply.value.rowStatus, nullptr, result.slot()};
    if (!session_.collect(values) ||
        !checkRowset(asked.reply, rc, asked.rows, asked.columns, result)) {
        // A failed read leaves a default Outcome for collectRowset to hand back.
        asked.reply = {};
        return;
    }
    // Diagnostics are gathered only after SQL_SUCCESS_WITH_INFO or SQL_ERROR.
    if (rc != kSqlSuccessWithInfo && rc != kSqlError)
        return;
    constexpr int kMostRecords = 64;
    // At most 64 records are taken, stopping at the first call that does not return SQL_SUCCESS.
    // They are kept so collectRowset can hand them over.
    for (int i = 0; i < kMostRecords; ++i) {
        Outcome<ErrorRecord> record = error(0, 0, asked.hstmt);
        if (record.rc != kSqlSuccess)
            break;
        asked.records.push_back(std::move(record.value));
    }
}

void OdbcClient::dropRowset(std::uint32_t hstmt)
{
    // Only a pending rowset for this same hstmt is dropped. In that case the session's outstanding
    // answer is discarded too.
    if (!posted_.has_value() || posted_->hstmt != hstmt)
        return;
    posted_.reset();
    session_.discard();
}

Outcome<GetDataResult> OdbcClient::serverGetData(
    std::uint32_t hstmt, std::uint16_t column, std::int16_t cType, std::int32_t bufferLength)
{
    std::int32_t rc = 0, indicator = 0;
    OwnedValue value(&TCD_any);
    // The value is decoded as an Any. ColumnValue::fromAny converts it before the holder frees it
    // on return.
    void* values[] = {&rc, &hstmt, &column, &cType, value.slot(), &bufferLength, &indicator};
    if (!call(ClientOp::GetData, values))
        return {};
    return {rc, GetDataResult {ColumnValue::fromAny(value.as<Any>()), indicator}};
}

// Values and column attributes arrive as two sequences whose sizes must match.
Outcome<std::vector<RowColumn>> OdbcClient::serverGetAllData(std::uint32_t hstmt)
{
    std::int32_t rc = 0;
    OwnedValue anys(&TCD_any_seq), attributes(&CommAttr_seq);
    void* values[] = {&rc, &hstmt, anys.slot(), attributes.slot()};
    if (!call(ClientOp::GetAllData, values))
        return {};
    const auto data = pointerElements<Any>(anys.as<Sequence>());
    const auto attrs = pointerElements<CommAttr>(attributes.as<Sequence>());
    if (data.size() != attrs.size()) {
        session_.failCall(4,
            "SQLGetAllData answered " + std::to_string(data.size()) + " values with " +
                std::to_string(attrs.size()) + " column attributes");
        return {};
    }
    Outcome<std::vector<RowColumn>> out;
    out.rc = rc;
    out.value.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        RowColumn column;
        column.value = ColumnValue::fromAny(data[i]);
        // A null attribute leaves length, cType, precision and scale at RowColumn's defaults.
        if (attrs[i] != nullptr) {
            column.length = attrs[i]->length;
            column.cType = attrs[i]->cType;
            column.precision = attrs[i]->precision;
            column.scale = attrs[i]->scale;
        }
        out.value.push_back(std::move(column));
    }
    return out;
}

Outcome<std::string> OdbcClient::getCursorName(std::uint32_t hstmt, std::int16_t nameMax)
{
    // A cursor whose name is known may be named by positioned statements.
    stateOf(hstmt).named = true;
    std::int32_t rc = 0;
    std::int16_t length = 0;
    OwnedValue name(&TCD_string);
    void* values[] = {&rc, &hstmt, name.slot(), &nameMax, &length};
    if (!call(ClientOp::GetCursorName, values))
        return {};
    return {rc, name.as<char>() != nullptr ? std::string(name.as<char>()) : std::string()};
}

std::int32_t OdbcClient::setCursorName(std::uint32_t hstmt, std::string_view name)
{
    // The length travels as int16. For example, a 40000-byte name is refused.
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return refuse("a cursor name is longer than 32767 bytes");
    const std::string text(name);
    stateOf(hstmt).named = true;
    std::int32_t rc = 0;
    auto length = static_cast<std::int16_t>(text.size());
    void* values[] = {&rc, &hstmt, const_cast<char*>(text.c_str()), &length};
    return call(ClientOp::SetCursorName, values) ? rc : kCallFailed;
}

Outcome<ExecuteFetchResult> OdbcClient::executeFetch(std::uint32_t hstmt,
    std::span<const ParamValue> params, std::int32_t rows, std::span<const BindColumn> columns)
{
    // Once the server has answered BAD_OPERATION, every later call fails locally with the same
    // exception text and never reaches the server.
    if (!executeFetchServed_) {
        session_.failCall(6, "IDL:omg.org/CORBA/BAD_OPERATION:1.0");
        return {};
    }
    ParamSequence sequence(params);
    BindColumnSequence in(columns);
    newResult(hstmt);
    // A close pending for hstmt is consumed here and sent as flag 1. Without one, the flag is 0.
    std::uint16_t flags = closesPending_.erase(hstmt) != 0 ? 1 : 0;
    std::int32_t rc = 0;
    std::uint16_t fetched = 0;
    Outcome<ExecuteFetchResult> out;
    ExecuteFetchResult& r = out.value;
    OwnedValue result(&BindColOut_seq);
    void* values[] = {&rc, &hstmt, &flags, sequence.sequence(), &rows, in.sequence(), &fetched,
        &r.fetchRc, &r.rowset.rowCount, &r.rowset.rowStatus, result.slot(), &r.columnCount,
        &r.rowCount};
    if (!session_.call(ClientOp::ExecuteFetch, values)) {
        const CallFailure& failure = session_.lastFailure();
        // Only BAD_OPERATION marks the operation as unserved.
        if (failure.code == 6 && failure.message.find("BAD_OPERATION") != std::string::npos) {
            executeFetchServed_ = false;
            // Nothing ran at the server: the close waits for the next call.
            if (flags != 0)
                closesPending_.insert(hstmt);
        }
        return {};
    }
    out.rc = rc;
    // A nonzero `fetched` means the server also fetched a rowset after executing.
    r.fetched = fetched != 0;
    // Rows come only after an execute that succeeded, at most as many as asked
    // for, with exactly their values in the compact form (none after an error
    // for want of memory).
    if (r.fetched) {
        // For example, with rows 20 a rowCount of 20 fits. rc SQL_SUCCESS_WITH_INFO with rows
        // fetched does not fit, and neither does any rows value of 0 or less.
        const bool fits =
            rc == kSqlSuccess && rows > 0 && r.rowset.rowCount <= static_cast<std::uint32_t>(rows);
        if (!fits) {
            session_.failCall(4,
                "SQLExecuteFetch answered " + std::to_string(r.rowset.rowCount) + " rows for " +
                    std::to_string(rows) + " asked");
            return {};
        }
        const Sequence* sequence = result.as<Sequence>();
        const bool none = sequence == nullptr || sequence->count == 0;
        // The only accepted reply without values is an empty one whose fetchRc is SQL_ERROR. Every
        // other reply must carry a compact rowset.
        if (!(none && r.fetchRc == kSqlError) &&
            !takeRowset(result.as<Sequence>(), columns.size(), r.rowset.rowCount, &r.rowset.values,
                "SQLExecuteFetch"))
            return {};
    }
    return out;
}
