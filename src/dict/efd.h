// Efd: what every dictionary reader provides to the connection and the table
// model: table name, data-file name, record sizes, keys, fields and
// record-type conditions. efdField is one field of a dictionary; xfdCond one
// record-type condition as read.
//
// A reader is constructed and reads at once; afterwards `error` is 0 for a
// usable dictionary or -1 after a failure that has been reported (its text
// is kept in `errorText`).
#pragma once

#include <cstdint>
#include <memory>

#include "base/pobject.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/attribute.h"
#include "dict/tab_cond.h"

class DataBase;
class Efd;

class efdField : public PObject {
    P_CLASS_IDENTITY(efdField, PObject)

public:
    // Takes ownership of `column`.
    efdField(Attribute* column, std::int16_t condition_, Efd* reader_)
        : attribute(column), condition(condition_), reader(reader_)
    {
    }

    // True when the field's condition is 0, or some comparison condition of
    // the dictionary (not AND or OR) compares this field.
    virtual bool isSimpleCond() const;
    virtual Attribute* getAttr() const { return attribute.get(); }
    // True when the field belongs to record-type condition n.
    virtual bool isDepending(std::int16_t n) const;

    std::unique_ptr<Attribute> attribute;
    std::int16_t condition = 0; // 0 = all record types
    Efd* reader = nullptr;      // not owned
};

class xfdCond : public PObject {
    P_CLASS_IDENTITY(xfdCond, PObject)

public:
    std::int16_t number = 0;
    std::int16_t kind = 0;
    PString fieldName;
    PString value;              // as written, quotes included
    std::int16_t operandA = -1; // AND / OR operands
    std::int16_t operandB = -1;
    PString extraWhere;
    PString tableName; // empty for an unnamed condition
    PString whereText;
};

class Efd : public PObject {
    P_CLASS_IDENTITY(Efd, PObject)

public:
    Efd() = default;
    Efd(const Efd&) = delete;
    Efd& operator=(const Efd&) = delete;
    ~Efd() override;

    // Walks the conditions without a table name and returns the number of
    // the next named one (the cursor stays on it); 0 when none is left.
    std::int16_t getNextTableCond();
    // The table name of the condition at the cursor when its number is n
    // (the cursor then moves on); otherwise empty.
    PString getTableCond(std::int16_t n);

    // Builds `tableCondition`, the tree by names, from `conditions`; the
    // values of comparisons become SQL literals for their fields' types.
    void AddTabCond();
    // Gives every named condition its `whereText`, "(condition text)" or
    // "(condition text EXTRA-WHERE text)". Needs AddTabCond first.
    void BuildWhereTexts();

    // Checks the conditions as read: numbers 1..conditionCount, each once,
    // AND and OR operands that exist, no condition reached again through its
    // own operands. Reports error 6 (Fail) and returns false otherwise.
    bool CheckConditions();

    // Records a failure: `error` becomes -1 and the text is kept. The text
    // is the part after the table name.
    void Fail(const char* text, std::int32_t native = 0);

    PString name;
    PString fileName;
    std::int32_t minRecord = 0;
    std::int32_t maxRecord = 0;
    std::int32_t fieldsEnd = 0;
    std::int32_t organisation = 'F';
    std::int16_t keyCount = 0;
    std::int16_t conditionCount = 0;
    std::int32_t error = 0;
    PString errorText; // the full text of the reported failure
    std::int32_t errorNative = 0;
    efdFieldList fields;    // owned
    xfdCondList conditions; // owned
    bool namedConditions = false;
    std::unique_ptr<TabCond> tableCondition;
    DataBase* dataBase = nullptr; // the connection diagnostics go to; not owned

protected:
    std::int32_t conditionCursor = 0;
};
