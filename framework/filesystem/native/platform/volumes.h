#pragma once

#include "base/ftypes.h"

#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::NativeVolumes
{

// Volume kinds: single bits of a kind mask.
enum Kind : int32
{
    kHidden = 0,
    kHarddisk = 2,
    kRemovable = 4,
    kCompactDisc = 8, // named and listed, never detected
    kNetwork = 32,
    kArchive = 64,
};

// One mounted volume as the framework sees it, read from the mount table, the block
// devices and the volume statistics.
struct Volume
{
    std::string mountPoint;
    // 0 for pseudo file systems and mounts below /proc, /sys, /dev and /run ("/" never);
    // 32 for nfs, cifs and smb; 4 on a removable disk; else 2.
    int32 kind = kHidden;
    // The whole 32-bit file-system type word of the volume statistics; 0 when unknown.
    uint32 format = 0;
    // The file-system label, else the mount point's last name ("/" for the root).
    std::string name;
    std::string device; // the partition or disk, e.g. "sdb1"; empty without one
    std::string disk;   // the whole disk, e.g. "sdb"; empty without one
};

// The mounted volumes in mount-table order, each mount point once (the last mount
// over a point describes it). Empty when the table cannot be read.
std::vector<Volume> mountedVolumes();

// The volume that holds the item (resolved through links); with parentWhenMissing,
// the volume of the item's folder when the item does not exist. Nothing when neither
// can be found.
std::optional<Volume> volumeHolding(const std::string& path, bool parentWhenMissing);

// Free (for unprivileged users) and total bytes of the volume that holds the path.
bool volumeSpace(const std::string& path, uint64& freeBytes, uint64& totalBytes);

// Whether files of 2 TB and more may be out of reach: true when the statistics
// cannot be read or the file system is of the FAT family.
bool hasFileSizeLimit(const std::string& path);

// The folder of label links: /dev/disk/by-label unless a test replaced it; an empty
// text restores the system's. Answers the folder used before.
std::string replaceLabelFolder(const std::string& folder);

} // namespace Quelmarsh::NativeVolumes
