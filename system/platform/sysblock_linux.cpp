/*
 * Finds the block device of a volume by walking the disk folders and the partition folders inside
 * them. findBlockDevice() compares device numbers first and walks a second time by name only when
 * no number matched. Both walks use findDevice(), which describes the first match. A folder that
 * cannot be read simply ends its walk.
 */
#include "system/platform/sysblock_linux.h"

#include "system/platform/replaceablepath.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Quelmarsh::FS::Platform
{
namespace
{

namespace fs = std::filesystem;

// constinit rules out run-time initialisation, so the path can be used from the constructors of
// other static objects.
constinit ReplaceablePath sysBlockPath("/sys/block");

// A file that cannot be read gives an empty text, which flagFile() takes as false and hasNumber()
// as no match.
Core::String firstLine(const fs::path& file)
{
    std::ifstream stream(file);
    Core::String line;
    std::getline(stream, line);
    return line;
}

bool flagFile(const fs::path& file)
{
    return firstLine(file) == "1";
}

// A "dev" file holds "major:minor".
bool hasNumber(const fs::path& folder, uint32 major, uint32 minor)
{
    const Core::String text = firstLine(folder / "dev");
    const size_t colon = text.find(':');
    if (colon == Core::String::npos) return false;
    uint32 foundMajor = 0;
    uint32 foundMinor = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // For "8:17" the first call stops at the colon and gives 8, the second gives 17. A side
    // without digits is an error, not 0, so it cannot match device number 0.
    const bool majorOk = std::from_chars(begin, begin + colon, foundMajor).ec == std::errc();
    const bool minorOk = std::from_chars(begin + colon + 1, end, foundMinor).ec == std::errc();
    return majorOk && minorOk && foundMajor == major && foundMinor == minor;
}

// The entry of a disk is a link into the device tree, and the buses it hangs on are parts of the
// target path. If the link cannot be read, the target is empty and the answer false.
bool isOnExternalBus(const fs::path& diskLink)
{
    std::error_code error;
    const Core::String target = fs::read_symlink(diskLink, error).string();
    return target.find("/usb") != Core::String::npos || target.find("/ieee1394") != Core::String::npos ||
           target.find("/firewire") != Core::String::npos;
}

BlockDevice describe(const fs::path& diskFolder, const fs::path& deviceFolder)
{
    BlockDevice device;
    device.disk = diskFolder.filename().string();
    device.device = deviceFolder.filename().string();
    device.removable = flagFile(diskFolder / "removable");
    // A partition counts as read-only when either its own flag or that of its disk is set.
    device.readOnly = flagFile(deviceFolder / "ro") || flagFile(diskFolder / "ro");
    device.usbAttached = isOnExternalBus(diskFolder);
    return device;
}

// The disk folder and, for a partition, its sub-folder (a partition folder holds "dev").
std::vector<fs::path> devicesOf(const fs::path& diskFolder)
{
    std::vector<fs::path> devices{diskFolder};
    std::error_code error;
    for (fs::directory_iterator it(diskFolder, error), end; !error && it != end; it.increment(error))
    {
        // Partitions are plain sub-folders; the links beside them lead elsewhere in /sys.
        if (it->symlink_status(error).type() == fs::file_type::directory &&
            fs::exists(it->path() / "dev", error))
            devices.push_back(it->path());
    }
    return devices;
}

template <typename Match>
std::optional<BlockDevice> findDevice(const fs::path& sysBlock, Match matches)
{
    std::error_code error;
    for (fs::directory_iterator it(sysBlock, error), end; !error && it != end; it.increment(error))
    {
        for (const fs::path& device : devicesOf(it->path()))
        {
            if (matches(device)) return describe(it->path(), device);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<BlockDevice> findBlockDevice(uint32 major, uint32 minor, Core::StringView source)
{
    const fs::path sysBlock = sysBlockFolder();
    if (auto byNumber =
            findDevice(sysBlock, [&](const fs::path& device) { return hasNumber(device, major, minor); }))
        return byNumber;

    constexpr Core::StringView kDevices = "/dev/";
    // Sources such as "tmpfs" name no device path, and a bare "/dev/" has no last component to
    // compare. "/dev/sda1" is looked up as "sda1".
    if (!source.starts_with(kDevices) || source.size() == kDevices.size()) return std::nullopt;
    const fs::path name = fs::path(source).filename();
    return findDevice(sysBlock, [&](const fs::path& device) { return device.filename() == name; });
}

Core::String sysBlockFolder()
{
    return sysBlockPath.get();
}

Core::String replaceSysBlockFolder(const Core::String& path)
{
    return sysBlockPath.replace(path);
}

} // namespace Quelmarsh::FS::Platform
