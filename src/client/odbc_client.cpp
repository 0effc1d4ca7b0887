// OdbcClient: lifecycle, connection, diagnostics, options and catalog calls.
// Each call fills a value vector in the order of the operation's parameter list
// and hands it to the session's generic call.
#include "client/odbc_client.h"

#include <limits>

#include "client/owned_value.h"

namespace {

// The short length sent with a string; false when the wire cannot carry it.
bool shortLength(std::string_view text, std::int16_t* length)
{
    // 32767 is the largest int16; a 40000-byte argument is refused here, before anything is sent.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return false;
    *length = static_cast<std::int16_t>(text.size());
    return true;
}

std::string textOf(const OwnedValue& value)
{
    // The result is an empty text when the server sent none.
    const char* text = value.as<char>();
    return text != nullptr ? text : "";
}

} // namespace

std::int32_t OdbcClient::refuse(const char* why)
{
    // The failure is recorded in the session and kCallFailed is returned; no request goes out.
    session_.failCall(9, why);
    return kCallFailed;
}

namespace {

// The operations whose slot 1 is a statement handle.
bool namesStatement(ClientOp op)
{
    // Slot 1 of the listed operations holds no statement handle and must not be read as one. Every
    // operation not listed is taken to carry a statement handle in slot 1, so a new operation of
    // the other sort must be added to this list.
    switch (op) {
    case ClientOp::AllocConnect:
    case ClientOp::AllocEnv:
    case ClientOp::AllocStmt:
    case ClientOp::Connect:
    case ClientOp::Disconnect:
    case ClientOp::Error:
    case ClientOp::FreeConnect:
    case ClientOp::FreeEnv:
    case ClientOp::GetConnectOption:
    case ClientOp::SetConnectOption:
    case ClientOp::Transact: return false;
    default: return true;
    }
}

} // namespace

bool OdbcClient::call(ClientOp op, void** values)
{
    // When a posted call on this same statement has not yet been read early, its answer is read
    // first, before another call on that statement is sent.
    if (posted_.has_value() && !posted_->early && session_.posted() && namesStatement(op) &&
        values[1] != nullptr && *static_cast<const std::uint32_t*>(values[1]) == posted_->hstmt)
        readPostedEarly();
    // A close left for later on this statement is sent first, as its own FreeStmt with the close
    // option, and goes straight to the session so it does not pass back through here. The entry is
    // erased before sending, and a failed close stops the requested call from going out.
    if (!closesPending_.empty() && namesStatement(op) && values[1] != nullptr) {
        std::uint32_t hstmt = *static_cast<const std::uint32_t*>(values[1]);
        if (closesPending_.erase(hstmt) != 0) {
            std::int32_t rc = 0;
            std::uint16_t option = kSqlClose;
            void* close[] = {&rc, &hstmt, &option};
            if (!session_.call(ClientOp::FreeStmt, close))
                return false;
        }
    }
    return session_.call(op, values);
}

// This serves operations whose parameters are only the return code and one handle.
std::int32_t OdbcClient::handleOnly(ClientOp op, std::uint32_t handle)
{
    std::int32_t rc = 0;
    void* values[] = {&rc, &handle};
    return call(op, values) ? rc : kCallFailed;
}

Outcome<std::uint32_t> OdbcClient::allocate(ClientOp op, std::uint32_t* parent)
{
    Outcome<std::uint32_t> out;
    std::int32_t rc = 0;
    std::uint32_t handle = 0;
    // AllocEnv has no parent, so it takes the two-slot list; in both lists, handle receives the
    // new handle from the answer.
    void* withParent[] = {&rc, parent, &handle};
    void* alone[] = {&rc, &handle};
    // On a failed call, the Outcome stays default-constructed.
    if (call(op, parent != nullptr ? withParent : alone))
        out = {rc, handle};
    return out;
}

Outcome<std::uint32_t> OdbcClient::allocEnv()
{
    return allocate(ClientOp::AllocEnv, nullptr);
}

Outcome<std::uint32_t> OdbcClient::allocConnect(std::uint32_t henv)
{
    return allocate(ClientOp::AllocConnect, &henv);
}

Outcome<std::uint32_t> OdbcClient::allocStmt(std::uint32_t hdbc)
{
    return allocate(ClientOp::AllocStmt, &hdbc);
}

std::int32_t OdbcClient::connect(
    std::uint32_t hdbc, std::string_view dsn, std::string_view user, std::string_view password)
{
    std::int16_t dsnLength = 0, userLength = 0, passwordLength = 0;
    // All three lengths are checked before readRowsetsKey runs or anything is sent, so an
    // oversized argument changes nothing.
    if (!shortLength(dsn, &dsnLength) || !shortLength(user, &userLength) ||
        !shortLength(password, &passwordLength))
        return refuse("a connect argument is longer than 32767 bytes");
    readRowsetsKey(dsn);
    // A string_view is not NUL-terminated, so each argument is copied to get c_str text, and each
    // text is sent with its length.
    const std::string d(dsn), u(user), p(password);
    std::int32_t rc = 0;
    void* values[] = {&rc, &hdbc, const_cast<char*>(d.c_str()), &dsnLength,
        const_cast<char*>(u.c_str()), &userLength, const_cast<char*>(p.c_str()), &passwordLength};
    return call(ClientOp::Connect, values) ? rc : kCallFailed;
}

