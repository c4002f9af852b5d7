/*
 * Declares the local implementation of the file system interface, reached through one shared
 * instance. Its file operations are const and report failure through a Result, which callers test
 * before they use the value. The definitions are split by task: queries and simple creation in one
 * source, work on folders, trash and volumes in a second, and the change monitor in a third.
 */
#pragma once

#include "base/immortal.h"
#include "system/fs/filesystembase.h"

namespace Quelmarsh::FS
{

// The file system of the local machine: plain paths and "file" URIs. Holds no state;
// one process-wide instance exists and is never destroyed.
class NativeFilesystem final : public FilesystemBase
{
public:
    static NativeFilesystem& instance();

    Core::URI toURI(const Core::Path& path) const override;
    uint64 flags() const override { return 0; }
    Core::Path currentDirectory() const override;
    Core::Path temporaryDirectory() const override;
    const Core::String& forbiddenNameCharacters() const override;
    bool isValidName(const Core::String& name) const override;
    Core::String makeValidName(const Core::String& name, char replacement) const override;

    Result<Core::Path> canonical(const Core::Path& path) const override;
    // With followSymlinks false, a link itself is described rather than what it leads to.
    Result<FileType> type(const Core::Path& path, bool followSymlinks) const override;
    Result<uint64> size(const Core::Path& path) const override;
    Result<TimePoint> lastModified(const Core::Path& path) const override;
    Result<bool> exists(const Core::Path& path) const override;
    Result<bool> isInTrash(const Core::Path& path) const override;
    Result<Core::Path> readSymlink(const Core::Path& path) const override;
    Result<> setCurrentDirectory(const Core::Path& path) const override;
    Result<> createFile(const Core::Path& path) const override;
    Result<std::shared_ptr<IStream>> open(const Core::Path& path, int32 mode, bool buffered) const override;
    Result<> createDirectory(const Core::Path& path) const override;
    Result<> createDirectories(const Core::Path& path) const override;
    Result<> createHardLink(const Core::Path& existing, const Core::Path& link) const override;
    // The target comes first and the new link second; the result is the link's path.
    Result<Core::Path> createSymlink(const Core::Path& target, const Core::Path& link) const override;
    Result<> setLastModified(const Core::Path& path, TimePoint time) const override;

    // Listing, copying, moving, removal, trash and volumes: nativefilesystem_tree.cpp.
    Result<> iterate(const Core::Path& folder, IterationOption options,
                     const IterationCallback& callback) const override;
    // A folder is copied as an empty folder; copyRecursive also takes what it holds.
    Result<> copy(const Core::Path& from, const Core::Path& to) const override;
    Result<> copyRecursive(const Core::Path& from, const Core::Path& to) const override;
    // Fails on a folder that still holds anything; removeRecursive empties it first.
    Result<> remove(const Core::Path& path) const override;
    Result<> removeRecursive(const Core::Path& path) const override;
    Result<> move(const Core::Path& from, const Core::Path& to) const override;
    Result<> moveToTrash(const Core::Path& path) const override;
    Result<std::vector<Core::Path>> volumes() const override;
    // Gives an empty path, not an error, when the path has no root name or the mounted volumes
    // cannot be listed.
    Result<Core::Path> volumeOf(const Core::Path& path) const override;
    Result<VolumeInfo> volumeInfo(const Core::Path& path) const override;

    // The change monitor: nativefilesystem_monitor.cpp.
    Result<std::shared_ptr<IMonitor>> createMonitor() const override;

private:
    // Immortal builds the object and needs the private constructor, which keeps others from making
    // a second one.
    friend class Immortal<NativeFilesystem>;
    NativeFilesystem() = default;
};

} // namespace Quelmarsh::FS
