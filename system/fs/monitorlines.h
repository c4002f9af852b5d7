#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "system/fs/monitorchange.h"

#include <vector>

namespace Quelmarsh::FS::Detail
{

// The debug lines of a monitor, each a finished line ending in "\n".

// Two blanks and the name of every set flag, in ascending bit order.
Core::String flagNames(uint32 flags);
// "FSEvent <index>: <path> | <flag names>   --->   <kind>"
Core::String eventLine(int32 index, const Core::String& path, uint32 flags, ChangeKind kind);
// "FSEvent --- " with " [<kind>]" for each change and a closing rule.
Core::String summaryLine(const std::vector<Change>& changes);

} // namespace Quelmarsh::FS::Detail
