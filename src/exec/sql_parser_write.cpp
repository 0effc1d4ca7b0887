// SqlParser: what INSERT, UPDATE and DELETE share — the one target table,
// column references, the new values of VALUES and SET (computed at each
// execution, and per record for UPDATE), the checks before a record is
// changed, and the diagnostics of a failed write.
#include <algorithm>
#include <cstring>

#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/errors.h"
#include "exec/sql_parser.h"
#include "exec/sql_parser_scope.h"
#include "exec/stmt_tab_cond.h"
#include "expr/expression.h"
#include "expr/scalar_functions.h"
#include "expr/stack_item.h"
#include "expr/where.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "sql/lex.h"
#include "values/cfield.h"
#include "values/stmt_attr.h"
#include "values/token_codes.h"

namespace {

constexpr std::int32_t kDuplicateKey = 105;
constexpr std::int32_t kLocked = 107;
constexpr std::int32_t kLostServer = 147;

bool code(const Token* token, std::int32_t wanted)
{
    return token != nullptr && static_cast<std::int32_t>(token->code) == wanted;
}

bool sameText(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

std::int32_t SqlParser::WriteTarget(Lex& text, const char* statement)
{
    if (From(text) != 0)
        return -1;
    if (tables.size() != 1 || explicitJoins)
        return syntax(PString("Only 1 TABLE is allowed in ") + statement + " statement");
    StmtRel& table = *tables[0].rel;
    table.BufferStmtRelAlloc();
    table.Clear();
    return 0;
}

std::int32_t SqlParser::ColumnRef(Lex& text, Token* first, const char* listError, StmtAttr*& column)
{
    column = nullptr;
    PString qualifier;
    PString name = first->text;
    Token* dot = text.GetToken();
    if (code(dot, '.')) {
        Token* after = text.GetToken();
        if (!code(after, IDENTIFIER))
            return syntax(listError);
        qualifier = first->text;
        name = after->text;
    } else if (dot != nullptr) {
        text.UngetToken();
    }
    StmtRel& table = *tables[0].rel;
    if (qualifier.length() > 0 && !sameText(qualifier.gets(), table.name.gets())) {
        PrintError(ERR_COLUMN_NOT_FOUND, qualifier + "." + name);
        return -1;
    }
    StmtAttr* field = table.getByName(name);
    if (field == nullptr || field->column == nullptr || field->column->IsHidden()) {
        PrintError(ERR_COLUMN_NOT_FOUND, name);
        return -1;
    }
    column = field;
    return 0;
}

std::int32_t SqlParser::NewValue(Lex& text, StmtAttr& target)
{
    Assignment assignment;
    assignment.target = &target;
    assignment.newValue = std::make_unique<StmtAttr>(dataBase, *target.column, StmtAttr::kKindNull);
    Token* token = text.GetToken();
    if (token == nullptr)
        return syntax("Expected a value for <" + target.name + "> found <end statement>");
    Token* next = text.GetToken();
    if (next != nullptr)
        text.UngetToken();
    if (code(token, K_NULL) &&
        (next == nullptr || code(next, ',') || code(next, ')') || code(next, K_WHERE) ||
            code(next, ';'))) {
        assignment.isNull = true;
    } else {
        text.UngetToken();
        const std::int32_t markers = static_cast<SqlParser*>(Outermost())->paramCount;
        assignment.expr =
            std::make_unique<Expression>(*scope, text, &ExprScope::GetTableName, false);
        if (!assignment.expr->valid)
            return -1;
        // The types of parameter markers are known once they are bound: such
        // a value is checked before each execution instead.
        assignment.hasMarkers = static_cast<SqlParser*>(Outermost())->paramCount != markers;
        if (assignment.hasMarkers)
            NumericMarkers(*assignment.expr, target, markers);
        if (!assignment.hasMarkers && VerifyValue(assignment) != 0)
            return -1;
    }
    assignments.push_back(std::move(assignment));
    return 0;
}

// Parameter markers that are operands of arithmetic (`? * 2`, `QTY + ?`) are
// numbers whatever the application binds them as: a marker bound as
// character data takes the shape of the other operand when that is a numeric
// column, else of the target column when it is numeric, else a double. The
// shapes are applied at each execution (TypeMarkers).
void SqlParser::NumericMarkers(Expression& expr, StmtAttr& target, std::int32_t markersBefore)
{
    PCopyList<CField>& slots = paramSlots();
    auto markerOf = [&](const StmtAttr* value) -> std::int32_t {
        const std::int32_t count = std::min(slots.Count(), paramCount);
        for (std::int32_t n = markersBefore + 1; value != nullptr && n <= count; ++n)
            if (&slots.GetAt(n - 1)->ownValue == value)
                return n;
        return 0;
    };
    struct Operand {
        StmtAttr* value = nullptr; // a plain operand; null for a computed one
    };
    std::vector<Operand> stack;
    for (PListItem* node = expr.items.FirstItem(); node != nullptr; node = node->next) {
        auto* item = static_cast<StackItem*>(node->object);
        if (item->op == 0) {
            stack.push_back({item->value});
            continue;
        }
        const FunctionSignature* signature = SignatureOf(item->op);
        const auto arity = signature != nullptr ? static_cast<std::size_t>(signature->arity) : 0;
        if (arity > stack.size())
            return; // malformed: verify reports it
        const std::int32_t op = item->op & ~kSwapBit;
        if (arity == 2 && (op == '*' || op == '/' || op == '+' || op == '-')) {
            Operand& a = stack[stack.size() - 2];
            Operand& b = stack[stack.size() - 1];
            for (int side = 0; side < 2; ++side) {
                const Operand& operand = side == 0 ? a : b;
                const Operand& other = side == 0 ? b : a;
                const std::int32_t number = markerOf(operand.value);
                if (number == 0)
                    continue;
                const Attribute* shape = nullptr;
                if (other.value != nullptr && other.value->column != nullptr &&
                    other.value->column->relation != nullptr && other.value->column->IsNumeric())
                    shape = other.value->column;
                else if (target.column->IsNumeric())
                    shape = target.column;
                MarkerShape marker;
                marker.number = number;
                if (shape != nullptr && shape->scale >= 0 && shape->scale <= shape->digits) {
                    marker.exact = true;
                    marker.digits = std::clamp<std::int32_t>(shape->digits, 1, 38);
                    marker.scale = static_cast<std::int16_t>(shape->scale);
                }
                markerShapes.push_back(marker);
            }
        }
        stack.resize(stack.size() - arity);
        stack.push_back({});
    }
}

std::int32_t SqlParser::TypeMarkers()
{
    PCopyList<CField>& slots = paramSlots();
    for (MarkerShape& marker : markerShapes) {
        if (marker.number > slots.Count())
            continue;
        CField& slot = *slots.GetAt(marker.number - 1);
        Attribute& column = *slot.ownValue.column;
        if (column.IsNumeric() || column.type == T_UNKNOWN || column.DateFormat() != nullptr)
            continue;
        marker.retyped = true;
        marker.boundType = column.type;
        marker.boundDigits = column.digits;
        marker.boundScale = column.scale;
        marker.boundSign = column.sign;
        if (marker.exact) {
            column.sign = SIGN_LEADING_SEPARATE;
            slot.SetParamAttr(T_ZONED, marker.digits, marker.scale);
        } else {
            slot.SetParamAttr(T_SQLDOUBLE, 0, 0);
        }
    }
    return 0;
}

void SqlParser::UntypeMarkers()
{
    // A slot still of the shape given here goes back to the one it was bound
    // with (a later statement may use the marker as text).
    PCopyList<CField>& slots = paramSlots();
    for (const MarkerShape& marker : markerShapes) {
        if (!marker.retyped || marker.number > slots.Count())
            continue;
        CField& slot = *slots.GetAt(marker.number - 1);
        Attribute& column = *slot.ownValue.column;
        const bool ours = marker.exact ? column.type == T_ZONED && column.digits == marker.digits &&
                column.scale == marker.scale
                                       : column.type == T_SQLDOUBLE;
        if (!ours)
            continue;
        column.sign = marker.boundSign;
        slot.SetParamAttr(marker.boundType, marker.boundDigits, marker.boundScale);
    }
    markerShapes.clear();
}

std::int32_t SqlParser::VerifyValue(Assignment& assignment)
{
    std::int32_t numeric = 0;
    if (assignment.expr->verify(numeric) != 0)
        return -1;
    // Text into a number column is refused; a number into a text column is
    // written as its text.
    if (numeric == 0 && assignment.target->column->IsNumeric()) {
        PrintError(ERR_ASSIGNMENT, "Type mismatch in VALUES");
        return -1;
    }
    return 0;
}

std::int32_t SqlParser::VerifyValues()
{
    for (Assignment& assignment : assignments)
        if (assignment.hasMarkers && VerifyValue(assignment) != 0)
            return -1;
    return 0;
}

std::int32_t SqlParser::ComputeValues()
{
    std::int32_t result = 0;
    for (Assignment& assignment : assignments) {
        StmtAttr& value = *assignment.newValue;
        if (assignment.isNull) {
            value.setNullBuffer();
            continue;
        }
        StmtAttr* source = assignment.expr->getValueUpdated();
        if (source == nullptr) {
            value.setNullBuffer();
            continue;
        }
        const std::int32_t stored = value.FromAttr(*source);
        if (stored < 0) {
            const char* text = nullptr;
            std::int32_t length = 0;
            PString shown;
            if (source->ToChar(text, length) == 0 && length > 0)
                shown.puts(std::string(text, static_cast<std::size_t>(length)).c_str());
            PrintError(ERR_NUMERIC_RANGE,
                "Value <" + shown + "> does not fit column <" + assignment.target->name + ">" +
                    ChangedSoFar());
            return -1;
        }
        if (stored == 1) {
            PrintError(ERR_DATA_TRUNCATED, "Data truncated column: " + assignment.target->name);
            result = 1;
        }
    }
    return result;
}

namespace {

// Whether the bytes of `column` overlap those of a column of key `key` (0: of
// any key). A column that redefines key bytes under another name changes the
// key as much as the key column itself does.
bool OverlapsKey(const Attribute& column, std::int32_t key)
{
    if (column.relation == nullptr)
        return key == 0 ? column.indexParts.Count() > 0 : column.IsIndexNumber(key);
    const std::uint64_t start = column.offset;
    const std::uint64_t end = start + static_cast<std::uint64_t>(std::max(column.length, 0));
    for (PListItem* node = column.relation->attributes.FirstItem(); node != nullptr;
         node = node->next) {
        const auto* other = static_cast<const Attribute*>(node->object);
        if (key == 0 ? other->indexParts.Count() == 0 : !other->IsIndexNumber(key))
            continue;
        const std::uint64_t otherEnd =
            other->offset + static_cast<std::uint64_t>(std::max(other->length, 0));
        if (start < otherEnd && other->offset < end)
            return true;
    }
    return false;
}

} // namespace

std::int32_t SqlParser::ApplyValues(bool update)
{
    for (Assignment& assignment : assignments) {
        StmtAttr& target = *assignment.target;
        StmtAttr& value = *assignment.newValue;
        if (update) {
            const bool readOnly = (target.column->flags & ATTR_READ_ONLY) != 0;
            const bool primary = OverlapsKey(*target.column, 1);
            if ((readOnly || primary) && !SameValue(target, value)) {
                PrintError(ERR_INTEGRITY,
                    (readOnly ? "Can't update readonly field <" : "Can't update primary key <") +
                        target.name + ">" + ChangedSoFar());
                return -1;
            }
        }
    }
    std::vector<StmtAttr*> targets;
    std::vector<StmtAttr*> values;
    for (Assignment& assignment : assignments) {
        targets.push_back(assignment.target);
        values.push_back(assignment.newValue.get());
    }
    const std::vector<bool> writable = RecordTypeTargets(targets, values, update);
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        if (!writable[i])
            continue;
        StmtAttr& target = *assignments[i].target;
        StmtAttr& value = *assignments[i].newValue;
        if (value.nullFlag != 0) {
            target.setNullBuffer();
            continue;
        }
        if (CopyValue(target, value) != 0)
            return -1;
    }
    return 0;
}

std::vector<bool> SqlParser::RecordTypeTargets(
    const std::vector<StmtAttr*>& targets, const std::vector<StmtAttr*>& values, bool update)
{
    std::vector<bool> writable(targets.size(), true);
    StmtRel& table = *tables[0].rel;
    StmtTabCond* conditions = table.tabCond.get();
    if (conditions == nullptr)
        return writable;
    // The new record: the given values over the record's own fields.
    const StmtTabCond::ValueOf newValue = [&](std::int32_t columnId) -> StmtAttr* {
        for (std::size_t i = 0; i < targets.size() && i < values.size(); ++i)
            if (targets[i]->column->id == columnId)
                return values[i];
        return nullptr;
    };
    auto assigned = [&](const StmtAttr* field) {
        for (const StmtAttr* target : targets)
            if (target == field)
                return true;
        return false;
    };
    // A field of the new record's type that the old record did not have (an
    // INSERT has no old record) and that takes no value gets its NULL image:
    // it holds bytes of another layout, or none.
    std::vector<StmtAttr*> fresh;
    for (PListItem* node = table.fields.FirstItem(); node != nullptr; node = node->next) {
        auto* field = static_cast<StmtAttr*>(node->object);
        const std::int16_t condition = field->column != nullptr ? field->column->condition : 0;
        if (condition > 0 && !assigned(field) && conditions->EvalCond(condition, newValue) &&
            !(update && conditions->EvalCond(condition)))
            fresh.push_back(field);
    }
    for (StmtAttr* field : fresh)
        field->setNullBuffer();
    // A value for a field that does not exist in the new record's type is
    // not written: its bytes belong to the fields of that type.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::int16_t condition = targets[i]->column->condition;
        if (condition > 0 && !conditions->EvalCond(condition, newValue))
            writable[i] = false;
    }
    return writable;
}

