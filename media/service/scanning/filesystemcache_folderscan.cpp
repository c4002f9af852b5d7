// The folder scan: a request's paths, the mode of each folder, and the comparison of
// one folder on disk with its stored rows.
#include "base/fthread.h"
#include "base/timerclock.h"
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/database/mediabaseinfos.h"
#include "media/model/basicfileattributes.h"
#include "media/model/browsestates.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/medialist.h"
#include "media/model/nativefileaccess.h"
#include "media/model/pattributes.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/mediaregistrybusy.h"
#include "media/service/scanning/pathfilter.h"
#include "media/service/scanning/platform/mountpoints.h"
#include "media/service/scanning/renamedfiles.h"
#include "media/service/scanning/scanhelpers.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanstateguard.h"
#include "media/service/scanstateletters.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdrecords.h"
#include "media/service/varnholdstate.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// New media collect up to this many before they are written.
constexpr size_t kInsertBatch = 10;
constexpr uint32 kWriteProtectFlags = 10;

using MediaList = std::vector<IPtr<IMedium>>;

bool isFolderOnDisk(FNPath* path)
{
    return NativeFileAccess::current().folderExists(path);
}

// No ScanStates counts as excluded, and partiallyExcluded then keeps the caller's value, so
// callers preset it to false.
int32 scanStateOf(IPath* path, bool* partiallyExcluded)
{
    VarnholdAccess access;
    ScanStates* states = access.getScanStates();
    return states ? states->getScanState(path, partiallyExcluded) : kExcluded;
}

bool isShownFolder(FNPath* path)
{
    VarnholdAccess access;
    ScanStates* states = access.getScanStates();
    return states && states->isBrowsable(path->asInterface(),
                                         BrowseStates::kSkipDiskChecks | BrowseStates::kSkipVolumeCheck);
}

// Scanning "/" never enters "Volumes" nor another file system mounted below it.
bool isSkippedBelowRoot(FNPath* entry)
{
    return hasName(entry, u"Volumes") || isOtherFileSystemBelowRoot(entry->nativeText());
}

bool pathFilterAccepts(const ScanRequest& request, FPath* path)
{
    return requestPathFilterAccepts(request, path->asInterface());
}

std::string lettersOf(MediaBaseFileInfo& row)
{
    String letters(row.getScanState());
    letters.toMultiByte(65001);
    return letters.text8() ? letters.text8() : "";
}

bool samePathExactly(FPath* a, FPath* b)
{
    return a && b && FPath::compare(a, b, true) == 0;
}

} // namespace

// The working state of one scanFolder call.
struct FolderScan
{
    explicit FolderScan(ScanRequest& request) : request(request) {}

    ScanRequest& request;
    IMediaReceiver* receiver = nullptr;
    IPtr<FNPath> folder;
    int32 mode = kNoScan;
    int32 state = kExcluded;
    bool databaseMode = false;
    bool temporaryMode = false;
    bool factorySetupDone = false;
    IPtr<PathFilter> registryFilter; // the registry's extensions, when the folder needs them
    bool scanUnknownTypes = false;
    bool atRoot = false;
    IMediumFactory* factory = nullptr;
    MediaBaseFolderInfo* snapshot = nullptr;
    std::vector<IPtr<MediaBaseFileInfo>> unmatched; // taken rows leave an empty slot
    // Maps path text to a position in unmatched, so after indexRows that vector must not be
    // sorted, shrunk or extended; a taken row leaves its slot behind for the same reason.
    std::unordered_multimap<std::string, size_t> rowIndex;
    bool fileRowsDropped = false;
    bool listingFailed = false;
    // Decides between kCompletelyScanned and kPartiallyScanned at the end. It is cleared, and not
    // set again, by a cancel, a failed listing or, in a scan without deep, a subfolder not yet
    // complete.
    bool allComplete = true;
    MediaList inserts;
    MediaList updates;
    std::unordered_set<uint64> storedFileDates; // of the stored file rows
    MediaList newFiles; // the files inserted with one of those dates, across the batches
    IPtr<ListAdapter<IMedium>> batch;
    std::vector<std::pair<IPtr<FNPath>, IPtr<MediaBaseFolderInfo>>> subFolders;

