// Key objects: entries of lists kept by name. PKeyObject holds the key;
// PStringKeyObject adds a value string it owns; AttrViewKeyObject adds a
// pointer to a view column that it does not own.
#pragma once

#include <cstdint>
#include <memory>

#include "base/pobject.h"
#include "base/pstring.h"

class AttrView;

class PKeyObject : public PObject {
    P_CLASS_IDENTITY(PKeyObject, PObject)

public:
    PKeyObject() = default;
    explicit PKeyObject(const PString& key_) : key(key_) { }

    PString key;
};

class PStringKeyObject : public PKeyObject {
public:
    PStringKeyObject(const PString& key_, const PString& value_)
        : PKeyObject(key_), value(std::make_unique<PString>(value_))
    {
    }

    PString* Value() const { return value.get(); }

private:
    std::unique_ptr<PString> value;
};

class AttrViewKeyObject : public PKeyObject {
public:
    AttrViewKeyObject(const PString& key_, AttrView* view_) : PKeyObject(key_), view(view_) { }

    AttrView* view = nullptr; // not owned
};
