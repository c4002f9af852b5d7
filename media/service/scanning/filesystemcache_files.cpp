// Single files, the inner media of container files, direct folder reads and the scan
// states of a tree brought up from the stored letters.
#include "cm/cmtime.h"
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/database/mediabaseinfos.h"
#include "media/model/basicfileattributes.h"
#include "media/model/browsestates.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/imediumcontainer.h"
#include "media/model/medialist.h"
#include "media/model/nativefileaccess.h"
#include "media/model/proxymedium.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanhelpers.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanstateletters.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr uint32 kWriteProtectFlags = 10;

MediaBase* mediaBaseOf(VarnholdAccess& access)
{
    return access.isActive() ? access.getMediaBase() : nullptr;
}

IPtr<IMedium> storedMedium(FPath* path)
{
    VarnholdAccess access;
    MediaBase* base = mediaBaseOf(access);
    return base ? owned(base->lookupMedium(path)) : IPtr<IMedium>();
}

// The set of databases, the medium prepared first; false when there is none.
template <class Write>
bool writeMedium(IMedium* medium, Write write)
{
    VarnholdAccess access;
    MediaBase* base = mediaBaseOf(access);
    if (!base) return false;
    base->registerAdHocAttributes(medium->getAttributes());
    write(*base);
    return true;
}

// An item whose details cannot be read counts as not writable, so scanContainerMedium marks it as
// write-protected.
bool isWritableOnDisk(FPath* path)
{
    CmTime modified;
    CmTime created;
    bool writable = false;
    int64 size = 0;
    return NativeFileAccess::current().getItemInfo(path, modified, created, writable, size) && writable;
}

} // namespace

// Takes one of three ways: a missing file is remembered, a known one is rebuilt and updated if it
// changed, a new one is inserted. Just the last way, with request.deep, goes on to the inner media
// of a container file.
void FileSystemCache::scanFile(IPath* path, const ScanRequest& request)
{
    callFolderScanHook("scanFile", request, path);
    IPtr<FNPath> file = nativeCopyOf(path);
    const std::string text = pathTextUtf8(path);
    // Tested before the database is asked for, so a missing path is remembered even while Varnhold
    // is not active.
    if (!file || !NativeFileAccess::current().exists(file.get()))
    {
        logPrintf(logWriter, "FileSystemCache::scanFile: %s !!!does not Exist!!!\n", text.c_str());
        rememberMissingPath(path);
        return;
    }
    logPrintf(logWriter, "FileSystemCache::scanFile: %s\n", text.c_str());
    if (!VarnholdAccess().isActive()) return;
    file->setKind(kPathFile);
    IPtr<IMediaReceiver> receiver = receiverOf(request);
    const bool notify = request.mustNotifyDataBaseObservers;

    if (IPtr<IMedium> stored = storedMedium(file.get()))
    {
        bool protectionChanged = false;
        if (!hasMediumChanged(file.get(), stored.get(), protectionChanged)) return;
        // The stored medium stays as it is while the file cannot be read; the path is handed to
        // triggerRescan instead of building a medium that would replace it.
        if (!isReadablePath(file.get()))
        {
            triggerRescan(path, request);
            return;
        }
        IPtr<IMedium> medium = owned(createMedium(file.get(), receiver.get(), request.scanAccelerator));
        if (medium &&
            writeMedium(medium.get(), [&](MediaBase& base) { base.updateMedium(medium.get(), notify); }))
            notifyMediumChanged(medium.get());
        return;
    }

    if (!isReadablePath(file.get()))
    {
        triggerRescan(path, request);
        return;
    }
    IPtr<IMedium> medium = owned(createMedium(file.get(), receiver.get(), request.scanAccelerator));
    if (!medium ||
        !writeMedium(medium.get(), [&](MediaBase& base) { base.insertMedia(medium.get(), notify); }))
        return;
    notifyMediumChanged(medium.get());
    if (!request.deep) return;
    IPtr<IMediumContainer> container = owned(queryInterfaceOf<IMediumContainer>(medium.get()));
    // A medium wrapped for the databases offers its container through its real medium.
    if (!container)
        if (IPtr<IProxyMedium> proxy = owned(queryInterfaceOf<IProxyMedium>(medium.get())))
            container = owned(queryInterfaceOf<IMediumContainer>(proxy->getMedium(nullptr, false, nullptr)));
    if (container) scanContainerMedium(receiver.get(), container.get(), nullptr, true, notify);
}

