#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

class Volume;

// What media URLs need of their database: its volume records, found by root, by key
// (the UTF-8 text of a root path, or the key of an archive) and by number. Records are
// borrowed: the database keeps them; a caller that keeps one adds a reference.
class MediaUrlVolumes
{
public:
    // The record of the volume rooted at the path; with create, a new record is made
    // (and its row queued) when there is none. Null when none can be found or made.
    virtual Volume* getVolumeForRoot(FPath* root, bool create) = 0;
    virtual Volume* getVolume(const char8* key, bool create) = 0;
    virtual Volume* getVolumeById(int32 id) = 0;

protected:
    ~MediaUrlVolumes() = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
