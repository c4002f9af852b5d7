// What each trigger of the file-system cache queues where.
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/model/imediareceiver.h"
#include "media/service/scanning/collectworkbase.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/mediaregistrybusy.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/scanworks.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Null lists and null entries are skipped, so callers need not check for either; the function may
// then run fewer than size() times.
template <class Function>
void forEachPath(ITList<IPath>* paths, Function&& function)
{
    if (!paths) return;
    for (int32 i = 0; i < paths->size(); ++i)
        if (IPath* path = paths->at(i)) function(path);
}

// Without a file system or a native path the answer is false, which sends the path to the database
// lookup in lookupAndScan and not to the direct read.
bool isOnRemovableVolume(IPath* path)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    IPtr<FNPath> native = owned(FNPath::newFromUtf8(pathTextUtf8(path)));
    if (!fileSystem || !native) return false;
    const int32 kind = fileSystem->getVolumeKind(native.get());
    return kind == NativeVolumes::kRemovable || kind == NativeVolumes::kCompactDisc;
}

} // namespace

// Returns false for a null thread before an item is made, so callers can pass an empty slot;
// otherwise the result is addWork's answer.
template <class Item>
bool FileSystemCache::queueScanItem(ScanWorkerThread* thread, const ScanRequest& request)
{
    if (!thread) return false;
    auto* item = new Item(request);
    item->setLogWriter(logWriter);
    return thread->addWork(item);
}

SharedWorker<ScanWorkerThread>::Pin FileSystemCache::lookupThreadOf(ClientEntry& entry)
{
    return entry.lookupThread.getOrMake([this]
                                        { return new ScanWorkerThread("VH Lookup & Scan", logWriter); });
}

// Picks one of three shared threads; the factory scan wins over urgent when both are set. The
// request is dropped, with no result to the caller, if it has no path list, the thread is missing,
// access is inactive or the registry's busy value is above 0.
void FileSystemCache::triggerScanning(const ScanRequest& request)
{
    IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
    if (!paths) return;
    SharedWorker<ScanWorkerThread>& slot = request.nonInterruptibleFactoryScan ? factoryScanner
                                           : request.urgent                    ? urgentScanner
                                                                               : scanner;
    auto thread = slot.get();
    if (!thread) return;
    IMediumFactory* registry = nullptr;
    {
        VarnholdAccess access;
        if (!access.isActive()) return;
        registry = access.getMediaRegistry();
    }
    if (registryBusyValue(registry) > 0)
    {
        logPrintf(logWriter, "FileSystemCache::triggerScanning - ERROR:\n");
        return;
    }

    std::string label = request.urgent ? "URGENT" : "";
    // With both flags set the label is "URGENT FactoryScan"; the factory flag alone gives no
    // leading space.
    if (request.nonInterruptibleFactoryScan) label += label.empty() ? "FactoryScan" : " FactoryScan";
    if (paths->size() == 0)
        logPrintf(logWriter, "FileSystemCache::triggerScanning (%s) EMPTY PATHLIST\n", label.c_str());
    forEachPath(paths.get(),
                [&](IPath* path)
                {
                    logPrintf(logWriter, "FileSystemCache::triggerScanning (%s) %d/%d: [%s]\n", label.c_str(),
                              1, static_cast<int>(paths->size()), pathTextUtf8(path).c_str());
                });

    // A new scan replaces the older ordinary scans of the same place.
    if (request.index < 0 && !request.urgent)
        if (auto ordinary = scanner.get())
            forEachPath(paths.get(),
                        [&](IPath* path)
                        {
                            // Paths covered by a factory scan, answer 1, keep their work. This has
                            // to run before the new item is queued, because the item may go to
                            // this same thread and would be cancelled with the older ones.
                            if (ordinary->isCoveredByFactoryScan(path) != 1) ordinary->cancelWorkOn(path);
                        });

    queueScanItem<FileSysScanWork>(thread.get(), request);

    if (request.nonInterruptibleFactoryScan && !request.isQueuedAsFactoryScan())
        forEachPath(paths.get(), [this](IPath* path) { notifyFactoryScanTriggered(path); });
}

