/*
 * Forwards the facade's calls about folders, media and database partitions to the scan states, the
 * set of databases, the file system cache and the observer of the disk. Each call looks its parts
 * up anew, and paths that come in as interfaces are turned into native ones where a part needs
 * them. Where partitions or stored scan states change, scanning of the path is stopped first and
 * the states follow afterwards. Requests for values are copied for the length of the call and
 * released by the method that copied them.
 */
#include "media/service/varnholdprivate.h"

#include "base/stringobject.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "media/content/documents/medialistparser.h"
#include "media/content/manager/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/model/browsestates.h"
#include "media/model/imediareceiver.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanstates.h"
#include "media/service/scanstatessteps.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdstate.h"

// The facade's operations on scan states, databases and the file-system observer. Each
// answers its neutral value (null, false, kExcluded, 1 for the partitions, or nothing)
// when the part it needs does not exist, and never makes that part.
namespace Quelmarsh::QmMedia
{
namespace
{

using MediaService::nativePathOf;

// Values of a typed collection go to the caller's value list.
class ValueListReceiver final : public MediaService::IValueReceiver
{
public:
    // The list is kept as a plain pointer without a reference, so it must outlive this receiver;
    // collectValues sees to that by holding it in an IPtr declared earlier.
    explicit ValueListReceiver(ITList<FVariant>* values) : values(values) {}
    void addValue(const FVariant& value) override { values->add(value); }

private:
    ITList<FVariant>* values;
};

} // namespace

bool VarnholdPrivate::isFactorySetupDone()
{
    return VarnholdState::instance().isFactorySetupDone();
}

// False has two meanings: the scan states are past their initial phase, or there are none yet.
bool VarnholdPrivate::initialState()
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    return states && states->isInitial();
}

// Without scan states the answer is kExcluded and partiallyExcluded is not written, so a caller
// that reads the flag must set it beforehand.
ScanState VarnholdPrivate::getScanState(IPath* path, bool* partiallyExcluded)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    if (!states) return kExcluded;
    return static_cast<ScanState>(states->getScanState(path, partiallyExcluded));
}

// Starts the watch on a folder and then passes it to the scan states, raising two of the flags
// when changes may have been missed. Example: a completely scanned folder that no watch followed,
// called with forceRescan and quickRescan false, is included with both true. If it was followed,
// or is not completely scanned, the caller's flags go on unchanged.
void VarnholdPrivate::include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan,
                              bool quickRescan, bool contentUpdate)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    IPtr<FNPath> native = nativePathOf(path);
    if (!states || !native) return;
    // Archive contents do not change on disk.
    bool followed = true;
    // For a path inside an archive followed stays true, so no comparison with the disk is forced
    // and no watch is asked for.
    if (!FArchiveManager::isArchivePath(native))
    {
        auto observer = heldFileSysObserver(false);
        // Asked before watchPath below, because the question is whether changes up to now were
        // seen; once the new watch stands, the answer would no longer tell of that gap. Without an
        // observer nothing was followed.
        followed = observer && observer->watchesForOwnReaction(native);
        if (observer) observer->watchPath(native->asInterface());
    }
    // Nothing told the databases of changes made while no watch followed the folder
    // (before this server ran, or after a watch ended): a scanned folder is compared with
    // the disk by its folders' modification dates, which change when entries come and go.
    const bool compare = !followed && !forceRescan && states->getScanState(path, nullptr) == kCompletelyScanned;
    // Both flags are raised together: forceRescan makes a folder that counts as completely scanned
    // be visited again, and quickRescan asks for the comparison by dates.
    states->include(path, forceRescan || compare, urgent, synchronous, factoryScan, quickRescan || compare,
                    contentUpdate);
}

// Touches the scan states alone; the watch that include starts and exclude ends stays as it is.
void VarnholdPrivate::remove(IPath* path, bool removeFromDatabase, bool forRescan)
{
    if (IPtr<MediaService::ScanStates> states = existingScanStates())
        states->remove(path, removeFromDatabase, forRescan);
}