std::int32_t OdbcClient::disconnect(std::uint32_t hdbc)
{
    return handleOnly(ClientOp::Disconnect, hdbc);
}

std::int32_t OdbcClient::freeStmt(std::uint32_t hstmt, std::uint16_t option)
{
    // Closing or dropping the statement does what a close left for later would.
    if (option == kSqlClose || option == kSqlDrop)
        closesPending_.erase(hstmt);
    // Dropping clears the kept result and forgets the statement's local state; closing clears only
    // the result; other options change neither here.
    if (option == kSqlDrop) {
        newResult(hstmt);
        statements_.erase(hstmt);
    } else if (option == kSqlClose)
        newResult(hstmt);
    std::int32_t rc = 0;
    void* values[] = {&rc, &hstmt, &option};
    return call(ClientOp::FreeStmt, values) ? rc : kCallFailed;
}

std::int32_t OdbcClient::freeConnect(std::uint32_t hdbc)
{
    const std::int32_t rc = handleOnly(ClientOp::FreeConnect, hdbc);
    // The server ends after answering, whatever it answered; after a failed
    // call closing the stream ends it too.
    session_.endAfterShutdown();
    return rc;
}

std::int32_t OdbcClient::freeEnv(std::uint32_t henv)
{
    return handleOnly(ClientOp::FreeEnv, henv);
}

std::int32_t OdbcClient::transact(std::uint32_t henv, std::uint32_t hdbc, std::uint16_t type)
{
    std::int32_t rc = 0;
    void* values[] = {&rc, &henv, &hdbc, &type};
    return call(ClientOp::Transact, values) ? rc : kCallFailed;
}

std::int32_t OdbcClient::cancel(std::uint32_t hstmt)
{
    // The kept result is cleared before the cancel is sent, even if the call then fails.
    newResult(hstmt);
    return handleOnly(ClientOp::Cancel, hstmt);
}

Outcome<ErrorRecord> OdbcClient::error(
    std::uint32_t henv, std::uint32_t hdbc, std::uint32_t hstmt, std::int16_t messageMax)
{
    Outcome<ErrorRecord> out;
    std::int32_t rc = 0, native = 0;
    std::int16_t length = 0;
    OwnedValue state(&TCD_string), message(&TCD_string);
    void* values[] = {
        &rc, &henv, &hdbc, &hstmt, state.slot(), &native, message.slot(), &messageMax, &length};
    if (!call(ClientOp::Error, values))
        return out;
    out.rc = rc;
    // Only the first five characters are kept as the state.
    out.value.sqlState = textOf(state).substr(0, 5);
    out.value.native = native;
    out.value.message = textOf(message);
    // The message is cut to the reported length when that is shorter: the text abcdef with length
    // 3 becomes abc. A negative or longer length leaves the message whole.
    if (length >= 0 && static_cast<std::size_t>(length) < out.value.message.size())
        out.value.message.resize(static_cast<std::size_t>(length));
    return out;
}

Outcome<OptionValue> OdbcClient::getOption(ClientOp op, std::uint32_t handle, std::uint16_t option)
{
    Outcome<OptionValue> out;
    std::int32_t rc = 0, number = 0;
    OwnedValue text(&TCD_string);
    // Both a text slot and a number slot are passed; the result carries both, with an empty text
    // when the server sent none.
    void* values[] = {&rc, &handle, &option, text.slot(), &number};
    if (call(op, values))
        out = {rc, OptionValue {textOf(text), number}};
    return out;
}

std::int32_t OdbcClient::setOption(
    ClientOp op, std::uint32_t handle, std::uint16_t option, std::int32_t value)
{
    std::int32_t rc = 0;
    // Only the number is used by the server; the text goes empty.
    void* values[] = {&rc, &handle, &option, nullptr, &value};
    return call(op, values) ? rc : kCallFailed;
}

Outcome<OptionValue> OdbcClient::getConnectOption(std::uint32_t hdbc, std::uint16_t option)
{
    return getOption(ClientOp::GetConnectOption, hdbc, option);
}

Outcome<OptionValue> OdbcClient::getStmtOption(std::uint32_t hstmt, std::uint16_t option)
{
    return getOption(ClientOp::GetStmtOption, hstmt, option);
}

std::int32_t OdbcClient::setConnectOption(
    std::uint32_t hdbc, std::uint16_t option, std::int32_t value)
{
    return setOption(ClientOp::SetConnectOption, hdbc, option, value);
}

std::int32_t OdbcClient::setStmtOption(
    std::uint32_t hstmt, std::uint16_t option, std::int32_t value)
{
    // The cursor type and concurrency are noted in the statement's reader state before the call,
    // and they stay noted even if the server refuses the option.
    RowsetReader& state = stateOf(hstmt);
    if (option == kSqlCursorType)
        state.scrollable = value != kSqlCursorForwardOnly;
    else if (option == kSqlConcurrency)
        state.concurrent = value != kSqlConcurReadOnly;
    return setOption(ClientOp::SetStmtOption, hstmt, option, value);
}

