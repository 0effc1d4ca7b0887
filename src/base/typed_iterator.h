// Typed iterators: a PIterator whose results have the element type of the list.
#pragma once

#include "base/piterator.h"
#include "base/typed_list.h"

// Presents a PIterator over a PTypedList<T> whose results come back as T*. The cast is an
// unchecked static_cast, so the results are valid only while every element of the list really is a
// T.
template <class T>
class PTypedIterator : public PIterator {
public:
    // Accepts only a typed list, so an iterator of one element type cannot be built over a list of
    // another type.
    explicit PTypedIterator(PTypedList<T>& list_) : PIterator(list_) { }

    // Returns the base iterator's element cast to T*; a null result stays null through the cast.
    T* operator[](std::int32_t n) { return static_cast<T*>(PIterator::operator[](n)); }
    // Returns what the base sync returns, cast to T* in the same way as operator[].
    T* sync() { return static_cast<T*>(PIterator::sync()); }
};

using AttributeIterator = PTypedIterator<Attribute>;
using AttrViewIterator = PTypedIterator<AttrView>;
using AttrViewKeyObjectIterator = PTypedIterator<AttrViewKeyObject>;
using ConditionIterator = PTypedIterator<Condition>;
using ExpressionIterator = PTypedIterator<Expression>;
using IndexPartIterator = PTypedIterator<IndexPart>;
using RelObjectIterator = PTypedIterator<RelObject>;
using StartEndListIterator = PTypedIterator<StartEndList>;
using StmtAttrIterator = PTypedIterator<StmtAttr>;
using StmtRelIterator = PTypedIterator<StmtRel>;
using TokenIterator = PTypedIterator<Token>;
using xfdCondIterator = PTypedIterator<xfdCond>;