bool SqlParser::SameValue(StmtAttr& current, StmtAttr& wanted)
{
    const bool currentNull = current.isNull();
    const bool wantedNull = wanted.isNull();
    if (currentNull || wantedNull)
        return currentNull && wantedNull;
    return current.Compare(wanted, tokens::kEqual, 0) == 1;
}

bool SqlParser::ChangesAnyKey() const
{
    for (const Assignment& assignment : assignments)
        if (OverlapsKey(*assignment.target->column, 0))
            return true;
    return false;
}

std::int32_t SqlParser::WriteError(const char* what, StmtRel& table)
{
    const std::int32_t status = table.status;
    const PString changed = ChangedSoFar();
    if (status == kDuplicateKey) {
        PrintError(ERR_INTEGRITY, "Duplicate key in table <" + table.name + ">" + changed, status);
        return -1;
    }
    if (status == kLocked) {
        PrintError(ERR_GENERAL, "Record locked in table <" + table.name + ">" + changed, status);
        return -1;
    }
    PString text = PString(what) + " " + table.name;
    const char* detail = nullptr;
    if (status == kLostServer && dataBase != nullptr)
        detail = rfm_conn_errmsg(dataBase->connection);
    else if (table.access.file != nullptr)
        detail = rfm_errmsg(table.access.file);
    if (detail != nullptr && detail[0] != '\0')
        text += PString(": ") + detail;
    PrintError(ERR_GENERAL, text + changed, status);
    return -1;
}