std::int32_t OdbcClient::catalog(ClientOp op, std::uint32_t hstmt,
    std::span<const std::uint16_t> before, std::span<const CatalogArg* const> names,
    std::span<const std::uint16_t> after)
{
    // Any kept result for the statement is cleared first.
    newResult(hstmt);
    std::int32_t rc = 0;
    // numbers and lengths get their final size before their addresses go into values, so those
    // pointers stay valid; numbers holds the before values and then the after values.
    std::vector<std::uint16_t> numbers(before.begin(), before.end());
    numbers.insert(numbers.end(), after.begin(), after.end());
    std::vector<std::int16_t> lengths(names.size());
    // The slot order is rc, hstmt, the before numbers, a text and length pair for each name, then
    // the after numbers. specialColumns therefore sends 11 slots: rc, hstmt, columnType, three
    // pairs, scope and nullable.
    std::vector<void*> values {&rc, &hstmt};
    for (std::size_t i = 0; i < before.size(); ++i)
        values.push_back(&numbers[i]);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const CatalogArg& name = *names[i];
        if (!name) {
            // An absent argument goes out as a null text with the kSqlAbsentString length.
            lengths[i] = static_cast<std::int16_t>(kSqlAbsentString);
            values.push_back(nullptr);
        } else {
            // A name that is too long stops the call before anything is sent; the earlier names
            // have only filled local vectors.
            if (!shortLength(*name, &lengths[i]))
                return refuse("a catalog argument is longer than 32767 bytes");
            values.push_back(const_cast<char*>(name->c_str()));
        }
        values.push_back(&lengths[i]);
    }
    for (std::size_t i = 0; i < after.size(); ++i)
        values.push_back(&numbers[before.size() + i]);
    // values may grow and move while it is filled, which is harmless because only the pointers it
    // holds are passed, and its data is taken once, at the end.
    return call(op, values.data()) ? rc : kCallFailed;
}

std::int32_t OdbcClient::tables(std::uint32_t hstmt, const CatalogArg& qualifier,
    const CatalogArg& owner, const CatalogArg& name, const CatalogArg& type)
{
    const CatalogArg* names[] = {&qualifier, &owner, &name, &type};
    return catalog(ClientOp::Tables, hstmt, {}, names, {});
}

std::int32_t OdbcClient::columns(std::uint32_t hstmt, const CatalogArg& qualifier,
    const CatalogArg& owner, const CatalogArg& table, const CatalogArg& column)
{
    const CatalogArg* names[] = {&qualifier, &owner, &table, &column};
    return catalog(ClientOp::Columns, hstmt, {}, names, {});
}

std::int32_t OdbcClient::statistics(std::uint32_t hstmt, const CatalogArg& qualifier,
    const CatalogArg& owner, const CatalogArg& table, std::uint16_t unique, std::uint16_t accuracy)
{
    const CatalogArg* names[] = {&qualifier, &owner, &table};
    // unique and accuracy follow the three names in the parameter list.
    const std::uint16_t after[] = {unique, accuracy};
    return catalog(ClientOp::Statistics, hstmt, {}, names, after);
}

std::int32_t OdbcClient::specialColumns(std::uint32_t hstmt, std::uint16_t columnType,
    const CatalogArg& qualifier, const CatalogArg& owner, const CatalogArg& table,
    std::uint16_t scope, std::uint16_t nullable)
{
    const CatalogArg* names[] = {&qualifier, &owner, &table};
    const std::uint16_t before[] = {columnType};
    const std::uint16_t after[] = {scope, nullable};
    return catalog(ClientOp::SpecialColumns, hstmt, before, names, after);
}

std::int32_t OdbcClient::getTypeInfo(std::uint32_t hstmt, std::int16_t sqlType)
{
    newResult(hstmt);
    std::int32_t rc = 0;
    // The type is sent as a 16-bit number, and no names go with it.
    void* values[] = {&rc, &hstmt, &sqlType};
    return call(ClientOp::GetTypeInfo, values) ? rc : kCallFailed;
}

std::int32_t OdbcClient::primaryKeys(std::uint32_t hstmt, const CatalogArg& qualifier,
    const CatalogArg& owner, const CatalogArg& table)
{
    const CatalogArg* names[] = {&qualifier, &owner, &table};
    return catalog(ClientOp::PrimaryKeys, hstmt, {}, names, {});
}

std::int32_t OdbcClient::foreignKeys(std::uint32_t hstmt, std::span<const CatalogArg, 6> names)
{
    // The six names go out in the order given, each as a text and length pair.
    const CatalogArg* pointers[] = {
        &names[0], &names[1], &names[2], &names[3], &names[4], &names[5]};
    return catalog(ClientOp::ForeignKeys, hstmt, {}, pointers, {});
}
