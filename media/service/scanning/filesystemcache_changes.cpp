// What a scan writes: the batches of media, the change tests, the media of a folder
// and its parents, and the scan-state letters of folders.
#include "cm/cmtime.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/database/mediabaseinfos.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/nativefileaccess.h"
#include "media/model/pattributes.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanhelpers.h"
#include "media/service/scanstateletters.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// How long a folder whose dates cannot be read counts as unchanged: two days.
constexpr int64 kUnreadableFolderGraceSeconds = 172800;

// writeProtected and modified mean something only when readable is true; both change tests look at
// readable before they use the other two.
struct DiskInfo
{
    bool readable = false;
    bool writeProtected = false;
    int64 modified = 0;
};

DiskInfo diskInfoOf(FPath* path)
{
    CmTime modified;
    CmTime created;
    bool writable = false;
    int64 size = 0;
    DiskInfo info;
    info.readable = NativeFileAccess::current().getItemInfo(path, modified, created, writable, size);
    info.writeProtected = !writable;
    info.modified = modified.seconds();
    return info;
}

// A folder stored within the grace period counts as unchanged when its dates cannot be
// read. The comparison is with the full current time, so the period really is two days.
bool isWithinGrace(int64 storedModified)
{
    // The limit itself still counts: with the clock at 1,000,000 the oldest accepted date is
    // 827,200. A stored date in the future passes as well.
    return storedModified >= static_cast<int64>(currentTimeSeconds()) - kUnreadableFolderGraceSeconds;
}

// Leaves value as the caller preset it when the attribute is absent or not an integer.
bool readInteger(IAttributes* attributes, const char8* id, int64& value)
{
    FVariant stored;
    if (attributes->get(id, stored) != kResultOk || !(stored.getType() & FVariant::kInteger)) return false;
    value = stored.getInt();
    return true;
}

} // namespace

// Writes one batch and empties both lists, so a caller can go on filling the same vectors. Without
// a database the batch is dropped, not kept for a later try.
void FileSystemCache::updateDb(std::vector<IPtr<IMedium>>& inserts, std::vector<IPtr<IMedium>>& updates,
                               bool notify)
{
    VarnholdAccess access;
    MediaBase* base = access.isActive() ? access.getMediaBase() : nullptr;
    if (access.isActive())
        logPrintf(logWriter, "FileSystemCache::updateDb Insert %d, Update %d\n",
                  static_cast<int>(inserts.size()), static_cast<int>(updates.size()));
    if (base)
    {
        for (const IPtr<IMedium>& medium : inserts)
        {
            base->registerAdHocAttributes(medium->getAttributes());
            base->insertMedia(medium.get(), notify);
            notifyMediumChanged(medium.get());
        }
        for (const IPtr<IMedium>& medium : updates)
        {
            base->registerAdHocAttributes(medium->getAttributes());
            base->updateMedium(medium.get(), notify);
            notifyMediumChanged(medium.get());
        }
    }
    inserts.clear();
    updates.clear();
}

// True means the medium must be built anew, and a missing path, medium or attribute list counts as
// that. protectionChanged is reported apart from the result, so an unchanged medium can still have
// a new write protection.
bool FileSystemCache::hasMediumChanged(FPath* path, IMedium* stored, bool& protectionChanged)
{
    protectionChanged = false;
    IAttributes* attributes = stored ? stored->getAttributes() : nullptr;
    if (!attributes || !path) return true;
    const DiskInfo disk = diskInfoOf(path);
    int64 storedProtection = 0;
    if (disk.readable && readInteger(attributes, "FileWriteProtect", storedProtection))
        protectionChanged = (storedProtection != 0) != disk.writeProtected;
    int64 storedModified = 0;
    const bool hasModified = readInteger(attributes, "FileDModified", storedModified);
    // Dates are compared for equality, not for newer, so a file replaced by an older copy counts
    // as changed too, as does a medium stored without a date.
    if (disk.readable) return !hasModified || storedModified != disk.modified;
    // When its dates cannot be read, a file counts as changed at once, a folder once its stored
    // date is missing or past the grace. A folder dated 100,000 seconds ago stays unchanged, one
    // dated 200,000 seconds ago does not.
    return !(path->isFolder() && hasModified && isWithinGrace(storedModified));
}

