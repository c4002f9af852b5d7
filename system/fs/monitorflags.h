#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::FS::Detail
{

// The event flags of a monitor record: item flags say what happened to the item,
// stream flags what happened to the watch itself.
enum MonitorFlag : uint32
{
    kMustScanSubDirs = 0x1,
    kUserDropped = 0x2,
    kKernelDropped = 0x4,
    kEventIdsWrapped = 0x8,
    kHistoryDone = 0x10,
    kRootChanged = 0x20,
    kMount = 0x40,
    kUnmount = 0x80,
    kItemCreated = 0x100,
    kItemRemoved = 0x200,
    kItemInodeMetaMod = 0x400,
    kItemRenamed = 0x800,
    kItemModified = 0x1000,
    kItemFinderInfoMod = 0x2000,
    kItemChangeOwner = 0x4000,
    kItemXattrMod = 0x8000,
    kItemIsFile = 0x10000,
    kItemIsDir = 0x20000,
    kItemIsSymlink = 0x40000,
    kOwnEvent = 0x80000,
    kItemIsHardlink = 0x100000,
    kItemIsLastHardlink = 0x200000,
    kItemCloned = 0x400000,
};

// The flags that say an item's content or metadata changed.
constexpr uint32 kItemModificationMask = kItemInodeMetaMod | kItemModified | kItemXattrMod;

} // namespace Quelmarsh::FS::Detail
