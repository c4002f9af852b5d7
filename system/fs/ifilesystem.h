#pragma once

#include "core/path.h"
#include "core/string.h"
#include "core/uri.h"
#include "system/fs/fserror.h"
#include "system/fs/fstypes.h"
#include "system/fs/istream.h"

#include <memory>

namespace Quelmarsh::FS
{

struct VolumeInfo;

// The process-wide file system addressed by URI. Every operation runs on the file
// system that serves the (first) URI's scheme, with the URI's path part.
class IFilesystem
{
public:
    virtual ~IFilesystem() = default;

    // The argument URI with its path made absolute.
    virtual Result<Core::URI> absolute(const Core::URI& uri) const = 0;
    // The argument URI with symbolic links of its path resolved.
    virtual Result<Core::URI> canonical(const Core::URI& uri) const = 0;
    virtual Result<FileType> type(const Core::URI& uri, bool followSymlinks) const = 0;
    virtual Result<uint64> size(const Core::URI& uri) const = 0;
    virtual Result<TimePoint> lastModified(const Core::URI& uri) const = 0;
    virtual Result<bool> exists(const Core::URI& uri) const = 0;
    virtual Result<bool> isFile(const Core::URI& uri) const = 0;
    virtual Result<bool> isDirectory(const Core::URI& uri) const = 0;
    virtual Result<bool> isSymlink(const Core::URI& uri) const = 0;
    virtual Result<bool> isOther(const Core::URI& uri) const = 0;
    virtual Result<bool> isEmpty(const Core::URI& uri) const = 0;
    virtual Result<Core::Path> readSymlink(const Core::URI& uri) const = 0;
    virtual Result<> iterate(const Core::URI& folder, IterationOption options,
                             const IterationCallback& callback) const = 0;
    virtual Result<DirectoryEntries> glob(const Core::URI& folder, const Core::String& pattern,
                                          IterationOption options) const = 0;
    virtual Result<DirectoryEntries> globRegEx(const Core::URI& folder, const Core::String& expression,
                                               IterationOption options) const = 0;
    virtual Result<VolumeInfo> volumeInfo(const Core::URI& uri) const = 0;
    virtual Result<> setCurrentDirectory(const Core::URI& uri) const = 0;
    virtual Result<> createFile(const Core::URI& uri) const = 0;
    virtual Result<std::shared_ptr<IStream>> open(const Core::URI& uri, int32 mode, bool buffered) const = 0;
    virtual Result<> createDirectory(const Core::URI& uri) const = 0;
    virtual Result<> createDirectories(const Core::URI& uri) const = 0;
    virtual Result<> createHardLink(const Core::URI& existing, const Core::URI& link) const = 0;
    // Answers the link as a URI of the file system that made it.
    virtual Result<Core::URI> createSymlink(const Core::URI& target, const Core::URI& link) const = 0;
    virtual Result<> copy(const Core::URI& from, const Core::URI& to) const = 0;
    virtual Result<> copyRecursive(const Core::URI& from, const Core::URI& to) const = 0;
    virtual Result<> move(const Core::URI& from, const Core::URI& to) const = 0;
    virtual Result<> remove(const Core::URI& uri) const = 0;
    virtual Result<> removeRecursive(const Core::URI& uri) const = 0;
    virtual Result<> setLastModified(const Core::URI& uri, TimePoint time) const = 0;
    virtual Result<> moveToTrash(const Core::URI& uri) const = 0;
};

} // namespace Quelmarsh::FS
