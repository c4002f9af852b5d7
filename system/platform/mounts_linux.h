#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"

#include <vector>

namespace Quelmarsh::FS::Platform
{

// One line of /proc/self/mountinfo.
struct MountRecord
{
    uint32 major = 0;
    uint32 minor = 0;
    Core::String mountPoint;
    Core::String fileSystemType;
    Core::String source;
    bool readOnly = false;
};

// The lines of a mountinfo text in their order; lines that do not parse are left out.
// Octal escapes (\040 for a space) are decoded.
std::vector<MountRecord> parseMountInfo(Core::StringView text);

// Kernel and memory file systems that hold no user volume (proc, sysfs, tmpfs, ...).
bool isPseudoFileSystem(Core::StringView fileSystemType);

// The mount table read from mountInfoFile(); errno in error when it cannot be read.
std::vector<MountRecord> readMountTable(int& error);

// A number that stays the same while the mount table has surely not changed: the
// system's table is watched through the kernel's change event on an open mountinfo
// file. A table a test replaced, or one that cannot be watched, gives a new number at
// every call.
uint64 mountTableVersion();

// The file the mount table is read from: /proc/self/mountinfo unless a test replaced
// it. replaceMountInfoFile answers the file used before; an empty text restores the
// system's.
Core::String mountInfoFile();
Core::String replaceMountInfoFile(const Core::String& path);

} // namespace Quelmarsh::FS::Platform
