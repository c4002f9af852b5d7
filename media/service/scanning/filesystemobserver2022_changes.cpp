#include "framework/filesystem/pathchanges/filesystemchange.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "media/service/scanning/filesysreactiontarget.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"

#include <strings.h>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// A native path of the event's text with its kind from the disk; null for no text.
IPtr<FNPath> eventPath(const std::string& text, uint16 kind = kPathFile)
{
    return text.empty() ? IPtr<FNPath>() : owned(FNPath::fromUtf8String(text, kind));
}

bool isTextBelowNoCase(const std::string& text, const std::string& folder)
{
    if (folder.empty() || text.size() <= folder.size()) return false;
    if (strncasecmp(text.data(), folder.data(), folder.size()) != 0) return false;
    return text[folder.size()] == '/' || folder.back() == '/';
}

bool isExcludedText(ObserverPathFilters& filters, FNPath* path)
{
    String text;
    path->getText(text);
    return filters.isPathExcluded(text.text16());
}

} // namespace

// --- from the native monitor to the messenger ----------------------------------------

bool FileSystemObserver2022::isInTrash(const std::string& text)
{
    if (FS::FilesystemBase* files = FS::resolveDefault())
        if (FS::Result<bool> inTrash = files->isInTrash(Core::Path(text))) return inTrash.value();
    return isTextBelowNoCase(text, trashFolder);
}

void FileSystemObserver2022::onChanges(const FS::ChangeSet& changeSet)
{
    for (const FS::Change& event : changeSet.changes)
    {
        if (event.kind != FS::kAdded && event.kind != FS::kRemoved && event.kind != FS::kMoved &&
            event.kind != FS::kModified)
            continue;
        if (filters.dropsEvent(event.path, event.previousPath)) continue;
        const std::vector<std::string> roots = native.rootsOf(event.path, event.previousPath);
        if (roots.empty()) continue;
        IPtr<FNPath> path = eventPath(event.path);
        IPtr<FNPath> oldPath = eventPath(event.previousPath);
        if (!path) continue;

        int32 kind = FileSysChange::kNone;
        switch (event.kind)
        {
        case FS::kAdded:
            kind = FileSysChange::kAdded;
            oldPath = {};
            break;
        case FS::kRemoved:
            kind = FileSysChange::kRemoved;
            oldPath = {};
            break;
        case FS::kMoved:
            if (isInTrash(event.path))
            {
                // Gone from its old place; the trashed item keeps the kind it has now.
                kind = FileSysChange::kRemoved;
                path = eventPath(event.previousPath, path->isFolder() ? kPathFolder : kPathFile);
                oldPath = {};
            }
            else if (!event.previousPath.empty() && isInTrash(event.previousPath))
            {
                kind = FileSysChange::kAdded;
                oldPath = {};
            }
            else
            {
                kind = FileSysChange::kMoved;
            }
            break;
        case FS::kModified:
            // A file written or touched in place: its stored dates and size must follow,
            // or the next start takes it for changed. A folder's own dates change with
            // the entries added or removed in it, which their own events bring.
            if (path->isFolder()) continue;
            kind = FileSysChange::kModified;
            oldPath = {};
            break;
        default:
            continue;
        }
        if (!path) continue; // a move into the trash from nowhere
        if (isExcludedText(filters, path) && (!oldPath || isExcludedText(filters, oldPath))) continue;
        for (const std::string& root : roots)
            post(kind, root, path, oldPath);
    }
}

void FileSystemObserver2022::post(int32 kind, const std::string& watched, IPtr<FNPath> path,
                                  IPtr<FNPath> oldPath)
{
    if (!gMessenger) return;
    IPtr<FNPath> root = owned(FNPath::newFolderFromUtf8(watched));
    // The change adopts one reference of the old and of the changed path.
    auto* change = new FileSystemChange(kind, root, oldPath.take(), path.take());
    auto* message = new FMessage("PathChanged");
    message->setObject("change", change, AttributeSlot::kAdopt);
    gMessenger->post(messageReceiver(), message, false, 0);
}

// --- from the messenger to the listeners ---------------------------------------------

int32 FileSystemObserver2022::notify(FMessage* message)
{
    if (!message || !message->isMessage("PathChanged")) return 0;
    auto* change = dynamic_cast<FileSystemChange*>(message->getObject("change"));
    if (!change || !change->getPath()) return 1;
    const std::string watched = change->getPath()->toUtf8String();
    for (IFileSystemListener* listener : registry.listenersOf(watched))
    {
        // A file changed in place is news for the catalogue only; the other listeners
        // hear of additions, removals and moves, as ever.
        if (change->getKind() == FileSysChange::kModified && listener != ownListener()) continue;
        Base::Thread::FGuard guard(registry.getLock());
        if (registry.isRegistered(listener)) listener->onPathChanged(change);
    }
    return 1;
}

// --- the observer's own reaction -------------------------------------------------------

void FileSystemObserver2022::onFileSysChange(const FileSysChange& record)
{
    const int32 kind = record.kind >= FileSysChange::kAdded && record.kind <= FileSysChange::kMoved
                           ? record.kind
                           : FileSysChange::kNone;
    auto nativeCopy = [](IPath* path)
    {
        IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
        FNPath* native = nullptr;
        if (full) FNPath::fromInterface(native, full.get());
        return native;
    };
    FNPath* watched = nativeCopy(record.watchedPath);
    auto change =
        owned(new FileSystemChange(kind, watched, nativeCopy(record.oldPath), nativeCopy(record.path)));
    if (watched) watched->release();
    onPathChanged(change);
}

bool FileSystemObserver2022::isExcludedForReaction(FNPath* path)
{
    return !path || reaction->isExcluded(path);
}

void FileSystemObserver2022::onPathChanged(FileSystemChange* change)
{
    if (!change || !reaction || !reaction->isAvailable()) return;
    FNPath* path = change->getNewPath();
    FNPath* oldPath = change->getOldPath();
    switch (change->getKind())
    {
    case FileSysChange::kMoved:
        if (!path || !oldPath) return;
        if (!isExcludedForReaction(oldPath))
            moved(oldPath, path);
        else if (!isExcludedForReaction(path))
            added(path);
        return;
    case FileSysChange::kRemoved:
        if (!isExcludedForReaction(path)) reaction->removeBelow(path);
        return;
    case FileSysChange::kAdded:
    case FileSysChange::kModified:
        if (!isExcludedForReaction(path)) added(path);
        return;
    default:
        return;
    }
}

void FileSystemObserver2022::added(FNPath* path)
{
    if (reaction->isAvailable()) reaction->scanAdded(path);
}

void FileSystemObserver2022::moved(FNPath* oldPath, FNPath* path)
{
    if (!reaction->isAvailable()) return;
    if (reaction->forgetMissingPath(oldPath))
        added(path);
    else
        reaction->move(oldPath, path);
}

} // namespace Quelmarsh::QmMedia::MediaService
