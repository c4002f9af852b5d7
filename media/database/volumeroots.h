#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{

// The root of the volume that holds a path, one rule for everything that stores paths
// relative to their volume:
//   - "/Volumes/" + name for a path below "/Volumes/" (the prefix in any letter case);
//   - else the longest mount point of the shown volumes that equals the path or holds
//     it below a "/";
//   - else "/".
// Paths are absolute UTF-8 texts and compare byte for byte. The mount points are read
// once and kept until the mounts change (asked per scanned file); safe from any thread.
// The process's roots read the shown volumes of the native file system and forget
// them on its mount notices.
class VolumeRoots
{
public:
    using MountSource = std::function<std::vector<std::string>()>;
    // Hard disks, removable and optical media, other local and network volumes:
    // everything shown but archives.
    static constexpr unsigned kShownLocalAndNetworkVolumes = 62;

    static VolumeRoots& instance();

    // An empty text for a path that does not begin with "/".
    std::string rootOf(std::string_view path);
    // The mount points other than "/", longest first.
    std::vector<std::string> roots();
    // The mounts changed: the next question reads them again.
    void invalidate();
    // Replaces where the mount points come from (and forgets the kept ones); answers
    // the source used before.
    MountSource replaceMountSource(MountSource source);

    explicit VolumeRoots(MountSource source);

private:
    class MountNotices;

    // The mount points of the native file system's shown volumes.
    static std::vector<std::string> shownVolumeRoots();
    const std::vector<std::string>& mountPoints();

    std::mutex mutex;
    MountSource source;
    std::vector<std::string> points; // longest first
    bool current = false;
};

} // namespace Quelmarsh::QmMedia::MediaService
