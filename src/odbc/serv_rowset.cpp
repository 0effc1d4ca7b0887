// The rowset reply of "SQLExtendedFetchBindCol": the forward fetch loop and
// the values of its rows. The columns' C types, descriptors and read buffers
// are settled once per reply; per row only the values that travel are made.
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
            static_cast<std::int32_t>(strnlen(scratch, std::min(length, kWholeScratch - 1))));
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
        held = static_cast<std::int32_t>(strnlen(data, static_cast<std::size_t>(c.bufferLength)));
    else if (c.type->kind == tk_Principal)
        held = std::clamp(length, 0, c.bufferLength);
    if (!list.add(makeValue(c.type, data, held), length, bytes))
        failed = true;
    return rc;
}

} // namespace

std::int32_t fetchRowset(PObject* handle, SqlParser* statement, std::uint32_t wanted,
    const Sequence* columns, Sequence* values, std::uint32_t* rows, std::uint16_t* status)
{
    *rows = 0;
    *status = kRowNoRow;
    std::int32_t count = 0;
    if (SQLColAttributes(handle, 0, 0, nullptr, 0, nullptr, &count) != 0)
        count = 0;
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
            const std::int32_t room = c.bufferLength < 0 ? kWholeScratch : c.bufferLength + 1;
            c.buffer.assign(std::max(static_cast<std::size_t>(room), kClearedBytes), '\0');
            budget -= room;
            settled.push_back(std::move(c));
        }
    }
    // The statement's diagnostics were cleared by the caller; SQLColAttributes
    // and the type lookups queue nothing on success.
    ValueList list(values);
    std::int64_t bytes = 0;
    std::int32_t rc = 0;
    while (*rows < wanted && bytes < kRowsetBytes) {
        const std::int32_t fetched = statement->Fetch(0, 0);
        if (fetched == 100) {
            *status = kRowNoRow;
            return *rows == 0 ? 100 : 0;
        }
        if (fetched == -1) {
            *status = kRowError;
            return -1;
        }
        const std::uint32_t before = values->count;
        std::int32_t rowRc = fetched;
        bool failed = false;
        for (RowsetColumn& c : settled) {
            std::int32_t read = 0;
            if (c.column == 0 || c.column > count)
                failed = !list.add(makeValue(c.type, nullptr, 0), 0, bytes);
            else if (c.bufferLength < 0)
                read = addWholeValue(statement, c, list, bytes, failed);
            else
                read = addBoundValue(statement, c, list, bytes, failed);
            if (read == -1) {
                list.cut(before);
                *status = kRowError;
                return -1;
            }
            if (read == 1)
                rowRc = 1;
            if (failed)
                break;
        }
        if (failed) {
            // Memory ran out: the row is dropped and reported as failed.
            list.cut(before);
            statement->PrintError(17, "");
            *status = kRowError;
            return -1;
        }
        ++*rows;
        rc = rowRc;
        if (rc == 1)
            break;
    }
    *status = kRowSuccess;
    return rc;
}

} // namespace serv
