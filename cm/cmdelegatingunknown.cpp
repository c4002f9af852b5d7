/*
 * Wraps an object known only as FUnknown so that it can be compared and stored like a Cm object.
 * Interface queries go straight to the inner object. Storing writes its class id and the attribute
 * list it fills through IAttributePersistence; restoring reads the id, has the component creator
 * make a new inner object and gives it the list. The creator is shared by all wrappers and must be
 * set before restoring, since the default one makes nothing.
 */
#include "cm/cmdelegatingunknown.h"

#include "base/iattributepersistence.h"
#include "cm/cminstanceowner.h"
#include "cm/cmuid.h"
#include "framework/streams/archives/fattributes.h"

namespace Quelmarsh
{

namespace
{

// The pointer an object answers for FUnknown, which is the same for all its faces.
const void* identityOf(FUnknown* unknown)
{
    void* identity = nullptr;
    if (unknown->queryInterface(FUnknown::iid, &identity) != kResultOk || !identity) return unknown;
    // Released at once: the pointer serves only for comparison, while the caller's own reference
    // keeps the object alive.
    static_cast<FUnknown*>(identity)->release();
    return identity;
}

FUnknown* createNothing(const FUID&)
{
    return nullptr;
}

CmDelegatingUnknown::ComponentCreator componentCreator = &createNothing;

// The persistence face of an object, with the reference the query added; or null.
IAttributePersistence* persistenceOf(FUnknown* unknown)
{
    return unknown ? queryInterfaceOf<IAttributePersistence>(unknown) : nullptr;
}

} // namespace

void CmDelegatingUnknown::setComponentCreator(ComponentCreator creator)
{
    // Null brings back the default, so makeInner can call the creator without a test.
    componentCreator = creator ? creator : &createNothing;
}

MetaClass CmDelegatingUnknown::metaClassRecord("CmDelegatingUnknown", &createCmObject<CmDelegatingUnknown>,
                                               nullptr, &CmObject::metaClassRecord);

CmDelegatingUnknown::CmDelegatingUnknown(FUnknown* inner, CmInstanceOwner* owner) : inner(inner), owner(owner)
{
    // The wrapper holds a reference to the inner object but adds none to the owner, which must
    // therefore outlive it.
    if (inner) inner->addRef();
}

CmDelegatingUnknown::~CmDelegatingUnknown()
{
    if (inner) inner->release();
    // Told last, when the inner object is already released; the owner must use the pointer only to
    // identify the wrapper.
    if (owner) owner->instanceEnded(this);
}

tresult CmDelegatingUnknown::queryInterface(const FUID& interfaceId, void** object)
{
    // A query for FUnknown is forwarded too, so the caller gets the inner object's identity and
    // not the wrapper's.
    if (inner) return inner->queryInterface(interfaceId, object);
    *object = nullptr;
    return kNoInterface;
}

bool CmDelegatingUnknown::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isTypeOf("CmDelegatingUnknown", true)) return false;
    FUnknown* otherInner = static_cast<const CmDelegatingUnknown*>(other)->inner;
    // Two different wrappers without an inner object are not equal.
    return inner && otherInner && identityOf(inner) == identityOf(otherInner);
}

FAttributes* CmDelegatingUnknown::writeInnerState(CmUID& classId) const
{
    IAttributePersistence* persistence = persistenceOf(inner);
    if (!persistence) return nullptr;
    auto* state = new FAttributes;
    // Both the state and the class id are needed to restore, so if either fails the list is
    // dropped. On success the caller owns the list.
    if (persistence->writeState(state->asInterface()) != kResultOk ||
        persistence->getClassID(classId.bytes()) != kResultOk)
    {
        state->release();
        state = nullptr;
    }
    persistence->release();
    return state;
}

IAttributePersistence* CmDelegatingUnknown::makeInner(const CmUID& classId)
{
    // The old inner object goes first, so a restore that fails later does not bring it back. The
    // creator's reference becomes the wrapper's own; the returned interface carries another, which
    // the caller releases.
    if (inner) inner->release();
    inner = componentCreator(classId);
    return persistenceOf(inner);
}

bool CmDelegatingUnknown::store(FArchive* archive)
{
    CmUID classId;
    FAttributes* state = archive ? writeInnerState(classId) : nullptr;
    if (!state) return false;
    bool stored = classId.store(archive) && state->saveBinary(archive);
    state->release();
    return stored;
}

bool CmDelegatingUnknown::restore(FArchive* archive)
{
    if (!archive) return false;
    CmUID classId;
    classId.restore(archive);
    IAttributePersistence* persistence = makeInner(classId);
    // The stored list is read in any case, so that the archive goes on behind it.
    auto* state = new FAttributes;
    // loadBinary must stay first in this chain, or a missing persistence interface would skip the
    // reading.
    bool restored = state->loadBinary(archive) && persistence &&
                    persistence->readState(state->asInterface()) == kResultOk;
    state->release();
    if (persistence) persistence->release();
    return restored;
}

bool CmDelegatingUnknown::storeAttributes(FAttributes* attributes)
{
    CmUID classId;
    FAttributes* state = attributes ? writeInnerState(classId) : nullptr;
    if (!state) return false;
    classId.storeAttributes(attributes);
    // Not released here, unlike in store: kOwned hands the reference over with the list.
    return attributes->storeObjectValue("ObjData", state, FAttributes::kOwned);
}

bool CmDelegatingUnknown::restoreAttributes(FAttributes* attributes)
{
    CmUID classId;
    // Returns before makeInner, so without a readable class id the present inner object stays.
    if (!attributes || !classId.restoreAttributes(attributes)) return false;
    IAttributePersistence* persistence = makeInner(classId);
    FAttributes* state = attributes->getAttributes("ObjData");
    bool restored = persistence && state && persistence->readState(state->asInterface()) == kResultOk;
    if (persistence) persistence->release();
    return restored;
}

} // namespace Quelmarsh
