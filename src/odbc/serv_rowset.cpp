// The rowset reply of "SQLExtendedFetchBindCol": the forward fetch loop and
// the values of its rows, as one Any per value or in the compact form. The
// columns' C types, descriptors and read buffers are settled once per reply;
// per row only the values that travel are made. In the compact form each
// value is read straight into the one growing reply buffer.
#include "odbc/serv_rowset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exec/sql_parser.h"
#include "odbc/any_type.h"
#include "odbc/odbc_api.h"
#include "odbc/odbc_statement.h"
#include "odbc/serv_values.h"
#include "rpc/corba.h"
#include "rpc/operation_params.h"
#include "rpc/rowset_layout.h"

namespace serv {
namespace {

constexpr std::uint16_t kRowSuccess = 0;
constexpr std::uint16_t kRowNoRow = 3;
constexpr std::uint16_t kRowError = 5;
// Whole values are read as "SQLGetAllData" reads them: through this scratch.
constexpr std::int32_t kWholeScratch = 32768;
// The bytes of a read buffer cleared before each read: more than any
// fixed-size C type takes.
constexpr std::size_t kClearedBytes = 64;
// What the read buffers of one row may take in all.
constexpr std::int64_t kMaxRowBuffers = std::int64_t {64} << 20;

// One requested column, settled for the whole reply.
struct RowsetColumn {
    std::uint16_t column = 0;
    std::int32_t cType = 0;
    std::int32_t bufferLength = 0; // negative: the whole value
    const CORBA_TCKindDesc* type = nullptr;
    std::size_t fixed = 0;    // the bytes a fixed-size value of `type` takes
    std::vector<char> buffer; // what GetData reads into
};

// A value that will travel: an Any of `type` whose value has `bytes` of room
// (strings and octet sequences) holding a copy of `data`.
Any* makeValue(const CORBA_TCKindDesc* type, const void* data, std::int32_t bytes)
{
    auto* any = static_cast<Any*>(CORBA_Object_new(&TCD_any, 0));
    if (any == nullptr)
        return nullptr;
    any->type = type;
    if (type->kind == tk_string) {
        any->value = CORBA_Object_new(type, bytes + 1);
        if (any->value != nullptr && bytes > 0)
            std::memcpy(any->value, data, static_cast<std::size_t>(bytes));
    } else if (type->kind == tk_Principal) {
        auto* octets = static_cast<Principal*>(CORBA_Object_new(type, bytes));
        any->value = octets;
        if (octets != nullptr && bytes > 0)
            std::memcpy(octets->data, data, static_cast<std::size_t>(bytes));
    } else {
        any->value = CORBA_Object_new(type, 0);
        const std::int32_t size = CORBA_Object_calcSize(type, 0);
        if (any->value != nullptr && data != nullptr && size > 0)
            std::memcpy(any->value, data, static_cast<std::size_t>(std::min(size, bytes)));
    }
    if (any->value == nullptr && type->kind != tk_null) {
        CORBA_Object_delete(any, &TCD_any);
        return nullptr;
    }
    return any;
}

// The values of the reply, grown row by row.
class ValueList {
public:
    explicit ValueList(Sequence* values) : values_(values) { }

    bool add(Any* value, std::int32_t indicator, std::int64_t& bytes)
    {
        if (value == nullptr || !reserve())
            return false;
        auto* element = static_cast<BindColOut*>(CORBA_Object_new(&BindColOut_struct, 0));
        if (element == nullptr) {
            CORBA_Object_delete(value, &TCD_any);
            return false;
        }
        element->value = value;
        element->indicator = indicator;
        static_cast<void**>(values_->buffer)[values_->count++] = element;
        bytes += static_cast<std::int64_t>(sizeof(BindColOut) + sizeof(Any)) + valueBytes(value);
        return true;
    }

    // Drops the values after the first `count` (a row that failed half way).
    void cut(std::uint32_t count)
    {
        auto** items = static_cast<void**>(values_->buffer);
        while (values_->count > count)
            CORBA_Object_delete(items[--values_->count], &BindColOut_struct);
    }

private:
    static std::int64_t valueBytes(const Any* value)
    {
        if (value->value == nullptr)
            return 0;
        if (value->type->kind == tk_string)
            return static_cast<std::int64_t>(std::strlen(static_cast<const char*>(value->value)));
        if (value->type->kind == tk_Principal)
            return static_cast<const Principal*>(value->value)->length;
        return CORBA_Object_calcSize(value->type, 0);
    }

