/*
 * Lists the mounted volumes, finds the one a path lies on and describes it. Listing and describing
 * both read the mount table afresh, so nothing is kept between calls. A description takes the
 * sizes from statvfs, then resolves the path, picks its mount and looks up the block device behind
 * it. Volumes and mounts are matched to a path by the same prefix test.
 */
#include "system/fs/volumes.h"

#include "system/fs/nativetree.h"
#include "system/platform/mounts_linux.h"
#include "system/platform/sysblock_linux.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <sys/statvfs.h>

namespace Quelmarsh::FS::Detail
{
namespace
{

bool holds(Core::StringView volume, Core::StringView path)
{
    if (volume.empty() || !path.starts_with(volume)) return false;
    // The size test comes first and keeps the index in range. For the volume "/" the next
    // character already belongs to a name ('h' in "/home"), so its own trailing slash has to count
    // as the component border.
    return path.size() == volume.size() || volume.ends_with('/') || path[volume.size()] == '/';
}

bool isNetworkFileSystem(Core::StringView type)
{
    static constexpr std::array<Core::StringView, 6> kNetwork = {"nfs",  "nfs4",  "cifs",
                                                                 "smb3", "smbfs", "smb"};
    return std::find(kNetwork.begin(), kNetwork.end(), type) != kNetwork.end();
}

// Mount points are compared as text, so links are resolved first; otherwise a link into another
// mount would be matched to the mount that holds the link. A path that cannot be resolved is used
// as given.
Core::String realPath(const Core::Path& path)
{
    // With a null buffer realpath allocates the result, which has to be freed here.
    char* resolved = ::realpath(path.text().c_str(), nullptr);
    if (!resolved) return path.text();
    Core::String text = resolved;
    std::free(resolved);
    return text;
}

// The mount that serves the path: the deepest mount point holding it, the last mounted
// where several are stacked on one point.
const Platform::MountRecord* mountServing(const Core::String& path,
                                          const std::vector<Platform::MountRecord>& mounts)
{
    const Platform::MountRecord* found = nullptr;
    for (const Platform::MountRecord& mount : mounts)
    {
        // Both records hold the path, so equal lengths mean the same mount point, and >= lets the
        // later one win.
        if (holds(mount.mountPoint, path) && (!found || mount.mountPoint.size() >= found->mountPoint.size()))
            found = &mount;
    }
    return found;
}

VolumeKind kindOfDisk(Core::StringView disk)
{
    if (disk.starts_with("loop")) return kVolumeDiskImage;
    if (disk.starts_with("sr")) return kVolumeOptical;
    return kVolumeDisk;
}

void describeMount(const Platform::MountRecord& mount, bool mountReadOnly, VolumeInfo& info)
{
    if (isNetworkFileSystem(mount.fileSystemType))
    {
        info.kind = kVolumeNetwork;
        info.readOnly = mountReadOnly;
        return;
    }
    const auto device = Platform::findBlockDevice(mount.major, mount.minor, mount.source);
    // Leaves the caller's starting values: unknown kind, not writable.
    if (!device) return;
    info.kind = kindOfDisk(device->disk);
    info.removable = device->removable;
    info.external = device->usbAttached;
    info.ejectable = device->removable || device->usbAttached || info.kind == kVolumeDiskImage ||
                     info.kind == kVolumeOptical;
    info.readOnly = device->readOnly || mountReadOnly;
}

} // namespace

Result<std::vector<Core::Path>> mountedVolumes()
{
    int error = 0;
    const auto mounts = Platform::readMountTable(error);
    if (error != 0) return systemError(error);

    std::vector<Core::Path> volumes;
    for (const Platform::MountRecord& mount : mounts)
    {
        if (Platform::isPseudoFileSystem(mount.fileSystemType) && mount.mountPoint != "/") continue;
        Core::Path point(mount.mountPoint);
        if (std::find(volumes.begin(), volumes.end(), point) == volumes.end())
            volumes.push_back(std::move(point));
    }
    return volumes;
}

Core::Path volumeHolding(const Core::Path& path, const std::vector<Core::Path>& volumes)
{
    const Core::Path* found = nullptr;
    for (const Core::Path& volume : volumes)
    {
        // Unlike in mountServing, the strict > keeps the first of equals. Paths are compared as
        // written, with no links resolved.
        if (holds(volume.text(), path.text()) && (!found || volume.length() > found->length()))
            found = &volume;
    }
    return found ? *found : Core::Path();
}

Result<VolumeInfo> describeVolume(const Core::Path& path)
{
    struct statvfs capacity = {};
    if (::statvfs(path.text().c_str(), &capacity) != 0) return systemError(errno);

    // Without a disk behind it, a volume reads as unknown and not writable.
    VolumeInfo info;
    info.readOnly = true;
    // Block counts are in units of f_frsize. Widening before the multiplication matters: 1048576
    // blocks of 4096 bytes are 4294967296 bytes, one more than 32 bits can hold.
    info.totalBytes = uint64(capacity.f_blocks) * capacity.f_frsize;
    info.availableBytes = uint64(capacity.f_bavail) * capacity.f_frsize;

    int error = 0;
    const auto mounts = Platform::readMountTable(error);
    if (const Platform::MountRecord* mount = mountServing(realPath(path), mounts))
        describeMount(*mount, mount->readOnly || (capacity.f_flag & ST_RDONLY) != 0, info);
    return info;
}

} // namespace Quelmarsh::FS::Detail
