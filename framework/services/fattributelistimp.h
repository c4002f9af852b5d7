#pragma once

#include "cm/cmobject.h"
#include "framework/services/attributeslot.h"
#include "framework/services/iattributelist.h"

namespace Quelmarsh
{

// An attribute-list slot offered through IAttributeList2: a caller's slot, or one of
// its own. Either interface id creates one with its own slot through the class factory.
class FAttributeListImp : public CmObject, public IAttributeList2
{
public:
    FAttributeListImp();
    // The slot stays the caller's and must outlive the list.
    explicit FAttributeListImp(AttributeSlot::Slot* slot);
    ~FAttributeListImp() override;
    FAttributeListImp(const FAttributeListImp&) = delete;
    FAttributeListImp& operator=(const FAttributeListImp&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool setInt(const char8* name, int64 value) override;
    int64 getInt(const char8* name) override;
    bool getInt(const char8* name, int64& out) override;
    bool setFloat(const char8* name, double value) override;
    double getFloat(const char8* name) override;
    bool getFloat(const char8* name, double& out) override;
    bool setString16(const char8* name, const char16* text) override;
    const char16* getString16(const char8* name) override;
    bool hasAttribute(const char8* name) override;
    bool removeAttribute(const char8* name) override;
    bool isEmpty() override;
    void copyTo(IAttributeList* target) override;
    bool setBinary(const char8* name, const void* data, int32 size) override;
    bool getBinary(const char8* name, const void** data, int32* size) override;
    const void* getBinaryData(const char8* name, int32 minimumSize) override;
    bool setObject(const char8* name, FUnknown* object) override;
    CmObject* getObject(const char8* name) override;

private:
    AttributeSlot::Slot* slot;
    bool ownsSlot;
};

} // namespace Quelmarsh
