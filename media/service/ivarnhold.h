#pragma once

#include "base/funknown.h"
#include "media/model/itlist.h"
#include "media/service/scanstate.h"
#include "media/service/varnholdrecords.h"

namespace Quelmarsh
{
class IBStream;
class IPath;
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IAttributeRecord;
class IFileSysMonitor;
class IFilter;
class IMediaReceiver;
class IMedium;
class IUserAttribute;
class IVarnholdObserver;
struct ScanRequest;

// The media library as host applications see it. A fixed contract between
// deliverables: the server's and the client module's facades implement exactly these
// operations in this order, and hosts call them by position. Paths are IPath objects,
// path lists ITConstList<IPath>; what a call answers with a reference says so.
class IVarnhold : public FUnknown
{
public:
    static constexpr FUID iid{0xE6A76597, 0x244A47FB, 0xAE570FFF, 0x3EBE0B6B};

    // Observers and the course of the service.
    virtual void addObserver(IVarnholdObserver* observer, const char8* name) = 0;
    virtual void removeObserver(IVarnholdObserver* observer) = 0;
    virtual void onContentInitStart() = 0;
    virtual void onContentInitEnd() = 0;
    virtual void terminate(bool startupInterrupted) = 0;

    // User attributes and attribute records.
    virtual bool parseUserAttributeId(const char8* attributeId, UserAttributeDescription* description) = 0;
    // A new attribute with a unique id, owned by the caller; or none.
    virtual IUserAttribute* prepareNewUserAttribute(const UserAttributeDescription& description) = 0;
    virtual bool addUserAttribute(IUserAttribute* attribute) = 0;
    virtual void removeUserAttribute(const char8* attributeId) = 0;
    // Owned by the service.
    virtual IUserAttribute* getUserAttribute(const char8* attributeId) = 0;
    virtual IAttributeRecord* lookupAttributeRecord(const char8* attributeId) = 0;
    virtual bool renameAttribute(IAttributeRecord* record, const char16* displayName) = 0;

    // The commit queue. The position is the identity (the address) of a medium: the
    // queued medium at or after it.
    virtual IMedium* getMediumFromQueue(uint64 position) = 0;
    virtual void scheduleCommit(IMedium* medium) = 0;
    // Waits until the queue is drained.
    virtual bool finishCommit(bool forceShutdown) = 0;

    // Scan states.
    virtual bool isFactorySetupDone() = 0;
    virtual bool initialState() = 0;
    virtual ScanState getScanState(IPath* path, bool* partiallyExcluded) = 0;
    virtual void include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan,
                         bool quickRescan, bool contentUpdate) = 0;
    virtual void remove(IPath* path, bool removeFromDatabase, bool forRescan) = 0;
    virtual void exclude(IPath* path, bool removeFromDatabase, bool stopScanning) = 0;
    virtual void neverShow(IPath* path) = 0;
    virtual void neverHide(IPath* path) = 0;
    // The state of the paths and everything below them.
    virtual ScanState getCombinedScanState(ITConstList<IPath>* paths) = 0;
    virtual ScanStateStat getScanStateStat(ITConstList<IPath>* paths) = 0;
    virtual bool isBrowseable(IPath* path, uint32 flags) = 0;
    virtual bool supportsScanning(IPath* path) = 0;

    // Databases.
    virtual IMedium* lookupMedium(IPath* path) = 0;
    // Queues the medium's attributes for its database.
    virtual bool updateMedium(IMedium* medium) = 0;
    virtual void upgradeDatabase() = 0;
    virtual bool externalDatabaseMounted(IPath* path) = 0;
    virtual bool externalDatabaseExist(IPath* path) = 0;
    virtual void moveToOfflineDatabase(IPath* path) = 0;
    // The distinct values of an attribute, delivered to the receiver.
    virtual bool collectValues(const char8* attributeId, ITConstList<IPath>* paths, IFilter* filter,
                               bool firstSwitch, IMediaReceiver* receiver, FUnknown* furtherRequest,
                               bool secondSwitch) = 0;
    virtual tresult createDatabasePartition(IPath* path, bool loadScanStates) = 0;
    virtual tresult removeDatabasePartition(IPath* path, bool transfer, bool deleteFiles) = 0;

    // Content, clients and queries.
    virtual void importMetaData(const LibraryImportRecord& library) = 0;
    virtual IFileSysMonitor* getFileSysObserver() = 0;
    virtual void addClient(uint64 clientKey) = 0;
    virtual void removeClient(uint64 clientKey) = 0;
    virtual void updateScanStatesFromDatabase(IPath* path) = 0;
    virtual void triggerScanning(const ScanRequest& request) = 0;
    // The two values go through to the lookup unchanged.
    virtual void triggerLookupAndScan(const ScanRequest& request, int64 first, int64 second) = 0;
    // Replaces the text by its SQL-quoted form.
    virtual void escapeQuotes(IString* text) = 0;
    // The media of a media-list document, or none.
    virtual ITList<IMedium>* loadResultList(IBStream* document) = 0;

protected:
    ~IVarnhold() = default;
};

} // namespace Quelmarsh::QmMedia
