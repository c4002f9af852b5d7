/*
 * Serves the media layer's requests for listings, volumes, folders and streams, choosing for each
 * one the native file access or the archive manager. A folder listing asks the archive manager
 * first and turns to the native file system only when that has no iterator. Operations that need a
 * native path either look for one behind the given path or make a temporary native form that is
 * released on return. The access is fetched anew on each call, so a replacement takes effect at
 * once.
 */
#include "media/model/mediafilesystem.h"

#include "cm/cmarray.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/archives/ffileiteratorurlwrapper.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/iconfigureinvisible.h"
#include "media/model/nativefileaccess.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

namespace
{

// Atomic, so that the hook can be set or cleared while another thread asks for the observer.
std::atomic<MediaFileSystem::FileSysObserverHook> observerHook{nullptr};

// The native path behind a path, no reference added; null for any other path.
FNPath* nativeOf(FPath* path)
{
    return path ? FNPath::queryNative(path->asInterface()) : nullptr;
}

// The path itself or a native copy of it, with a reference the holder gives back.
class NativeForm
{
public:
    explicit NativeForm(FPath* path) : native(path ? FNPath::asNative(path->asInterface()) : nullptr) {}
    ~NativeForm()
    {
        if (native) native->release();
    }
    // A copy would release the same reference a second time.
    NativeForm(const NativeForm&) = delete;
    NativeForm& operator=(const NativeForm&) = delete;

    FNPath* get() const { return native; }

private:
    FNPath* native;
};

void showInvisibleItems(FFileIterator* iterator, bool show)
{
    // The setting belongs to the iterator that does the listing, so a URL wrapper around it is
    // removed first. An iterator without the interface is left as it is.
    FFileIterator* inner = FFileIteratorUrlWrapper::unwrap(iterator);
    if (!inner) return;
    void* object = nullptr;
    if (inner->queryInterface(IConfigureInvisible::iid, &object) != kResultOk || !object) return;
    auto* configure = static_cast<IConfigureInvisible*>(object);
    configure->setInvisible(show ? 1 : 0);
    // Gives back the reference that queryInterface added; the iterator itself still belongs to the
    // caller.
    configure->release();
}

} // namespace

// The listing adapter

void FFileIteratorAdapter::take(FFileIterator* taken)
{
    // The old reference goes before the new one is stored, so handing in the iterator already held
    // needs a reference of its own.
    if (iterator) iterator->release();
    iterator = taken;
}

FFileIteratorAdapter::~FFileIteratorAdapter()
{
    take(nullptr);
}

FPath* FFileIteratorAdapter::current()
{
    return iterator ? iterator->current() : nullptr;
}

FPath* FFileIteratorAdapter::next()
{
    return iterator ? iterator->next() : nullptr;
}

// The media file system

IMediaFileSystem& MediaFileSystem::instance()
{
    // Built on the first call; the language makes this initialisation safe when several threads
    // arrive together.
    static MediaFileSystem mediaFileSystem;
    return mediaFileSystem;
}

void MediaFileSystem::setFileSysObserverHook(FileSysObserverHook hook)
{
    observerHook.store(hook);
}

bool MediaFileSystem::isAvailable()
{
    return NativeFileAccess::current().isAvailable();
}

IMediaFileSystem::Iterator* MediaFileSystem::createIterator(FPath* folder, int32 flags)
{
    auto* adapter = new FFileIteratorAdapter;
    // A null folder gives an adapter that lists nothing, not a null pointer, so the caller has an
    // object to release in either case.
    if (!folder) return adapter;
    FFileIterator* iterator = FArchiveManager::instance()->createIterator(folder, false);
    if (!iterator)
    {
        NativeForm native(folder);
        // The last argument skips type detection; aliases are resolved only when the flag asks for
        // it.
        iterator =
            NativeFileAccess::current().createIterator(native.get(), (flags & kResolveAliases) != 0, true);
    }
    // The adapter now owns the iterator's reference; the pointer stays usable below because the
    // adapter keeps it alive.
    adapter->take(iterator);
    // Set in both directions, so the result does not depend on the iterator's own default.
    if (iterator) showInvisibleItems(iterator, (flags & kShowInvisible) != 0);
    return adapter;
}

CmArray* MediaFileSystem::getVolumes(uint32 kindMask)
{
    auto* roots = new CmArray;
    // Makes the list own the roots put into it, so that releasing the list is enough for the
    // caller.
    roots->setOwnership(CmContainer::kOwned);
    NativeFileAccess::current().collectVolumes(roots, kindMask);
    return roots;
}

int32 MediaFileSystem::getVolumeKind(FPath* path)
{
    // No native copy is made here: a path of another kind has no volume kind and answers 0.
    FNPath* native = nativeOf(path);
    return native ? NativeFileAccess::current().getVolumeKind(native) : 0;
}

bool MediaFileSystem::getVolumeKindName(int32 kind, String& name)
{
    name.assign(NativeFileAccess::current().getVolumeKindName(kind));
    return !name.isEmpty();
}

bool MediaFileSystem::isHidden(FPath* path)
{
    return NativeFileAccess::current().isHidden(path);
}

bool MediaFileSystem::exists(FPath* path)
{
    return NativeFileAccess::current().exists(path);
}

bool MediaFileSystem::createFolder(FPath* path)
{
    return NativeFileAccess::current().createFolder(path);
}

bool MediaFileSystem::folderExists(FPath* path)
{
    FNPath* native = nativeOf(path);
    return native && NativeFileAccess::current().folderExists(native);
}

IFileSysMonitor* MediaFileSystem::getFileSysObserver()
{
    // Loaded once, so that the test and the call use the same pointer even if the hook is cleared
    // in between.
    const FileSysObserverHook hook = observerHook.load();
    return hook ? hook() : nullptr;
}

FStream* MediaFileSystem::openWriteStream(FPath* path, int32 mode)
{
    NativeForm native(path);
    // The native form is released only after the stream has been opened, since the return value is
    // computed first. A path without a native form gives null.
    return native.get() ? NativeFileAccess::current().openWriteStream(native.get(), mode) : nullptr;
}

FStream* MediaFileSystem::openReadStream(FPath* path, int32 mode)
{
    NativeForm native(path);
    return native.get() ? NativeFileAccess::current().openReadStream(native.get(), mode) : nullptr;
}

bool MediaFileSystem::closeStream(FStream* stream)
{
    return NativeFileAccess::current().closeStream(stream);
}

FFileSystem* MediaFileSystem::resolveArchivePath(FPath* path)
{
    return path ? FArchiveManager::instance()->resolve(path, true) : nullptr;
}

void MediaFileSystem::closeRemovableArchives()
{
    FArchiveManager::instance()->closeRemovable();
}

// Volume lists

MediaFileSystem::VolumeLists::VolumeLists(uint32 kindMask)
{
    IMediaFileSystem& system = MediaFileSystem::instance();
    // A mask of 0x53 splits into 0x52 for the local list and 0x01 for the other.
    const uint32 local = kindMask & kLocalKinds;
    const uint32 other = kindMask & ~kLocalKinds;
    // An empty share gets an empty list and not null, because the destructor releases both lists
    // unchecked.
    localVolumes = local != 0 ? system.getVolumes(local) : new CmArray;
    // The comparison is signed, so a share with the top bit set, such as 0x80000001, gets an empty
    // list too.
    otherVolumes = static_cast<int32>(other) > 0 ? system.getVolumes(other) : new CmArray;
}

MediaFileSystem::VolumeLists::~VolumeLists()
{
    localVolumes->release();
    otherVolumes->release();
}

} // namespace Quelmarsh::QmMedia
