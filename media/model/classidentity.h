#pragma once

#include "cm/cmobject.h"

// Class identity of a Cm class whose stored name differs from its C++ name (the media
// model's classes are stored as "QmMedia::..."): isA answers the name text, isTypeOf
// with the base flag also the names of its bases. The class record is defined in the
// class's source file.
#define QM_DECLARE_NAMED_CM_CLASS(ClassName, NameText, BaseClass)                                            \
    static const ::Quelmarsh::char8* getFClassID()                                                           \
    {                                                                                                        \
        return NameText;                                                                                     \
    }                                                                                                        \
    const ::Quelmarsh::char8* isA() const override                                                           \
    {                                                                                                        \
        return NameText;                                                                                     \
    }                                                                                                        \
    bool isA(const ::Quelmarsh::char8* name) const override                                                  \
    {                                                                                                        \
        return isTypeOf(name, false);                                                                        \
    }                                                                                                        \
    bool isTypeOf(const ::Quelmarsh::char8* name, bool askBaseClass = true) const override                   \
    {                                                                                                        \
        if (!name) return false;                                                                             \
        if (::Quelmarsh::FObject::classNamesEqual(name, NameText)) return true;                              \
        return askBaseClass && BaseClass::isTypeOf(name, true);                                              \
    }                                                                                                        \
    const ::Quelmarsh::MetaClass* getMetaClass() const override                                              \
    {                                                                                                        \
        return &metaClassRecord;                                                                             \
    }                                                                                                        \
    static ::Quelmarsh::MetaClass metaClassRecord;
