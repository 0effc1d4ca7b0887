// StmtRel: the table instance's relation, fields, buffer and criteria. The
// storage operations are in stmt_rel_io.cpp.
#include "exec/stmt_rel.h"
#include "exec/stmt_rel_ahead.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/perror.h"
#include "dict/attribute.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "exec/sort.h"
#include "values/stmt_attr.h"

// The initializer list sets `database` before init runs, because init hands it to every field it
// makes. An empty alias counts as none, so the name then comes from the relation.
StmtRel::StmtRel(Relation* relation_, DataBase* database_, const char* alias) : database(database_)
{
    init(relation_);
    if (alias != nullptr && alias[0] != '\0')
        name.puts(alias);
    else if (relation != nullptr)
        name = relation->name;
}

// Erase has to run before DeleteRel, because DeleteRel deletes a relation whose openMode is 2 and
// leaves `relation` null.
StmtRel::~StmtRel()
{
    Close();
    if (relation != nullptr && relation->openMode == 2)
        Erase();
    DeleteRel();
}

// Only a relation with a known recordLength gets its buffer here; otherwise the buffer waits for a
// later BufferStmtRelAlloc. The table condition is bound to the fields just made, so they must
// exist first.
void StmtRel::init(Relation* relation_)
{
    relation = relation_;
    if (relation != nullptr) {
        for (PListItem* node = relation->attributes.FirstItem(); node != nullptr; node = node->next)
            fields.AddItem(new StmtAttr(database, static_cast<Attribute*>(node->object), this));
        if (relation->recordLength > 0)
            BufferStmtRelAlloc();
        if (relation->tableCondition)
            tabCond = std::make_unique<StmtTabCond>(*relation->tableCondition, fields, database);
    }
    isOpen = 0;
    keyRange = nullptr;
    status = 101;
    condText.puts("");
    outerJoin = 0;
    access = accessType();
}

// The relation is deleted only when its openMode is 2; any other relation is only let go. The
// closing init(nullptr) puts status back to 101 and clears the key range, condition text and
// outer-join flag.
void StmtRel::DeleteRel()
{
    name.puts("");
    ClearIndexes();
    tabCond.reset();
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    fields.RemoveAll();
    if (relation != nullptr && relation->openMode == 2)
        delete relation;
    relation = nullptr;
    std::free(buffer);
    buffer = nullptr;
    delete orderCriteria;
    orderCriteria = nullptr;
    delete groupCriteria;
    groupCriteria = nullptr;
    init(nullptr);
}

// Close comes before DeleteRel so the open file is handed back while the old relation still
// describes it.
void StmtRel::SetRel()
{
    Close();
    DeleteRel();
    relation = new Relation(database);
    name = relation->name;
}

void StmtRel::SetRel(StmtAttrList& values)
{
    SetRel();
    for (PListItem* node = values.FirstItem(); node != nullptr; node = node->next)
        AddNewField(static_cast<StmtAttr*>(node->object));
}

bool StmtRel::IsSort() const
{
    return relation != nullptr && relation->organisation == ORG_SORT;
}

void StmtRel::PrepareFieldChange()
{
    // A new column changes the layout: lay the columns out afresh on the next
    // allocation.
    std::free(buffer);
    buffer = nullptr;
    relation->recordLength = 0;
}

StmtAttr* StmtRel::AddField(Attribute* column, StmtAttr* value, const PString* fieldName)
{
    auto* field = new StmtAttr(database, column, this);
    if (fieldName != nullptr)
        field->name = *fieldName;
    field->kind = value->kind;
    fields.AddItem(field);
    return field;
}

// The column is accepted only when all of these hold: the instance has a relation, it is not open,
// that relation's openMode is 2, and `value` carries a column.
StmtAttr* StmtRel::AddNewField(StmtAttr* value, const PString* fieldName)
{
    if (relation == nullptr || value == nullptr || value->column == nullptr || isOpen != 0 ||
        relation->openMode != 2) {
        PError::InternalError("AddNewField on a table that cannot take columns");
        return nullptr;
    }
    PrepareFieldChange();
    // The copy starts at offset 0 and has its hidden flag cleared. It is added to both the
    // attribute list and the visible list, and the next buffer allocation places it.
    auto* column = new Attribute(*value->column);
    column->relation = relation;
    column->offset = 0;
    column->flags = static_cast<std::uint8_t>(column->flags & ~ATTR_HIDDEN);
    relation->attributes.AddItem(column);
    relation->visible.AddItem(column);
    return AddField(column, value, fieldName);
}

StmtAttr* StmtRel::AddNewInvis(StmtAttr* value)
{
    if (relation == nullptr || value == nullptr || value->column == nullptr || isOpen != 0 ||
        relation->openMode != 2) {
        PError::InternalError("AddNewInvis on a table that cannot take columns");
        return nullptr;
    }
    PrepareFieldChange();
    // The relation's AddInvis makes the hidden column itself; only the field is made here.
    return AddField(relation->AddInvis(*value->column), value, nullptr);
}

// The walk uses the list's own cursor (GetFirst / GetNext), so another walk of `fields` in between
// moves this one. Every field must have a column.
StmtAttr* StmtRel::GetFirstField()
{
    for (StmtAttr* field = fields.GetFirst(); field != nullptr; field = fields.GetNext())
        if (!field->column->IsHidden())
            return field;
    return nullptr;
}

StmtAttr* StmtRel::GetNextField()
{
    for (StmtAttr* field = fields.GetNext(); field != nullptr; field = fields.GetNext())
        if (!field->column->IsHidden())
            return field;
    return nullptr;
}