// Works in three steps: it drains the container and sorts its media into inserts and updates, then
// delivers and writes them, then calls itself for the nested containers. Keeping the nested ones
// for the end means that the media of a container are written before those further in.
void FileSystemCache::scanContainerMedium(IMediaReceiver* receiver, IMediumContainer* container,
                                          IFilter* filter, bool deep, bool notify)
{
    if (!container || isCanceled(receiver)) return;
    std::vector<IPtr<IMedium>> inserts;
    std::vector<IPtr<IMedium>> updates;
    std::vector<IPtr<IMediumContainer>> inner;
    auto batch = owned(new ListAdapter<IMedium>);
    ScanRequest filterOnly;
    filterOnly.filter = filter;

    for (;;)
    {
        // Asked anew for each medium, since Varnhold may go inactive during a long container; what
        // was collected until then still goes to the receiver and to updateDb.
        if (!VarnholdAccess().isActive()) break;
        IPath2* rawPath = nullptr;
        IPtr<IMedium> medium = owned(container->nextMedium(&rawPath));
        IPtr<IPath2> innerPath = owned(rawPath);
        if (!medium) break;
        IAttributes* attributes = medium->getAttributes();
        if (!attributes) continue;
        if (isCanceled(receiver)) break;
        // Comes before the test for a stored medium, so a nested container is entered even when
        // its own row is known and unchanged.
        if (deep)
            if (IPtr<IMediumContainer> nested = owned(queryInterfaceOf<IMediumContainer>(medium.get())))
                inner.push_back(nested);

        IPtr<FNPath> path = owned(FNPath::asNative(innerPath.get()));
        // An inner path without a native form cannot be looked up, and its medium is treated as
        // new.
        IPtr<IMedium> stored = path ? storedMedium(path.get()) : IPtr<IMedium>();
        if (stored)
        {
            bool protectionChanged = false;
            const bool changed = hasMediumChanged(path.get(), stored.get(), protectionChanged);
            // The protection is written into the freshly read medium, since that one, not the
            // stored one, goes into updates. A writable item loses the attribute altogether
            // instead of getting a 0.
            if (protectionChanged)
            {
                if (isWritableOnDisk(path.get()))
                    attributes->remove("FileWriteProtect");
                else
                    attributes->set("FileWriteProtect", FVariant(int64{1}), kWriteProtectFlags);
            }
            if (changed || protectionChanged) updates.push_back(medium);
            continue;
        }
        inserts.push_back(medium);
        // A full receiver or a filter that refuses the medium stops the delivery, not the insert,
        // which has already been noted above.
        if (receiver && !receiver->isFull() && filterAccepts(filterOnly, attributes))
            batch->addItem(owned<IMedium>(ProxyMedium::createWithPath(innerPath.get(), nullptr)).get());
    }
    filterOnly.filter = nullptr;
    if (receiver && batch->size() != 0) receiver->onResult(batch.take());
    // Also reached after a cancel: the media collected so far are written, while the nested
    // containers below are left.
    updateDb(inserts, updates, notify);
    for (const IPtr<IMediumContainer>& nested : inner)
    {
        if (isCanceled(receiver)) break;
        scanContainerMedium(receiver, nested.get(), filter, deep, notify);
    }
}

// Lists a folder straight from disk for the receiver and writes no media through updateDb. A
// folder read to its end gives one result list, even an empty one; a cancel within the listing
// drops that folder's list.
void FileSystemCache::readFileSysFolder(IPath* folderPath, const ScanRequest& source)
{
    callFolderScanHook("readFileSysFolder", source, folderPath);
    IPtr<IMediaReceiver> receiver = receiverOf(source);
    if (isCanceled(receiver) || !VarnholdAccess().isActive()) return;
    IPtr<FNPath> folder = nativeCopyOf(folderPath);
    if (!folder) return;
    folder->setKind(kPathFolder);
    logPrintf(logWriter, "FileSystemCache::readFileSysFolder: %s\n", pathTextUtf8(folderPath).c_str());

    // The request gets changed below, by the file types and the notify flag, so the caller's own
    // is copied first.
    RequestCopy copy(source);
    ScanRequest& request = copy.request;
    IMediumFactory* factory = effectiveFactory(request.scanAccelerator);
    // A factory that only names file types types what no registry knows.
    if (request.scanAccelerator && !factory && !request.fileAcceptor)
    {
        ExtensionTypeMap named;
        buildPathFilterFromFileTypes(request, named);
    }
    const ExtensionTypeMap types = requestPathFilterTypes(request);

    auto results = owned(new ListAdapter<IMedium>);
    std::vector<IPtr<FNPath>> folders;
    IPtr<FFileIterator> entries =
        owned(NativeFileAccess::current().createIterator(folder.get(), false, false));
    bool canceled = false;
    while (FPath* entry = entries ? entries->next() : nullptr)
    {
        if (isCanceled(receiver))
        {
            canceled = true;
            break;
        }
        IPtr<FNPath> path = ownCopyOf(entry);
        if (!path) continue;
        if (path->isFolder())
        {
            VarnholdAccess access;
            ScanStates* states = access.getScanStates();
            // Without ScanStates a folder counts as excluded, and the test of isBrowsable then
            // fails too, so it is left out even with lookupAndTemporaryScan.
            const bool excluded = !states || states->getScanState(path->asInterface()) == kExcluded;
            if ((excluded && !request.lookupAndTemporaryScan) ||
                !(states && states->isBrowsable(path->asInterface(), BrowseStates::kSkipDiskChecks |
                                                                         BrowseStates::kSkipVolumeCheck)))
                continue;
            if (request.deep) folders.push_back(path);
        }
        else if (NativeFileAccess::current().isHidden(path.get()))
        {
            continue;
        }
        IPtr<IMedium> medium = owned(createMedium(path.get(), receiver.get(), factory));
        // A file that createMedium makes nothing of still gets a second chance if the request's
        // path filter accepts it, typed from the map; a folder does not.
        if (!medium && !path->isFolder() && requestPathFilterAccepts(request, path->asInterface()))
            medium = owned(createTypedMedium(types, path.get()));
        if (medium && filterAccepts(request, medium->getAttributes())) results->addItem(medium.get());
    }
    if (entries) logLeftOutEntries(logWriter, "FileSystemCache::readFileSysFolder", *folder, *entries);
    if (canceled) return;
    if (receiver) receiver->onResult(results.take());
    if (!request.deep) return;
    // Switched off on the copy: the subfolders run without the flag while the caller's request
    // keeps its own value.
    setNotifyScanState(request, false);
    for (const IPtr<FNPath>& sub : folders)
    {
        if (isCanceled(receiver)) break;
        readFileSysFolder(sub->asInterface(), request);
    }
}