bool FileSystemCache::hasFileChanged(FPath* path, MediaBaseFileInfo* row, bool& protectionChanged)
{
    protectionChanged = false;
    if (!row || !path) return true;
    // A rename that alters just the case, such as Song.wav to song.wav, can leave the modification
    // date alone, so it is caught by name: the exact comparison differs while the one without case
    // agrees.
    if (!path->isFolder() && row->getPath())
    {
        const String& name = path->getName();
        const String& storedName = row->getPath()->getName();
        if (name.compare(storedName, ConstString::kCaseSensitive) != 0 &&
            name.compare(storedName, ConstString::kCaseInsensitive) == 0)
            return true;
    }
    const DiskInfo disk = diskInfoOf(path);
    if (disk.readable) protectionChanged = row->isWriteProtected() != disk.writeProtected;
    const auto storedModified = static_cast<int64>(row->getModificationDate());
    if (disk.readable) return storedModified != disk.modified;
    return !(path->isFolder() && isWithinGrace(storedModified));
}

// Collects the folder and its parents from the inside out and writes them in one updateDb call
// after the walk, so a cancel or a folder without a medium leaves the database untouched. created
// and changed speak of the folder itself, not of its parents; scanFolder passes them on to its
// snapshot.
void FileSystemCache::updateFolderMediaChain(FPath* folder, const ScanRequest& request, bool& created,
                                             bool& changed)
{
    created = false;
    changed = false;
    IPtr<IMediaReceiver> receiver = receiverOf(request);
    IPtr<FNPath> current = ownCopyOf(folder);
    std::vector<IPtr<IMedium>> inserts;
    std::vector<IPtr<IMedium>> updates;
    bool first = true;
    while (current && !isCanceled(receiver))
    {
        current->setKind(kPathFolder);
        IPtr<IMedium> stored;
        {
            VarnholdAccess access;
            if (MediaBase* base = access.getMediaBase()) stored = owned(base->lookupMedium(current.get()));
        }
        bool isNew = !stored;
        bool protectionChanged = false;
        bool isChanged = !isNew && hasMediumChanged(current.get(), stored.get(), protectionChanged);
        // An unchanged folder keeps its stored medium and still joins the updates, because its
        // scan-state letters may be out of date though its dates are not.
        IPtr<IMedium> medium = stored;
        if (isNew || isChanged)
        {
            bool retry = true;
            medium = owned(makeMedium(current.get(), true, retry, nullptr));
        }
        // A folder without a medium ends the walk, and nothing is written.
        if (!medium || !medium->getAttributes()) return;
        if (first)
        {
            created = isNew;
            changed = isChanged;
            first = false;
        }
        bool partiallyExcluded = false;
        int32 state = kExcluded;
        {
            VarnholdAccess access;
            if (ScanStates* states = access.getScanStates())
                state = states->getScanState(current->asInterface(), &partiallyExcluded);
        }
        setScanStateLetters(medium.get(), state, partiallyExcluded);
        (isNew ? inserts : updates).push_back(medium);

        IPtr<FNPath> parent = parentFolderOf(current.get());
        // For /Volumes/Disk/Music the walk takes Music and Disk and stops there: the test comes
        // after Disk has joined its list, and Volumes itself is not written.
        if (parent && hasName(parent.get(), u"Volumes")) break;
        current = parent;
    }
    if (!isCanceled(receiver)) updateDb(inserts, updates, false);
}

// Writes the letters alone through updateAttributes, without building a medium. The state is read
// from ScanStates at this moment, so a caller must settle it first; with propagate the parents
// follow, up to but not including Volumes.
void FileSystemCache::writeScanStateAttribute(FPath* folder, bool propagate)
{
    IPtr<FNPath> current = ownCopyOf(folder);
    while (current)
    {
        current->setKind(kPathFolder);
        VarnholdAccess access;
        ScanStates* states = access.getScanStates();
        MediaBase* base = access.getMediaBase();
        if (!states || !base) return;
        bool partiallyExcluded = false;
        const int32 state = states->getScanState(current->asInterface(), &partiallyExcluded);
        auto attributes = owned<IAttributes>(new PAttributes);
        attributes->set("FileScanState", FVariant(scanStateLetters(state, partiallyExcluded)), 10);
        base->updateAttributes(current.get(), attributes.get(), false);
        if (!propagate) return;
        IPtr<FNPath> parent = parentFolderOf(current.get());
        if (parent && hasName(parent.get(), u"Volumes")) return;
        current = parent;
    }
}

bool FileSystemCache::rememberMissingPath(IPath* path)
{
    return missingPaths.remember(path);
}

bool FileSystemCache::forgetMissingPath(IPath* path, bool remove)
{
    return missingPaths.forget(path, remove);
}

} // namespace Quelmarsh::QmMedia::MediaService
