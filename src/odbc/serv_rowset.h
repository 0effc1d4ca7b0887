// The rowset reply of "SQLExtendedFetchBindCol": many rows of bound columns
// fetched forward and carried back in one reply.
//
// Encoding, within the operation's parameter list
//   (out rc; in hstmt; in fFetchType; in irow; out pcrow; out status;
//    in columns BindColSeqIn; out values BindColSeqOut):
// - A rowset is asked for with fFetchType 1 (next) and irow > 1: irow is the
//   number of rows wanted, served up to kMaxRowsetRows. Every other request
//   (irow <= 1, or another fetch type) is answered with one row, as before.
//   A statement with FOR UPDATE is always answered one row at a time, so that
//   no row is locked ahead of the application.
// - values: pcrow x (number of columns) elements, row after row, each row in
//   the order of the columns. Each value is read as SQLGetData reads it:
//     bufferLength >= 0: into a buffer of that length in the column's C type
//       (SQL_C_DEFAULT resolved); a string carries its text, an octet sequence
//       exactly the bytes the buffer received, the indicator the length or -1;
//     bufferLength < 0: the whole value as "SQLGetAllData" reads it (texts up
//       to 32,767 bytes, binary data whole); NULL is an Any of kind null.
//   Columns above the result's column count carry an empty value, indicator 0.
// - pcrow: the rows returned; the reply stops early after kRowsetBytes of
//   values (always after at least one row).
// - rc and status say what follows the rows returned:
//     rc 0,  status 0 (SQL_ROW_SUCCESS): more rows may follow;
//     rc 0,  status 3 (SQL_ROW_NOROW):   the result ended after these rows;
//     rc 1,  status 0: the last row returned carries a warning (data cut,
//                      or a warning of the fetch); its diagnostics are queued;
//     rc -1, status 5 (SQL_ROW_ERROR):   the row after the returned ones
//                      failed; its diagnostics are queued on the statement
//                      and the cursor stands after it;
//     rc 100, pcrow 0, status 3: no row was left;
//     rc -2: not a statement handle.
// - A fetch type outside 1 to 4 (and other than kFetchNextCompact) is
//   error 29, -1 (as for one row).
//
// The compact form: fFetchType kFetchNextCompact asks for a rowset of up to
// max(irow, 1) rows forward, with the same rows, rc and status as above, but
// values carries exactly one element: an Any of an octet sequence holding
// every value of the rows (layout in rpc/rowset_layout.h), its indicator the
// sequence's length. A value is read as above; its bytes are those the read
// left in the buffer: a text without its NUL, binary data as received, a
// fixed-size value whole (little-endian), nothing for NULL. A column above
// the result's column count carries no bytes, indicator 0.
#pragma once

#include <cstdint>

class SqlParser;
class PObject;
struct Sequence;

namespace serv {

// SQL_FETCH_NEXT with the compact-form bit (256).
inline constexpr std::uint16_t kFetchNextCompact = 257;

// How the values of a rowset travel: one BindColOut per value, or all of
// them in one octet sequence.
enum class RowsetForm { PerValue, Compact };

// Rows one rowset reply carries at most.
inline constexpr std::uint32_t kMaxRowsetRows = 4096;
// Bytes of values after which a rowset reply stops adding rows.
inline constexpr std::int64_t kRowsetBytes = std::int64_t {4} << 20;

// Fetches up to `wanted` rows forward on `statement` (its diagnostics already
// cleared) and fills `values` (an empty BindColOut sequence, owned by the
// caller) with their columns in `form`; *rows receives the rows returned and
// *status the batch status above. Returns the reply's return code. In the
// compact form `values` holds the one element whatever the return code
// (unless memory ran out: then it stays empty, rc -1).
std::int32_t fetchRowset(PObject* handle, SqlParser* statement, std::uint32_t wanted,
    const Sequence* columns, Sequence* values, std::uint32_t* rows, std::uint16_t* status,
    RowsetForm form = RowsetForm::PerValue);

} // namespace serv