    bool folderCreatedOrChanged() const { return snapshot->isCreated() || snapshot->isChanged(); }

    // Indexes the unmatched rows by their exact path text and notes the file rows' dates.
    void indexRows()
    {
        rowIndex.clear();
        storedFileDates.clear();
        for (const IPtr<MediaBaseFileInfo>& row : unmatched)
            if (!row->isFolder()) storedFileDates.insert(row->getModificationDate());
        for (size_t i = 0; i < unmatched.size(); ++i)
            rowIndex.emplace(unmatched[i]->getPath()->nativeText(), i);
    }

    // The unmatched row of exactly this path (the case counts), taken out; of two rows
    // of one path the later one.
    IPtr<MediaBaseFileInfo> takeRow(FNPath* path)
    {
        // Two stored rows can share one path text. With them at positions 3 and 7, the row at 7 is
        // returned; a second call for that path gives the one at 3.
        auto [first, last] = rowIndex.equal_range(path->nativeText());
        auto chosen = rowIndex.end();
        for (auto it = first; it != last; ++it)
            if (unmatched[it->second] && (chosen == rowIndex.end() || it->second > chosen->second))
                chosen = it;
        if (chosen == rowIndex.end()) return {};
        IPtr<MediaBaseFileInfo> found = std::move(unmatched[chosen->second]);
        rowIndex.erase(chosen);
        return found;
    }

    // Once the receiver is cancelled, the files not yet visited keep their rows.
    void dropFileRows()
    {
        // Without this, scanFolder would take the rows of files that were merely not visited for
        // files gone from disk and remove them. Folder rows stay, as folders go on being matched
        // after a cancel.
        if (fileRowsDropped) return;
        fileRowsDropped = true;
        for (IPtr<MediaBaseFileInfo>& row : unmatched)
            if (row && !row->isFolder()) row = nullptr;
    }

    // The list is replaced whether or not it was delivered, so what was collected for a cancelled
    // receiver is dropped.
    void deliverBatch()
    {
        if (batch && batch->size() != 0 && !isCanceled(receiver)) receiver->onResult(batch.take());
        batch = owned(new ListAdapter<IMedium>);
    }
};

void FileSystemCache::scanPaths(const ScanRequest& source)
{
    callFolderScanHook("scanPaths", source, nullptr);
    IPtr<ITList<IPath>> paths = pathListOf(source.pathList);
    if (!paths) return;
    {
        VarnholdAccess access;
        if (!access.isActive() || registryBusyValue(access.getMediaRegistry()) > 0) return;
    }
    RequestCopy copy(source);
    ScanRequest& request = copy.request;
    IPtr<IMediaReceiver> receiver = receiverOf(request);
    for (int32 i = 0; i < paths->size() && !isCanceled(receiver); ++i)
    {
        IPath* path = paths->at(i);
        IPtr<FNPath> native = nativeCopyOf(path);
        // A path missing from disk is judged by its own kind, and both scanFolder and scanFile
        // remember it as missing. An existing path is judged by the disk alone.
        const bool folder =
            native && (isFolderOnDisk(native.get()) ||
                       (!NativeFileAccess::current().exists(native.get()) && native->isFolder()));
        if (!request.singleFileScan && folder)
            scanFolder(path, request, nullptr);
        else
            scanFile(path, request);

        if (request.nonInterruptibleFactoryScan && native)
        {
            // A shared database marks the factory content as not the application's own.
            VarnholdAccess access;
            String attribute;
            MediaBase* base = access.getMediaBase();
            if (base && access.getConfigFlag("VH_LOCAL_DB_SHARED") &&
                access.getConfigString("VH_APP_ATTR_ID", attribute) && !attribute.isEmpty())
            {
                attribute.toMultiByte(65001);
                auto values = owned<IAttributes>(new PAttributes);
                values->set(attribute.text8(), FVariant("0"), 0);
                base->bulkUpdateAttributes(native.get(), values.get());
            }
        }
        if (isCanceled(receiver)) break;
        Base::Thread::sleepMs(2);
    }
}

