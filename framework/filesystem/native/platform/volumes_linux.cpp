/*
 * Describes the mounted volumes from the mount table, the block devices, the label links and the
 * file-system statistics, and tells which volume holds a path and how much room it has.
 * mountedVolumes keeps its last reading together with the table's version and reads again when
 * that version differs. volumeHolding searches this list, while the space and size-limit questions
 * go straight to the kernel. The kept reading is shared under a lock and handed out as a copy.
 */
#include "framework/filesystem/native/platform/volumes.h"

#include "base/atcodeexit.h"
#include "base/immortal.h"

#include "system/fs/volumes.h"
#include "system/platform/mounts_linux.h"
#include "system/platform/replaceablepath.h"
#include "system/platform/sysblock_linux.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace Quelmarsh::NativeVolumes
{

namespace
{

namespace fs = std::filesystem;
using FS::Platform::MountRecord;

constinit FS::Platform::ReplaceablePath labelFolder("/dev/disk/by-label");

// The kernel's own folders: what is mounted below them is never a user volume.
bool isSystemFolder(const std::string& mountPoint)
{
    // The match must end at a name boundary: "/dev" and "/dev/shm" count, but "/devices" does not,
    // because its next character is an "i" and not a slash.
    for (const std::string_view folder : {"/proc", "/sys", "/dev", "/run"})
        if (mountPoint.starts_with(folder) &&
            (mountPoint.size() == folder.size() || mountPoint[folder.size()] == '/'))
            return true;
    return false;
}

bool isNetworkType(const std::string& type)
{
    // Prefixes also cover numbered variants such as "nfs4" and "smb3".
    return type.starts_with("nfs") || type.starts_with("cifs") || type.starts_with("smb");
}

// udev writes unsafe bytes of a label as \xHH.
std::string decodeLabel(const std::string& name)
{
    std::string label;
    for (size_t index = 0; index < name.size(); ++index)
    {
        // The length test makes sure that both digits are there. In "My\x20Disk" the backslash is
        // at index 2, the digits "20" give a space, and the index moves to 5, from where the loop
        // goes on to the "D" at 6.
        if (name[index] == '\\' && index + 3 < name.size() && name[index + 1] == 'x')
        {
            const std::string digits = name.substr(index + 2, 2);
            char* end = nullptr;
            const long value = std::strtol(digits.c_str(), &end, 16);
            // Both characters must have been used as digits; otherwise the backslash is kept as an
            // ordinary character.
            if (end == digits.c_str() + 2)
            {
                label += static_cast<char>(value);
                index += 3;
                continue;
            }
        }
        label += name[index];
    }
    return label;
}

std::string labelOf(const std::string& device)
{
    if (device.empty()) return {};
    std::error_code error;
    const fs::path folder(labelFolder.get());
    // The error codes replace exceptions here: a missing or unreadable folder just means that
    // there is no label.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        // The link's name is the label and its target the device, so only the last part of the
        // target is compared, such as "sdb1" in "../../sdb1".
        if (!linkError && target.filename() == device) return decodeLabel(it->path().filename().string());
    }
    return {};
}

std::string lastName(const std::string& mountPoint)
{
    // The root has no last name of its own and would otherwise end up with an empty one.
    if (mountPoint == "/") return mountPoint;
    return fs::path(mountPoint).filename().string();
}

Volume describe(const MountRecord& mount)
{
    Volume volume;
    volume.mountPoint = mount.mountPoint;
    const auto block = FS::Platform::findBlockDevice(mount.major, mount.minor, mount.source);
    // Without a block device both names stay empty, and the label lookup then answers nothing.
    if (block)
    {
        volume.device = block->device;
        volume.disk = block->disk;
    }
    const bool pseudo =
        FS::Platform::isPseudoFileSystem(mount.fileSystemType) || isSystemFolder(mount.mountPoint);
    // The order decides: the root is not hidden even when its type is pseudo, and a network type
    // wins over what the block device says.
    if (pseudo && mount.mountPoint != "/")
        volume.kind = kHidden;
    else if (isNetworkType(mount.fileSystemType))
        volume.kind = kNetwork;
    else if (block && block->removable)
        volume.kind = kRemovable;
    else
        volume.kind = kHarddisk;
    struct statfs statistics = {};
    if (::statfs(mount.mountPoint.c_str(), &statistics) == 0)
        volume.format = static_cast<uint32>(statistics.f_type);
    volume.name = labelOf(volume.device);
    if (volume.name.empty()) volume.name = lastName(mount.mountPoint);
    return volume;
}

// The item's own path with links resolved, else (when asked) its folder's.
std::string existingPath(const std::string& path, bool parentWhenMissing)
{
    if (path.empty()) return {};
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    if (!parentWhenMissing) return {};
    // Only one level up is tried. For a missing "/data/new.txt" that is "/data"; if that is
    // missing too, or the path has no folder part, the answer is empty.
    const fs::path parent = fs::path(path).parent_path();
    if (parent.empty() || !::realpath(parent.c_str(), resolved)) return {};
    return resolved;
}

} // namespace

