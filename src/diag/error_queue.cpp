// The diagnostic queue and SQLError.
#include "diag/error_queue.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "diag/errors.h"
#include "diag/log.h"

// Every queue function reaches the single list through this call, so the first call from any of
// them creates it.
DBErrorList& Errs()
{
    // Never destroyed: handles destroyed during exit may still clear their records.
    static auto* queue = new PCopyList<DBError>();
    return *queue;
}

void PrintError(DiagEnvironment* environment, DiagConnection* connection, DiagStatement* statement,
    std::int32_t number, const char* text, std::int32_t native)
{
    // The record is appended at the end of the queue, so the newest diagnostic is always last;
    // GetError searches backwards from there.
    Errs().AddItem(new DBError(environment, connection, statement, number, text, native));
}

void PrintError(DiagEnvironment* environment, DiagConnection* connection, DiagStatement* statement,
    std::int32_t number, const PString& text, std::int32_t native)
{
    PrintError(environment, connection, statement, number, text.gets(), native);
}

std::int32_t LookError(const DiagEnvironment* environment, const DiagConnection* connection,
    const DiagStatement* statement)
{
    // Stays 0 when nothing matches and becomes 1 at a matching warning; the first matching error
    // ends the walk with -1 at once, so a warning followed by an error gives -1.
    std::int32_t result = 0;
    for (PListItem* node = Errs().FirstItem(); node != nullptr; node = node->next) {
        const auto* record = static_cast<const DBError*>(node->object);
        if (!record->Matches(environment, connection, statement))
            continue;
        if (!record->IsWarning())
            return -1;
        result = 1;
    }
    return result;
}

void DelError(const DiagEnvironment* environment, const DiagConnection* connection,
    const DiagStatement* statement)
{
    DBErrorList& queue = Errs();
    // An empty queue returns at once; otherwise GetFirst has put the list's cursor on the first
    // record for the loop below.
    if (queue.GetFirst() == nullptr)
        return;
    // The loop uses the cursor rather than node pointers: DeleteCurrent leaves the cursor on the
    // following record, so only a record that is kept moves it on with GetNext.
    for (;;) {
        DBError* record = queue.GetCurrent();
        if (record->Matches(environment, connection, statement)) {
            delete record;
            // Records are never null, so null means the deleted node was the last.
            if (queue.DeleteCurrent() == nullptr)
                break;
        } else if (queue.GetNext() == nullptr) {
            break;
        }
    }
}

std::int32_t GetError(const DiagEnvironment* environment, const DiagConnection* connection,
    const DiagStatement* statement, char* sqlState, std::int32_t* native, char* message,
    std::int16_t messageMax, std::int16_t* messageLength)
{
    // Outputs are preset before the search so that a caller with no matching record still gets
    // defined values; the 6 bytes copy "00000" with its terminating NUL.
    if (sqlState != nullptr)
        std::memcpy(sqlState, "00000", 6);
    if (native != nullptr)
        *native = 0;
    if (message != nullptr && messageMax > 0)
        message[0] = '\0';
    if (messageLength != nullptr)
        *messageLength = 0;

    DBErrorList& queue = Errs();
    // The search runs from the newest record backwards on the cursor, so the cursor ends on the
    // record found, which DeleteCurrent removes below.
    DBError* record = queue.GetLast();
    while (record != nullptr && !record->Matches(environment, connection, statement))
        record = queue.GetPrevious();
    if (record == nullptr)
        return 100;

    if (sqlState != nullptr)
        std::memcpy(sqlState, record->sqlState, sizeof record->sqlState);
    if (native != nullptr)
        *native = -500 - record->row;

    std::string text = MessDriverName;
    text.append(record->message.gets(), static_cast<std::size_t>(record->message.length()));
    std::size_t copied = 0;
    if (messageMax > 0) {
        const auto room = static_cast<std::size_t>(messageMax);
        // With a 40-character text and messageMax 64 all 40 characters are copied; with messageMax
        // 10 only 9 are, plus the NUL. messageLength gets the count copied, not the full length.
        copied = text.size() < room ? text.size() : room - 1;
        if (message != nullptr) {
            std::memcpy(message, text.data(), copied);
            message[copied] = '\0';
        }
    }
    if (messageLength != nullptr)
        *messageLength = static_cast<std::int16_t>(copied);

    // The node under the cursor is the record found; it is unlinked first and then the record
    // itself is freed.
    queue.DeleteCurrent();
    delete record;
    return 0;
}

void MoveStmtError(DiagStatement* to, DiagStatement* from)
{
    // A null source, or a move onto the same statement, changes nothing.
    if (from == nullptr || to == from)
        return;
    for (PListItem* node = Errs().FirstItem(); node != nullptr; node = node->next) {
        auto* record = static_cast<DBError*>(node->object);
        // Only the statement member is rewritten and the queue order is kept, so the moved records
        // keep their newest-first place.
        if (record->statement == from)
            record->statement = to;
    }
}

namespace {

// The handle as its kind, or null when it is absent; `ok` goes false when a
// handle is there but of another class.
template <class Kind>
Kind* handleOf(PObject* handle, bool& ok)
{
    if (handle == nullptr)
        return nullptr;
    // IsA tests the handle's class chain, so an Environment handle passes as a DiagEnvironment.
    if (!handle->IsA(Kind::Class)) {
        ok = false;
        return nullptr;
    }
    return static_cast<Kind*>(handle);
}

std::uintptr_t address(const void* handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

} // namespace

std::int32_t SQLError(PObject* henv, PObject* hdbc, PObject* hstmt, char* szSqlState,
    std::int32_t* pfNativeError, char* szErrorMsg, std::int16_t cbErrorMsgMax,
    std::int16_t* pcbErrorMsg)
{
    // One ok flag serves all three lookups, so a single handle of the wrong class makes the call
    // return -2 without touching the queue or the outputs.
    bool ok = true;
    auto* environment = handleOf<DiagEnvironment>(henv, ok);
    auto* connection = handleOf<DiagConnection>(hdbc, ok);
    auto* statement = handleOf<DiagStatement>(hstmt, ok);
    const std::int32_t result = ok ? GetError(environment, connection, statement, szSqlState,
                                         pfNativeError, szErrorMsg, cbErrorMsgMax, pcbErrorMsg)
                                   : -2;

    if (Trace.IsOn()) {
        Trace.Write("SQLError(0x%" PRIxPTR ",0x%" PRIxPTR ",0x%" PRIxPTR ",", address(henv),
            address(hdbc), address(hstmt));
        // Output values are traced only when ok, because after -2 GetError never ran and the
        // buffers still hold whatever the caller passed in.
        if (szSqlState != nullptr && ok)
            Trace.Write("'%s',", szSqlState);
        else
            Trace.Write("'(null)',");
        Trace.Write("%" PRId32 ",", pfNativeError != nullptr && ok ? *pfNativeError : 0);
        if (szErrorMsg != nullptr && ok && cbErrorMsgMax > 0)
            Trace.Write("'%s',%d,", szErrorMsg, cbErrorMsgMax);
        else
            Trace.Write("'(null)',%d,", cbErrorMsgMax);
        Trace.Write("%d)=%d\n", pcbErrorMsg != nullptr && ok ? *pcbErrorMsg : 0, result);
    }
    return result;
}
