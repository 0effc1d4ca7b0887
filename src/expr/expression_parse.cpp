// Expression: the reader of the token stream into the postfix list.
//
// A recursive-descent reader with a small operator-precedence reducer. The
// chain of operators of one level is read in a loop, so only parentheses and
// function arguments nest, and their depth is bounded (kMaxNesting).
#include "base/pstack.h"
#include "expr/expression.h"
#include "expr/scalar_functions.h"
#include "sql/token.h"
#include "values/stmt_attr.h"

// Holds the operands and operators of one chain that are still waiting for reduce. Items handed to
// the output list leave it; any left when parsing stops early are deleted by the destructor.
class Expression::OperatorStack {
public:
    OperatorStack() = default;
    OperatorStack(const OperatorStack&) = delete;
    OperatorStack& operator=(const OperatorStack&) = delete;
    ~OperatorStack()
    {
        while (StackItem* item = items.Pop())
            delete item;
    }
    void Push(StackItem* item) { items.Push(item); }
    StackItem* Pop() { return items.Pop(); }
    bool IsEmpty() const { return items.IsEmpty(); }

private:
    PStackStackItem items;
};

namespace {

bool isArithmetic(const Token* token)
{
    return token != nullptr &&
        (token->code == '*' || token->code == '+' || token->code == '-' || token->code == '/');
}

// * and / bind tighter than + and -; reduce uses this to hold a pending low operator back.
bool isHigh(const Token* token)
{
    return token != nullptr && (token->code == '*' || token->code == '/');
}

// Clears the swap bit first, since reduce may have set it on a pushed operator.
bool isLow(std::int32_t op)
{
    op &= ~kSwapBit;
    return op == '+' || op == '-';
}

bool isAggregate(std::int32_t code)
{
    return code == K_AVG || code == K_COUNT || code == K_MAX || code == K_MIN || code == K_SUM;
}

PString quoted(const char* before, const Token* token, const char* after)
{
    return PString(before) + token->text + after;
}

} // namespace

// Consumes exactly one token; the argument is not used in the messages.
std::int32_t Expression::expectOpen(const char* /*what*/)
{
    Token* token = lex->GetToken();
    if (token == nullptr)
        return syntax("expected '(' found: NULL ");
    if (token->code != '(')
        return syntax(quoted("expected '(' found: '", token, "'"));
    return 0;
}

// Entry point. It reads an aggregate call (DISTINCT, COUNT(*) or an argument in parentheses) or
// else a general expression, then an optional alias.
std::int32_t Expression::Start()
{
    Token* token = lex->GetToken();
    if (token == nullptr)
        return syntax("Unexpected end of statement");
    if (isAggregate(token->code)) {
        if (!aggregatesAllowed)
            return syntax("Aggregate function not allowed in that context");
        // The aggregate code is recorded before any column is resolved, since UserName passes it
        // to the resolver.
        aggregate = token->code;
        if (expectOpen("aggregate") != 0)
            return -1;
        Token* next = lex->GetToken();
        if (next == nullptr)
            return syntax("Unaspected end of statement");
        if (next->code == K_DISTINCT) {
            // Both the DISTINCT and the '(' tokens are put back, so DistinctFunction reads the
            // whole call from its opening parenthesis.
            lex->UngetToken();
            lex->UngetToken();
            StmtAttr* column = DistinctFunction();
            if (column == nullptr)
                return -1;
            items.AddItem(new StackItem(column, false));
            distinctColumns.AddItem(column);
            return Alias();
        }
        if (aggregate == K_COUNT && next->code == '*') {
            Token* close = lex->GetToken();
            if (close == nullptr)
                return syntax("expected ')' found: NULL ");
            if (close->code != ')')
                return syntax(quoted("expected ')' found: '", close, "'"));
            // COUNT(*) becomes an owned quoted-string literal of '*'.
            items.AddItem(new StackItem(newLiteral(Token(QUOTED_STRING, "'*'")), true));
            return Alias();
        }
        // The first argument token is put back; Parenthesis then reads the argument through the
        // closing ')'.
        lex->UngetToken();
        if (Parenthesis(1) != 0)
            return -1;
        return Alias();
    }
    lex->UngetToken();
    OperatorStack stack;
    if (Item(stack, 0) != 0)
        return -1;
    return reduceAll(stack);
}

