#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"
#include "framework/services/attributeslot.h"
#include "framework/services/imessage.h"

namespace Quelmarsh
{

// A named bag of values ("Unload", "VolMount" with its "kRootPath" …) that objects
// hand to each other directly or through the messenger. The name is compared
// case-sensitively. Values are kept by name, one per name: a setter replaces the
// value of its name. Texts are copied. Raw pointers are never stored; neither is a
// transient value. A copy leaves out the values marked not to be copied.
class FMessage : public CmObject, public IMessage2, public IObjectMessage
{
public:
    QM_DECLARE_CM_CLASS(FMessage, CmObject)

    FMessage() = default;
    explicit FMessage(const char8* name);
    FMessage(const FMessage& other);
    FMessage& operator=(const FMessage&) = delete;
    ~FMessage() override;

    // Both message ids answer the IMessage2 view.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The name in the 8-bit binary string form (its bytes as they are, with their NUL),
    // the count of storable values (int32), then each of those values with its name.
    bool store(FArchive* archive) override;
    // The name is read in either string form (older files carry it as UTF-8 with the
    // marker). A count of 0 or less leaves the values as they were; otherwise they are replaced
    // by those read. A value that fails to read is skipped unless the stream failed
    // (-100) or the value's record size was wrong (-97), which end the read with false.
    bool restore(FArchive* archive) override;
    FMessage* clone() const override { return new FMessage(*this); }

    tresult setObject(const char8* name, CmObject* object, int32 kind) override;
    // An interface value gives its Cm object, when it is one. No reference added.
    CmObject* getObject(const char8* name) override;
    tresult setString8(const char8* name, const char8* text) override;
    // Null when absent or not text.
    const char8* getString8(const char8* name) override;
    tresult setString16(const char8* name, const char16* text) override;
    const char16* getString16(const char8* name) override;
    tresult setInterface(const char8* name, FUnknown* unknown) override;
    // An object or interface value, without a new reference.
    FUnknown* getInterface(const char8* name) override;
    bool isMessage(const char8* name) override;
    const char8* getMessageName() override { return messageName.text8(); }
    void setMessageName(const char8* newName) override { messageName.assign(newName); }
    tresult setInt(const char8* name, int64 value) override;
    tresult getInt(const char8* name, int64& value) override;
    tresult setFloat(const char8* name, double value) override;
    tresult getFloat(const char8* name, double& value) override;
    tresult setString(const char8* name, const char16* text) override { return setString16(name, text); }
    const char16* getString(const char8* name) override { return getString16(name); }

    // 0 when absent.
    int64 getInt(const char8* name);
    double getFloat(const char8* name);
    bool hasAttribute(const char8* name) const;
    bool removeAttribute(const char8* name);
    // Kept as a transient value: never stored.
    void setPointer(const char8* name, void* pointer);
    // Null when the value is anything but a raw pointer.
    void* getPointer(const char8* name) const;

    // The IMessage and IMessage2 ids create an empty message through the class factory.
    static MetaClass messageInterfaceRecord;
    static MetaClass message2InterfaceRecord;

private:
    String messageName;
    AttributeSlot::Slot attributes = nullptr;
};

} // namespace Quelmarsh
