// ResultDescription: the server's answers about the result columns of a
// prepared statement (SQLNumResultCols, SQLDescribeCol, SQLColAttributes),
// kept so that executing the same prepared statement again is described
// without asking the server again; and the columns the application read with
// SQLGetData on the first row of the last result, so that the next result's
// first row comes with them (rows read ahead from the first row on).
//
// Call order: `forget` when the statement's text changes (SQLPrepare,
// SQLExecDirect, a catalog function, SQL_UNBIND, a statement option) or when
// an execution binds parameters of other types than the answers were given
// for; `executed` after each execution with its outcome; the answers are
// noted (`note*`) and handed out (`find*`) only after a successful execution
// of the prepared text. Only complete answers (SQL_SUCCESS, names read whole)
// are kept; errors and warnings always come from the server.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "client/odbc_client.h"

namespace driver {

// The types of one bound parameter as an execution sends them: answers kept
// for one set of types are not given for another.
using ParamTypes =
    std::tuple<SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT>;

class ResultDescription {
public:
    // The statement runs another text (or none): everything kept goes.
    void forget() { *this = ResultDescription {}; }
    // SQLPrepare of a text succeeded: answers may be kept for it from its
    // first successful execution on.
    void prepared()
    {
        forget();
        prepared_ = true;
    }
    // An execution of the prepared text with parameters of types `types`
    // ended with `succeeded`. Answers kept for other types go.
    void executed(bool succeeded, std::vector<ParamTypes> types)
    {
        if (!prepared_) {
            usable_ = false;
            return;
        }
        if (types != types_) {
            count_.reset();
            columns_.clear();
            attributes_.clear();
            reads_.clear();
            readsKnown_ = false;
            types_ = std::move(types);
        }
        usable_ = succeeded;
    }
    // The result the answers are for is gone in a way a later execution does
    // not bring back by itself (SQLMoreResults, SQLCancel).
    void suspend() { usable_ = false; }

    bool usable() const { return usable_; }

    void noteCount(std::int16_t count)
    {
        if (usable_)
            count_ = count;
    }
    void noteColumn(SQLUSMALLINT column, const ColumnDescription& description)
    {
        if (usable_)
            columns_[column] = description;
    }
    void noteAttribute(SQLUSMALLINT column, SQLUSMALLINT type, const ColumnAttribute& attribute)
    {
        if (usable_)
            attributes_[{column, type}] = attribute;
    }

    // The columns (number, wire C type) read with SQLGetData on the first row
    // of the result that has just ended; `known` false (and none kept) when
    // reading ahead had to stop (the application read otherwise than
    // expected).
    void noteReads(const std::vector<std::pair<SQLUSMALLINT, SQLSMALLINT>>& reads, bool known)
    {
        if (!usable_)
            return;
        reads_ = known ? reads : std::vector<std::pair<SQLUSMALLINT, SQLSMALLINT>> {};
        readsKnown_ = known;
    }
    const std::vector<std::pair<SQLUSMALLINT, SQLSMALLINT>>& reads() const { return reads_; }
    // The reads of the last result when the prepared text runs again with
    // parameters of `types` and that result was read as expected, else null:
    // the first rowset may then come with the execute.
    const std::vector<std::pair<SQLUSMALLINT, SQLSMALLINT>>* readsFor(
        const std::vector<ParamTypes>& types) const
    {
        return prepared_ && readsKnown_ && types == types_ ? &reads_ : nullptr;
    }

    // A kept answer, or null / nullopt when the server must be asked.
    std::optional<std::int16_t> findCount() const { return usable_ ? count_ : std::nullopt; }
    const ColumnDescription* findColumn(SQLUSMALLINT column) const
    {
        if (!usable_)
            return nullptr;
        const auto found = columns_.find(column);
        return found == columns_.end() ? nullptr : &found->second;
    }
    const ColumnAttribute* findAttribute(SQLUSMALLINT column, SQLUSMALLINT type) const
    {
        if (!usable_)
            return nullptr;
        const auto found = attributes_.find({column, type});
        return found == attributes_.end() ? nullptr : &found->second;
    }

private:
    bool prepared_ = false;
    bool usable_ = false;
    std::vector<ParamTypes> types_;
    std::optional<std::int16_t> count_;
    std::map<SQLUSMALLINT, ColumnDescription> columns_;
    std::map<std::pair<SQLUSMALLINT, SQLUSMALLINT>, ColumnAttribute> attributes_;
    std::vector<std::pair<SQLUSMALLINT, SQLSMALLINT>> reads_;
    bool readsKnown_ = false;
};

} // namespace driver
