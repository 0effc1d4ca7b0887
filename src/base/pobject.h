// PObject: the root of every class of the ODBC layer and the SQL engine, with a
// run-time identity that works without the language's RTTI.
//
// Each class that takes part in the identity scheme has its own static byte
// `Class`; the address of that byte is the class's identity. `IAm` returns it,
// `NameOf` returns the class name, and `IsA(X::Class)` is true when the object
// is an X or derives from X. A class joins the scheme with P_CLASS_IDENTITY;
// a class that does not answers with its base's identity.
#pragma once

// The identity byte of a class; only its address matters.
using PClassId = char;

class PObject {
public:
    static constexpr PClassId Class {};

    PObject() = default;
    PObject(const PObject&) = default;
    PObject& operator=(const PObject&) = default;
    virtual ~PObject() = default;

    // True when `cls` is the identity byte of this object's class or of one of its bases.
    virtual bool IsA(const PClassId& cls) const { return &cls == &Class; }
    // The class name as a constant text ("PObject", "PString", ...).
    virtual const char* NameOf() const { return "PObject"; }
    // The address of the class's identity byte.
    virtual const PClassId* IAm() const { return &Class; }
};

// Gives the class `Self` (deriving from `Base`) its own identity. Put it in the
// class body; it leaves the access level at public.
#define P_CLASS_IDENTITY(Self, Base)                                                               \
public:                                                                                            \
    static constexpr PClassId Class {};                                                            \
    bool IsA(const PClassId& cls) const override                                                   \
    {                                                                                              \
        return &cls == &Class || Base::IsA(cls);                                                   \
    }                                                                                              \
    const char* NameOf() const override                                                            \
    {                                                                                              \
        return #Self;                                                                              \
    }                                                                                              \
    const PClassId* IAm() const override                                                           \
    {                                                                                              \
        return &Class;                                                                             \
    }
