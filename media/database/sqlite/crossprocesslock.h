#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Sqlite
{

// The lock that a connection of a database on shared storage holds between processes
// and computers: a reader-writer lock with a pending stage, each attempt answering at
// once. A connection owns its lock and waits on it around its transactions; plain
// databases give their connections none.
class CrossProcessLock
{
public:
    virtual ~CrossProcessLock() = default;

    // One attempt each; true when granted.
    virtual bool tryReadLock() = 0;
    virtual bool tryPendingLock() = 0;
    virtual bool tryExclusiveLock() = 0;
    // Give up what this holder holds of each kind; nothing when it holds none.
    virtual void releaseRead() = 0;
    virtual void releasePending() = 0;
    virtual void releaseExclusive() = 0;
};

} // namespace Quelmarsh::Sqlite