// Reads an operand, then an optional arithmetic operator, and loops while operators follow. reduce
// runs with the lookahead before each operator is pushed, so pending operators of equal or higher
// rank are emitted first.
std::int32_t Expression::Item(OperatorStack& stack, std::int32_t depth)
{
    for (;;) {
        Token* token = lex->GetToken();
        if (token == nullptr)
            return syntax("Unaspected end of statement");
        const std::int32_t code = token->code;
        const std::int32_t arity = FunctionArity(code);
        if (code == '(') {
            // A parenthesized subexpression is written straight to items. Nothing goes onto stack,
            // and reduce then finds an operator without a right operand on top.
            if (Parenthesis(depth + 1) != 0)
                return -1;
        } else if (code == '+') {
            continue; // a plus sign changes nothing
        } else if (code == '-') {
            // A negated item is -1 times the item.
            stack.Push(new StackItem(newLiteral(Token(NUMBER, "-1")), true));
            stack.Push(new StackItem('*'));
            continue;
        } else if (code == '?') {
            StmtAttr* param = parser != nullptr ? parser->NewParam() : nullptr;
            if (param == nullptr)
                return -1;
            auto* item = new StackItem(param, false);
            // The marker lets verify treat this operand as untyped while markers are open.
            item->marker = 1;
            stack.Push(item);
        } else if (code == NUMBER) {
            stack.Push(new StackItem(newLiteral(*token), true));
        } else if (code == QUOTED_STRING || code == DATE_ESCAPE) {
            // No operator may follow a string or date literal.
            stack.Push(new StackItem(newLiteral(*token), true));
            return Alias();
        } else if (arity > 0) {
            // The arguments' postfix is written to items first, then the function item follows it.
            if (expectOpen("function") != 0 || Args(arity, depth + 1) != 0)
                return -1;
            output(new StackItem(code));
        } else if (code == K_CONVERT) {
            // ConvertArgs emits the conversion operator itself.
            if (expectOpen("CONVERT") != 0 || ConvertArgs(depth + 1) != 0)
                return -1;
        } else if (code == IDENTIFIER) {
            StmtAttr* column = UserName(token);
            if (column == nullptr)
                return -1;
            stack.Push(new StackItem(column, false));
        } else {
            return syntax(quoted("Invalid token ", token, ""));
        }
        // The operator that follows, if any, continues the chain.
        Token* next = lex->GetToken();
        if (reduce(next, stack) != 0)
            return -1;
        if (next == nullptr)
            return 0;
        // A token that is no operator (for example ')', ',' or an alias) is put back; Alias
        // consumes it only when it names an alias.
        if (!isArithmetic(next)) {
            lex->UngetToken();
            return Alias();
        }
        stack.Push(new StackItem(next->code));
    }
}

// The depth limit bounds recursion through nested parentheses and function arguments.
std::int32_t Expression::Parenthesis(std::int32_t depth)
{
    if (depth > kMaxNesting)
        return syntax("Expression nested too deeply");
    return Argument(depth, ')');
}

// Reads one operator chain with its own operator stack, then requires the closing character; it is
// consumed before the leftover operators are flushed.
std::int32_t Expression::Argument(std::int32_t depth, char closing)
{
    OperatorStack stack;
    if (Item(stack, depth) != 0)
        return -1;
    const char* before = closing == ')' ? "Missing parenthesis before " : "Missing comma before ";
    Token* token = lex->GetToken();
    if (token == nullptr) {
        PString text(before);
        text += "end";
        return syntax(text);
    }
    if (token->code != closing)
        return syntax(quoted(before, token, ""));
    return reduceAll(stack);
}