// The counterpart of include: the watch ends first, then the scan states drop the path. A path
// that has no native form changes neither.
void VarnholdPrivate::exclude(IPath* path, bool removeFromDatabase, bool stopScanning)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    IPtr<FNPath> native = nativePathOf(path);
    if (!states || !native) return;
    // The same test as in include, which starts no watch for archive paths, so there is none to
    // end here.
    if (!FArchiveManager::isArchivePath(native))
        if (auto observer = heldFileSysObserver(false)) observer->unWatchPath(native->asInterface());
    states->exclude(path, removeFromDatabase, stopScanning);
}

void VarnholdPrivate::neverShow(IPath* path)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    // The native path serves only as a test that the path can be converted; the scan states get
    // the caller's path itself.
    if (states && nativePathOf(path)) states->neverShow(path);
}

void VarnholdPrivate::neverHide(IPath* path)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    if (states && nativePathOf(path)) states->neverHide(path);
}

ScanState VarnholdPrivate::getCombinedScanState(ITConstList<IPath>* paths)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    if (!states) return kExcluded;
    return static_cast<ScanState>(states->getCombinedScanState(paths));
}

ScanStateStat VarnholdPrivate::getScanStateStat(ITConstList<IPath>* paths)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    return states ? states->getScanStateStat(paths) : ScanStateStat{};
}

bool VarnholdPrivate::isBrowseable(IPath* path, uint32 flags)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    return states && states->isBrowsable(path, static_cast<int32>(flags));
}

// Answers even before scan states exist, by asking a BrowseStates made for this one question.
bool VarnholdPrivate::supportsScanning(IPath* path)
{
    // The test needs no scan states of its own.
    if (IPtr<MediaService::ScanStates> states = existingScanStates()) return states->supportsScanning(path);
    IPtr<FNPath> native = nativePathOf(path);
    // The temporary object is released at the end of this statement, after its answer has been
    // taken. A path without a native form gives false before it is made.
    return native && owned(new MediaService::BrowseStates)->supportsScanningPath(native->asInterface());
}

void VarnholdPrivate::updateScanStatesFromDatabase(IPath* path)
{
    if (!VarnholdState::instance().isActive()) return;
    MediaService::FileSystemCache* cache = existingFileSystemCache();
    if (!cache) return;
    // Stopped first, so that a scan still running on the path does not set states while they are
    // being replaced by those from the database.
    cache->stopScanning(path);
    cache->updateScanStatesFromDatabase(path);
}

// Needs both the databases and the cache, even for a request that only the cache handles.
void VarnholdPrivate::triggerScanning(const ScanRequest& request)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    MediaService::FileSystemCache* cache = existingFileSystemCache();
    if (!base || !cache) return;
    // Without synchronousScan the request is handed to the cache and the call returns; otherwise
    // both steps below have returned before the caller goes on.
    if (!request.synchronousScan)
    {
        cache->triggerScanning(request);
        return;
    }
    // The lookup in the databases comes before the scan of the disk, both with the same request.
    base->lookupChilds(request);
    cache->scanPaths(request);
}

void VarnholdPrivate::triggerLookupAndScan(const ScanRequest& request, int64, int64)
{
    // The cache's lookup takes no caller values: the two are not used further.
    if (MediaService::FileSystemCache* cache = existingFileSystemCache())
        cache->triggerLookupAndScan(request);
}

void VarnholdPrivate::addClient(uint64 clientKey)
{
    // All clients added here share one label; the key alone tells them apart, and removeClient
    // needs the same key.
    if (MediaService::FileSystemCache* cache = existingFileSystemCache())
        cache->addClient(clientKey, "default");
}

void VarnholdPrivate::removeClient(uint64 clientKey)
{
    if (MediaService::FileSystemCache* cache = existingFileSystemCache()) cache->removeClient(clientKey);
}

IFileSysMonitor* VarnholdPrivate::getFileSysObserver()
{
    // The pointer carries no reference of its own: the process holds the observer
    // until the termination.
    return heldFileSysObserver(true).get();
}

