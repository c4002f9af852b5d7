/*
 * Passes file operations on to the native file system's single instance, looking it up on each
 * call so that its absence turns into a plain negative answer. Callers come in through current(),
 * which reads one shared atomic pointer; replace() swaps that pointer. Folder listings and the
 * temporary folder do not go through the instance and so skip the check.
 */
#include "media/model/nativefileaccess.h"

#include "framework/filesystem/native/fnfileiterator.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/systemfolders.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

namespace
{

NativeFileAccess nativeAccess;
// Starts at the built-in object, and replace() stores that object in place of null, so current()
// can dereference it unchecked.
std::atomic<NativeFileAccess*> currentAccess{&nativeAccess};

FNFileSystem* native()
{
    return FNFileSystem::instance();
}

} // namespace

NativeFileAccess& NativeFileAccess::current()
{
    // The reference is good only as long as the access behind it lives, so a replaced access must
    // outlast the calls still using it.
    return *currentAccess.load();
}

NativeFileAccess* NativeFileAccess::replace(NativeFileAccess* access)
{
    // The first replace(x) answers the built-in object, which is static and must not be deleted; a
    // following replace(nullptr) answers x.
    return currentAccess.exchange(access ? access : &nativeAccess);
}

bool NativeFileAccess::isAvailable()
{
    return native() != nullptr;
}

bool NativeFileAccess::exists(FPath* path)
{
    return native() && native()->exists(path);
}

bool NativeFileAccess::folderExists(FPath* path)
{
    return native() && native()->folderExists(path);
}

bool NativeFileAccess::isHidden(FPath* path)
{
    return native() && native()->isHidden(path);
}

bool NativeFileAccess::createFolder(FPath* path)
{
    return native() && native()->createFolder(path);
}

int32 NativeFileAccess::getVolumeKind(FPath* path)
{
    return native() ? native()->getVolumeKind(path) : 0;
}

const char16* NativeFileAccess::getVolumeKindName(int32 kind)
{
    return native() ? native()->getVolumeKindName(kind) : nullptr;
}

void NativeFileAccess::collectVolumes(CmContainer* list, uint32 mask)
{
    // Without a native file system the list stays as the caller passed it.
    if (native()) native()->collectVolumes(list, mask);
}

bool NativeFileAccess::getVolumeName(FPath* path, String& name)
{
    return native() && native()->getVolumeName(path, name);
}

bool NativeFileAccess::getItemInfo(FPath* path, CmTime& modified, CmTime& created, bool& writable,
                                   int64& size)
{
    // Without a native file system none of the output values is written.
    return native() && native()->getItemInfo(path, modified, created, writable, size);
}

FStream* NativeFileAccess::openReadStream(FPath* path, int32 mode)
{
    return native() ? native()->openReadStream(path, mode) : nullptr;
}

FStream* NativeFileAccess::openWriteStream(FPath* path, int32 mode)
{
    return native() ? native()->openWriteStream(path, mode) : nullptr;
}

bool NativeFileAccess::closeStream(FStream* stream)
{
    return native() && native()->closeStream(stream);
}

FFileIterator* NativeFileAccess::createIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection)
{
    // Built directly, so the caller gets an iterator even when there is no native file system.
    return new FNFileIterator(folder, resolveAliases, skipTypeDetection);
}

void NativeFileAccess::getTemporaryFolder(FNPath& result)
{
    SystemFolders::getTemporaryFolder(result);
}

} // namespace Quelmarsh::QmMedia