// Reads count - 1 comma-terminated arguments, then the last one closed by ')'. For example, count
// 3 reads two arguments with Argument(',') and then calls Parenthesis; count 1 goes straight to
// Parenthesis.
std::int32_t Expression::Args(std::int32_t count, std::int32_t depth)
{
    if (depth > kMaxNesting)
        return syntax("Expression nested too deeply");
    for (std::int32_t i = 0; i + 1 < count; ++i)
        if (Argument(depth, ',') != 0)
            return -1;
    return Parenthesis(depth);
}

std::int32_t Expression::ConvertArgs(std::int32_t depth)
{
    if (depth > kMaxNesting)
        return syntax("Expression nested too deeply");
    if (Argument(depth, ',') != 0)
        return -1;
    Token* type = lex->GetToken();
    if (type == nullptr)
        return syntax("Expected <data type>, found <end statement>");
    std::int32_t op = 0;
    // The target type may be a keyword or an SQL_ identifier; any other identifier is an
    // unsupported type.
    if (type->code == K_CHAR || (type->code == IDENTIFIER && type->text == "SQL_CHAR"))
        op = CONVERT_CHAR;
    else if (type->code == K_DOUBLE || (type->code == IDENTIFIER && type->text == "SQL_DOUBLE"))
        op = CONVERT_DOUBLE;
    else if (type->code == IDENTIFIER)
        return syntax(quoted("Unsupported data type < ", type, ">"));
    else
        return syntax(quoted("Expected <data type>, found < ", type, ">"));
    Token* close = lex->GetToken();
    if (close == nullptr)
        return syntax("Missing parenthesis before end");
    if (close->code != ')')
        return syntax(quoted("Missing parenthesis before ", close, ""));
    output(new StackItem(op));
    return 0;
}

// Reads an optional alias: AS followed by a name or quoted string, or a bare name or quoted
// string. Any other token is put back, and no alias is set.
std::int32_t Expression::Alias()
{
    Token* token = lex->GetToken();
    if (token == nullptr)
        return 0;
    if (token->code == K_AS) {
        token = lex->GetToken();
        if (token == nullptr)
            return syntax("Invalid token near end");
        if (token->code != IDENTIFIER && token->code != QUOTED_STRING)
            return syntax(quoted("Invalid token near ", token, ""));
    } else if (token->code != IDENTIFIER && token->code != QUOTED_STRING) {
        lex->UngetToken();
        return 0;
    }
    if (token->code == QUOTED_STRING) {
        const PString& text = token->text;
        std::int32_t length = text.length();
        // The first and last characters, the quotes, are dropped; a text shorter than two
        // characters gives an empty span.
        name = text(1, length >= 2 ? length - 2 : 0);
    } else {
        name = token->text;
    }
    aliased = true;
    return 0;
}

StmtAttr* Expression::UserName(Token* nameToken)
{
    PString qualifier;
    PString column = nameToken->text;
    Token* dot = lex->GetToken();
    if (dot != nullptr && dot->code == '.') {
        Token* second = lex->GetToken();
        if (second == nullptr) {
            syntax("Unexpected end of line");
            return nullptr;
        }
        if (second->code != IDENTIFIER) {
            syntax(quoted("Invalid token near ", second, ""));
            return nullptr;
        }
        qualifier = column;
        column = second->text;
    } else if (dot != nullptr) {
        // The token read ahead is put back when it is not a dot.
        lex->UngetToken();
    }
    // Without a parser or resolver, nullptr is returned with no syntax message; callers still
    // return -1.
    if (parser == nullptr || resolver == nullptr)
        return nullptr;
    StmtRel* rel = nullptr;
    // The resolver is called through a member pointer, with the aggregate code read by Start.
    return (parser->*resolver)(column, qualifier, &rel, aggregate);
}

