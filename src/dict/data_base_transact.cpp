// DataBase: the transaction state kept with the file server, and Clear.
#include <string>

#include "dict/data_base.h"
#include "dict/dict_error.h"
#include "dict/relation.h"
#include "diag/error_queue.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"

namespace {

// The text carries the file server's error number for the connection, taken after the failed call
// so that it describes that call.
std::string TransactionError(const tRfmConn* connection)
{
    return "Transaction error " + std::to_string(rfm_conn_errno(connection));
}

} // namespace

std::int32_t DataBase::Transact(DiagStatement* statement)
{
    // In auto-commit mode, or with a transaction already open, nothing is begun. Calling Transact
    // before every change therefore opens at most one transaction.
    if (autoCommit != 0 || inTransaction)
        return 0;
    if (rfm_begin(connection) == 0) {
        const std::string text = TransactionError(connection);
        // With a statement the diagnostic goes on that statement; without one it goes on the
        // connection.
        if (statement != nullptr)
            statement->PrintError(DICT_ERR_GENERAL, text.c_str());
        else
            ReportDictError(this, DICT_ERR_GENERAL, text.c_str(), 0);
        return -1;
    }
    // The flag is set only after the server accepted the begin. After a failed begin, Commit and
    // Rollback find nothing open and return 0.
    inTransaction = true;
    return 0;
}

std::int32_t DataBase::Commit()
{
    if (autoCommit != 0 || !inTransaction)
        return 0;
    // The flag is cleared before the server call. A failed commit is then reported once, and the
    // next Transact begins a fresh transaction instead of assuming one is open.
    inTransaction = false;
    if (rfm_commit(connection, 0) == 0) {
        ReportDictError(this, DICT_ERR_GENERAL, TransactionError(connection).c_str(), 0);
        return -1;
    }
    return 0;
}

std::int32_t DataBase::Rollback()
{
    if (autoCommit != 0 || !inTransaction)
        return 0;
    // As in Commit, the flag is cleared first, whether or not the rollback succeeds.
    inTransaction = false;
    if (rfm_rollback(connection) == 0) {
        ReportDictError(this, DICT_ERR_GENERAL, TransactionError(connection).c_str(), 0);
        return -1;
    }
    return 0;
}

std::int32_t DataBase::SetAutoCommit(bool on)
{
    const std::int32_t wanted = on ? 1 : 0;
    // Asking for the mode already in force does nothing.
    if (wanted == autoCommit)
        return 0;
    // Turning auto-commit off opens no transaction; the next Transact does that.
    if (!on) {
        autoCommit = 0;
        inTransaction = false;
        return 0;
    }
    // Commit runs while autoCommit is still 0, so it commits an open transaction. The mode becomes
    // 1 even when that commit fails, and the -1 is passed back.
    const std::int32_t result = Commit();
    autoCommit = 1;
    return result;
}

std::int32_t DataBase::Clear()
{
    // Queued diagnostics of the connection are dropped first.
    DelError(nullptr, this, nullptr);
    // Each statement takes itself out of the list when deleted; unlinking it
    // first keeps this loop finite whatever its destructor does.
    while (PObject* statement = statements.PList::GetFirst()) {
        statements.PList::DeleteCurrent();
        delete statement;
    }
    // UnloadOpenCache is called again until it returns something other than 1.
    while (UnloadOpenCache() == 1) { }
    DeleteAll(xmlDictionaries);
    DeleteAll(catalog);
    DeleteAll(relations);
    DeleteAll(views);
    DeleteAll(viewFiles);

    std::int32_t result = 0;
    // An open transaction is committed, not rolled back, after everything above has been released.
    // A failed commit is reported and makes Clear return -1.
    if (autoCommit == 0 && inTransaction) {
        inTransaction = false;
        if (rfm_commit(connection, 0) == 0) {
            ReportDictError(this, DICT_ERR_GENERAL, TransactionError(connection).c_str(), 0);
            result = -1;
        }
    }
    return result;
}