// Turns the flags of the request and the folder's state into a mode, the first matching rule
// winning. state and partiallyExcluded are filled in after the path has passed the checks, so on
// an early kNoScan they keep the caller's values.
int32 FileSystemCache::checkScanPrecautions(IPath* folder, const ScanRequest& request, int32& state,
                                            bool& partiallyExcluded)
{
    IPtr<IMediaReceiver> receiver = receiverOf(request);
    IPtr<FNPath> native = nativeCopyOf(folder);
    const char8* error = nullptr;
    if (request.temporaryScan && request.lookupAndTemporaryScan)
        error = "temporaryScan AND lookupAndTemporaryScan set";
    else if (!receiver)
        error = "no receiver";
    else if (!native)
        error = "no native path";
    else if (!VarnholdAccess().isActive())
        error = "Varnhold not active";
    if (error)
    {
        logPrintf(logWriter, "FileSystemCache::checkScanPrecautions: Error %s\n", error);
        return kNoScan;
    }
    const std::string text = pathTextUtf8(folder);
    if (!NativeFileAccess::current().exists(native.get()))
    {
        rememberMissingPath(folder);
        logPrintf(logWriter, "FileSystemCache::checkScanPrecautions: %s !!!does not Exist!!!\n",
                  text.c_str());
        return kNoScan;
    }

    const bool temporary = request.temporaryScan || request.lookupAndTemporaryScan;
    const std::string accelerator = temporary ? scanFileTypesText(request.scanAccelerator) : std::string();
    partiallyExcluded = false;
    state = scanStateOf(folder, &partiallyExcluded);
    logPrintf(logWriter,
              "FileSystemCache::checkScanPrecautions: Args: [%s] Acc: [%s] ScanState: [%d] Path: %s \n",
              scanFlagsToString(request).c_str(), accelerator.c_str(), static_cast<int>(state), text.c_str());

    // Filled for temporary requests alone, and tested before the state, so named file types are
    // looked for in an excluded folder too.
    if (!accelerator.empty())
        return isExclusiveFileTypes(accelerator) ? kTemporaryScan : kTemporaryScanWithRegistry;
    // From here on an excluded folder has one of the two temporary flags set; both lead to
    // kTemporaryScan below.
    if (!temporary && state == kExcluded) return kNoScan;
    if (request.temporaryScan) return kTemporaryScan;
    if (request.lookupAndTemporaryScan && state == kExcluded) return kTemporaryScan;
    // Must come before the test for a complete folder: in a plain request a completely scanned one
    // gives kForcedDatabaseScan with forceRescan and kNoScan without it.
    if (request.forceRescan) return kForcedDatabaseScan;
    if (state == kCompletelyScanned)
    {
        // The folder is complete and yet partly excluded. A deep request walks down to the
        // excluded parts, each subfolder being judged anew; a flat one reads this level from disk.
        if (request.lookupAndTemporaryScan && partiallyExcluded)
            return request.deep ? kRecurseOnly : kTemporaryScan;
        return kNoScan;
    }
    return kDatabaseScan;
}