// The lengths are compared before the characters. Each character goes through unsigned char before
// toupper, so bytes above 127 stay valid arguments; for example "Qty" matches "QTY".
StmtAttr* StmtRel::getByName(const PString& wanted)
{
    const char* text = wanted.gets();
    const std::size_t length = std::strlen(text);
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next) {
        auto* field = static_cast<StmtAttr*>(node->object);
        const char* candidate = field->name.gets();
        if (std::strlen(candidate) != length)
            continue;
        std::size_t i = 0;
        while (i < length &&
            std::toupper(static_cast<unsigned char>(candidate[i])) ==
                std::toupper(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == length)
            return field;
    }
    return nullptr;
}

std::int16_t StmtRel::getRelCond() const
{
    return relation != nullptr ? relation->conditionNumber : 0;
}

// A field with no column, or with a condition number of 0 or below, always exists. The same holds
// for an instance without record-type conditions.
bool StmtRel::FieldExists(const StmtAttr& field)
{
    if (tabCond == nullptr || field.column == nullptr || field.column->condition <= 0)
        return true;
    return tabCond->EvalCond(field.column->condition);
}

const PString& StmtRel::getRelCondWhere() const
{
    static const PString empty;
    return relation != nullptr ? relation->whereText : empty;
}

std::int32_t StmtRel::GetCursorName(PString& out) const
{
    if (relation != nullptr)
        out = relation->fileName;
    return 0;
}

// For a sort relation of recordLength 40 with 3 fields this gives 43: one null indicator byte per
// field follows the record bytes.
std::int32_t StmtRel::BufferLength() const
{
    if (relation == nullptr)
        return 0;
    return relation->recordLength + (IsSort() ? fields.Count() : 0);
}

// BufferCalc lays the columns out before the length is taken, so columns added since the last
// layout are counted. calloc starts every byte at zero. Each field gets the buffer and
// recordLength.
void StmtRel::BufferStmtRelAlloc()
{
    if (buffer != nullptr || relation == nullptr)
        return;
    relation->BufferCalc();
    const std::int32_t length = BufferLength();
    if (length <= 0)
        return;
    buffer = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(length), 1));
    if (buffer == nullptr) {
        PError::InternalError("Cannot allocate a record buffer");
        return;
    }
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next)
        static_cast<StmtAttr*>(node->object)->setBuffer(buffer, relation->recordLength);
}

void StmtRel::Clear()
{
    for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next)
        static_cast<StmtAttr*>(node->object)->setNullBuffer();
}

void StmtRel::DefineOrderGroup(
    const std::vector<OrderColumn>& items, OrdCriteriaCopyList** criteria) const
{
    // The old list is deleted even when no item matches, so the result can be an empty list.
    delete *criteria;
    *criteria = new OrdCriteriaCopyList;
    // Items without a column are skipped. An item matches every field whose column has its id, so
    // two such fields give two criteria. The index counts hidden fields too.
    for (const OrderColumn& item : items) {
        if (item.column == nullptr)
            continue;
        std::int32_t index = 0;
        for (PListItem* node = fields.FirstItem(); node != nullptr; node = node->next, ++index) {
            const Attribute* column = static_cast<StmtAttr*>(node->object)->column;
            if (column == nullptr || column->id != item.column->id)
                continue;
            auto* c = new OrdCriteria;
            c->type = column->type;
            c->isSigned = column->sign != SIGN_NONE ? 1 : 0;
            c->sign = column->sign;
            c->offset = static_cast<std::int32_t>(column->offset);
            c->length = column->length;
            c->descending = item.descending ? 1 : 0;
            if (column->dateFormat != nullptr)
                c->dateFormat = column->dateFormat;
            // The collating sequence comes from the item's column's relation, not from this
            // instance's relation.
            c->collating =
                item.column->relation != nullptr ? item.column->relation->Collating() : nullptr;
            if (database != nullptr)
                c->julianBase = database->julianBase;
            c->fieldIndex = index;
            (*criteria)->AddItem(c);
        }
    }
}

// This refreshes offset and length from the current layout by field position, because added
// columns move them. Indexes outside the field list are skipped.
void StmtRel::ResolveCriteria(OrdCriteriaCopyList* criteria) const
{
    if (criteria == nullptr || relation == nullptr)
        return;
    for (PListItem* node = criteria->FirstItem(); node != nullptr; node = node->next) {
        auto* c = static_cast<OrdCriteria*>(node->object);
        if (c->fieldIndex < 0 || c->fieldIndex >= fields.Count())
            continue;
        std::int32_t index = 0;
        for (PListItem* f = fields.FirstItem(); f != nullptr; f = f->next, ++index)
            if (index == c->fieldIndex) {
                const Attribute* column = static_cast<StmtAttr*>(f->object)->column;
                c->offset = static_cast<std::int32_t>(column->offset);
                c->length = column->length;
                break;
            }
        // The null indicator sits right after the record. For example, recordLength 40 and
        // fieldIndex 2 give offset 42, the same place BufferLength reserved.
        c->nullOffset = relation->recordLength + c->fieldIndex;
    }
}

Sort* StmtRel::GetSort() const
{
    // The access union is read as a Sort only for a sort relation.
    return IsSort() ? static_cast<Sort*>(access.sort) : nullptr;
}

std::int32_t StmtRel::SetStatus(std::int32_t value)
{
    status = value;
    return status;
}
