#pragma once

#include "base/ftypes.h"
#include "client/dispatch/platform/gate.h"

#include <atomic>

namespace Quelmarsh::Dispatcher::Detail
{

// Where the idle threads of one group (the workers, or the overcommit threads)
// sleep. Two gates take turns: the one with index `phase` is closed; a wake flips
// the phase, closes the other gate and opens the old one, so the threads waiting
// there run while later sleepers wait for the next wake. `state` holds one bit per
// awake member and the stop bit. Members join only between a reset and the start of
// their threads, at most kMaxMembers of them: a member bit is 32 bits wide.
class ThreadPoolBarrier
{
public:
    static constexpr uint64 kStopBit = uint64{1} << 63;
    static constexpr int32 kMaxMembers = 32;

    // Which members are awake.
    enum Awake : int32
    {
        kNoneAwake = 0,
        kAllAwake = 1,
        kSomeAwake = 2,
    };

    ThreadPoolBarrier() = default;
    ThreadPoolBarrier(const ThreadPoolBarrier&) = delete;
    ThreadPoolBarrier& operator=(const ThreadPoolBarrier&) = delete;

    // No members, nothing awake, no stop bit; gate 0 closed and the phase 0.
    void reset();
    // Makes the caller the next member and answers its bit.
    uint32 join();
    // Lets the sleepers at the closed gate through.
    void wake();
    // Sets the stop bit and opens the closed gate for good.
    void stop();

    // A member's steps. Clears its awake bit; false once the group is stopped.
    bool fallAsleep(uint32 bit);
    // Waits at the closed gate until the next wake (or stop).
    void waitForWake();
    // Sets its awake bit unless the group is stopped; false when it is.
    bool wakeUp(uint32 bit);

    bool isStopped() const { return (state.load() & kStopBit) != 0; }
    bool anyAwake() const { return (state.load() & ~kStopBit) != 0; }
    Awake awake() const;
    int32 memberCount() const { return members; }
    uint64 memberMask() const { return mask; }

private:
    int32 members = 0;
    uint64 mask = 0;
    std::atomic<uint32> phase{0};
    std::atomic<uint64> state{0};
    Quelmarsh::Dispatcher::Platform::Gate gates[2];
};

} // namespace Quelmarsh::Dispatcher::Detail
