// Relation: loading a table's columns from its dictionary, and the layout
// of tables without one.
#include "dict/relation.h"

#include <cstring>

#include "dict/dict_error.h"
#include "dict/efd.h"

Relation::Relation(DataBase* dataBase_) : RelBase("sort", dataBase_)
{
    organisation = ORG_SORT;
    openMode = 2;
    // fileName takes the normalised name, "SORT".
    fileName = name;
}

Relation::Relation(const RelBase& entry) : RelBase(entry) { }

Relation::Relation(const Relation& other) : RelBase(other)
{
    // Walking attributes in order keeps record order, and visible gets the copy of each column the
    // source lists as visible. The inner search is linear, so a copy costs the square of the
    // column count.
    for (PListItem* node = other.attributes.FirstItem(); node != nullptr; node = node->next) {
        const auto* source = static_cast<const Attribute*>(node->object);
        auto* copy = new Attribute(*source);
        // Copies point back to the new relation, not to the source.
        copy->relation = this;
        attributes.AddItem(copy);
        for (PListItem* v = other.visible.FirstItem(); v != nullptr; v = v->next)
            if (v->object == source) {
                visible.AddItem(copy);
                break;
            }
    }
}

Relation::~Relation()
{
    // Only attributes owns its columns; visible is just emptied.
    for (PListItem* node = attributes.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    attributes.RemoveAll();
    visible.RemoveAll();
}

std::int32_t Relation::ReadXfd(Efd& dictionary, std::int16_t n)
{
    for (PListItem* node = dictionary.fields.FirstItem(); node != nullptr; node = node->next) {
        const auto* field = static_cast<const efdField*>(node->object);
        if (field == nullptr || field->getAttr() == nullptr)
            continue;
        // With n 0 every described field is loaded. Otherwise a field is kept when it depends on
        // n, or when it is a simple condition field; a kept field that does not depend on n stays
        // hidden from SQL (see below). Example: n 3, field dependent on 3, not hidden: loaded and
        // visible.
        const bool depends = n == 0 || field->isDepending(n);
        if (n != 0 && !depends && !field->isSimpleCond())
            continue;
        auto* column = new Attribute(*field->getAttr());
        column->relation = this;
        column->condition = field->condition;
        attributes.AddItem(column);
        // A read-only-table column removes every change right. A read-only column removes insert
        // and delete but keeps update. The rights start from those copied from the catalog entry.
        if ((column->flags & ATTR_READ_ONLY_TABLE) != 0)
            access = 0;
        else if ((column->flags & ATTR_READ_ONLY) != 0)
            access &= static_cast<std::uint8_t>(~(ACCESS_INSERT | ACCESS_DELETE));
        if (!column->IsHidden() && depends)
            visible.AddItem(column);
    }
    // Done after the loop, so columns loaded before the table flag was seen also become read-only.
    if (access == 0)
        for (PListItem* node = attributes.FirstItem(); node != nullptr; node = node->next)
            static_cast<Attribute*>(node->object)->flags |= ATTR_READ_ONLY;
    // A nonzero length here makes the later BufferCalc do nothing.
    recordLength = dictionary.maxRecord;

    // Cleared before rebuilding, so a reload that fails below leaves the relation without a
    // condition tree.
    tableCondition.reset();
    if (dictionary.conditionCount == 0 || dictionary.conditions.FirstItem() == nullptr)
        return 0;

    // The condition tree of the table, each comparison bound to its column.
    auto tree = std::make_unique<TabCond>(dictionary.conditionCount);
    for (PListItem* node = dictionary.conditions.FirstItem(); node != nullptr; node = node->next) {
        const auto* cond = static_cast<const xfdCond*>(node->object);
        // The selection text of this table, whatever the kind of its condition.
        if (cond->number == n)
            whereText = cond->whereText;
        if (cond->kind == COND_AND || cond->kind == COND_OR) {
            tree->InsertCompound(cond->number, cond->operandA, cond->operandB, cond->kind);
            continue;
        }
        Attribute* column = nullptr;
        // Comparisons are bound by exact name only to columns loaded above, so a condition on a
        // field skipped by the filter fails the whole load.
        for (PListItem* a = attributes.FirstItem(); a != nullptr; a = a->next)
            if (static_cast<Attribute*>(a->object)->name == cond->fieldName) {
                column = static_cast<Attribute*>(a->object);
                break;
            }
        if (column == nullptr) {
            ReportDictError(
                dataBase, DICT_ERR_CONNECTION, "Condition field not found in field list", 0);
            // Columns already added stay in attributes.
            return -1;
        }
        tree->InsertCompare(cond->number, cond->fieldName.gets(), cond->value.gets(), cond->kind);
        // Node is null for a number outside 1..count, which InsertCompare ignored.
        if (ElemCond* elem = tree->Node(cond->number))
            elem->column = column;
    }
    tableCondition = std::move(tree);
    return 0;
}

void Relation::BufferCalc()
{
    // A dictionary length keeps the dictionary's offsets.
    if (recordLength != 0)
        return;
    std::int32_t total = 0;
    for (PListItem* node = attributes.FirstItem(); node != nullptr; node = node->next) {
        auto* column = static_cast<Attribute*>(node->object);
        // Lengths 4, 10 and 2 give offsets 0, 4 and 14 and a recordLength of 16; hidden columns
        // take space too.
        column->offset = static_cast<std::uint32_t>(total);
        total += column->length;
    }
    recordLength = total;
}

Attribute* Relation::AddInvis(const Attribute& column)
{
    auto* copy = new Attribute(column);
    copy->flags |= ATTR_HIDDEN;
    copy->relation = this;
    copy->offset = 0;
    // The copy is appended last and is not added to visible, so SQL does not see it.
    attributes.AddItem(copy);
    return copy;
}

void Relation::SetInvis(const Attribute& column)
{
    // Matching is by id, not name, and only the first match is hidden.
    for (Attribute* a = visible.GetFirst(); a != nullptr; a = visible.GetNext())
        if (a->id == column.id) {
            a->flags |= ATTR_HIDDEN;
            // The column leaves only visible; attributes still holds it and deletes it later.
            visible.DeleteCurrent();
            return;
        }
}
