// Relation: a loaded table with its columns. `attributes` holds every column
// (hidden ones included) in record order and owns them; `visible` holds the
// columns SQL sees, in the same order, and owns nothing.
//
// Life: copied from a catalog entry (RelBase), filled by ReadXfd, then
// BufferCalc for tables without a dictionary record length.
#pragma once

#include <cstdint>

#include "base/typed_list.h"
#include "dict/attribute.h"
#include "dict/rel_object.h"

class Efd;

class Relation : public RelBase {
    P_CLASS_IDENTITY(Relation, RelBase)

public:
    // A sort work file: name "sort", organisation 'S', open mode 2.
    explicit Relation(DataBase* dataBase_);
    // A loaded table made from its catalog entry (no columns yet).
    explicit Relation(const RelBase& entry);
    // Deep copy of every column; `visible` holds the copies of the visible ones.
    Relation(const Relation& other);
    ~Relation() override;

    // Fills the columns from a dictionary for record-type condition n (0 for
    // the whole file). Returns 0, or -1 after reporting a failure.
    std::int32_t ReadXfd(Efd& dictionary, std::int16_t n);

    // When recordLength is 0: lays the columns out one after the other and
    // sets recordLength to the total. Otherwise nothing changes.
    void BufferCalc();

    // Appends a hidden copy of `column` (offset 0, relation this) and returns it.
    Attribute* AddInvis(const Attribute& column);

    // Hides the visible column with the same id and removes it from `visible`.
    void SetInvis(const Attribute& column);

    AttributeList attributes; // owned
    AttributeList visible;    // not owned
};
