/*
 * Carries out the file system's work on whole folders by passing path text to the tree helpers,
 * which hold the rules for copying, removing and moving. Moving to the trash adds a reservation
 * around the move, and finding a path's volume works from the list of mounted volumes.
 */
#include "system/fs/directoryiterator.h"
#include "system/fs/iterator.h"
#include "system/fs/nativefilesystem.h"
#include "system/fs/nativetree.h"
#include "system/fs/volumes.h"
#include "system/platform/trash_xdg.h"

#include <cerrno>
#include <sys/stat.h>

namespace Quelmarsh::FS
{

Result<> NativeFilesystem::iterate(const Core::Path& folder, IterationOption options,
                                   const IterationCallback& callback) const
{
    DirectoryIterator entry(std::make_shared<Detail::Iterator>(folder, options));
    const DirectoryIterator end;
    // A failed open must be told apart from an empty folder before the loop, and a failed step
    // from a normal end inside it.
    if (!entry.isOk()) return entry.error();
    while (entry != end)
    {
        // A callback that returns false ends the walk early, and that counts as success.
        if (!callback(*this, *entry)) break;
        ++entry;
        if (!entry.isOk()) return entry.error();
    }
    return {};
}

Result<> NativeFilesystem::copy(const Core::Path& from, const Core::Path& to) const
{
    return Detail::copyTree(from.text(), to.text(), false);
}

Result<> NativeFilesystem::copyRecursive(const Core::Path& from, const Core::Path& to) const
{
    return Detail::copyTree(from.text(), to.text(), true);
}

Result<> NativeFilesystem::remove(const Core::Path& path) const
{
    return Detail::removeTree(path.text(), false);
}

Result<> NativeFilesystem::removeRecursive(const Core::Path& path) const
{
    return Detail::removeTree(path.text(), true);
}

Result<> NativeFilesystem::move(const Core::Path& from, const Core::Path& to) const
{
    return Detail::moveItem(from.text(), to.text());
}

Result<> NativeFilesystem::moveToTrash(const Core::Path& path) const
{
    struct stat info = {};
    // lstat looks at a link itself, so a dangling link can go to the trash too.
    if (::lstat(path.text().c_str(), &info) != 0) return Detail::systemError(errno);
    // The record must name where the object really is: ".." after a linked folder must
    // not make it name another one.
    const Core::String original = Detail::withResolvedFolder(path.text());
    if (original.empty()) return Detail::systemError(EINVAL);

    int error = 0;
    // The slot is reserved before the move because its itemPath is the destination; a failed move
    // gives the slot back.
    const auto slot = Platform::reserveTrashSlot(original, error);
    if (!slot) return Detail::systemError(error);
    auto moved = Detail::moveItem(original, slot->itemPath);
    if (!moved) Platform::releaseTrashSlot(*slot);
    return moved;
}

Result<std::vector<Core::Path>> NativeFilesystem::volumes() const
{
    return Detail::mountedVolumes();
}

Result<Core::Path> NativeFilesystem::volumeOf(const Core::Path& path) const
{
    if (!path.hasRootName()) return Core::Path();
    const auto mounted = volumes();
    return mounted ? Detail::volumeHolding(path, mounted.value()) : Core::Path();
}

Result<VolumeInfo> NativeFilesystem::volumeInfo(const Core::Path& path) const
{
    return Detail::describeVolume(path);
}

} // namespace Quelmarsh::FS
