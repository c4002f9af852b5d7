#pragma once

#include "base/flock.h"
#include "media/model/setupturn.h"
#include "media/service/state.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Quelmarsh::QmMedia
{

// The process-wide start-up and shutdown machine of the media service; every caller
// talks to it alone. Events and queries come from any thread; queries read the current
// state without a lock. Events and transitions take turns under the state lock, so a
// count is taken by the phase that is current when it is taken, and a phase moves on
// only on counts no other thread is changing meanwhile. A replaced state may still be
// answering a query on another thread, so the machine keeps every state it retires
// until it dies itself. The state lock is recursive, so a state may move the machine
// on from inside an event that reached it through the machine.
class VarnholdState final : public State
{
public:
    // Made on first use, destroyed at process exit.
    static VarnholdState& instance();

    IVarnholdState* currentState() override { return current.load(std::memory_order_acquire); }
    // Swaps in the new state under the state lock; no line is written.
    void nextState(std::unique_ptr<IVarnholdState> newState) override;
    void setLogWriter(ILogWriter* writer) override { logWriter.store(writer, std::memory_order_release); }
    ILogWriter* getLogWriter() override { return logWriter.load(std::memory_order_acquire); }
    const char8* getName() override { return "State Singleton - Error"; }
    // A new StateNull, in place without a transition line. The counters stay.
    void reset() override;

    // The transition a state asks for: the line, then the swap, both only while the
    // asking state is still the current one.
    void transitionFrom(IVarnholdState& asking, std::unique_ptr<IVarnholdState> newState);

    // Where the factory set-up stands, read between two events.
    SetUpProgress setUpProgress();

protected:
    void deliver(IVarnholdState& named, Event event, const char8* eventName, bool traced) override;

private:
    VarnholdState();
    ~VarnholdState() override;

    Base::Thread::FLock stateLock;
    std::atomic<IVarnholdState*> current{nullptr};
    // The current state (last) and every retired one, in the order they came.
    std::vector<std::unique_ptr<IVarnholdState>> states;
    std::atomic<ILogWriter*> logWriter{nullptr};
};

} // namespace Quelmarsh::QmMedia