StmtAttr* Expression::DistinctFunction()
{
    struct Expected {
        std::int32_t code;
        const char* what;
    };
    const Expected steps[] = {{'(', "<(>"}, {K_DISTINCT, "<DISTINCT>"}};
    for (const Expected& step : steps) {
        Token* token = lex->GetToken();
        if (token == nullptr || token->code != step.code) {
            syntax(PString("Expected ") + step.what + " found " +
                (token == nullptr ? PString("<end of statement>") : token->text + ">"));
            return nullptr;
        }
    }
    Token* nameToken = lex->GetToken();
    if (nameToken == nullptr || nameToken->code != IDENTIFIER) {
        syntax(PString("Expected <column name> found ") +
            (nameToken == nullptr ? PString("<end of statement>") : nameToken->text + ">"));
        return nullptr;
    }
    StmtAttr* column = UserName(nameToken);
    if (column == nullptr)
        return nullptr;
    Token* close = lex->GetToken();
    if (close == nullptr || close->code != ')') {
        syntax(PString("Expected <)> found ") +
            (close == nullptr ? PString("<end of statement>") : close->text + ">"));
        return nullptr;
    }
    // SUM and AVG over DISTINCT require a numeric column.
    if ((aggregate == K_SUM || aggregate == K_AVG) && !column->column->IsNumeric()) {
        syntax("Not numeric argument for distinct function");
        return nullptr;
    }
    return column;
}

// Emits what the lookahead allows from the operator stack. An operand on top is paired with the
// operator under it and, when present, the operand under that, emitted as left right op. An
// operator on top already has its right operand in items. If its left operand is still on the
// stack, the pair is emitted with kSwapBit set. For example, "a - (b)" gives b a -swap.
std::int32_t Expression::reduce(Token* lookahead, OperatorStack& stack)
{
    const bool endOrClose = lookahead == nullptr || lookahead->code == ')';
    const bool high = isHigh(lookahead);
    for (;;) {
        StackItem* top = stack.Pop();
        if (top == nullptr)
            return 0;
        if (top->IsOperand()) {
            StackItem* op = stack.Pop();
            if (op == nullptr || op->IsOperand()) {
                if (op != nullptr)
                    stack.Push(op);
                // A lone operand is emitted only at the end or at ')'; before a ',' it stays for
                // reduceAll.
                if (endOrClose)
                    output(top);
                else
                    stack.Push(top);
                return 0;
            }
            // A following * or / takes this operand as its left side, so the lower + or - waits.
            if (high && isLow(op->op)) {
                stack.Push(op);
                stack.Push(top);
                return 0;
            }
            StackItem* left = stack.Pop();
            if (left != nullptr && left->IsOperand()) {
                output(left);
                output(top);
                output(op);
                continue;
            }
            if (left != nullptr)
                stack.Push(left);
            // With no left operand on the stack and nothing yet in items, the operator has no left
            // side at all.
            if (items.IsEmpty()) {
                stack.Push(op);
                stack.Push(top);
                return syntax("Invalid production left");
            }
            // The left operand is already in items, from a parenthesis or function call.
            output(top);
            output(op);
            return 0;
        }
        if (items.IsEmpty()) {
            stack.Push(top);
            return syntax("Invalid production right");
        }
        if (high && isLow(top->op)) {
            stack.Push(top);
            return 0;
        }
        StackItem* left = stack.Pop();
        if (left != nullptr && left->IsOperand()) {
            top->op |= kSwapBit;
            output(left);
            output(top);
            continue;
        }
        if (left != nullptr)
            stack.Push(left);
        output(top);
        return 0;
    }
}

// Flushes every pending item with no lookahead, stopping at the first error.
std::int32_t Expression::reduceAll(OperatorStack& stack)
{
    while (!stack.IsEmpty()) {
        if (reduce(nullptr, stack) != 0)
            return -1;
    }
    return 0;
}
