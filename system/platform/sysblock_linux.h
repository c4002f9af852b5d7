#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"

#include <optional>

namespace Quelmarsh::FS::Platform
{

// What the block layer tells about the device of a mounted volume.
struct BlockDevice
{
    Core::String disk;   // the whole disk, e.g. "sda"
    Core::String device; // the disk itself or its partition, e.g. "sda1"
    bool removable = false;
    bool readOnly = false;
    bool usbAttached = false; // the disk hangs off a USB or IEEE 1394 bus
};

// Finds the device major:minor in sysBlockFolder(), or, when no device has that number,
// the one named like the last component of source (a /dev path). Nothing when neither
// is there.
std::optional<BlockDevice> findBlockDevice(uint32 major, uint32 minor, Core::StringView source);

// The folder read for findBlockDevice: /sys/block unless a test replaced it.
// replaceSysBlockFolder answers the folder used before; an empty text restores the
// system's.
Core::String sysBlockFolder();
Core::String replaceSysBlockFolder(const Core::String& path);

} // namespace Quelmarsh::FS::Platform