// Rebuilds the states below path from the stored letters: path is excluded first, then the rows
// open it up again folder by folder. If no row applies, it stays excluded.
void FileSystemCache::updateScanStatesFromDatabase(IPath* path)
{
    ScanRequest none;
    callFolderScanHook("updateScanStatesFromDatabase", none, path);
    if (!VarnholdState::instance().isAlive()) return;
    VarnholdAccess access;
    ScanStates* states = access.getScanStates();
    MediaBase* base = access.getMediaBase();
    IPtr<FNPath> root = nativeCopyOf(path);
    if (!states || !base || !root) return;
    root->setKind(kPathFolder);
    states->exclude(path, false, false);

    IPtr<IMedium> stored = owned(base->lookupMedium(root.get()));
    IAttributes* attributes = stored ? stored->getAttributes() : nullptr;
    FVariant letters;
    if (attributes && attributes->get("FileScanState", letters) == kResultOk)
    {
        String text;
        text.fromVariant(letters);
        // Empty letters stand for completely scanned. On the root itself this settles the tree,
        // and no rows need to be read.
        if (text.isEmpty())
        {
            states->setScanState(path, kCompletelyScanned, true, true);
            return;
        }
    }

    CmOrderedArray rows;
    rows.setOwnership(CmContainer::kShared);
    base->readScanStates(root.get(), &rows);
    IPtr<FNPath> skipBelow;
    IPtr<FNPath> remembered;
    for (int32 i = 0; i < rows.getCount(); ++i)
    {
        auto* row = static_cast<MediaBaseScanStateInfo*>(rows.at(i));
        FNPath* rowPath = row->getPath();
        if (!rowPath ||
            !(rowPath->isDescendantOf(root.get()) || FPath::compare(rowPath, root.get(), true) == 0))
            continue;
        // Relies on a folder's row coming before the rows below it. After /Music with N, a row for
        // /Music/Live is passed over, since its parent has settled it.
        if (skipBelow && rowPath->isDescendantOf(skipBelow.get())) continue;
        String rowLetters(row->getScanState());
        rowLetters.toMultiByte(65001);
        const std::string text = rowLetters.text8() ? rowLetters.text8() : "";
        // Both texts settle a whole subtree, hence skipBelow; P further down does not, because its
        // subfolders may differ and their own rows must still be read.
        if (text.empty() || text == "N")
        {
            states->setScanState(rowPath->asInterface(), text.empty() ? kCompletelyScanned : kNotScanned,
                                 true, remembered != nullptr);
            skipBelow = rowPath;
            remembered = nullptr;
        }
        else if (text == "X")
        {
            states->setScanState(rowPath->asInterface(), kExcluded, true, false);
            skipBelow = rowPath;
        }
        else if (text == "x" || text == "Px" || text == "Nx")
        {
            // No state is set here; the mark is handed on with the next row that is empty, N or P,
            // and then cleared. With Nx on /A and empty letters on /A/B and /A/C, B gets true as
            // the last argument and C false. An X row in between leaves the mark in place.
            remembered = rowPath;
        }
        else if (text == "P")
        {
            states->setScanState(rowPath->asInterface(), kPartiallyScanned, true, remembered != nullptr);
            remembered = nullptr;
        }
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
