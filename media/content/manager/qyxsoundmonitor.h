#pragma once

#include "core/uniquefunction.h"

namespace Quelmarsh
{
class ILogWriter;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// Watches imported content archives on disk and runs their re-import action once an
// archive has changed and then stayed quiet for a while.
class QyxSoundMonitor
{
public:
    using Action = Core::UniqueFunction<void()>;

    virtual ~QyxSoundMonitor() = default;

    // Remembers the archive with its modification time and its action. Nothing is
    // added once stopped, for an archive that is already watched or one that cannot
    // be examined; the action is then dropped unrun.
    virtual void watch(IPath* path, Action action) = 0;
    // Forgets every archive, actions unrun; for good.
    virtual void stop() = 0;
    virtual bool isStopped() const = 0;
    // Called about once a second; decides itself whether a check is due. The writer
    // may be null.
    virtual void checkQyxsounds(ILogWriter* log) = 0;
};

} // namespace Quelmarsh::QmMedia
