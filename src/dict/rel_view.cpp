// RelView and AttrView: views of a connection, and the connection's lookup
// of a view by name.
#include "dict/rel_view.h"

#include <cctype>

#include "dict/data_base.h"

namespace {

bool sameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // Equal only when both strings end together, so "AB" and "abc" differ.
    return *a == *b;
}

} // namespace

AttrView::AttrView(const PString& name_, const PString& definition_, const Attribute& description_)
    : name(name_), definition(definition_), description(description_)
{
    // A view column belongs to no table, so the copied description loses its table link and takes
    // the view column's name.
    description.relation = nullptr;
    description.setName(name.gets());
}

AttrView::AttrView(const AttrView& other)
    : PObject(other), name(other.name), definition(other.definition), description(other.description)
{
}

RelView::RelView(const char* name_, DataBase* dataBase_) : RelObject(name_, dataBase_) { }

RelView::RelView(const RelView& other)
    : RelObject(other), fromText(other.fromText), viewWhere(other.viewWhere)
{
    // Each column is copied into a new AttrView, so the two views never share columns.
    for (const auto& column : other.columns)
        columns.push_back(std::make_unique<AttrView>(*column));
}

const AttrView* RelView::Column(const char* columnName) const
{
    // Columns are searched in order; with two columns of the same name, the first is returned.
    for (const auto& column : columns)
        if (sameName(column->name.gets(), columnName))
            return column.get();
    return nullptr;
}

RelView* DataBase::GetRelView(const char* name_)
{
    if (name_ == nullptr)
        return nullptr;
    // Stored names were normalised when each view was built; name_ is compared as given and is not
    // normalised here.
    for (PListItem* node = views.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<RelView*>(node->object)->name == name_)
            return static_cast<RelView*>(node->object);
    return nullptr;
}
