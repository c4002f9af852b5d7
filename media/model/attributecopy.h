#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{

class IAttributes;

// How syncAttributes brings a target in line with its source.
enum SyncMode : uint32
{
    kSyncAddFromSource = 0x1,  // set every entry of the source on the target (removed marks remove)
    kSyncUpdateExisting = 0x2, // entries of the target that the source has take the source's value and flags
    kSyncRemoveMissing = 0x4,  // entries of the target that the source lacks are removed
};

// Sets every entry of the source that has a value on the target with its flags,
// leaving out entries flagged transient unless all is set. Always true.
bool copyAttributesTo(IAttributes* source, IAttributes* target, bool all);
// The same, leaving out entries whose flags share a bit with the mask. Cm objects
// reach the target as clones that the target keeps as its own copies.
void copyAttributes(IAttributes* source, IAttributes* target, uint32 skipMask);
// The target's entries first (last to first, by the update and remove bits), then
// the source's (by the add bit).
void syncAttributes(IAttributes* source, IAttributes* target, uint32 mode);

} // namespace Quelmarsh::QmMedia
