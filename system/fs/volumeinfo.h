#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::FS
{

enum VolumeKind : int32
{
    kVolumeUnknown = 0,
    kVolumeDisk = 1,
    kVolumeDiskImage = 2,
    kVolumeOptical = 3,
    kVolumeNetwork = 4
};

// Kind, sizes and flags of the volume that holds a path.
struct VolumeInfo
{
    VolumeKind kind = kVolumeUnknown;
    uint64 totalBytes = 0;     // 0 when the platform gives none
    uint64 availableBytes = 0; // 0 when the platform gives none
    bool ejectable = false;
    bool removable = false;
    bool external = false; // the device is not internal
    bool readOnly = false; // the media is not writable

    bool operator==(const VolumeInfo& other) const = default;
};

} // namespace Quelmarsh::FS
