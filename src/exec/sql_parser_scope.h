// SqlParser::Scope: the statement as its expressions and conditions see it
// (ExprScope), and the maker of its EXISTS subqueries (SubqueryFactory).
// Owned by its statement; lives as long as the statement.
#pragma once

#include "exec/sql_parser.h"
#include "expr/expr_scope.h"
#include "expr/subquery.h"

class SqlParser::Scope : public ExprScope, public SubqueryFactory {
public:
    explicit Scope(SqlParser& statement_) : statement(statement_) { }

    void ExprError(std::int32_t number, const PString& text) override;
    StmtAttr* GetTableName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate) override;
    StmtAttr* GetViewName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate) override;
    StmtAttr* NewParam() override;
    DataBase* ScopeDataBase() const override { return statement.dataBase; }
    PString StmtRelName(const StmtRel* rel) const override;
    std::int32_t StmtRelOrder(const StmtRel* rel) const override;
    bool FieldExists(StmtAttr& column) override;
    std::time_t StatementTime() override { return statement.StatementTime(); }

    Subquery* ParseSubquery(const PString& text) override;

private:
    SqlParser& statement;
};

// An EXISTS subquery: a statement nested in the one whose condition holds it.
class SqlParser::Branch : public Subquery {
public:
    explicit Branch(std::unique_ptr<SqlParser> statement_) : statement(std::move(statement_)) { }
    std::int32_t Exists(std::int32_t& found) override;
    std::int32_t OuterOrder() override { return statement->OuterOrder(); }
    std::int32_t Verify() override { return statement->ChecksBeforeExec(); }

private:
    std::unique_ptr<SqlParser> statement;
};
