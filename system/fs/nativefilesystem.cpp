/*
 * Answers queries and simple changes on the local file system by passing path text to the Platform
 * functions and wrapping what comes back in paths, time points or errors. Size, modification time
 * and the trash test first resolve symbolic links, so they describe the object a link leads to;
 * type does so only on request. Name checks go to the native name rules, and opening goes to
 * openFile. The object keeps no data between calls.
 */
#include "system/fs/nativefilesystem.h"

#include "system/fs/namerules.h"
#include "system/fs/openfile.h"
#include "system/fs/uripath.h"
#include "system/platform/fs_posix.h"
#include "system/platform/fs_symlinks.h"
#include "system/platform/fs_trash.h"

namespace Quelmarsh::FS
{

namespace
{

Core::String resolved(const Core::Path& path)
{
    return Platform::resolveSymlinks(path.text());
}

// linkStatus gets a path whose links are already resolved, so a link to a 5000-byte file reports
// 5000 and not the size of the link.
Result<Platform::FileStatus> statusOfResolved(const Core::Path& path)
{
    return Platform::linkStatus(resolved(path));
}

} // namespace

NativeFilesystem& NativeFilesystem::instance()
{
    // Never destroyed: handlers hand it out until the very end of the process.
    static Immortal<NativeFilesystem> native;
    return *native;
}

Core::URI NativeFilesystem::toURI(const Core::Path& path) const
{
    return withPath(Core::URI(), path);
}

Core::Path NativeFilesystem::currentDirectory() const
{
    return Core::Path(Platform::currentDirectory());
}

Core::Path NativeFilesystem::temporaryDirectory() const
{
    return Core::Path(Platform::temporaryDirectory());
}

const Core::String& NativeFilesystem::forbiddenNameCharacters() const
{
    return nativeForbiddenCharacters();
}

bool NativeFilesystem::isValidName(const Core::String& name) const
{
    return isValidNativeName(name);
}

Core::String NativeFilesystem::makeValidName(const Core::String& name, char replacement) const
{
    return makeValidNativeName(name, replacement);
}

Result<Core::Path> NativeFilesystem::canonical(const Core::Path& path) const
{
    return Core::Path(resolved(path));
}

Result<FileType> NativeFilesystem::type(const Core::Path& path, bool followSymlinks) const
{
    // Without following, the path goes in as given and a link is reported as a link.
    const Result<Platform::FileStatus> status =
        Platform::linkStatus(followSymlinks ? resolved(path) : path.text());
    if (!status) return status.error();
    return status.value().type;
}

Result<uint64> NativeFilesystem::size(const Core::Path& path) const
{
    const Result<Platform::FileStatus> status = statusOfResolved(path);
    if (!status) return status.error();
    return status.value().size;
}

Result<TimePoint> NativeFilesystem::lastModified(const Core::Path& path) const
{
    const Result<Platform::FileStatus> status = statusOfResolved(path);
    if (!status) return status.error();
    return TimePoint(std::chrono::seconds(status.value().modifiedSeconds));
}

Result<bool> NativeFilesystem::exists(const Core::Path& path) const
{
    return Platform::exists(path.text());
}

Result<bool> NativeFilesystem::isInTrash(const Core::Path& path) const
{
    const Core::String item = resolved(path);
    const Result<Platform::FileStatus> status = Platform::linkStatus(item);
    if (!status) return status.error();
    const Core::String trash = Platform::homeTrashDirectory();
    if (trash.empty()) return false;
    // The item was resolved above, so the trash folder must be resolved too, or the prefixes would
    // not match when a link lies on the way.
    const Core::String trashFolder = Platform::resolveSymlinks(trash);
    // The closing slash keeps neighbours out: with /t/files the prefix is /t/files/, so
    // /t/files2/a does not match, and neither does the trash folder itself.
    const Core::String inside = trashFolder.back() == '/' ? trashFolder : trashFolder + '/';
    return item.size() > inside.size() && item.starts_with(inside);
}

Result<Core::Path> NativeFilesystem::readSymlink(const Core::Path& path) const
{
    const Result<Core::String> target = Platform::readLink(path.text());
    if (!target) return target.error();
    return Core::Path(target.value());
}

Result<> NativeFilesystem::setCurrentDirectory(const Core::Path& path) const
{
    return Platform::changeDirectory(path.text());
}

Result<> NativeFilesystem::createFile(const Core::Path& path) const
{
    return Platform::createEmptyFile(path.text());
}

Result<std::shared_ptr<IStream>> NativeFilesystem::open(const Core::Path& path, int32 mode,
                                                        bool buffered) const
{
    return openFile(path, mode, buffered);
}

Result<> NativeFilesystem::createDirectory(const Core::Path& path) const
{
    return Platform::makeDirectory(path.text());
}

Result<> NativeFilesystem::createDirectories(const Core::Path& path) const
{
    return Platform::makeDirectories(path.text());
}

Result<> NativeFilesystem::createHardLink(const Core::Path& existing, const Core::Path& link) const
{
    return Platform::makeHardLink(existing.text(), link.text());
}

Result<Core::Path> NativeFilesystem::createSymlink(const Core::Path& target, const Core::Path& link) const
{
    const Result<> made = Platform::makeSymlink(target.text(), link.text());
    if (!made) return made.error();
    // On success the path of the new link comes back, not its target.
    return link;
}

Result<> NativeFilesystem::setLastModified(const Core::Path& path, TimePoint time) const
{
    // duration_cast drops the fraction towards zero: 1.9 s becomes 1 and -1.5 s becomes -1.
    // lastModified also gives whole seconds, so a finer time does not survive a round trip.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());
    return Platform::setModificationSeconds(path.text(), seconds.count());
}

} // namespace Quelmarsh::FS