// Runs a synchronous request in the calling thread. The rest become LookupAndScanWork items, on
// the ordinary scanner for factory scans and on the client's own lookup thread otherwise. A
// request whose receiver does not offer IMediaReceiver is ignored.
void FileSystemCache::triggerLookupAndScan(const ScanRequest& request)
{
    IPtr<IMediaReceiver> receiver = owned(queryInterfaceOf<IMediaReceiver>(request.receiver));
    if (!receiver) return;
    IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
    logPrintf(logWriter, "FileSystemCache::triggerLookupAndScan: %s %s\n",
              request.synchronousScan ? "Synchronous" : "", request.temporaryScan ? "Temporary" : "");
    if (gLogLevel > 3)
        forEachPath(paths.get(),
                    [this](IPath* path) { logPrintf(logWriter, "\t%s\n", pathTextUtf8(path).c_str()); });

    if (request.synchronousScan)
    {
        lookupAndScan(request);
        return;
    }
    IPtr<ClientEntry> entry = clientEntryOf(receiver);
    if (!entry) return;

    // The flags set below go into a copy, as the caller's request is const.
    RequestCopy copy(request);
    ScanRequest& work = copy.request;
    if (work.cancelDelayedRemoval)
        if (auto lookup = entry->lookupThread.get()) lookup->cancelCurrentRemoveDelayed();

    if (work.nonInterruptibleFactoryScan)
    {
        work.setQueuedAsFactoryScan(true);
        queueScanItem<LookupAndScanWork>(scanner.get().get(), work);
        return;
    }
    if (!paths && !work.rootSearch && !work.isSyncMarker()) return;

    if (!work.temporaryScan && paths)
    {
        if (auto ordinary = scanner.get())
        {
            forEachPath(paths.get(),
                        [&](IPath* path)
                        {
                            // One covered path sets the flag for the whole request: with paths A
                            // and B and only A covered, lookupOnly is 1 for both and the cancel
                            // below is skipped.
                            if (ordinary->isCoveredByFactoryScan(path) == 1) work.lookupOnly = 1;
                        });
            // The new lookup scans these paths itself.
            if (effectiveFactory(work.scanAccelerator) && !work.lookupOnly)
                forEachPath(paths.get(), [&](IPath* path) { ordinary->cancelWorkOn(path); });
        }
    }
    queueScanItem<LookupAndScanWork>(lookupThreadOf(*entry).get(), work);
}

// Collecting has its own thread per client, made on the first request, so it does not queue behind
// that client's lookups.
void FileSystemCache::triggerCollectValues(const CollectRequest& request)
{
    IPtr<IMediaReceiver> receiver = owned(queryInterfaceOf<IMediaReceiver>(request.receiver));
    if (!receiver) return;
    IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
    logPrintf(logWriter, "FileSystemCache::triggerCollectValues: %s\n",
              attributeNameOrError(request.attribute));
    forEachPath(paths.get(),
                [this](IPath* path) { logPrintf(logWriter, "\t%s\n", pathTextUtf8(path).c_str()); });

    IPtr<ClientEntry> entry = clientEntryOf(receiver);
    if (!entry) return;
    if (!request.pathList && !request.rootSearch && !request.isSyncMarker()) return;
    auto thread = entry->collectThread.getOrMake(
        [this] { return new CollectValuesThread("VH Collect Values", logWriter); });
    if (!thread) return;
    auto* item = new CollectWorkBase(request);
    item->setLogWriter(logWriter);
    thread->addWork(item);
}

// Looks the paths up in the databases first and scans them afterwards, either here or through a
// queued ScanWork. A request with no paths returns at once unless it is a root search, and a
// missing receiver counts as not cancelled.
void FileSystemCache::lookupAndScan(const ScanRequest& request)
{
    IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
    if (!request.rootSearch && (!paths || paths->size() == 0)) return;
    IPtr<IMediaReceiver> receiver = owned(queryInterfaceOf<IMediaReceiver>(request.receiver));
    if (receiver && receiver->isCanceled()) return;

    RequestCopy copy(request);
    ScanRequest& work = copy.request;
    setNotifyScanState(work, true);
    if (work.temporaryScan)
    {
        // A temporary scan ends here, without the database lookup or the split by volume.
        scanPaths(work);
        return;
    }

    VarnholdAccess access;
    if (!access.isActive()) return;
    // Paths on removable volumes are read from disk; the others are looked up.
    auto lookupList = owned(new ListAdapter<IPath>());
    auto directList = owned(new ListAdapter<IPath>());
    // Of three paths, two on a fixed disk and one on a CD, lookupList gets two and directList one.
    // An excluded folder on a removable volume lands in neither list unless lookupAndTemporaryScan
    // is set.
    forEachPath(paths.get(),
                [&](IPath* path)
                {
                    if (!isOnRemovableVolume(path))
                        lookupList->addItem(path);
                    else if (work.lookupAndTemporaryScan || !isExcludedFolder(access, path))
                        directList->addItem(path);
                });
    // The rest of the run sees the lookup list as the request's paths.
    if (work.pathList) work.pathList->release();
    work.pathList = lookupList.get();
    // The copy needs a reference of its own, because lookupList is declared after it and so gives
    // up its reference first when the function ends.
    work.pathList->addRef();

    if (lookupList->size() != 0 || work.rootSearch)
    {
        lookupInDatabases(access, work);
        // Cancellation is asked again because the receiver may have been cancelled during the
        // lookup.
        if (!work.lookupOnly && !(receiver && receiver->isCanceled()))
        {
            if (work.synchronousScan)
                scanPaths(work);
            else if (work.nonInterruptibleFactoryScan)
                queueScanItem<ScanWork>(scanner.get().get(), work);
            else if (IPtr<ClientEntry> entry = clientEntryOf(receiver))
                queueScanItem<ScanWork>(lookupThreadOf(*entry).get(), work);
        }
    }
    // Does not depend on the lookup above, so a request with only removable paths still gets its
    // folders read.
    if (directList->size() != 0 && !(receiver && receiver->isCanceled()))
        forEachPath(directList.get(), [&](IPath* path) { readFileSysFolder(path, work); });
}

} // namespace Quelmarsh::QmMedia::MediaService
