#pragma once

#include "base/ftypes.h"

#include <array>
#include <cstddef>

namespace Quelmarsh::QmMedia
{

// Where the media service's factory set-up stands, read at one moment: whether it is
// done, whether the service's own content set-up is, and of each kind of set-up work
// (imports, client content initialisations, factory scans, patchers, post-patcher tasks,
// client-proceed notices) how many were begun and how many have finished since the
// process began.
struct SetUpProgress
{
    static constexpr std::size_t kKinds = 6;

    bool done = false;
    bool contentSetupDone = false;
    std::array<uint32, kKinds> begun{};
    std::array<uint32, kKinds> finished{};
};

// A user request's place behind the factory set-up. The set-up is one for every client
// and ends only when no client is in the middle of its own, so on a server that hosts
// keep reaching it may not end for a long time, and a request that waited for it would
// wait as long. A request waits instead for the set-up work begun before it came, its
// own host's among it: work begun after that does not hold it back.
class SetUpTurn
{
public:
    // Fixes the turn, when not yet fixed, as the request comes: as much of each kind of
    // work must have finished as has begun by now.
    void take(const SetUpProgress& progress)
    {
        if (fixed) return;
        fixed = true;
        owed = progress.begun;
    }

    // True when the request may go on now: no set-up is under way, or its turn has come.
    // A turn not yet taken is taken now.
    bool reached(const SetUpProgress& progress)
    {
        take(progress);
        if (progress.done) return true;
        if (!progress.contentSetupDone) return false;
        for (std::size_t kind = 0; kind < SetUpProgress::kKinds; ++kind)
            if (progress.finished[kind] < owed[kind]) return false;
        return true;
    }

private:
    bool fixed = false;
    std::array<uint32, SetUpProgress::kKinds> owed{};
};

} // namespace Quelmarsh::QmMedia
