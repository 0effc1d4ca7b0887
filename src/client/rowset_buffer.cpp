// RowsetBuffer: checking and reading a compact rowset in place.
#include "client/rowset_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "rpc/rowset_layout.h"
#include "rpc/type_codes.h"

namespace {

// The kind a value of C type `cType` has in the compact form, or Null for a
// C type the form does not carry.
ColumnValue::Kind kindOf(std::int16_t cType)
{
    using Kind = ColumnValue::Kind;
    // Each C type code the compact form carries maps to one kind. Any other code falls to Null,
    // which check() treats as a reason to refuse the whole rowset, not as a NULL value.
    switch (cType) {
    case 1: return Kind::Text;
    case -2: return Kind::Binary;
    case 4: return Kind::Long;
    case 5: return Kind::Short;
    case 7: return Kind::Float;
    case 8: return Kind::Double;
    case -28: return Kind::Octet;
    case 9: return Kind::Date;
    case 10: return Kind::Time;
    case 11: return Kind::Timestamp;
    default: return Kind::Null;
    }
}

// What a fixed-size value that carried no bytes reads as.
constexpr unsigned char kZero[16] = {};

} // namespace

// The copying take() allocates with std::malloc, and take(Principal&) adopts octets.data under
// this same deleter, so both kinds of buffer are released with std::free.
void RowsetBuffer::Free::operator()(unsigned char* bytes) const
{
    std::free(bytes);
}

// Afterwards rows() and columns() both read 0, and no offset, type or size from an earlier rowset
// survives into the next take.
void RowsetBuffer::clear()
{
    bytes_.reset();
    size_ = rows_ = 0;
    types_.clear();
    kinds_.clear();
    fixed_.clear();
    offsets_.clear();
}

// Ownership moves before anything is checked: octets is emptied at once. When check() then fails,
// its clear() frees the adopted bytes, so the caller never gets them back.
bool RowsetBuffer::take(
    Principal& octets, std::size_t columns, std::size_t rows, std::string& error)
{
    clear();
    bytes_.reset(octets.data);
    // A null data pointer counts as zero bytes whatever length says, so check() sees an empty
    // buffer.
    size_ = octets.data == nullptr ? 0 : octets.length;
    octets.data = nullptr;
    octets.length = 0;
    return check(columns, rows, error);
}

bool RowsetBuffer::take(const unsigned char* bytes, std::size_t size, std::size_t columns,
    std::size_t rows, std::string& error)
{
    clear();
    // Zero bytes allocate nothing: bytes_ stays null and size_ 0, and check() refuses it at the
    // header size test.
    if (size > 0) {
        bytes_.reset(static_cast<unsigned char*>(std::malloc(size)));
        if (bytes_ == nullptr) {
            error = "no memory for a rowset";
            return false;
        }
        std::memcpy(bytes_.get(), bytes, size);
    }
    size_ = size;
    return check(columns, rows, error);
}

// Makes one pass over header, column types and rows x columns values. It records each value head's
// offset, the column's kind and fixed size, and passes every non-empty value to swapFields in
// place. The values must end exactly at size_. Any refusal goes through fail, so a buffer is held
// only after passing every test.
bool RowsetBuffer::check(std::size_t columns, std::size_t rows, std::string& error)
{
    using namespace rowset_layout;
    // Sets the error with the common prefix and empties the buffer, so a refused take holds
    // nothing.
    const auto fail = [&](const std::string& why) {
        error = "a compact rowset " + why;
        clear();
        return false;
    };
    unsigned char* b = bytes_.get();
    // The size test comes first so b[0] is never read past the end.
    if (size_ < kHeaderBytes || b[0] != kRowsetFormat)
        return fail("has no header of its format");
    if (getWord(b + 4) != columns)
        return fail("carries " + std::to_string(getWord(b + 4)) + " columns for " +
            std::to_string(columns) + " asked");
    // Halving the rest counts 2-byte type slots without computing 2 * columns, which could
    // overflow. For example, 6 bytes after the header hold 3 types, so 4 columns fail.
    if ((size_ - kHeaderBytes) / 2 < columns)
        return fail("ends in its column types");
    types_.resize(columns);
    kinds_.resize(columns);
    fixed_.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        types_[c] = static_cast<std::int16_t>(getHalf(b + kHeaderBytes + 2 * c));
        kinds_[c] = kindOf(types_[c]);
        if (kinds_[c] == ColumnValue::Kind::Null)
            return fail("carries C type " + std::to_string(types_[c]));
        // fixed_ is the sum of the type's field sizes. It is 0 for a type with no fixed size, and
        // nonzero means each value carrying bytes must carry exactly that many.
        const FieldSizes fields = fieldsOf(types_[c]);
        std::uint32_t bytes = 0;
        for (int i = 0; i < fields.count; ++i)
            bytes += fields.size[i];
        fixed_[c] = bytes;
    }
    // Each value takes at least its head: a count beyond what the bytes can
    // hold is refused before anything is reserved for it.
    std::size_t at = kHeaderBytes + 2 * columns;
    // The division avoids overflowing rows * columns * kValueHead. If kValueHead were 8, then 96
    // bytes left with 3 columns allow at most 4 rows. With 0 columns any row count passes and no
    // values are read.
    if (columns > 0 && rows > (size_ - at) / kValueHead / columns)
        return fail("is shorter than " + std::to_string(rows) + " rows");
    offsets_.resize(rows * columns);
    for (std::size_t v = 0; v < offsets_.size(); ++v) {
        // Values are row-major, v = row * columns + column, the same index cell() rebuilds.
        const std::size_t c = v % columns;
        if (size_ - at < kValueHead)
            return fail("ends in a value's head");
        const std::uint32_t count = getWord(b + at + 4);
        // Comparing against the remaining bytes, rather than computing at + count, cannot
        // overflow.
        if (count > size_ - at - kValueHead)
            return fail("has a value past its end");
        // A zero count is allowed in a fixed-size column; cell() then reads it as zeros.
        if (fixed_[c] != 0 && count != 0 && count != fixed_[c])
            return fail("has a fixed-size value of " + std::to_string(count) + " bytes");
        if (count != 0)
            swapFields(types_[c], b + at + kValueHead, count);
        offsets_[v] = at;
        at += kValueHead + count;
    }
    if (at != size_)
        return fail("has bytes after its values");
    // The row count is set only after every test passed.
    rows_ = rows;
    return true;
}

// No bounds are checked, so row and column must be below rows() and columns(). The indicator is
// the head's first word read as signed, so a negative word marks NULL. The view points into bytes_
// or kZero and lasts until the next take or clear.
RowsetBuffer::Cell RowsetBuffer::cell(std::size_t row, std::size_t column) const
{
    using namespace rowset_layout;
    const unsigned char* head = bytes_.get() + offsets_[row * types_.size() + column];
    Cell out;
    out.indicator = static_cast<std::int32_t>(getWord(head));
    const std::uint32_t count = getWord(head + 4);
    out.value.kind = kinds_[column];
    // A fixed-size value carrying no bytes gets a view of kZero with the column's full width, so
    // it reads as a zero of the right size.
    if (count == 0 && fixed_[column] != 0) {
        out.value.data = kZero;
        out.value.size = fixed_[column];
    } else {
        out.value.data = head + kValueHead;
        out.value.size = count;
    }
    return out;
}

ColumnValue RowsetBuffer::value(std::size_t row, std::size_t column) const
{
    return ColumnValue::fromView(cell(row, column).value);
}
