#pragma once

#include "cm/cmorderedarray.h"
#include "media/model/classidentity.h"

namespace Quelmarsh::QmMedia
{

class PStringIDMediaAttribute;

// A lookup key that holds only an id pointer: equal to and ordered against an
// attribute by strcmp of the ids.
class PLookupObject : public CmObject
{
public:
    QM_DECLARE_NAMED_CM_CLASS(PLookupObject, "QmMedia::PLookupObject", CmObject)

    explicit PLookupObject(const char8* id = nullptr) : id(id) {}

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // Other objects than id-keyed attributes order after the key.
    int32 compare(const CmObject* other) const override;

private:
    const char8* id;
};

// The entry array of an attribute set: owning, ascending by id bytes, found by id.
// Up to two entries are searched linearly, more by binary search; among equal ids the
// first one answers.
class POrderedArray : public CmOrderedArray
{
public:
    QM_DECLARE_NAMED_CM_CLASS(POrderedArray, "QmMedia::POrderedArray", CmOrderedArray)

    static constexpr int32 kGrowth = 10;

    POrderedArray() : CmOrderedArray(0, kGrowth) { setOwnership(kOwned); }

    // -1 for a null id or when there is no entry.
    int32 indexOfId(const char8* id) const;
    PStringIDMediaAttribute* findId(const char8* id) const;
    PStringIDMediaAttribute* entryAt(int32 index) const;
};

} // namespace Quelmarsh::QmMedia
