#pragma once

#include "core/path.h"
#include "system/fs/fserror.h"
#include "system/fs/volumeinfo.h"

#include <vector>

namespace Quelmarsh::FS::Detail
{

// Mount points of the volumes a user sees, in mount-table order, each once: every
// mount but those of pseudo file systems; "/" always.
Result<std::vector<Core::Path>> mountedVolumes();

// The longest volume whose path holds the path as whole components ("/mnt/data" holds
// "/mnt/data/x" but not "/mnt/data2/x"); the first of equally long ones; else empty.
Core::Path volumeHolding(const Core::Path& path, const std::vector<Core::Path>& volumes);

// Capacities from statvfs; kind and flags from the mount table and the block device
// behind the mount. A mount without a block device and without a network file system
// answers kVolumeUnknown, read-only, with the other flags false.
Result<VolumeInfo> describeVolume(const Core::Path& path);

} // namespace Quelmarsh::FS::Detail