std::int32_t SqlParser::CheckRecordType()
{
    // A table that is one record type of a multi-record file takes only
    // records of that type.
    JoinTable& table = tables[0];
    if (table.recordType == nullptr)
        return 0;
    std::int32_t pass = 0;
    if (table.recordType->Eval(table.rel.get(), pass) != 0)
        return -1;
    if (pass != 0)
        return 0;
    PrintError(ERR_INTEGRITY, "Invalid record type" + ChangedSoFar());
    return -1;
}

PString SqlParser::ChangedSoFar() const
{
    // Under autocommit every record changed so far is committed already.
    if (rowCount > 0 && dataBase != nullptr && dataBase->autoCommit != 0)
        return " (" + ToPString(rowCount) + " records changed before the failure stay changed)";
    return PString();
}

std::int32_t SqlParser::OpenTarget()
{
    StmtRel& table = *tables[0].rel;
    if (table.isOpen != 0)
        return 0;
    if (table.Open() == 0)
        return 0;
    return WriteError("Error opening table", table);
}

void SqlParser::ClearWrites()
{
    // The sub-select and the expressions refer to this statement's tokens and
    // table fields.
    insertSelect.reset();
    UntypeMarkers();
    assignments.clear();
    insertTargets.clear();
    positionedCursor.puts("");
}
