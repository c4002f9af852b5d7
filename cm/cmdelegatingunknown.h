#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmInstanceOwner;
class CmUID;
class IAttributePersistence;

// Makes a foreign interface object usable where a Cm object is expected: it holds one
// reference to the object and answers every interface query with the object's own
// answer (an empty wrapper answers none). Its own life is counted apart from the
// object's; when it ends it releases the object and then tells its owner, if any.
// Two wrappers are equal when they wrap the same object (by FUnknown identity),
// whoever their owners are. A wrapper cannot be cloned.
//
// A wrapper persists an object that offers IAttributePersistence: its class id (as a
// CmUID) and the attribute list the object writes of itself, in the binary archive
// as the CmUID followed by the list's binary form, in an attribute list under "GUID"
// and "ObjData". Restoring makes a new object of the stored class id through the
// component creator and lets it read the list; a class that cannot be made leaves the
// wrapper empty and answers false (the binary form is still read past).
class CmDelegatingUnknown : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmDelegatingUnknown, CmObject)

    // Makes a component of a class id with one reference, or null.
    using ComponentCreator = FUnknown* (*)(const FUID& classId);
    // The component registry installs its creator here; until then (and after null is
    // set) nothing can be created.
    static void setComponentCreator(ComponentCreator creator);

    // Adds a reference to the inner object; the owner is not counted.
    explicit CmDelegatingUnknown(FUnknown* inner = nullptr, CmInstanceOwner* owner = nullptr);
    ~CmDelegatingUnknown() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;

    bool isEqual(const CmObject* other) const override;
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    CmObject* clone() const override { return nullptr; }

    // No reference added.
    FUnknown* getInner() const { return inner; }
    CmInstanceOwner* getOwner() const { return owner; }

private:
    // The class id and the list the inner object writes of itself; the caller
    // releases the list. Null when there is nothing to write.
    FAttributes* writeInnerState(CmUID& classId) const;
    // Replaces the inner object by a new one of the class; its persistence face or null.
    IAttributePersistence* makeInner(const CmUID& classId);

    FUnknown* inner;
    CmInstanceOwner* owner;
};

} // namespace Quelmarsh