namespace
{

// The volumes of the last reading, and the table version they were read at.
struct VolumesSeen
{
    std::mutex lock;
    uint64 version = 0;
    bool valid = false;
    // Stays true once set, so the clean-up is registered a single time even though the reading may
    // be dropped and made again.
    bool forgetRegistered = false;
    std::vector<Volume> volumes;
};

VolumesSeen& volumesSeen()
{
    // Never destroyed: volume questions may come while the process runs its exit handlers.
    static Immortal<VolumesSeen> seen;
    return *seen;
}

// Gives the reading's memory back when the code goes, so an unloaded module that asked
// leaves nothing behind; a later question reads the table again.
void forgetVolumes()
{
    VolumesSeen& seen = volumesSeen();
    std::lock_guard guard(seen.lock);
    // Swapping with an empty vector frees the storage, which clear would keep.
    std::vector<Volume>().swap(seen.volumes);
    seen.valid = false;
}

std::vector<Volume> readMountedVolumes()
{
    int error = 0;
    const std::vector<MountRecord> mounts = FS::Platform::readMountTable(error);
    std::vector<Volume> volumes;
    for (const MountRecord& mount : mounts)
    {
        // A later mount over the same point hides the earlier one.
        Volume volume = describe(mount);
        // The later mount takes the place of the earlier one in the list. Mounts at /, /mnt, /home
        // and again /mnt give three volumes, the second describing the last mount.
        auto same = std::find_if(volumes.begin(), volumes.end(),
                                 [&](const Volume& known) { return known.mountPoint == mount.mountPoint; });
        if (same == volumes.end())
            volumes.push_back(std::move(volume));
        else
            *same = std::move(volume);
    }
    return volumes;
}

} // namespace

// Describing a volume reads the block devices and the label links; that is done again
// only when the mount table changed. Tests that replace those folders read afresh.
std::vector<Volume> mountedVolumes()
{
    // Taken before the table is read: if the table changes during the reading, the older version
    // is stored with it and the next call reads again.
    const uint64 version = FS::Platform::mountTableVersion();
    // Replaced folders can change without a new table version, so a reading made from them must
    // not be kept.
    const bool cacheable = !labelFolder.isReplaced() && FS::Platform::sysBlockFolder() == "/sys/block";
    VolumesSeen& seen = volumesSeen();
    std::lock_guard guard(seen.lock);
    if (!cacheable || !seen.valid || seen.version != version)
    {
        seen.volumes = readMountedVolumes();
        seen.version = version;
        // A reading made with replaced folders also marks the kept one invalid, so nothing of it
        // is served once the system's folders are back.
        seen.valid = cacheable;
        if (!std::exchange(seen.forgetRegistered, true)) runAtCodeExit(forgetVolumes);
    }
    // The copy is made while the lock is still held.
    return seen.volumes;
}

std::optional<Volume> volumeHolding(const std::string& path, bool parentWhenMissing)
{
    const std::string item = existingPath(path, parentWhenMissing);
    if (item.empty()) return std::nullopt;
    // A copy of the kept reading, so moving the found volume out below does not disturb it.
    std::vector<Volume> volumes = mountedVolumes();
    std::vector<Core::Path> points;
    for (const Volume& volume : volumes)
        points.emplace_back(volume.mountPoint);
    const Core::Path holder = FS::Detail::volumeHolding(Core::Path(item), points);
    // An empty holder means that no mount point matched.
    for (Volume& volume : volumes)
        if (!holder.isEmpty() && volume.mountPoint == holder.text()) return std::move(volume);
    return std::nullopt;
}

bool volumeSpace(const std::string& path, uint64& freeBytes, uint64& totalBytes)
{
    // For an item that does not exist yet its folder is asked, so the room can be checked before a
    // file is created.
    const std::string item = existingPath(path, true);
    struct statvfs statistics = {};
    if (item.empty() || ::statvfs(item.c_str(), &statistics) != 0) return false;
    // The counts are in units of f_frsize: 1000 available blocks of 4096 bytes give 4096000.
    // Widening before the multiplication keeps large volumes from overflowing. On failure neither
    // output is touched.
    freeBytes = static_cast<uint64>(statistics.f_bavail) * statistics.f_frsize;
    totalBytes = static_cast<uint64>(statistics.f_blocks) * statistics.f_frsize;
    return true;
}

bool hasFileSizeLimit(const std::string& path)
{
    constexpr uint32 kFatFamily = 0x4D44; // the kernel's MSDOS_SUPER_MAGIC: FAT12/16/32
    struct statfs statistics = {};
    // The path is used as given, without falling back to its folder, so an item that does not
    // exist answers true.
    if (::statfs(path.c_str(), &statistics) != 0) return true;
    return static_cast<uint32>(statistics.f_type) == kFatFamily;
}

std::string replaceLabelFolder(const std::string& folder)
{
    return labelFolder.replace(folder);
}

} // namespace Quelmarsh::NativeVolumes