IBStream* VarnholdPrivate::getScanStateList()
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    return states ? states->getScanStateList() : nullptr;
}

IMedium* VarnholdPrivate::lookupMedium(IPath* path)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    IPtr<FNPath> native = nativePathOf(path);
    if (!base || !native) return nullptr;
    return base->lookupMedium(native);
}

// The databases report success as 0, which becomes true here. A null medium gives false before
// they are asked.
bool VarnholdPrivate::updateMedium(IMedium* medium)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    // Reported, so that the other clients hear of the edit.
    return base && medium && base->updateMedium(medium, true) == 0;
}

void VarnholdPrivate::upgradeDatabase()
{
    if (IPtr<MediaService::MediaBase> base = existingMediaBase()) base->upgradeLocalDatabase();
}

bool VarnholdPrivate::externalDatabaseMounted(IPath* path)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    IPtr<FNPath> native = nativePathOf(path);
    return base && native && base->isPartitionMounted(native);
}

// Asks the class and not the open set of databases, so it can answer true while
// externalDatabaseMounted answers false because no set exists yet.
bool VarnholdPrivate::externalDatabaseExist(IPath* path)
{
    IPtr<FNPath> native = nativePathOf(path);
    return native && MediaService::MediaBase::volumeDatabaseExists(native);
}

// Moves the media first and excludes the path afterwards. An excluded path is left alone, since
// the service does not scan it.
void VarnholdPrivate::moveToOfflineDatabase(IPath* path)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    IPtr<FNPath> native = nativePathOf(path);
    if (!states || !base || !native || states->getScanState(path) == kExcluded) return;
    base->moveToOfflineDatabase(native);
    // The first false keeps the entries in the database: they have just been moved and must not be
    // deleted by the exclusion.
    states->exclude(path, false, false);
}

// Collects the values of one attribute into the receiver, which must also offer ITList<FVariant>;
// if it does not, the answer is false and no database is asked. The list is filled before the call
// returns.
bool VarnholdPrivate::collectValues(const char8* attributeId, ITConstList<IPath>* paths, IFilter* filter,
                                    bool firstSwitch, IMediaReceiver* receiver, FUnknown* furtherRequest,
                                    bool secondSwitch)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    IPtr<ITList<FVariant>> values = owned(queryInterfaceOf<ITList<FVariant>>(receiver));
    if (!base || !values) return false;
    // Held here until the end of the method, because source takes only the plain pointer.
    auto attribute = owned(new StringObject);
    attribute->setText8(attributeId ? attributeId : "");
    CollectRequest source;
    source.attribute = attribute.get();
    source.pathList = paths;
    source.filter = filter;
    // The request's receiver field carries furtherRequest; the values themselves arrive through
    // delivery below.
    source.receiver = furtherRequest;
    source.firstOption = firstSwitch ? 1 : 0;
    source.thirdOption = secondSwitch ? 1 : 0;
    CollectRequest request;
    CollectRequest::copy(request, source); // holds its own references while it runs
    // Lives on the stack, so it serves only while this call runs.
    ValueListReceiver delivery(values);
    const bool delivered = base->collectValues(request, &delivery) == 0;
    // Gives back the references that copy took, whether or not the collection succeeded; a return
    // placed between the two would leak them.
    request.release();
    return delivered;
}

bool VarnholdPrivate::reachedSetUpTurn(SetUpTurn& turn)
{
    // The access scope is a temporary that ends with this statement, so it is not held while the
    // caller acts on the answer.
    return VarnholdAccess().readyToScanUser(turn);
}

// The caller's request is copied as in collectValues, so the references are held for this call and
// released before it returns; the results go to the attribute list and not to a value list.
bool VarnholdPrivate::collectValuesRaw(const CollectRequest& source, IAttributes* receiver)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!base) return false;
    CollectRequest request;
    CollectRequest::copy(request, source);
    const bool accepted = base->collectValuesRaw(request, receiver) == 0;
    request.release();
    return accepted;
}

