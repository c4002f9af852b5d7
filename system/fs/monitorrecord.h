#pragma once

#include "base/ftypes.h"
#include "core/string.h"

namespace Quelmarsh::FS::Detail
{

// One event of a batch: the item's absolute path, its MonitorFlag bits, and an id.
// The two halves of one move carry consecutive ids, the old path first; no other
// two records of a batch do.
struct MonitorRecord
{
    Core::String path;
    uint32 flags = 0;
    uint64 id = 0;

    bool operator==(const MonitorRecord&) const = default;
};

} // namespace Quelmarsh::FS::Detail
