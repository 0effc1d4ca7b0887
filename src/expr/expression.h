// Expression: one SQL value expression of a statement (a select-list item, an
// operand of a condition, an INSERT or UPDATE value, an ORDER BY or GROUP BY
// item), held as a postfix list of StackItems.
//
// Life: made once — parsed from a statement's tokens, wrapped around one
// existing value, wrapped around one literal token, or copied — then only
// evaluated (getValueUpdated / Eval) and printed (toString). After the parsing
// constructor `valid` tells success; an invalid expression has queued one
// diagnostic on its scope and is deleted by the caller.
//
// Ownership: `items` owns its items and an owned item its value (literals);
// columns and parameters belong to the statement. `value` is the single item's
// value, or a result value the expression owns; `aggregateValue` is `value`
// or an accumulator the expression owns. `columns` and `distinctColumns` own
// nothing. The scope (the statement) must outlive the expression.
//
// Evaluation allocates nothing per row in its numeric paths: the postfix list
// is flattened into a program and the value stack is made once.
#pragma once

#include <cstdint>
#include <vector>

#include "base/pobject.h"
#include "base/pstack.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "expr/expr_item.h"
#include "expr/expr_scope.h"
#include "expr/stack_item.h"
#include "sql/lex.h"
#include "sql/toknum.h"

class DataBase;
class StmtAttr;
class Token;

class Expression : public PObject {
    P_CLASS_IDENTITY(Expression, PObject)

public:
    // Deepest nesting of parentheses and function arguments accepted; deeper
    // text is a syntax error.
    static constexpr std::int32_t kMaxNesting = 128;

    // Parses an expression from the token after the lexer's cursor; on return
    // the cursor is on the last token consumed. `scope` is the statement.
    Expression(ExprScope& scope, Lex& lex, ExprResolver resolver_, bool aggregatesAllowed_);
    // Wraps one existing value (a column); `scope` may be null.
    Expression(ExprScope* scope, StmtAttr* column);
    // Wraps one literal token (number, string, date or timestamp escape).
    Expression(DataBase* dataBase, const Token& literal);
    Expression(const Expression& other);
    Expression& operator=(const Expression&) = delete;
    ~Expression() override;

    // Checks the operand types of the postfix list. 0, with `numeric` 1 for a
    // numeric or unknown result and 0 for a string; -1 after a diagnostic.
    // With `markersOpen` (while parsing) parameter markers count as of no
    // type yet and fit any argument: their bindings may change before the
    // statement runs, and it verifies its expressions again then.
    std::int32_t verify(std::int32_t& numeric, bool markersOpen = false);

    // The result value for the current records, evaluated when the
    // expression has several items. A column that does not exist in its
    // table's current record (record-type conditions) is marked NULL first,
    // so it reads as NULL like any NULL column.
    StmtAttr* getValueUpdated();
    // Evaluates the postfix list into `value` (nothing for a single item).
    void Eval();
    // Appends the SQL text of the expression, which reads back as the same
    // expression.
    void toString(PString& out) const;

    // The largest join-order position of the table instances of `columns`, 0
    // when none.
    std::int32_t getHighestStmtRelOrder() const;

    // Whether the parse read an alias after the expression ([AS] name).
    bool Aliased() const { return aliased; }
    // Whether a column of the expression exists only in some record types of
    // its table (getValueUpdated may then mark it NULL).
    bool HasConditionalColumns() const { return !conditionalColumns.empty(); }
    // Whether the expression is one item: its value needs no evaluation.
    bool SingleItem() const { return program.size() < 2; }

    // Queues a diagnostic on the scope (without a scope: with no handle).
    void PrintError(std::int32_t number, const PString& text, std::int32_t native = 0);

    PString name;
    StackItemList items;
    StmtAttrList columns;
    StmtAttrList distinctColumns;
    std::uint32_t valid = 0;
    ExprScope* parser = nullptr;
    toknum aggregate = K_NULL;
    StmtAttr* value = nullptr;
    StmtAttr* aggregateValue = nullptr;
    std::uint32_t aggregatesAllowed = 0;
    ExprResolver resolver = nullptr;

private:
    // Operator stack of one parsing level; deletes what is left on it.
    class OperatorStack;
    // One step of the flattened postfix program.
    struct Step {
        std::int32_t op = 0;
        StmtAttr* value = nullptr;
        std::int32_t arity = 0; // operands a function takes
        bool arithmetic = false;
        bool constant = false; // a literal held exactly in `exact`
        values::ExactDecimal exact;
    };

    // Parsing steps: 0, or -1 after a diagnostic.
    std::int32_t Start();
    std::int32_t Item(OperatorStack& stack, std::int32_t depth);
    std::int32_t Parenthesis(std::int32_t depth);
    // One argument: an item, then the token `closing` (',' or ')'), reduced.
    std::int32_t Argument(std::int32_t depth, char closing);
    std::int32_t Args(std::int32_t count, std::int32_t depth);
    std::int32_t ConvertArgs(std::int32_t depth);
    std::int32_t Alias();
    StmtAttr* DistinctFunction();
    StmtAttr* UserName(Token* nameToken);
    std::int32_t reduce(Token* lookahead, OperatorStack& stack);
    std::int32_t reduceAll(OperatorStack& stack);
    std::int32_t expectOpen(const char* what);
    std::int32_t syntax(const PString& text);

    // After parsing: columns, result value, aggregate, name, program.
    void finish();
    void collectColumns();
    StmtAttr* newLiteral(const Token& token);
    void compile();
    // True when the result can be computed exactly (+, - and * over decimal
    // columns and decimal literals of at most 18 digits) in `digits` digits
    // with `scale` places, at most 38 digits.
    bool exactShape(std::int32_t& digits, std::int32_t& scale) const;
    void output(StackItem* item) { items.AddItem(item); }

    DataBase* dataBase = nullptr;
    Lex* lex = nullptr; // during parsing only
    bool aliased = false;
    bool ownsValue = false;
    bool usesClock = false;
    std::vector<Step> program;
    std::vector<ExprItem> stack;
    std::vector<StmtAttr*> conditionalColumns;
};
