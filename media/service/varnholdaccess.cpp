/*
 * Gives callers guarded access to the media service facade. Each access object holds shutdownLock
 * for reading from construction to destruction, so whoever wants that lock for writing waits until
 * the object is gone. Most methods take the same path: ask the state whether this particular use
 * is allowed, get the facade through facadeIf, then forward the call or answer with false, null,
 * zero or an empty object. The permission differs from method to method, so one call succeeding
 * does not promise that another will.
 */
#include "media/service/varnholdaccess.h"

#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/model/iuserattribute.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia
{
namespace
{

IVarnholdState& state()
{
    return VarnholdState::instance();
}

// The facade when the state allows the use, else null. The facade may be gone even
// when allowed (a terminate that came before the set-up leaves the state alive).
MediaService::IVarnholdPrivate* facadeIf(bool allowed)
{
    // The permission is tested first, so a refused use never asks VarnholdInstance for the facade.
    // Callers must still test the result for null.
    return allowed ? VarnholdInstance::getPrivate() : nullptr;
}

// The refused add of a user attribute names it; the line has no line end.
void logRefusedAdd(const char8* operation, IUserAttribute* attribute)
{
    // Both the attribute and its id may be null, and "%s" needs a real string, so each case gets
    // its own text.
    const char8* id = !attribute ? "nullptr" : attribute->getId() ? attribute->getId() : "ID == nullptr";
    logPrintf(state().getLogWriter(), "VarnholdAccess::%s - %s - Error not allowed", operation, id);
}

} // namespace

// May block while the lock is held for writing. Keep access objects short-lived, since each one
// holds up a writer for its whole life.
VarnholdAccess::VarnholdAccess()
{
    VarnholdInstance::shutdownLock.readLock();
}

VarnholdAccess::~VarnholdAccess()
{
    VarnholdInstance::shutdownLock.readUnlock();
}

// All three ids answer the same pointer, converted to IAttributeWriteAccess. On success the caller
// receives a reference of its own to release; an unknown id sets the output to null.
tresult VarnholdAccess::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == FUnknown::iid || interfaceId == IAttributeAccess::iid ||
        interfaceId == IAttributeWriteAccess::iid)
    {
        *object = static_cast<IAttributeWriteAccess*>(this);
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

bool VarnholdAccess::isAlive()
{
    return state().isAlive();
}

bool VarnholdAccess::isActive()
{
    return state().isActive();
}

bool VarnholdAccess::readyToScanUser(SetUpTurn& turn)
{
    // The turn is asked only when the state is alive, because && stops at the first false; a dead
    // state leaves the turn as it was.
    return state().isAlive() && turn.reached(VarnholdState::instance().setUpProgress());
}

bool VarnholdAccess::readyToScanFactory()
{
    return state().isAlive() && state().isClientContentInitDone();
}

void VarnholdAccess::updateSplashText(const char16* text)
{
    if (auto* f = facadeIf(state().isAlive())) f->do_updateSplashText(text);
}

bool VarnholdAccess::getConfigFlag(const char8* key)
{
    auto* f = facadeIf(state().isAlive());
    // False can mean that the flag is off or that the facade could not be reached; the caller
    // cannot tell which.
    return f && f->getConfigFlag(key);
}

bool VarnholdAccess::getConfigString(const char8* key, String& text)
{
    auto* f = facadeIf(state().isAlive());
    return f && f->getConfigString(key, text);
}

MediaService::SuppressScanningValue* VarnholdAccess::getSuppressScanningValue()
{
    auto* f = facadeIf(state().isAlive());
    return f ? f->getSuppressScanningValue() : nullptr;
}

bool VarnholdAccess::getScanUnknownFileTypes()
{
    auto* f = facadeIf(state().isAlive());
    return f && f->getScanUnknownFileTypes();
}

std::unique_ptr<MediaService::IVarnholdPrivate::IGuard> VarnholdAccess::getAttributeGuard(bool write)
{
    auto* f = facadeIf(state().isAlive());
    // The result is null when the service is not alive, so a caller must test it before counting
    // on the guard.
    return f ? f->createGuard(write) : nullptr;
}

MediaService::MediaBase* VarnholdAccess::getMediaBase()
{
    auto* f = facadeIf(state().isMediaBaseAvailable());
    return f ? f->getMediaBase() : nullptr;
}

// Goes through getMediaBase and so inherits its permission test. Zero stands for an empty queue as
// well as for a media base that is not available.
int32 VarnholdAccess::getWriterQueueCount()
{
    MediaService::MediaBase* base = getMediaBase();
    return base ? base->writerQueueCount() : 0;
}

MediaService::ScanStates* VarnholdAccess::getScanStates()
{
    auto* f = facadeIf(state().isScanStatesAvailable());
    return f ? f->getScanStates() : nullptr;
}

MediaService::FileSystemCache* VarnholdAccess::getFileSystemCache()
{
    auto* f = facadeIf(state().isFileSystemCacheAvailable());
    return f ? f->getFileSystemCache() : nullptr;
}

IMediumFactory* VarnholdAccess::getMediaRegistry()
{
    auto* f = facadeIf(state().canUseHostServices());
    return f ? f->getMediaRegistry() : nullptr;
}

FUnknown* VarnholdAccess::getHostClasses()
{
    auto* f = facadeIf(state().canUseHostServices());
    return f ? f->getHostClasses() : nullptr;
}

// On false the output text is left untouched, which translated() relies on.
bool VarnholdAccess::translate(const char16* text, String& translated)
{
    auto* f = facadeIf(state().canUseHostServices());
    if (!f) return false;
    f->translate(text, translated);
    return true;
}

String VarnholdAccess::translated(const char16* text)
{
    // Starting from the source text means that a refused translation gives back the original
    // wording instead of an empty string.
    String result(text);
    translate(text, result);
    return result;
}

void VarnholdAccess::scheduleContentUpdate(int32 flags)
{
    if (auto* f = facadeIf(state().canUseHostServices())) f->do_scheduleContentUpdate(flags);
}

VarnholdPrivateAttributes& VarnholdAccess::getAttributes()
{
    // A reference cannot be null, so a refused read answers this one static object, shared by all
    // callers.
    static VarnholdPrivateAttributes empty;
    auto* f = facadeIf(state().canReadAttributes());
    return f ? *f->getAttributes() : empty;
}

IUserAttribute* VarnholdAccess::getUserAttribute(const char8* attributeId)
{
    auto* f = facadeIf(state().canGetUserAttribute());
    return f ? f->getUserAttribute(attributeId) : nullptr;
}

bool VarnholdAccess::parseUserAttributeId(const char8* attributeId, UserAttributeDescription* description)
{
    auto* f = facadeIf(state().canParseUserAttributeId());
    return f && f->parseUserAttributeId(attributeId, description);
}

// Hands out this object itself, without adding a reference, so the pointer must not outlive the
// access object. Only the state is asked here, not the facade: calls through the result make their
// own tests and can still come back empty.
IAttributeAccess* VarnholdAccess::attributeAccess()
{
    return state().canReadAttributes() ? this : nullptr;
}

IAttributeWriteAccess* VarnholdAccess::attributeWriteAccess()
{
    return state().canWriteAttributes() ? this : nullptr;
}

const char8* VarnholdAccess::getAttributeGroup(const char8* attributeId)
{
    auto* f = facadeIf(state().canGetAttributeGroup());
    return f ? f->getAttributeGroup(attributeId) : nullptr;
}

const char16* VarnholdAccess::getGroupName(const char8* groupId)
{
    auto* f = facadeIf(state().canGetGroupName());
    return f ? f->getGroupName(groupId) : nullptr;
}

IAttributeRecord* VarnholdAccess::lookupAttributeRecord(const char8* attributeId)
{
    auto* f = facadeIf(state().canLookupAttributeRecord());
    return f ? f->lookupAttributeRecord(attributeId) : nullptr;
}

// True says only that the call was passed on to the facade; it reports nothing about the outcome
// there.
bool VarnholdAccess::defineGroup(const char8* groupId, const char16* displayName)
{
    auto* f = facadeIf(state().canDefineGroup());
    if (!f) return false;
    f->do_defineGroup(groupId, displayName);
    return true;
}

bool VarnholdAccess::groupTag(const char8* attributeId, const char8* groupId)
{
    auto* f = facadeIf(state().canGroupTag());
    if (!f) return false;
    // The facade takes the group first, the reverse of this method's order. Both are plain char8
    // pointers, so the compiler would not notice a swap.
    f->do_groupTag(groupId, attributeId);
    return true;
}

bool VarnholdAccess::addUserAttributeToList(IUserAttribute* attribute)
{
    // The second argument is all that separates the two add methods at the facade: false here,
    // true for the database. Only a refusal is logged; a false from the facade itself is passed on
    // without a log line.
    if (auto* f = facadeIf(state().canAddUserAttributeToList()))
        return f->do_addUserAttribute(attribute, false);
    logRefusedAdd("addUserAttributeToList", attribute);
    return false;
}

bool VarnholdAccess::addUserAttributeToDatabase(IUserAttribute* attribute)
{
    if (auto* f = facadeIf(state().canAddUserAttributeToDatabase()))
        return f->do_addUserAttribute(attribute, true);
    logRefusedAdd("addUserAttributeToDatabase", attribute);
    return false;
}

IUserAttribute* VarnholdAccess::makeUserAttribute(const UserAttributeInfo& info)
{
    auto* f = facadeIf(state().canMakeUserAttribute());
    return f ? f->makeUserAttribute(info) : nullptr;
}

} // namespace Quelmarsh::QmMedia