// Runs once per folder and calls itself for subfolders. given is the snapshot prepared by the
// parent's scan; with null, a database scan lists the stored rows itself. Entries on disk are then
// matched against the rows, new and changed media are written, and rows left without an entry are
// removed.
void FileSystemCache::scanFolder(IPath* folderPath, ScanRequest& request, MediaBaseFolderInfo* given)
{
    if (!VarnholdAccess().isActive()) return;
    // Rows of the folder that failed before this scan are written again by it.
    const uint64 scanStart = getSystemTimeMs();
    int32 state = kExcluded;
    bool partiallyExcluded = false;
    const int32 mode = checkScanPrecautions(folderPath, request, state, partiallyExcluded);
    if (mode == kNoScan) return;
    IPtr<IMediaReceiver> receiver = receiverOf(request);
    FolderScan scan(request);
    scan.receiver = receiver.get();
    scan.folder = nativeCopyOf(folderPath);
    scan.folder->setKind(kPathFolder);
    scan.mode = mode;
    scan.state = state;
    scan.atRoot = scan.folder->isRoot();

    if (notifiesScanState(request) && request.compareFoldersOnly && request.nonInterruptibleFactoryScan)
    {
        const std::string expression =
            checksumExpression(request, VarnholdAccess().getMediaRegistry(), logWriter.get());
        // A forced scan of unchanged content ends here for the whole tree. With kDatabaseScan it
        // goes on in spite of an equal checksum, since the folder's state was not yet complete.
        if (!globCheckSumHasChanged(folderPath, expression) && mode == kForcedDatabaseScan) return;
        if (request.spareOption) VarnholdAccess().scheduleContentUpdate(kContentUpdateFileSystem);
    }

    // Each subfolder goes through checkScanPrecautions with its own state, so a fully complete one
    // ends there and an excluded one gets a temporary scan.
    if (mode == kRecurseOnly)
    {
        IPtr<FFileIterator> entries =
            owned(NativeFileAccess::current().createIterator(scan.folder.get(), false, false));
        while (FPath* entry = entries ? entries->next() : nullptr)
        {
            if (!entry->isFolder()) continue;
            IPtr<FNPath> sub = ownCopyOf(entry);
            if (sub && !(scan.atRoot && isSkippedBelowRoot(sub.get())))
                scanFolder(sub->asInterface(), request, nullptr);
        }
        if (entries) logLeftOutEntries(logWriter, "FileSystemCache::scanFolder", *scan.folder, *entries);
        return;
    }

    scan.factorySetupDone = VarnholdState::instance().isFactorySetupDone();
    // The files of a complete folder that the registry knows are in the database already; the
    // filter lets handleEntry leave them out and report the rest.
    if (request.lookupAndTemporaryScan && state == kCompletelyScanned)
    {
        scan.registryFilter = owned(new PathFilter);
        buildRegistryPathFilter(*scan.registryFilter);
    }
    scan.factory = effectiveFactory(request.scanAccelerator);
    scan.databaseMode = mode == kDatabaseScan || mode == kForcedDatabaseScan;
    scan.temporaryMode = !scan.databaseMode;
    scan.scanUnknownTypes = VarnholdAccess().getScanUnknownFileTypes();
    const bool topLevel = notifiesScanState(request);

    bool canceledAtStart = false;
    {
        // The guard's block ends before writeScanStateAttribute runs, which reads the state back
        // from ScanStates; the final state has to be handed to the guard inside the block.
        ScanStateGuard guard(folderPath, topLevel, scan.temporaryMode);
        bool created = false;
        bool changed = false;
        // Subfolders of a deep scan are left out here because handleEntry in the parent's scan
        // already makes or updates their media.
        if (scan.databaseMode && topLevel && !scan.factory)
            updateFolderMediaChain(scan.folder.get(), request, created, changed);

        IPtr<MediaBaseFolderInfo> snapshot = given;
        if (!snapshot)
        {
            snapshot = owned(new MediaBaseFolderInfo(scan.databaseMode ? scan.folder.get() : nullptr));
            if (scan.databaseMode)
            {
                snapshot->setCreated(created);
                snapshot->setChanged(changed);
                VarnholdAccess access;
                if (MediaBase* base = access.getMediaBase())
                    base->listFolders(snapshot.get(), receiver.get(), request.compareFoldersOnly);
            }
        }
        scan.snapshot = snapshot.get();

        canceledAtStart = isCanceled(receiver);
        if (!canceledAtStart)
        {
            CmArray& rows = snapshot->getFiles();
            for (int32 i = 0; i < rows.getCount(); ++i)
                scan.unmatched.emplace_back(static_cast<MediaBaseFileInfo*>(rows.at(i)));
            rows.removeAll();
            if (request.compareFoldersOnly && snapshot->isChanged())
            {
                CmArray files;
                files.setOwnership(CmContainer::kShared);
                VarnholdAccess access;
                if (MediaBase* base = access.getMediaBase()) base->listFiles(scan.folder.get(), true, &files);
                for (int32 i = 0; i < files.getCount(); ++i)
                    scan.unmatched.emplace_back(static_cast<MediaBaseFileInfo*>(files.at(i)));
            }

            // Has to come before indexRows, which reads the path of each row and records positions
            // that a later erase would shift.
            std::erase_if(scan.unmatched,
                          [](const IPtr<MediaBaseFileInfo>& row) { return !row || !row->getPath(); });
            scan.indexRows();
            scan.batch = owned(new ListAdapter<IMedium>);
            compareEntries(scan);

            scan.deliverBatch();
            if (scan.databaseMode)
            {
                // Three steps in fixed order: the last new media are written, the renamed files
                // are handled while their old rows still exist, and what is still unmatched is
                // then removed.
                updateDb(scan.inserts, scan.updates, request.mustNotifyDataBaseObservers);
                // A listing cut short by an error says nothing of the rows it did not reach.
                if (!scan.listingFailed)
                {
                    VarnholdAccess access;
                    if (MediaBase* base = access.getMediaBase())
                    {
                        carryOverRenamedFiles(*base, scan.unmatched, scan.newFiles,
                                              request.mustNotifyDataBaseObservers);
                        for (const IPtr<MediaBaseFileInfo>& row : scan.unmatched)
                            if (row) base->removeMedia(row->getPath(), request.mustNotifyDataBaseObservers);
                    }
                }
            }
            scan.inserts.clear();
            scan.updates.clear();
            if (scan.listingFailed) scan.allComplete = false;

            if (request.deep && !isCanceled(receiver))
            {
                // request is shared with the caller, who may scan further paths with it, so the
                // flag is put back to topLevel after the loop.
                setNotifyScanState(request, false);
                for (auto& [path, subSnapshot] : scan.subFolders)
                {
                    if (isCanceled(receiver))
                    {
                        scan.allComplete = false;
                        break;
                    }
                    if (!subSnapshot)
                    {
                        // A new snapshot rather than null, so that the subfolder takes over from
                        // its parent whether to look at its files and does not list the database
                        // by itself.
                        subSnapshot = owned(new MediaBaseFolderInfo(path.get()));
                        subSnapshot->setCreated(snapshot->isCreated() || snapshot->isChanged());
                    }
                    scanFolder(path->asInterface(), request, subSnapshot.get());
                }
                if (isCanceled(receiver)) scan.allComplete = false;
                setNotifyScanState(request, topLevel);
            }
            if (scan.databaseMode)
                guard.setFinalState(scan.allComplete ? kCompletelyScanned : kPartiallyScanned);
        }
    }

    if (canceledAtStart) return;
    // A folders-only scan writes letters here for subfolders found new or changed, not for the
    // rest. In a full scan the top folder, finished after its subfolders, passes the new state on
    // to its parents.
    if (scan.databaseMode &&
        (!request.compareFoldersOnly || (given && (given->isCreated() || given->isChanged()))))
        writeScanStateAttribute(scan.folder.get(), topLevel);
    if (scan.databaseMode && !scan.listingFailed && !isCanceled(receiver))
    {
        VarnholdAccess access;
        if (MediaBase* base = access.getMediaBase()) base->confirmScanQueued(scan.folder.get(), scanStart);
    }
    if (!isCanceled(receiver)) Base::Thread::sleepMs(request.urgent ? 1 : 5);
}