    bool reserve()
    {
        if (values_->count < capacity_)
            return true;
        const std::uint32_t grown = std::max<std::uint32_t>(64, capacity_ * 2);
        void* items = std::realloc(values_->buffer, grown * sizeof(void*));
        if (items == nullptr)
            return false;
        values_->buffer = items;
        capacity_ = grown;
        return true;
    }

    Sequence* values_;
    std::uint32_t capacity_ = 0;
};

// Reads one column of the current row as "SQLGetAllData" does and adds it.
std::int32_t addWholeValue(
    SqlParser* statement, RowsetColumn& c, ValueList& list, std::int64_t& bytes, bool& failed)
{
    char* scratch = c.buffer.data();
    std::int32_t length = 0;
    std::int32_t rc = statement->GetData(c.column, c.cType, scratch, kWholeScratch - 1, &length);
    if (rc == -1)
        return rc;
    Any* value = nullptr;
    if (length < 0) {
        value = makeValue(&TCD_null, nullptr, 0);
    } else if (c.type->kind == tk_Principal) {
        const std::int32_t held = std::min(length, kWholeScratch - 1);
        value = makeValue(c.type, scratch, held);
        auto* octets = value != nullptr ? static_cast<Principal*>(value->value) : nullptr;
        if (octets != nullptr && rc == 1 && length > held) {
            // The rest of a long value is read straight behind what the scratch held.
            void* grown = std::realloc(octets->data, static_cast<std::size_t>(length));
            if (grown == nullptr) {
                CORBA_Object_delete(value, &TCD_any);
                failed = true;
                return rc;
            }
            octets->data = static_cast<unsigned char*>(grown);
            octets->length = static_cast<std::uint32_t>(length);
            std::int32_t rest = 0;
            rc = statement->GetData(c.column, c.cType, octets->data + held, length - held, &rest);
        }
    } else if (c.type->kind == tk_string) {
        value = makeValue(c.type, scratch,
            static_cast<std::int32_t>(
                textBytes(scratch, static_cast<std::size_t>(std::min(length, kWholeScratch - 1)))));
    } else {
        value = makeValue(c.type, scratch, kWholeScratch);
    }
    if (!list.add(value, length, bytes))
        failed = true;
    return rc;
}

// Reads one column of the current row into its buffer and adds the value.
std::int32_t addBoundValue(
    SqlParser* statement, RowsetColumn& c, ValueList& list, std::int64_t& bytes, bool& failed)
{
    char* data = c.buffer.data();
    // What a read may leave untouched (a NULL) must read as empty: the start of
    // the buffer, where a string ends and a fixed-size value lies. Clearing the
    // whole buffer for every row would cost its length per value.
    std::memset(data, 0, std::min<std::size_t>(c.buffer.size(), kClearedBytes));
    std::int32_t length = 0;
    const std::int32_t rc = statement->GetData(c.column, c.cType, data, c.bufferLength, &length);
    if (rc == -1)
        return rc;
    std::int32_t held = static_cast<std::int32_t>(c.buffer.size());
    if (c.type->kind == tk_string)
        held = static_cast<std::int32_t>(textBytes(data, static_cast<std::size_t>(c.bufferLength)));
    else if (c.type->kind == tk_Principal)
        held = std::clamp(length, 0, c.bufferLength);
    if (!list.add(makeValue(c.type, data, held), length, bytes))
        failed = true;
    return rc;
}

// The C type the compact form names for values carried by `type`: one per
// kind of descriptor, as the Any of the per-value form would carry them.
std::int16_t carriedCType(const CORBA_TCKindDesc* type)
{
    switch (type->kind) {
    case tk_long: return 4;
    case tk_short: return 5;
    case tk_float: return 7;
    case tk_double: return 8;
    case tk_octet: return -28;
    case tk_Principal: return -2;
    case tk_struct:
        return type == &Date_struct     ? 9
            : type == &Time_struct      ? 10
            : type == &Timestamp_struct ? 11
                                        : 1;
    default: return 1;
    }
}

// The compact form's one buffer (rowset_layout.h), grown by doubling; values
// are read into their place in it.
class CompactList {
public:
    CompactList() = default;
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    ~CompactList() { std::free(data_); }

