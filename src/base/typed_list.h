// Typed lists over PList. PTypedList<T> only fixes the element type (it
// deletes its nodes, never the elements); PCopyList<T> owns its elements and
// deletes every one of them when it is destroyed; PDeletingCopyList also
// deletes the element that DeleteCurrent unlinks. T must derive from PObject;
// the element classes may stay incomplete until a member is used.
#pragma once

#include "base/plist.h"

template <class T>
class PTypedList : public PList {
public:
    T* GetFirst() { return cast(PList::GetFirst()); }
    T* GetLast() { return cast(PList::GetLast()); }
    T* GetNext() { return cast(PList::GetNext()); }
    T* GetPrevious() { return cast(PList::GetPrevious()); }
    T* GetCurrent() const { return cast(PList::GetCurrent()); }
    T* GetAt(std::int32_t n) { return cast(PList::GetAt(n)); }
    T* SetCurrent(T* object) { return cast(PList::SetCurrent(object)); }
    T* DeleteCurrent() { return cast(PList::DeleteCurrent()); }

private:
    static T* cast(PObject* object) { return static_cast<T*>(object); }
};

template <class T>
class PCopyList : public PTypedList<T> {
public:
    PCopyList() = default;
    // Owning lists are not copied: two of them would delete the same elements.
    PCopyList(const PCopyList&) = delete;
    PCopyList& operator=(const PCopyList&) = delete;
    ~PCopyList() override { DeleteAll(); }

    // Deletes every element and every node.
    void DeleteAll()
    {
        for (PListItem* node = this->FirstItem(); node != nullptr; node = node->next)
            delete node->object;
        this->RemoveAll();
    }
};

// An owning list whose DeleteCurrent also deletes the element it unlinks
// (through this type; PList::DeleteCurrent never deletes).
template <class T>
class PDeletingCopyList : public PCopyList<T> {
public:
    T* DeleteCurrent()
    {
        delete this->PList::GetCurrent();
        return PCopyList<T>::DeleteCurrent();
    }
};

class AttrView;
class Attribute;
class AttrViewKeyObject;
class CField;
class Condition;
class DBError;
class efdField;
class Expression;
class FieldPart;
class IndexPart;
class OpenFiles;
class OrdCriteria;
class OrderItem;
class PStringKeyObject;
class PString;
class PXmlKeyValue;
class PXmlTag;
class Relation;
class RelObject;
class RelView;
class SearchIndex;
class SortFile;
class SqlParser;
class StackItem;
class StartEnd;
class StmtAttr;
class StmtRel;
class StmtRelView;
class Token;
class xfdCond;
class xfdKey;
class XfdString;
class Xmlfd;
class XmlfdKey;

using AttributeList = PTypedList<Attribute>;
using AttrViewKeyObjectList = PTypedList<AttrViewKeyObject>;
using AttrViewList = PTypedList<AttrView>;
using CFieldList = PTypedList<CField>;
using ConditionList = PTypedList<Condition>;
using ConditionListList = PTypedList<ConditionList>;
using DBErrorList = PTypedList<DBError>;
using efdFieldList = PTypedList<efdField>;
using ExpressionList = PTypedList<Expression>;
using ExpressionListList = PTypedList<ExpressionList>;
using FieldPartList = PTypedList<FieldPart>;
using OpenFilesList = PTypedList<OpenFiles>;
using PStringKeyObjectList = PTypedList<PStringKeyObject>;
using PStringList = PTypedList<PString>;
using PXmlKeyValueList = PTypedList<PXmlKeyValue>;
using PXmlTagList = PTypedList<PXmlTag>;
using RelationList = PTypedList<Relation>;
using RelObjectList = PTypedList<RelObject>;
using RelViewList = PTypedList<RelView>;
using SearchIndexList = PTypedList<SearchIndex>;
using SortFileList = PTypedList<SortFile>;
using SqlParserList = PTypedList<SqlParser>;
using StackItemList = PTypedList<StackItem>;
using StartEndList = PTypedList<StartEnd>;
using StartEndListList = PTypedList<StartEndList>;
using StmtAttrList = PTypedList<StmtAttr>;
using StmtRelList = PTypedList<StmtRel>;
using StmtRelViewList = PTypedList<StmtRelView>;
using TokenList = PTypedList<Token>;
using xfdCondList = PTypedList<xfdCond>;
using xfdKeyList = PTypedList<xfdKey>;
using XfdStringList = PTypedList<XfdString>;
using XmlfdKeyList = PTypedList<XmlfdKey>;
using XmlfdList = PTypedList<Xmlfd>;

// Owning lists. Their elements derive from PObject; each element's own
// destructor frees what it owns (an ordering criterion its work buffers, an
// ORDER BY item its expression). Dropping an ORDER BY item with
// DeleteCurrent deletes the item too.
using PStringCopyList = PCopyList<PString>;
using IndexPartCopyList = PCopyList<IndexPart>;
using OrderItemCopyList = PDeletingCopyList<OrderItem>;
using OrdCriteriaCopyList = PCopyList<OrdCriteria>;
