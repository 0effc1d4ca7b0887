// Expression: printing the postfix list back as SQL text that reads back as
// the same expression.
#include <vector>

#include "expr/expression.h"
#include "expr/scalar_functions.h"
#include "sql/sql_word.h"
#include "values/stmt_attr.h"

namespace {

// One printed subexpression; product marks a * or / printed without parentheses of its own.
struct Printed {
    PString text;
    bool product = false; // a * or / without parentheses of its own
};

// LCASE and UCASE print as LOWER and UPPER; other codes from K_ABS to K_WHERE index SqlWord by
// code - K_ABS, and the rest print as empty.
PString spelling(std::int32_t code)
{
    if (code == K_LCASE)
        return "LOWER";
    if (code == K_UCASE)
        return "UPPER";
    if (code >= K_ABS && code <= K_WHERE)
        return SqlWord[code - K_ABS].word;
    return "";
}

// Embedded quotes are doubled, so it's prints as 'it''s'.
PString quotedLiteral(const PString& text)
{
    PString out("'");
    for (std::int32_t i = 0; i < text.length(); ++i) {
        out += text[i];
        if (text[i] == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

} // namespace

// Replays the postfix list with a stack of printed texts, as Eval does with values, and appends
// the final text to out.
void Expression::toString(PString& out) const
{
    std::vector<Printed> printed;
    for (PListItem* node = items.FirstItem(); node != nullptr; node = node->next) {
        const auto* item = static_cast<const StackItem*>(node->object);
        if (item->op == 0) {
            const StmtAttr* operand = item->value;
            Printed p;
            if (operand == nullptr)
                p.text = "";
            else if (operand->stmtRel != nullptr && parser != nullptr)
                p.text = parser->StmtRelName(operand->stmtRel) + "." + operand->name;
            else if (operand->kind == QUOTED_STRING)
                p.text = quotedLiteral(operand->name);
            else if (operand->kind == DATE_ESCAPE)
                p.text = PString("{") + operand->name;
            else
                p.text = operand->name;
            printed.push_back(p);
            continue;
        }
        const std::int32_t op = item->op & ~kSwapBit;
        const bool swapped = (item->op & kSwapBit) != 0;
        if (op == '*' || op == '+' || op == '-' || op == '/') {
            // A list that underflows stops printing, and out is left unchanged.
            if (printed.size() < 2)
                return;
            Printed upper = printed.back();
            printed.pop_back();
            Printed lower = printed.back();
            printed.pop_back();
            // The swapped - and / have their true left operand on top; + and *
            // print in stack order either way.
            const bool topFirst = swapped && (op == '-' || op == '/');
            const Printed& left = topFirst ? upper : lower;
            const Printed& right = topFirst ? lower : upper;
            Printed p;
            if (op == '+' || op == '-') {
                // + and - are always parenthesized, so their grouping survives any surrounding
                // operator.
                p.text = PString("(") + left.text + static_cast<char>(op) + right.text + ")";
            } else {
                // Only a right operand that is itself a product is parenthesized. (a*b)/c prints
                // as a*b/c and reads back the same left to right, while a/(b*c) keeps its
                // parentheses.
                p.text = left.text + static_cast<char>(op) +
                    (right.product ? PString("(") + right.text + ")" : right.text);
                p.product = true;
            }
            printed.push_back(p);
            continue;
        }
        const FunctionSignature* signature = SignatureOf(op);
        if (signature == nullptr || printed.size() < static_cast<std::size_t>(signature->arity))
            return;
        const std::size_t first = printed.size() - static_cast<std::size_t>(signature->arity);
        Printed p;
        if (op == CONVERT_CHAR || op == CONVERT_DOUBLE) {
            p.text = PString("CONVERT(") + printed[first].text +
                (op == CONVERT_CHAR ? ", CHAR)" : ", DOUBLE)");
        } else {
            p.text = spelling(op) + "(";
            for (std::size_t i = first; i < printed.size(); ++i) {
                if (i > first)
                    p.text += ",";
                p.text += printed[i].text;
            }
            p.text += ")";
        }
        // The function's arguments are replaced by its single printed call.
        printed.resize(first);
        printed.push_back(p);
    }
    if (!printed.empty())
        out += printed.back().text;
}
