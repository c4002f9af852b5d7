/*
 * Makes a plug-in's virtual file system usable through the FFileSystem interface. open finds the
 * matching component, opens the archive and builds the adapter, whose later calls test the
 * capability bits and then forward the path's interface to the plug-in. Calls that change the
 * archive first go through prepareWriting, which replaces the file beneath the plug-in's stream
 * when needed. Listing goes through a second adapter that turns the plug-in's fill-in-a-path step
 * into current and next.
 */
#include "framework/filesystem/archives/ffilesystemadapter.h"

#include "framework/filesystem/archives/farchivefilestream.h"
#include "framework/filesystem/archives/ivfsplugin.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/standardplugincontext.h"
#include "framework/streams/fstream.h"

#include <mutex>

namespace Quelmarsh
{

namespace
{

constexpr int32 kReadArchive = 5;
constexpr int32 kReadWriteArchive = 15;
// Masks a mode down to its low four bits before a plug-in sees it: 0x15 becomes 0x05.
constexpr int32 kPluginModeBits = 0x0F;

// The answer carries the reference that queryInterface added, so the caller has to release it; the
// callers here put it into a Held for that.
template <class Interface>
Interface* interfaceOf(FUnknown* unknown)
{
    void* object = nullptr;
    if (!unknown || unknown->queryInterface(Interface::iid, &object) != kResultOk) return nullptr;
    return static_cast<Interface*>(object);
}

// Holds one reference and gives it up with the scope.
template <class T>
struct Held
{
    // A copied Held would release the same reference twice, so it is only built in place.
    T* object = nullptr;
    ~Held()
    {
        if (object) object->release();
    }
};

// The archive opened for reading, seen through a stream the adapter can move onto a
// writable one later.
FArchiveFileStream* openArchive(FPath* path)
{
    FNFileSystem* native = FNFileSystem::instance();
    FStream* opened = native ? native->openReadStream(path, kReadArchive) : nullptr;
    if (!opened) return nullptr;
    auto* archive = new FArchiveFileStream(opened);
    // The archive stream goes on using the opened file, so only the reference from the opening is
    // given up.
    opened->release();
    return archive;
}

// Serialises the first opening for writing of every adapter.
std::mutex writeOpening;

} // namespace

FFileSystemAdapter* FFileSystemAdapter::open(FPath* archivePath, VfsPluginCatalog& catalog)
{
    // A path of undefined type could match no plug-in, so no component is created for it.
    if (!archivePath || !archivePath->getFileType().isDefined()) return nullptr;
    const int32 classes = catalog.count();
    for (int32 index = 0; index < classes; ++index)
    {
        // Each continue below leaves this scope, which releases a component that was passed over.
        Held<FUnknown> component{catalog.create(index)};
        if (!component.object) continue;
        Held<IVfsPlugin> plugin{interfaceOf<IVfsPlugin>(component.object)};
        if (!plugin.object) continue;
        FileTypeInfo info = {};
        if (plugin.object->getFileType(&info) != kResultOk) continue;
        // The type is compared before initialize, so components of other types are never
        // initialised.
        if (!FFileType(info).equals(archivePath->getFileType())) continue;

        // The first plug-in of the type decides.
        if (plugin.object->initialize(&StandardPluginContext::InterfaceContainer::instance()) != kResultOk)
            return nullptr;
        Held<FArchiveFileStream> archive{openArchive(archivePath)};
        if (!archive.object) return nullptr;
        Held<IVfsFileSystem> fileSystem{plugin.object->openFileSystem(archive.object)};
        if (!fileSystem.object) return nullptr;
        // The adapter adds its own references, so the Held ones may lapse at this return.
        return new FFileSystemAdapter(fileSystem.object, component.object, archive.object, *archivePath);
    }
    return nullptr;
}

FFileSystemAdapter::FFileSystemAdapter(IVfsFileSystem* pluginFileSystem, FUnknown* pluginComponent,
                                       FArchiveFileStream* stream, const FPath& path)
    : fileSystem(pluginFileSystem), component(pluginComponent), archiveStream(stream),
      archivePath(static_cast<FPath*>(path.clone()))
{
    fileSystem->addRef();
    component->addRef();
    archiveStream->addRef();
    // The plug-in is asked for its capabilities once, here. A component without the plug-in
    // interface leaves them at 0, and reading, writing and listing are then refused.
    if (Held<IVfsPlugin> plugin{interfaceOf<IVfsPlugin>(component)}; plugin.object)
    {
        // The answers are collected as bits: a plug-in that reads and iterates but cannot write
        // gives 0x01 | 0x04 = 0x05.
        uint8 found = 0;
        if (plugin.object->queryCapability("CanRead") == kResultOk) found |= kCanRead;
        if (plugin.object->queryCapability("CanWrite") == kResultOk) found |= kCanWrite;
        if (plugin.object->queryCapability("CanIterate") == kResultOk) found |= kCanIterate;
        capabilities = found;
    }
}

FFileSystemAdapter::~FFileSystemAdapter()
{
    // The file system goes before the stream it was built on and the component that made it.
    fileSystem->release();
    archiveStream->release();
    component->release();
    archivePath->release();
}

bool FFileSystemAdapter::prepareWriting()
{
    // Testing and moving the stream happen under one lock, so of two threads asking for the first
    // write, the second finds the stream writable and does not open the archive again.
    std::lock_guard guard(writeOpening);
    if (!can(kCanWrite)) return false;
    if (archiveStream->isWritable()) return true;
    FNFileSystem* native = FNFileSystem::instance();
    FStream* writable = native ? native->openReadStream(archivePath, kReadWriteArchive) : nullptr;
    if (!writable)
    {
        // The archive stays readable; writes are refused from now on.
        capabilities.fetch_and(uint8(~kCanWrite));
        return false;
    }
    // The plug-in was handed this stream object when its file system was built, so the file
    // beneath it is exchanged while the object stays the same.
    archiveStream->moveTo(writable);
    writable->release();
    return true;
}

FStream* FFileSystemAdapter::wrap(IBStream* pluginStream)
{
    // The proxy keeps the plug-in's stream in use and counts itself on this adapter. The reference
    // received from the plug-in is then given up, and the caller owns the proxy.
    auto* proxy = new FPluginStreamProxy(pluginStream, this);
    pluginStream->release();
    return proxy;
}

FStream* FFileSystemAdapter::openWriteStream(FPath* path, int32 mode, int32*)
{
    // The path is tested first, so a call without one does not reopen the archive for writing.
    if (!path || !prepareWriting()) return nullptr;
    IBStream* opened = nullptr;
    if (fileSystem->openWrite(path->asInterface(), mode & kPluginModeBits, &opened) != kResultOk || !opened)
        return nullptr;
    return wrap(opened);
}

FStream* FFileSystemAdapter::openReadStream(FPath* path, int32 mode, int32*)
{
    if (!path || !can(kCanRead)) return nullptr;
    IBStream* opened = nullptr;
    // A plug-in that reports success but leaves the stream null counts as a failure.
    if (fileSystem->openRead(path->asInterface(), mode & kPluginModeBits, &opened) != kResultOk || !opened)
        return nullptr;
    return wrap(opened);
}

bool FFileSystemAdapter::closeStream(FStream* stream)
{
    if (stream) stream->release();
    return true;
}

bool FFileSystemAdapter::removeFile(FPath* path)
{
    return path && prepareWriting() && fileSystem->remove(path->asInterface()) == kResultOk;
}

bool FFileSystemAdapter::exists(FPath* path)
{
    if (!path || !can(kCanRead)) return false;
    const tresult answer = fileSystem->exists(path->asInterface(), 0);
    return answer == kResultOk || answer == IVfsFileSystem::kNotImplemented;
}

bool FFileSystemAdapter::rename(FPath* path, const char16* newName)
{
    return path && prepareWriting() && fileSystem->rename(path->asInterface(), newName) == kResultOk;
}

bool FFileSystemAdapter::move(FPath* source, FPath* target, bool updateSource)
{
    return source && target && prepareWriting() &&
           fileSystem->move(source->asInterface(), target->asInterface(), updateSource ? 1 : 0) == kResultOk;
}

bool FFileSystemAdapter::createFolder(FPath* path)
{
    return path && prepareWriting() && fileSystem->createFolder(path->asInterface()) == kResultOk;
}

int64 FFileSystemAdapter::getSize(FPath* path)
{
    if (!can(kCanRead)) return -1;
    int64 size = 0;
    // A missing path and a refusal by the plug-in both give 0, so 0 does not prove that the file
    // is empty; only the missing read capability gives -1.
    if (!path || fileSystem->getSize(path->asInterface(), &size) != kResultOk) return 0;
    return size;
}

FFileIterator* FFileSystemAdapter::createIterator(FPath* folder, bool resolveAliases, bool)
{
    if (!folder || !can(kCanIterate)) return nullptr;
    IVfsIterator* iterator = fileSystem->createIterator(resolveAliases ? 1 : 0, folder->asInterface());
    // The new adapter takes over the reference the plug-in returned, so nothing is released here.
    return iterator ? new FFileSysIteratorAdapter(iterator, folder) : nullptr;
}

void FFileSystemAdapter::unmount()
{
    if (Held<IVfsRemovable> removable{interfaceOf<IVfsRemovable>(component)}; removable.object)
        removable.object->willRemove();
}

FFileSysIteratorAdapter::FFileSysIteratorAdapter(IVfsIterator* pluginIterator, FPath* folder)
    : FFileIterator(folder), iterator(pluginIterator)
{
}

FFileSysIteratorAdapter::~FFileSysIteratorAdapter()
{
    if (item) item->release();
    iterator->release();
}

FPath* FFileSysIteratorAdapter::fetch()
{
    if (item) item->release();
    // Every item gets a new path object, so a caller that added a reference to an earlier item
    // keeps it unchanged.
    item = new FPath;
    if (iterator->next(item->asInterface()) == kResultOk) return item;
    // At the end the unused path is dropped, and current then answers null as well.
    item->release();
    item = nullptr;
    return nullptr;
}

FPath* FFileSysIteratorAdapter::next()
{
    // For items a and b, reset makes a current, the first next answers a again and the second
    // answers b. Without this flag a loop of reset and next would skip a.
    if (itemPending)
    {
        itemPending = false;
        return item;
    }
    return fetch();
}

void FFileSysIteratorAdapter::reset()
{
    if (item) item->release();
    item = nullptr;
    iterator->reset();
    // In an empty folder fetch answers null, so nothing is pending and next asks the plug-in
    // again.
    itemPending = fetch() != nullptr;
}

} // namespace Quelmarsh
