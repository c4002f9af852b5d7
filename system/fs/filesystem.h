/*
 * Serves file operations by URI as the service locator's built-in IFilesystem, which getFilesystem
 * returns when no other one is registered. The operations mirror those of the same name in
 * FilesystemBase, with URIs in place of the path arguments. Failures, among them a scheme without
 * a registered handler, come back as an Error in the Result.
 */
#pragma once

#include "system/fs/ifilesystem.h"

namespace Quelmarsh::FS
{

// The facade: asks the process-wide resolver for the file system of the URI's scheme
// and calls it with the URI's path part. Operations on two URIs run on the file
// system of the first one. Holds no state; usable from any thread.
class Filesystem final : public IFilesystem
{
public:
    // FilesystemBase::absolute cannot report an error; the Result here leaves room for a URI whose
    // scheme nobody serves.
    Result<Core::URI> absolute(const Core::URI& uri) const override;
    Result<Core::URI> canonical(const Core::URI& uri) const override;
    Result<FileType> type(const Core::URI& uri, bool followSymlinks) const override;
    Result<uint64> size(const Core::URI& uri) const override;
    Result<TimePoint> lastModified(const Core::URI& uri) const override;
    Result<bool> exists(const Core::URI& uri) const override;
    Result<bool> isFile(const Core::URI& uri) const override;
    Result<bool> isDirectory(const Core::URI& uri) const override;
    Result<bool> isSymlink(const Core::URI& uri) const override;
    Result<bool> isOther(const Core::URI& uri) const override;
    Result<bool> isEmpty(const Core::URI& uri) const override;
    Result<Core::Path> readSymlink(const Core::URI& uri) const override;
    // The callback gets plain paths, not URIs; toURI of the file system passed along turns an
    // entry's path back into one.
    Result<> iterate(const Core::URI& folder, IterationOption options,
                     const IterationCallback& callback) const override;
    Result<DirectoryEntries> glob(const Core::URI& folder, const Core::String& pattern,
                                  IterationOption options) const override;
    Result<DirectoryEntries> globRegEx(const Core::URI& folder, const Core::String& expression,
                                       IterationOption options) const override;
    Result<VolumeInfo> volumeInfo(const Core::URI& uri) const override;
    // Const, yet it can change later answers of absolute, which joins relative paths to the
    // current directory.
    Result<> setCurrentDirectory(const Core::URI& uri) const override;
    Result<> createFile(const Core::URI& uri) const override;
    Result<std::shared_ptr<IStream>> open(const Core::URI& uri, int32 mode, bool buffered) const override;
    Result<> createDirectory(const Core::URI& uri) const override;
    Result<> createDirectories(const Core::URI& uri) const override;
    Result<> createHardLink(const Core::URI& existing, const Core::URI& link) const override;
    // The target comes first, so its scheme picks the file system, not that of the link.
    Result<Core::URI> createSymlink(const Core::URI& target, const Core::URI& link) const override;
    // Both paths are used on one file system, so this cannot copy between two.
    Result<> copy(const Core::URI& from, const Core::URI& to) const override;
    Result<> copyRecursive(const Core::URI& from, const Core::URI& to) const override;
    Result<> move(const Core::URI& from, const Core::URI& to) const override;
    Result<> remove(const Core::URI& uri) const override;
    Result<> removeRecursive(const Core::URI& uri) const override;
    Result<> setLastModified(const Core::URI& uri, TimePoint time) const override;
    Result<> moveToTrash(const Core::URI& uri) const override;
};

} // namespace Quelmarsh::FS