void FileSystemCache::compareEntries(FolderScan& scan)
{
    IPtr<FFileIterator> entries =
        owned(NativeFileAccess::current().createIterator(scan.folder.get(), false, false));
    // No iterator counts as a failed listing, not as an empty folder; otherwise the stored rows
    // would be removed as gone from disk.
    if (!entries)
    {
        scan.listingFailed = true;
        return;
    }
    while (FPath* entry = entries->next())
    {
        IPtr<FNPath> path = ownCopyOf(entry);
        if (path) handleEntry(scan, path.get());
        // Goes on after a cancel instead of breaking off, so that the remaining folders still take
        // their rows. In a running database scan with 23 new media, writes happen after 10 and 20,
        // and scanFolder writes the last 3.
        if (isCanceled(scan.receiver) || scan.inserts.size() < kInsertBatch) continue;
        scan.deliverBatch();
        if (scan.databaseMode) updateDb(scan.inserts, scan.updates, scan.request.mustNotifyDataBaseObservers);
        scan.inserts.clear();
        scan.updates.clear();
    }
    scan.listingFailed = entries->listingFailed();
    logLeftOutEntries(logWriter, "FileSystemCache::scanFolder", *scan.folder, *entries);
}

// Handles one entry in two stages: it first settles whether the entry counts and queues a
// subfolder for the later descent, then either updates the row it matches or makes a medium for a
// new one. Queuing comes first, so the returns further down do not keep a subfolder from being
// scanned.
void FileSystemCache::handleEntry(FolderScan& scan, FNPath* entry)
{
    ScanRequest& request = scan.request;
    const bool folder = entry->isFolder();
    IPtr<MediaBaseFolderInfo> subSnapshot;
    if (folder)
    {
        if (!isShownFolder(entry) || (scan.atRoot && isSkippedBelowRoot(entry))) return;
        CmOrderedArray& known = scan.snapshot->getSubFolders();
        for (int32 i = 0; i < known.getCount() && !subSnapshot; ++i)
        {
            auto* info = static_cast<MediaBaseFolderInfo*>(known.at(i));
            if (samePathExactly(info->getPath(), entry)) subSnapshot = info;
        }
    }
    else
    {
        if (!scan.scanUnknownTypes)
        {
            if (!request.fileAcceptor)
            {
                ExtensionTypeMap types;
                buildPathFilterFromFileTypes(request, types);
            }
            // In kTemporaryScanWithRegistry a file outside the filter goes on, as the registry may
            // still know it. In a database scan a refused file leaves its row unmatched, for
            // scanFolder to remove.
            if (scan.mode != kTemporaryScanWithRegistry && !pathFilterAccepts(request, entry)) return;
            if (scan.registryFilter && scan.registryFilter->accept(entry->asInterface())) return;
        }
        if (request.compareFoldersOnly && !scan.folderCreatedOrChanged()) return;
        if (isCanceled(scan.receiver))
        {
            scan.allComplete = false;
            scan.dropFileRows();
            return;
        }
    }

    int32 entryState = -1;
    bool entryFlag = false;
    if (folder)
    {
        entryState = scanStateOf(entry->asInterface(), &entryFlag);
        if (request.deep)
        {
            if (entryState != kExcluded || request.temporaryScan || request.lookupAndTemporaryScan)
            {
                // Without a snapshot marked as created, the folders-only rule would skip the files
                // of a folder that has not been scanned yet.
                if (request.compareFoldersOnly && entryState == kNotScanned && !subSnapshot)
                {
                    subSnapshot = owned(new MediaBaseFolderInfo(entry));
                    subSnapshot->setCreated(true);
                    scan.snapshot->getSubFolders().add(subSnapshot.get());
                }
                scan.subFolders.emplace_back(owned(entry->clone()), subSnapshot);
            }
        }
        else if (entryState != kCompletelyScanned && entryState != kExcluded)
        {
            scan.allComplete = false;
        }
    }

    IPtr<MediaBaseFileInfo> row = scan.takeRow(entry);
    if (row && scan.databaseMode)
    {
        const bool refreshLetters = folder &&
                                    (!request.compareFoldersOnly || scan.folderCreatedOrChanged()) &&
                                    scanStateOfLetters(lettersOf(*row).c_str()) == entryState;
        bool protectionChanged = false;
        const bool changed = hasFileChanged(entry, row.get(), protectionChanged);
        if (subSnapshot)
        {
            // This subfolder has a row, so it is not new; in folders-only mode its own scan looks
            // at its files if the date test says changed.
            subSnapshot->setCreated(false);
            subSnapshot->setChanged(changed);
        }
        if (changed)
        {
            IPtr<IMedium> medium = owned(createMedium(entry, scan.receiver, scan.factory));
            // The row has already been taken out of unmatched, so an entry that yields no medium
            // keeps its stored data instead of being removed.
            if (!medium) return;
            if (refreshLetters) setScanStateLetters(medium.get(), entryState, entryFlag);
            scan.updates.push_back(medium);
        }
        else if (refreshLetters || protectionChanged)
        {
            auto attributes = owned<IAttributes>(new PAttributes);
            // protectionChanged says that disk and row differ, so the opposite of the row's value
            // is the state on disk. A row marked as protected thus gets kRemoved, an unmarked one
            // gets the value 1.
            if (protectionChanged)
            {
                // A removed mark takes the value out of the row.
                const bool writeProtected = !row->isWriteProtected();
                attributes->set("FileWriteProtect", FVariant(int64{1}),
                                writeProtected ? kWriteProtectFlags
                                               : kWriteProtectFlags | IAttributes::kRemoved);
            }
            if (refreshLetters)
                attributes->set("FileScanState", FVariant(scanStateLetters(entryState, entryFlag)), 10);
            VarnholdAccess access;
            if (MediaBase* base = access.getMediaBase())
                base->updateAttributes(entry, attributes.get(), request.mustNotifyDataBaseObservers);
        }
        return;
    }

    // Such a folder belongs to the part covered by the database, so it is not reported here; in a
    // deep scan it has been queued above and is still entered.
    if (folder && request.lookupAndTemporaryScan && scan.mode != kTemporaryScanWithRegistry &&
        entryState != kExcluded)
        return;
    if (request.compareFoldersOnly && !scan.folderCreatedOrChanged()) return;
    if (folder && (scan.factory || (scan.registryFilter && entryState != kExcluded))) return;

    IPtr<IMedium> medium;
    if (scan.mode == kTemporaryScanWithRegistry)
    {
        // A completely scanned folder has its media in the database, so they are looked up instead
        // of made from disk. An excluded subfolder is outside that part, hence the exception.
        if (scan.factorySetupDone && scan.state == kCompletelyScanned &&
            !(folder && entryState == kExcluded && scan.registryFilter))
        {
            VarnholdAccess access;
            if (MediaBase* base = access.getMediaBase()) medium = owned(base->lookupMedium(entry));
        }
        else
        {
            medium = owned(createMedium(entry, scan.receiver, nullptr));
        }
        if (!medium && !folder && pathFilterAccepts(request, entry))
            medium = owned(createTypedMedium(requestPathFilterTypes(request), entry));
    }
    else
    {
        medium = owned(createMedium(entry, scan.receiver, scan.factory));
    }
    if (!medium)
    {
        // A readable entry without a medium is simply passed over; one that cannot be read is
        // handed to triggerRescan, except in a factory scan.
        if (!isReadablePath(entry) && !request.nonInterruptibleFactoryScan)
            triggerRescan(entry->asInterface(), request);
        return;
    }
    if (folder) setScanStateLetters(medium.get(), entryState, entryFlag);
    scan.inserts.push_back(medium);
    // A rename keeps the modification date, so a new file is a candidate if some stored file has
    // the same one. With stored dates 1000 and 2000, a new file dated 2000 is noted, one dated
    // 3000 is not.
    if (!folder && scan.databaseMode && hasModificationDateAmong(medium.get(), scan.storedFileDates))
        scan.newFiles.push_back(medium);
    // A full receiver ends the delivery alone; the medium is already in inserts and is still
    // written by a database scan.
    if (isCanceled(scan.receiver) || scan.receiver->isFull()) return;
    if (filterAccepts(request, medium->getAttributes())) scan.batch->addItem(medium.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
