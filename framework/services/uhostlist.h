#pragma once

#include "base/tarray.h"
#include "cm/cmobject.h"
#include "framework/services/hostinterfaces.h"

namespace Quelmarsh
{

// The list of interface pointers that modules get from the host. It holds one
// reference per element, in the order they were added.
class UHostList : public CmObject, public IList
{
public:
    QM_DECLARE_CM_CLASS(UHostList, CmObject)

    UHostList() = default;
    // Releases the elements.
    ~UHostList() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // 1 for anything but a list. Otherwise element by element through the elements'
    // own order, the first difference deciding; an element that is no Cm object sorts
    // first. A list that runs out first sorts last when it is the other one, but
    // compares equal when it is this one: [x, y] equals [x, y, z].
    int32 compare(const CmObject* other) const override;
    // Holds its own references to the same elements.
    CmObject* clone() const override;

    int32 getCount() override { return elements.total(); }
    FUnknown* at(int32 index) override { return elements.at(index); }
    void add(FUnknown* element) override;
    void remove(FUnknown* element) override;

private:
    TArray<FUnknown*> elements{10};
};

} // namespace Quelmarsh
