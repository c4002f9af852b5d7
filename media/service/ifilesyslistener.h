#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{

// One change on disk as the file-system observer hands it to a listener that
// registered the watched folder. The paths are held by the caller for the call only.
struct FileSysChange
{
    enum Kind : int32
    {
        kNone = 0,
        kAdded = 1,
        kRemoved = 2,
        kModified = 3, // passed on as it comes; the server's observer never makes it
        kMoved = 4,
    };

    IPath* path = nullptr;
    IPath* oldPath = nullptr;     // the earlier place of a move
    IPath* watchedPath = nullptr; // the registered folder the change lies below
    int32 kind = kNone;
};

// Told of the changes below the folders it registered with IFileSysMonitor, on the
// thread that flushes the messenger's posted messages.
class IFileSysListener : public FUnknown
{
public:
    static constexpr FUID iid{0x9CAFE43E, 0x084B4D4D, 0xB78166D3, 0xC6836617};

    virtual void onFileSysChange(const FileSysChange& change) = 0;

protected:
    ~IFileSysListener() = default;
};

} // namespace Quelmarsh::QmMedia
