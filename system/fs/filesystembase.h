#pragma once

#include "core/path.h"
#include "core/string.h"
#include "core/uri.h"
#include "system/fs/fserror.h"
#include "system/fs/fstypes.h"
#include "system/fs/istream.h"

#include <memory>
#include <vector>

namespace Quelmarsh::FS
{

class IMonitor;
struct VolumeInfo;

// The operations every file system serves, on plain paths. A file system holds no
// state of its own, so every operation is const and may run on any thread. The
// operations that are not pure are built once here on the pure ones.
class FilesystemBase
{
public:
    virtual ~FilesystemBase() = default;

    // The URI under which this file system serves the path.
    virtual Core::URI toURI(const Core::Path& path) const = 0;
    virtual uint64 flags() const = 0;
    virtual Core::Path currentDirectory() const = 0;
    virtual Core::Path temporaryDirectory() const = 0;
    // Characters that a file name may not hold.
    virtual const Core::String& forbiddenNameCharacters() const = 0;
    virtual bool isValidName(const Core::String& name) const = 0;
    virtual Core::String makeValidName(const Core::String& name, char replacement) const = 0;

    // A path with a root unchanged, else joined to currentDirectory.
    virtual Core::Path absolute(const Core::Path& path) const;
    // The path with symbolic links resolved.
    virtual Result<Core::Path> canonical(const Core::Path& path) const = 0;
    virtual Result<FileType> type(const Core::Path& path, bool followSymlinks) const = 0;
    virtual Result<uint64> size(const Core::Path& path) const = 0;
    virtual Result<TimePoint> lastModified(const Core::Path& path) const = 0;
    virtual Result<bool> exists(const Core::Path& path) const = 0;
    virtual Result<bool> isFile(const Core::Path& path) const;
    virtual Result<bool> isDirectory(const Core::Path& path) const;
    virtual Result<bool> isSymlink(const Core::Path& path) const;
    // Present and neither file, folder nor link (after following links).
    virtual Result<bool> isOther(const Core::Path& path) const;
    // A folder without entries, or a file of 0 bytes.
    virtual Result<bool> isEmpty(const Core::Path& path) const;
    // Whether the object lies in the user's trash.
    virtual Result<bool> isInTrash(const Core::Path& path) const = 0;
    // The stored target text of a symbolic link.
    virtual Result<Core::Path> readSymlink(const Core::Path& path) const = 0;
    virtual Result<> iterate(const Core::Path& folder, IterationOption options,
                             const IterationCallback& callback) const = 0;
    // Entries of the folder whose whole name matches the glob pattern.
    virtual Result<DirectoryEntries> glob(const Core::Path& folder, const Core::String& pattern,
                                          IterationOption options) const;
    // Entries of the folder whose whole name matches the ECMAScript expression.
    virtual Result<DirectoryEntries> globRegEx(const Core::Path& folder, const Core::String& expression,
                                               IterationOption options) const;
    // Mount points of the visible volumes.
    virtual Result<std::vector<Core::Path>> volumes() const = 0;
    virtual Result<Core::Path> volumeOf(const Core::Path& path) const = 0;
    virtual Result<VolumeInfo> volumeInfo(const Core::Path& path) const = 0;
    // Without an override: {1, generic, "no monitor available"}.
    virtual Result<std::shared_ptr<IMonitor>> createMonitor() const;
    virtual Result<> setCurrentDirectory(const Core::Path& path) const = 0;
    // An empty file; an existing one is emptied.
    virtual Result<> createFile(const Core::Path& path) const = 0;
    virtual Result<std::shared_ptr<IStream>> open(const Core::Path& path, int32 mode,
                                                  bool buffered) const = 0;
    // One folder; the parent must exist.
    virtual Result<> createDirectory(const Core::Path& path) const = 0;
    // The folder with all missing parents.
    virtual Result<> createDirectories(const Core::Path& path) const = 0;
    virtual Result<> createHardLink(const Core::Path& existing, const Core::Path& link) const = 0;
    // Answers the link's path.
    virtual Result<Core::Path> createSymlink(const Core::Path& target, const Core::Path& link) const = 0;
    // An object; a folder without its contents.
    virtual Result<> copy(const Core::Path& from, const Core::Path& to) const = 0;
    virtual Result<> copyRecursive(const Core::Path& from, const Core::Path& to) const = 0;
    virtual Result<> move(const Core::Path& from, const Core::Path& to) const = 0;
    // A file or an empty folder.
    virtual Result<> remove(const Core::Path& path) const = 0;
    virtual Result<> removeRecursive(const Core::Path& path) const = 0;
    virtual Result<> setLastModified(const Core::Path& path, TimePoint time) const = 0;
    virtual Result<> moveToTrash(const Core::Path& path) const = 0;
};

} // namespace Quelmarsh::FS
