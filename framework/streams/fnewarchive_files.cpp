/*
 * Stores a Cm object in a named file and reads it back, and removes, renames or looks for such
 * files. objectFilePath turns a name and a folder selector into a path, so one name leads to the
 * same file in each operation. Saving goes through storeInto to a file beside the target, which
 * then takes the target's name; loading tries the preferences folder before the contents folder.
 * Without a file system instance each operation answers false.
 */
#include "cm/cmobject.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/fbufferedstream.h"
#include "framework/streams/fnewarchive.h"

namespace Quelmarsh
{

namespace
{

constexpr uint32 kWriteBuffer = 65536;
// Beside the file while it is written; renamed over it once complete.
constexpr char16 kNewFileSuffix[] = u".new";

// Owns one reference to a path.
struct PathHolder
{
    // Takes over the caller's reference without adding one; null is allowed.
    explicit PathHolder(FNPath* path) : path(path) {}
    ~PathHolder()
    {
        if (path) path->release();
    }
    // A copy would release the same reference twice.
    PathHolder(const PathHolder&) = delete;
    PathHolder& operator=(const PathHolder&) = delete;

    FNPath* path;
};

// NAME.bin in the default folder of the selector; null when this process knows no
// such folder.
FNPath* objectFilePath(const char16* name, int32 selector)
{
    FNPath* path = FNPath::inKnownDefaultFolder(name ? name : u"", selector, kPathFile);
    if (!path) return nullptr;
    path->setFileType(FNewArchive::objectFileType());
    path->applyTypeExtension(false);
    return path;
}

bool storeInto(FNFileSystem& files, FNPath& path, CmObject& object, int32 wideReferences)
{
    FStream* file = files.openWriteStream(&path, NativeFiles::kOpenReadWrite | NativeFiles::kOpenOwnerOnly);
    if (!file) return false;
    auto* buffered = new FBufferedStream(file, kWriteBuffer, true);
    bool stored = false;
    {
        // The block ends the archive before the flush, while the buffered stream it was given
        // still exists.
        FNewArchive archive(buffered, 1, nullptr, wideReferences);
        stored = object.store(&archive);
    }
    buffered->flush();
    // Asked after the flush, so that a failure in writing the last buffered bytes counts too, and
    // before the release gives the object up.
    const bool written = buffered->isOk();
    buffered->release();
    files.closeStream(file);
    return stored && written;
}

} // namespace

bool FNewArchive::saveObjectFile(const char16* name, CmObject* object, int32 wideReferences)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !object) return false;
    PathHolder target(objectFilePath(name, FNPath::kPreferencesFolder));
    if (!target.path)
    {
        FNPath::logUnknownDefaultFolder("FNewArchive::saveObjectFile", FNPath::kPreferencesFolder, name);
        return false;
    }
    // The old file stays until the new one is complete: a refused store or a failed
    // write leaves it as it was.
    PathHolder fresh(static_cast<FNPath*>(target.path->clone()));
    // The suffix follows the whole name, so Layout.bin is written as Layout.bin.new. Only the
    // clone is renamed here, because the target's own name is needed below.
    String freshName(target.path->getName());
    freshName.append(kNewFileSuffix);
    fresh.path->setName(PathUnits::of(freshName));

    // The rename runs only after a complete store. If either step fails the new file is removed,
    // and the result of that removal does not change the answer.
    if (!storeInto(*files, *fresh.path, *object, wideReferences) ||
        !files->rename(fresh.path, PathUnits::of(target.path->getName())))
    {
        files->removeFile(fresh.path);
        return false;
    }
    return true;
}

bool FNewArchive::loadObjectFile(const char16* name, CmObject* object, int32 wideReferences)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !object) return false;
    // The user's own file first, else the one the application ships.
    FStream* file = nullptr;
    // The first file that opens is the only one used: when restore fails on it, the next folder is
    // not tried.
    for (int32 selector : {FNPath::kPreferencesFolder, FNPath::kContentsFolder})
    {
        PathHolder path(objectFilePath(name, selector));
        if (path.path && (file = files->openReadStream(path.path, 0))) break;
    }
    if (!file) return false;
    bool restored = false;
    {
        FNewArchive archive(file, 0, nullptr, wideReferences);
        restored = object->restore(&archive);
    }
    files->closeStream(file);
    return restored;
}

// Touches the preferences folder only, so a later loadObjectFile can still find a file of that
// name in the contents folder.
bool FNewArchive::removeFile(const char16* name)
{
    FNFileSystem* files = FNFileSystem::instance();
    PathHolder path(objectFilePath(name, FNPath::kPreferencesFolder));
    return files && path.path && files->removeFile(path.path);
}

// The rename takes the old path but only a name for the new one. The second path is built so that
// the new name gets its extension the same way.
bool FNewArchive::renameFile(const char16* oldName, const char16* newName)
{
    FNFileSystem* files = FNFileSystem::instance();
    PathHolder from(objectFilePath(oldName, FNPath::kPreferencesFolder));
    PathHolder to(objectFilePath(newName, FNPath::kPreferencesFolder));
    return files && from.path && to.path && files->rename(from.path, PathUnits::of(to.path->getName()));
}

// False does not mean that loadObjectFile would fail, since that looks in the contents folder as
// well.
bool FNewArchive::fileExists(const char16* name)
{
    FNFileSystem* files = FNFileSystem::instance();
    PathHolder path(objectFilePath(name, FNPath::kPreferencesFolder));
    return files && path.path && files->exists(path.path);
}

} // namespace Quelmarsh