    bool header(const std::vector<RowsetColumn>& columns)
    {
        const std::size_t n = columns.size();
        // A reply tends to be as large as the one before it: taking that room
        // at once spares the copies of growing up to it again.
        if (!reserve(std::max(rowset_layout::kHeaderBytes + 2 * n, lastReply)) || data_ == nullptr)
            return false;
        std::memset(data_, 0, rowset_layout::kHeaderBytes);
        data_[0] = rowset_layout::kRowsetFormat;
        rowset_layout::putWord(data_ + 4, static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            rowset_layout::putHalf(data_ + rowset_layout::kHeaderBytes + 2 * i,
                static_cast<std::uint16_t>(carriedCType(columns[i].type)));
        size_ = rowset_layout::kHeaderBytes + 2 * n;
        return true;
    }

    // Room for a value of up to `room` bytes at the end; its bytes go to the
    // address returned (valid until the next call), null when memory ran out.
    unsigned char* open(std::size_t room)
    {
        if (!reserve(size_ + rowset_layout::kValueHead + room))
            return nullptr;
        return data_ + size_ + rowset_layout::kValueHead;
    }

    // Closes the value opened last with `bytes` of it used.
    void close(std::int32_t indicator, std::uint32_t bytes)
    {
        rowset_layout::putWord(data_ + size_, static_cast<std::uint32_t>(indicator));
        rowset_layout::putWord(data_ + size_ + 4, bytes);
        size_ += rowset_layout::kValueHead + bytes;
    }

    std::size_t size() const { return size_; }
    void cut(std::size_t size) { size_ = size; }

    // Hands the bytes to an octet sequence; the list is empty afterwards.
    Principal* release()
    {
        auto* octets = static_cast<Principal*>(std::calloc(1, sizeof(Principal)));
        if (octets == nullptr)
            return nullptr;
        octets->data = data_;
        octets->length = static_cast<std::uint32_t>(size_);
        lastReply = std::min(size_, kMostReserved);
        data_ = nullptr;
        size_ = capacity_ = 0;
        return octets;
    }

private:
    bool reserve(std::size_t wanted)
    {
        if (wanted <= capacity_)
            return true;
        const std::size_t grown = std::max<std::size_t>({wanted, capacity_ * 2, 4096});
        void* data = std::realloc(data_, grown);
        if (data == nullptr)
            return false;
        data_ = static_cast<unsigned char*>(data);
        capacity_ = grown;
        return true;
    }

    // The size of the last reply handed over on this thread, and the most of
    // it taken as a first reservation.
    static inline thread_local std::size_t lastReply = 0;
    static constexpr std::size_t kMostReserved = std::size_t {8} << 20;

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The bytes a fixed-size value of `type` takes.
std::uint32_t fixedBytes(const CORBA_TCKindDesc* type)
{
    return static_cast<std::uint32_t>(std::max(CORBA_Object_calcSize(type, 0), 0));
}

// Reads one column of the current row into the compact list: into a buffer
// of the column's length, or whole as "SQLGetAllData" reads it.
std::int32_t addCompactValue(
    SqlParser* statement, const RowsetColumn& c, CompactList& list, bool& failed)
{
    const bool whole = c.bufferLength < 0;
    const std::size_t fixed = c.fixed;
    const std::size_t room = std::max<std::size_t>(
        whole ? kWholeScratch : static_cast<std::size_t>(c.bufferLength) + 1, fixed);
    unsigned char* data = list.open(room);
    if (data == nullptr) {
        failed = true;
        return 0;
    }
    const bool text = c.type->kind == tk_string;
    const bool octets = c.type->kind == tk_Principal;
    if (!text && !octets)
        std::memset(data, 0, fixed);
    const std::int32_t length32 = whole ? kWholeScratch - 1 : c.bufferLength;
    std::int32_t length = 0;
    std::int32_t rc = statement->GetData(c.column, c.cType, data, length32, &length);
    if (rc == -1)
        return rc;
    std::uint32_t held = 0;
    if (length < 0) {
        held = 0;
    } else if (text) {
        held = static_cast<std::uint32_t>(
            textBytes(data, static_cast<std::size_t>(std::min(length, length32))));
    } else if (octets) {
        held = static_cast<std::uint32_t>(std::clamp(length, 0, length32));
        if (whole && rc == 1 && length > length32) {
            // The rest of a long value is read straight behind what was held.
            data = list.open(static_cast<std::size_t>(length));
            if (data == nullptr) {
                failed = true;
                return rc;
            }
            std::int32_t rest = 0;
            rc = statement->GetData(c.column, c.cType, data + held, length - length32, &rest);
            if (rc == -1)
                return rc;
            held = static_cast<std::uint32_t>(length);
        }
    } else {
        held = static_cast<std::uint32_t>(fixed);
        rowset_layout::swapFields(carriedCType(c.type), data, fixed);
    }
    list.close(length, held);
    return rc;
}

} // namespace

std::int32_t fetchRowset(PObject* handle, SqlParser* statement, std::uint32_t wanted,
    const Sequence* columns, Sequence* values, std::uint32_t* rows, std::uint16_t* status,
    RowsetForm form)
{
    *rows = 0;
    *status = kRowNoRow;
    std::int32_t count = 0;
    if (SQLColAttributes(handle, 0, 0, nullptr, 0, nullptr, &count) != 0)
        count = 0;
    const bool compact = form == RowsetForm::Compact;
    std::vector<RowsetColumn> settled;
    if (columns != nullptr && columns->buffer != nullptr) {
        std::int64_t budget = kMaxRowBuffers;
        settled.reserve(columns->count);
        for (std::uint32_t i = 0; i < columns->count; ++i) {
            const auto* in =
                static_cast<const BindColIn*>(static_cast<void* const*>(columns->buffer)[i]);
            RowsetColumn c;
            if (in != nullptr) {
                c.column = in->column;
                c.cType = in->cType;
                c.bufferLength = in->bufferLength < 0
                    ? -1
                    : static_cast<std::int32_t>(
                          std::min<std::int64_t>({in->bufferLength, budget, kMaxColumnBuffer}));
            }
            c.type = anyType(handle, c.column, c.cType);
            c.fixed = fixedBytes(c.type);
            const std::int32_t room = c.bufferLength < 0 ? kWholeScratch : c.bufferLength + 1;
            // The compact form reads into its reply buffer: no buffer of its own.
            if (!compact)
                c.buffer.assign(std::max(static_cast<std::size_t>(room), kClearedBytes), '\0');
            budget -= room;
            settled.push_back(std::move(c));
        }
    }
    // The statement's diagnostics were cleared by the caller; SQLColAttributes
    // and the type lookups queue nothing on success.
    ValueList list(values);
    CompactList packed;
    // The compact form's values travel as one octet sequence, whatever comes.
    const auto finishRows = [&](std::int32_t rc) {
        if (!compact)
            return rc;
        Principal* octets = packed.release();
        auto* any = static_cast<Any*>(CORBA_Object_new(&TCD_any, 0));
        auto* element = static_cast<BindColOut*>(CORBA_Object_new(&BindColOut_struct, 0));
        void* items = std::malloc(sizeof(void*));
        if (octets == nullptr || any == nullptr || element == nullptr || items == nullptr) {
            Principal_delete(octets);
            CORBA_Object_delete(any, &TCD_any);
            CORBA_Object_delete(element, &BindColOut_struct);
            std::free(items);
            statement->PrintError(17, "");
            *rows = 0;
            *status = kRowError;
            return std::int32_t {-1};
        }
        any->type = &TCD_Principal;
        any->value = octets;
        element->value = any;
        element->indicator = static_cast<std::int32_t>(octets->length);
        std::free(values->buffer);
        values->buffer = items;
        static_cast<void**>(values->buffer)[0] = element;
        values->count = 1;
        return rc;
    };
    if (compact && !packed.header(settled)) {
        statement->PrintError(17, "");
        *status = kRowError;
        return -1;
    }
    std::int64_t bytes = 0;
    std::int32_t rc = 0;
    while (*rows < wanted && bytes < kRowsetBytes) {
        const std::int32_t fetched = statement->Fetch(0, 0);
        if (fetched == 100) {
            *status = kRowNoRow;
            return finishRows(*rows == 0 ? 100 : 0);
        }
        if (fetched == -1) {
            *status = kRowError;
            return finishRows(-1);
        }
        const std::uint32_t before = values->count;
        const std::size_t packedBefore = packed.size();
        std::int32_t rowRc = fetched;
        bool failed = false;
        for (RowsetColumn& c : settled) {
            std::int32_t read = 0;
            if (c.column == 0 || c.column > count) {
                if (!compact)
                    failed = !list.add(makeValue(c.type, nullptr, 0), 0, bytes);
                else if (packed.open(0) != nullptr)
                    packed.close(0, 0);
                else
                    failed = true;
            } else if (compact) {
                read = addCompactValue(statement, c, packed, failed);
            } else if (c.bufferLength < 0) {
                read = addWholeValue(statement, c, list, bytes, failed);
            } else {
                read = addBoundValue(statement, c, list, bytes, failed);
            }
            if (read == -1) {
                list.cut(before);
                packed.cut(packedBefore);
                *status = kRowError;
                return finishRows(-1);
            }
            if (read == 1)
                rowRc = 1;
            if (failed)
                break;
        }
        if (failed) {
            // Memory ran out: the row is dropped and reported as failed.
            list.cut(before);
            packed.cut(packedBefore);
            statement->PrintError(17, "");
            *status = kRowError;
            return finishRows(-1);
        }
        if (compact)
            bytes = static_cast<std::int64_t>(packed.size());
        ++*rows;
        rc = rowRc;
        if (rc == 1)
            break;
    }
    *status = kRowSuccess;
    return finishRows(rc);
}

} // namespace serv
