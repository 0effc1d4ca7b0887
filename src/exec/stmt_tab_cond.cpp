// StmtTabCond: binding a file's record-type conditions to a table instance,
// and evaluating them on its record or on the values of a write.
#include "exec/stmt_tab_cond.h"

#include <charconv>
#include <string>

#include "dict/attribute.h"
#include "dict/tab_cond.h"
#include "sql/token.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"

namespace {

// Evaluation states of one condition within one call.
enum : std::uint8_t { kUnknown = 0, kTrue = 1, kFalse = 2, kBusy = 3 };

std::int32_t OperatorOf(std::int16_t kind)
{
    switch (kind) {
    case COND_EQUAL: return tokens::kEqual;
    case COND_GREATER: return tokens::kGreater;
    case COND_GREATER_EQUAL: return tokens::kGreaterEqual;
    case COND_LESS: return tokens::kLess;
    case COND_LESS_EQUAL: return tokens::kLessEqual;
    case COND_NOT_EQUAL: return tokens::kNotEqual;
    default: return 0;
    }
}

bool IsText(const Attribute& column)
{
    return column.type == T_ALPHA || column.type == T_CHAR;
}

// The dictionary's value as a literal of the column's kind: a string for a
// text column, a number otherwise (quotes removed; null when the text is no
// number). A string is the value as written, or what is between its quotes
// with a doubled quote read as one, as the condition text of the table reads
// it.
std::unique_ptr<StmtAttr> Constant(DataBase* db, const Attribute& column, const char* written)
{
    std::string text = written != nullptr ? written : "";
    const bool quoted = text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front();
    if (IsText(column)) {
        std::string value = text;
        if (quoted) {
            const char quote = text.front();
            value.clear();
            for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                value += text[i];
                if (text[i] == quote && i + 2 < text.size() && text[i + 1] == quote)
                    ++i;
            }
        }
        // The token's text between its outer quotes is taken as it stands.
        const std::string literal = "'" + value + "'";
        return std::make_unique<StmtAttr>(db,
            Token(QUOTED_STRING, literal.c_str(), static_cast<std::int32_t>(literal.size())),
            StmtAttr::kKindString);
    }
    if (quoted)
        text = text.substr(1, text.size() - 2);
    // Only a whole number is a value; anything else compares with nothing.
    double number = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || std::from_chars(text.data(), end, number).ptr != end)
        return nullptr;
    return std::make_unique<StmtAttr>(db,
        Token(NUMBER, text.c_str(), static_cast<std::int32_t>(text.size())), StmtAttr::kKindNumber);
}

} // namespace

struct StmtTabCond::Slot {
    std::int16_t kind = 0;
    std::int16_t operandA = -1;
    std::int16_t operandB = -1;
    std::int32_t columnId = 0;          // comparisons and kind 3
    StmtAttr* field = nullptr;          // the instance's field of that column
    std::unique_ptr<StmtAttr> constant; // comparisons
    std::uint8_t status = kUnknown;
    bool present = false; // the dictionary has this condition
};

StmtTabCond::StmtTabCond(const TabCond& tree, StmtAttrList& fields, DataBase* db)
{
    for (std::int32_t n = 1; n <= tree.count; ++n) {
        auto slot = std::make_unique<Slot>();
        if (const ElemCond* node = tree.Node(n)) {
            slot->present = true;
            slot->kind = node->kind;
            slot->operandA = node->operandA;
            slot->operandB = node->operandB;
            if (node->kind != COND_AND && node->kind != COND_OR && node->column != nullptr) {
                slot->columnId = node->column->id;
                for (PListItem* f = fields.FirstItem(); f != nullptr; f = f->next) {
                    auto* field = static_cast<StmtAttr*>(f->object);
                    if (field->column != nullptr && field->column->id == node->column->id) {
                        slot->field = field;
                        break;
                    }
                }
                if (slot->field != nullptr && node->kind != COND_OTHER)
                    slot->constant = Constant(db, *slot->field->column, node->value.gets());
            }
        }
        slots.push_back(std::move(slot));
    }
}

StmtTabCond::~StmtTabCond() = default;

bool StmtTabCond::EvalCond(std::int32_t n)
{
    for (auto& slot : slots)
        slot->status = kUnknown;
    return Eval(n, nullptr);
}

bool StmtTabCond::EvalCond(std::int32_t n, const ValueOf& values)
{
    for (auto& slot : slots)
        slot->status = kUnknown;
    return Eval(n, &values);
}

bool StmtTabCond::Compare(Slot& slot, const ValueOf* values)
{
    if (slot.field == nullptr || slot.constant == nullptr)
        return false;
    StmtAttr* value = values != nullptr ? (*values)(slot.columnId) : nullptr;
    if (value == nullptr)
        value = slot.field;
    return value->Compare(*slot.constant, OperatorOf(slot.kind), 0) == 1;
}

bool StmtTabCond::Eval(std::int32_t n, const ValueOf* values)
{
    if (n == 0)
        return true;
    if (n < 0 || n > count())
        return false;
    Slot& slot = *slots[static_cast<std::size_t>(n - 1)];
    if (slot.status == kTrue || slot.status == kFalse)
        return slot.status == kTrue;
    // A condition met again while it is being evaluated (a cycle the
    // dictionary check let through) does not hold.
    if (!slot.present || slot.status == kBusy)
        return false;
    slot.status = kBusy;
    bool result = false;
    switch (slot.kind) {
    case COND_AND: result = Eval(slot.operandA, values) && Eval(slot.operandB, values); break;
    case COND_OR: result = Eval(slot.operandA, values) || Eval(slot.operandB, values); break;
    case COND_OTHER: {
        // None of the other comparisons on the same column holds.
        result = true;
        for (auto& other : slots) {
            if (!other->present || other->kind == COND_AND || other->kind == COND_OR ||
                other->kind == COND_OTHER || other->columnId != slot.columnId)
                continue;
            if (other->status != kTrue && other->status != kFalse)
                other->status = Compare(*other, values) ? kTrue : kFalse;
            if (other->status == kTrue) {
                result = false;
                break;
            }
        }
        break;
    }
    default: result = Compare(slot, values); break;
    }
    slot.status = result ? kTrue : kFalse;
    return result;
}
