#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

// A key and a value, either may be null; ordered, compared and hashed by its key.
// It never releases key or value when it dies: whoever holds it does (the
// dictionary by its ownership flag). A copy holds clones of the other's key and
// value; assigning over a copy releases the clones it held before.
class CmAssociation : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmAssociation, CmObject)

    // Stores the pointers without taking references.
    explicit CmAssociation(CmObject* key = nullptr, CmObject* value = nullptr) : key(key), value(value) {}
    CmAssociation(const CmAssociation& other);
    CmAssociation& operator=(const CmAssociation& other);

    // False without a key of its own; else whether the keys are equal.
    bool isEqual(const CmObject* other) const override;
    // -1 without a key of its own or against another class; else the keys' order.
    int32 compare(const CmObject* other) const override;
    int32 hash(uint32 bucketCount) const override;
    // Key, then value, as object records.
    bool store(FArchive* archive) override;
    // Key and value each keep the reference their read made; true when both came.
    bool restore(FArchive* archive) override;
    // Key under "Key" and value under "Obj", borrowed; a null one is left out.
    bool storeAttributes(FAttributes* attributes) override;
    // Key and value each with a reference of their own, null when absent.
    bool restoreAttributes(FAttributes* attributes) override;
    CmAssociation* clone() const override { return new CmAssociation(*this); }

    CmObject* getKey() const { return key; }
    CmObject* getValue() const { return value; }
    // A plain pointer store; references are the holder's business.
    void setValue(CmObject* newValue) { value = newValue; }

private:
    void takeClonesOf(const CmAssociation& other);

    CmObject* key;
    CmObject* value;
    // Key and value are clones this association made.
    bool holdsClones = false;
};

} // namespace Quelmarsh
