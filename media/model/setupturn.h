#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{

// Whether the media service's factory set-up is done, and how many set-ups have ended
// since the process began, read together.
struct SetUpProgress
{
    bool done = false;
    uint64 ended = 0;
};

// A user request's place behind the factory set-up. Every host that connects opens a
// set-up again, so on a server that hosts keep reaching, a request that waited for a
// moment with no set-up open might wait for ever. It waits instead for the end of the
// set-up it first met: one that began after that does not hold it back again, while the
// set-up that counted its own host's content is still waited for.
class SetUpTurn
{
public:
    // True when the request may go on now. The first call fixes the turn: at once when no
    // set-up is under way, else once the one under way has ended.
    bool reached(const SetUpProgress& progress)
    {
        if (goesOnAt == kNotFixed) goesOnAt = progress.done ? progress.ended : progress.ended + 1;
        return progress.done || progress.ended >= goesOnAt;
    }

private:
    static constexpr uint64 kNotFixed = ~uint64{0};
    uint64 goesOnAt = kNotFixed;
};

} // namespace Quelmarsh::QmMedia
