#pragma once

#include "base/ftypes.h"
#include "media/service/varnholdrecords.h"

#include <memory>

namespace Quelmarsh
{
class FUnknown;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IAttributeRecord;
class IMediumFactory;
class IUserAttribute;
class VarnholdPrivateAttributes;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class FileSystemCache;
class MediaBase;
class ScanStates;
class SuppressScanningValue;

// The media service's inner interface for its own parts, reached only through the
// process-wide accessor: not an FUnknown and never reference counted.
class IVarnholdPrivate
{
public:
    // Holds the attribute registry's lock, shared or exclusive, until it is destroyed.
    class IGuard
    {
    public:
        virtual ~IGuard() = default;
    };

    virtual void do_updateSplashText(const char16* status) = 0;
    // A configuration switch; without a key, whether a configuration is set at all.
    virtual bool getConfigFlag(const char8* key) = 0;
    virtual bool getConfigString(const char8* key, String& value) = 0;
    // The observable count of setSuppressScanningWhenNoClient.
    virtual SuppressScanningValue* getSuppressScanningValue() = 0;
    // The service's parts, each made on first use.
    virtual MediaBase* getMediaBase() = 0;
    virtual ScanStates* getScanStates() = 0;
    virtual FileSystemCache* getFileSystemCache() = 0;
    virtual IMediumFactory* getMediaRegistry() = 0;
    virtual FUnknown* getHostClasses() = 0;
    virtual bool getScanUnknownFileTypes() = 0;
    virtual void translate(const char16* text, String& translated) = 0;
    virtual VarnholdPrivateAttributes* getAttributes() = 0;
    virtual IAttributeRecord* lookupAttributeRecord(const char8* attributeId) = 0;
    // The group of an attribute, "Various" when it has none.
    virtual const char8* getAttributeGroup(const char8* attributeId) = 0;
    virtual const char16* getGroupName(const char8* groupId) = 0;
    // Removed attributes included.
    virtual IUserAttribute* getUserAttribute(const char8* attributeId) = 0;
    virtual bool parseUserAttributeId(const char8* attributeId, UserAttributeDescription* description) = 0;
    virtual bool do_addUserAttribute(IUserAttribute* attribute, bool addToDatabase) = 0;
    virtual IUserAttribute* makeUserAttribute(const UserAttributeDescription& description) = 0;
    virtual void do_groupTag(const char8* groupId, const char8* attributeId) = 0;
    virtual void do_defineGroup(const char8* groupId, const char16* displayName) = 0;
    // ContentUpdate bits.
    virtual void do_scheduleContentUpdate(int32 flags) = 0;
    virtual void requestPostPatcherTasks() = 0;
    // Shared for reading, exclusive for writing.
    virtual std::unique_ptr<IGuard> createGuard(bool write) = 0;

protected:
    ~IVarnholdPrivate() = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
