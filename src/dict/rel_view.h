// RelView: a view of a connection — a named SELECT kept as the texts that
// statements substitute for its name: the join expression of its tables,
// its row condition and the defining expression of each column. AttrView is
// one column of a view.
//
// The texts name the view's tables by internal aliases (a word that begins
// with byte 127), so that no name a user can write reaches them. A view is
// made whole by CREATE VIEW and never changed afterwards; the connection owns
// it (DataBase::views) until the connection is cleared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/pstring.h"
#include "dict/attribute.h"
#include "dict/rel_object.h"

// The byte that starts every internal table alias of a view.
inline constexpr char kViewAliasMark = '\x7f';

class AttrView : public PObject {
    P_CLASS_IDENTITY(AttrView, PObject)

public:
    // `description_` is copied (its table link dropped).
    AttrView(const PString& name_, const PString& definition_, const Attribute& description_);
    AttrView(const AttrView& other);
    AttrView& operator=(const AttrView&) = delete;

    PString name;       // the view column's name
    PString definition; // SQL text of its defining expression
    Attribute description;
};

class RelView : public RelObject {
    P_CLASS_IDENTITY(RelView, RelObject)

public:
    RelView(const char* name_, DataBase* dataBase_);
    // Deep copy (columns included).
    RelView(const RelView& other);
    RelView& operator=(const RelView&) = delete;

    // A view with at least one column.
    bool Exists() override { return !columns.empty(); }

    // The column of that name (compared without regard to case), or null.
    const AttrView* Column(const char* columnName) const;

    PString fromText;  // "( ... )": a left-deep join expression of the tables
    PString viewWhere; // the row condition; empty when none
    std::vector<std::unique_ptr<AttrView>> columns;
};
