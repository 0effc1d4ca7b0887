// OwnedValue: a value decoded by the session into a caller's slot (strings,
// octet sequences, Any records, sequences), freed by its descriptor when the
// holder goes out of scope.
#pragma once

#include "rpc/corba.h"

class OwnedValue {
public:
    explicit OwnedValue(const CORBA_TCKindDesc* type) : type_(type) { }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
    ~OwnedValue() { CORBA_Object_delete(value_, type_); }

    // The slot to put in a value vector: the address of the value pointer.
    void* slot() { return &value_; }
    template <typename T>
    T* as() const
    {
        return static_cast<T*>(value_);
    }

private:
    const CORBA_TCKindDesc* type_;
    void* value_ = nullptr;
};
