#pragma once

#include "base/ftypes.h"
#include "core/path.h"

#include <chrono>
#include <functional>
#include <vector>

namespace Quelmarsh::FS
{

class FilesystemBase;

// The kind of a file-system object. 7 is never produced.
enum FileType : int32
{
    kNone = 0, // kind not recognised; also the empty end entry of a listing
    kRegular = 1,
    kDirectory = 2,
    kSymlink = 3,
    kBlockDevice = 4,
    kCharacterDevice = 5,
    kSocket = 6,
    kUnknown = 8 // reported unknown; in a listing also named pipes
};

// One object met while listing a folder: the listed folder's path and its name.
struct DirectoryEntry
{
    Core::Path path;
    FileType type = kNone;

    bool operator==(const DirectoryEntry& other) const = default;
};

using DirectoryEntries = std::vector<DirectoryEntry>;

// Bits for listing folders; 0 lists one level and stops at the first error.
enum IterationOption : int32
{
    kRecursive = 1,      // also list the contents of sub-folders
    kFollowSymlinks = 2, // descend into folders reached through symbolic links
    kSkipErrors = 4      // go on after an entry that cannot be read
};

constexpr IterationOption operator|(IterationOption a, IterationOption b)
{
    return IterationOption(int32(a) | int32(b));
}

// Called for every entry of a listing; false stops it.
using IterationCallback = std::function<bool(const FilesystemBase&, const DirectoryEntry&)>;

// Wall-clock time with microsecond resolution; the native file system keeps whole seconds.
using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// Bits of the 32-bit open mode; only the combinations of the open-mode table open a file.
enum OpenMode : int32
{
    kAppend = 1,
    kRead = 8,
    kWrite = 16,
    kTruncate = 32
};

} // namespace Quelmarsh::FS