void VarnholdPrivate::triggerCollectValues(const CollectRequest& request)
{
    MediaService::FileSystemCache* cache = existingFileSystemCache();
    // The cache does the work; the databases are only checked to exist, so that no request is
    // queued without them.
    if (existingMediaBase() && cache) cache->triggerCollectValues(request);
}

bool VarnholdPrivate::addAttributeToDatabase(IAttributeRecord* record)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    return base && base->addAttributeToMediaTables(record);
}

// The steps depend on their order: scanning stops, the database is made, its scan states are
// loaded if wanted, and only then is the facade added as observer and the columns are written. The
// cache may be missing, in which case the first and third steps are skipped.
tresult VarnholdPrivate::createDatabasePartition(IPath* path, bool loadScanStates)
{
    IPtr<FNPath> root = nativePathOf(path);
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!VarnholdState::instance().isActive() || !root || !base) return kResultFalse;
    MediaService::FileSystemCache* cache = existingFileSystemCache();
    if (cache) cache->stopScanning(path);
    // Any result other than 0 goes back to the caller as it is, before scan states, observers or
    // columns are touched.
    if (const int32 result = base->createDatabasePartition(root, false); result != 0) return result;
    if (loadScanStates && cache) cache->updateScanStatesFromDatabase(path);
    // The new database takes the facade as observer and the user attributes' columns.
    base->addObserver(static_cast<MediaService::IDataBaseObserver*>(this));
    // Runs over all open databases, not just the new one.
    addUserAttributeColumns();
    return kResultOk;
}

// Example: result 0 with transfer false excludes the path from the scan states; result 0 with
// transfer true, or a failed removal, leaves its state as it was.
tresult VarnholdPrivate::removeDatabasePartition(IPath* path, bool transfer, bool deleteFiles)
{
    IPtr<FNPath> root = nativePathOf(path);
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!VarnholdState::instance().isActive() || !root || !base) return kResultFalse;
    if (MediaService::FileSystemCache* cache = existingFileSystemCache()) cache->stopScanning(path);
    const int32 result = base->removeDatabasePartition(root, transfer, deleteFiles);
    // Without the transfer its media are gone from the service: it is no longer scanned.
    if (result == 0 && !transfer)
        if (IPtr<MediaService::ScanStates> states = existingScanStates()) states->exclude(path, false, true);
    return result;
}

// Works in place: the text is copied, converted to UTF-8 (code page 65001), quoted and written
// back to the caller's object. Null is ignored.
void VarnholdPrivate::escapeQuotes(IString* text)
{
    if (!text) return;
    String quoted(text);
    quoted.toMultiByte(65001);
    MediaService::MediaDataBase::quoteSqlText(quoted);
    text->setText8(quoted.text8());
}

ITList<IMedium>* VarnholdPrivate::loadResultList(IBStream* document)
{
    if (!document) return nullptr;
    // Declared before the parser, so it is destroyed after it: the access scope covers the whole
    // parse and the attribute access handed to the parser.
    VarnholdAccess access;
    MediaListParser parser(document, access.attributeWriteAccess());
    return parser.parse();
}

void VarnholdPrivate::registerArchive(IPath* archivePath)
{
    // The archive keeps the kind its path has: as a folder, a pack file would not open.
    IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(archivePath));
    // Stays null when the path offers no IPath2 or cannot be converted; owned then takes over the
    // reference without adding one.
    FNPath* converted = nullptr;
    if (full) FNPath::fromInterface(converted, full.get());
    IPtr<FNPath> native = owned(converted);
    if (!native) return;
    auto content = owned(Content::create(native));
    if (!content) return;
    FArchiveManager::instance()->registerArchive(content->getPack(), content->scheme(),
                                                 contentIdText(*content));
    // The content object is kept in the facade's list, so it lives on after this call while the
    // archive manager works with its pack. The lock covers only the list, not the registration
    // above.
    std::lock_guard guard(registeredArchivesLock);
    registeredArchives.push_back(IPtr<FObject>(content.get()));
}

} // namespace Quelmarsh::QmMedia
