// SqlParser: the statement handle of a connection. Parsing, execution and
// fetching grow here; today the class carries the handle's life only.
//
// Life: constructed on its DataBase (a top-level statement enters the
// connection's `statements` list; a sub-statement names its parent instead),
// any number of ClearExec / Unbind / ResetParams, then deletion, which takes
// the statement out of the connection's list and drops its queued
// diagnostics. The connection must outlive its statements.
#pragma once

#include <cstdint>

#include "diag/diag_handle.h"
#include "exec/stmt_options.h"

class DataBase;

class SqlParser : public DiagStatement {
    P_CLASS_IDENTITY(SqlParser, DiagStatement)

public:
    // `dataBase_` may be null (a statement of no connection); `parent_` is the
    // statement this one is a subquery or UNION branch of, or null.
    explicit SqlParser(DataBase* dataBase_, SqlParser* parent_ = nullptr);
    SqlParser(const SqlParser&) = delete;
    SqlParser& operator=(const SqlParser&) = delete;
    ~SqlParser() override;

    DiagConnection* DiagConnectionOf() const override;
    DiagStatement* DiagParent() const override { return parent; }

    // Closes the cursor and discards pending results (SQL_CLOSE). With no
    // execution state yet there is nothing to close: 0.
    std::int32_t ClearExec();
    // Releases the bound columns (SQL_UNBIND): 0; none exist yet.
    std::int32_t Unbind();
    // Releases the bound parameters (SQL_RESET_PARAMS): 0; none exist yet.
    std::int32_t ResetParams();

    DataBase* dataBase = nullptr; // not owned
    SqlParser* parent = nullptr;  // not owned
    StmtOptions options;          // SQL_MAX_ROWS, SQL_ROWSET_SIZE, SQL_ROW_NUMBER
};
