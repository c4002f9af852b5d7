#pragma once

#include "base/fobject.h"
#include "base/metaclass.h"

namespace Quelmarsh
{

class FArchive;
class FAttributes;
class FMessage;

// Root of the Cm classes: a reference-counted object with value semantics on demand
// (equality, order, hash), two ways to persist itself, a message hook, a typed change
// callback and creation by class name. The defaults treat every object as a value of
// its own: equal only to itself, ordered by address.
class CmObject : public FObject
{
public:
    QM_DECLARE_CLASS(CmObject, FObject)

    // Turns a change of another Cm object into updateFromObject; anything else is ignored.
    void update(FUnknown* changedUnknown, int32 message) override;

    virtual bool isEqual(const CmObject* other) const { return other == this; }
    // 0 for the same object, else 1 or -1 by address.
    virtual int32 compare(const CmObject* other) const;
    // A bucket index in 0..bucketCount-1; equal objects must hash alike.
    virtual int32 hash(uint32 bucketCount) const;
    virtual void updateFromObject(CmObject* changed, int32 message);
    // The binary archive: nothing to read or write by default.
    virtual bool restore(FArchive* archive);
    virtual bool store(FArchive* archive);
    // The attribute list: not supported by default, so storing a plain object fails.
    virtual bool storeAttributes(FAttributes* attributes);
    virtual bool restoreAttributes(FAttributes* attributes);
    // 1 when the message was handled.
    virtual int32 notify(FMessage* message);
    virtual const MetaClass* getMetaClass() const { return &metaClassRecord; }
    // A new copy with one reference, owned by the caller.
    virtual CmObject* clone() const;

    static MetaClass metaClassRecord;
};

// Makes a new empty object of a Cm class for its class record.
template <class T>
FUnknown* createCmObject()
{
    return static_cast<FObject*>(new T);
}

// Class identity and class record of a Cm class; the record itself is defined in the
// class's source file, registered before main.
#define QM_DECLARE_CM_CLASS(ClassName, BaseClass)                                                            \
    QM_DECLARE_CLASS(ClassName, BaseClass)                                                                   \
    const MetaClass* getMetaClass() const override                                                           \
    {                                                                                                        \
        return &metaClassRecord;                                                                             \
    }                                                                                                        \
    static MetaClass metaClassRecord;

} // namespace Quelmarsh
