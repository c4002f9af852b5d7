#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "system/fs/monitorchange.h"
#include "system/fs/monitorrecord.h"

#include <functional>
#include <vector>

namespace Quelmarsh::FS::Detail
{

// The kind one set of flags stands for; the first matching rule wins: removed,
// modified, renamed, created, cloned, anything else.
ChangeKind classifyFlags(uint32 flags);

// Whether a path exists at the time the batch is classified.
using PathExists = std::function<bool(const Core::String& path)>;
// Receives each debug line; empty when nobody reads them.
using LineSink = std::function<void(const Core::String& line)>;

// Turns one batch into its changes, in batch order: created-and-removed items and
// lone moves are decided by their existence now, the halves of a move (consecutive
// ids, both renamed) become one move, two consecutive clones one addition.
std::vector<Change> classifyBatch(const std::vector<MonitorRecord>& records, const PathExists& exists,
                                  const LineSink& writeLine);

} // namespace Quelmarsh::FS::Detail
