#pragma once

#include "media/model/iattributewriteaccess.h"
#include "media/model/setupturn.h"
#include "media/model/varnholdprivateattributes.h"
#include "media/service/ivarnholdprivate.h"

#include <atomic>
#include <memory>

namespace Quelmarsh::QmMedia
{

// The gated way from the service's components to the facade. A scope lives on the
// stack: while it exists the facade's termination cannot begin (it holds
// VarnholdInstance::shutdownLock for reading), and each operation first asks the state
// machine whether the service may be used now, answering its refusal value (none,
// false, 0, an empty list) without touching the facade when not.
//
// Scopes may nest on one thread: new readers pass a writer that waits. A scope must
// never wait for the thread that runs the facade's terminate, which would stall it.
// The answers may be out of date right after they were given.
//
// Also the attribute access of the database layer. Reference counted to satisfy the
// interface, but never released to zero: the count starts at 1 and the scope ends
// with its block.
class VarnholdAccess final : public IAttributeWriteAccess
{
public:
    VarnholdAccess();
    ~VarnholdAccess();
    VarnholdAccess(const VarnholdAccess&) = delete;
    VarnholdAccess& operator=(const VarnholdAccess&) = delete;

    // Answers itself for the root id and both attribute-access ids.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    bool isAlive();
    bool isActive();
    // User content may be scanned for the request that holds the turn: alive and its
    // turn behind the factory set-up reached.
    bool readyToScanUser(SetUpTurn& turn);
    // Factory content may be scanned: alive and the clients' content set-up done.
    bool readyToScanFactory();

    void updateSplashText(const char16* text);
    bool getConfigFlag(const char8* key);
    // False, text untouched, when refused or not found.
    bool getConfigString(const char8* key, String& text);
    MediaService::SuppressScanningValue* getSuppressScanningValue();
    bool getScanUnknownFileTypes();
    // A guard over the attribute registry's lock that the caller owns, or null.
    std::unique_ptr<MediaService::IVarnholdPrivate::IGuard> getAttributeGuard(bool write);

    MediaService::MediaBase* getMediaBase();
    int32 getWriterQueueCount();
    MediaService::ScanStates* getScanStates();
    MediaService::FileSystemCache* getFileSystemCache();

    IMediumFactory* getMediaRegistry();
    FUnknown* getHostClasses();
    // False, text untouched, when refused.
    bool translate(const char16* text, String& translated);
    // The translation, or the text itself when refused.
    String translated(const char16* text);
    void scheduleContentUpdate(int32 flags);

    // The facade's attribute registry; a process-wide empty one when refused.
    VarnholdPrivateAttributes& getAttributes();
    IUserAttribute* getUserAttribute(const char8* attributeId);
    bool parseUserAttributeId(const char8* attributeId, UserAttributeDescription* description);
    IAttributeAccess* attributeAccess();
    IAttributeWriteAccess* attributeWriteAccess();

    // IAttributeAccess
    const char8* getAttributeGroup(const char8* attributeId) override;
    const char16* getGroupName(const char8* groupId) override;
    IAttributeRecord* lookupAttributeRecord(const char8* attributeId) override;

    // IAttributeWriteAccess
    bool defineGroup(const char8* groupId, const char16* displayName) override;
    bool groupTag(const char8* attributeId, const char8* groupId) override;
    bool addUserAttributeToList(IUserAttribute* attribute) override;
    bool addUserAttributeToDatabase(IUserAttribute* attribute) override;
    IUserAttribute* makeUserAttribute(const UserAttributeInfo& info) override;

private:
    std::atomic<uint32> references{1};
};

} // namespace Quelmarsh::QmMedia
