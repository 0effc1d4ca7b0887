// An in-memory statement for expression tests: two table instances T and U
// whose columns are bound to record buffers, a diagnostic log, parameter
// markers and a fixed clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dict/attribute.h"
#include "expr/expr_scope.h"
#include "expr/expression.h"
#include "sql/classify_tokens.h"
#include "sql/lex.h"
#include "values/stmt_attr.h"

namespace expr_test {

struct ColumnSpec {
    const char* table;
    const char* name;
    DataType type;
    std::int32_t digits;
    std::int16_t scale;
    SignType sign;
    const char* dateMask;
};

class TestScope : public ExprScope {
public:
    TestScope();
    ~TestScope() override;

    void ExprError(std::int32_t number, const PString& text) override
    {
        errors.emplace_back(number, text.gets());
    }
    StmtAttr* GetTableName(
        const PString& column, PString& qualifier, StmtRel** rel, toknum aggregate) override;
    StmtAttr* NewParam() override;
    DataBase* ScopeDataBase() const override { return nullptr; }
    PString StmtRelName(const StmtRel* rel) const override;
    std::int32_t StmtRelOrder(const StmtRel* rel) const override;
    bool FieldExists(StmtAttr& column) override
    {
        (void)column;
        return conditionTrue;
    }
    std::time_t StatementTime() override { return now; }

    // The column T.name or U.name.
    StmtAttr& Column(const char* table, const char* name);
    // Stores a text into a column (FromString); null makes it NULL.
    void Set(const char* table, const char* name, const char* text);

    // Parses `text` as one expression; null after a lexer fault (recorded as
    // an error). `rest` receives the text of the first token not consumed.
    std::unique_ptr<Expression> Parse(
        const std::string& text, bool aggregates = true, std::string* rest = nullptr);

    std::vector<std::pair<std::int32_t, std::string>> errors;
    bool conditionTrue = true;
    std::time_t now = 0;

private:
    struct Table {
        std::string name;
        std::vector<std::uint8_t> record;
        std::vector<std::unique_ptr<StmtAttr>> columns;
    };
    StmtRel* relOf(std::size_t i) const;

    std::vector<Table> tables;
    std::vector<std::unique_ptr<StmtAttr>> params;
};

// The value of an evaluated expression as text ("NULL" for NULL); numbers are
// printed with %.15g.
std::string ValueText(Expression& expression);
// The postfix list: operands by name, operators by character ("~" after a
// swapped one), functions by keyword code in brackets.
std::string Postfix(const Expression& expression);

} // namespace expr_test
