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
class VolumeRoots
{
public:
    using MountSource = std::function<std::vector<std::string>()>;

    static VolumeRoots& instance();

    // An empty text for a path that does not begin with "/".
    std::string rootOf(std::string_view path);
    // The mounts changed: the next question reads them again.
    void invalidate();
    // Replaces where the mount points come from (and forgets the kept ones); answers
    // the source used before.
    MountSource replaceMountSource(MountSource source);

    explicit VolumeRoots(MountSource source);

private:
    const std::vector<std::string>& mountPoints();

    std::mutex mutex;
    MountSource source;
    std::vector<std::string> points; // longest first
    bool current = false;
};

} // namespace Quelmarsh::QmMedia::MediaService
