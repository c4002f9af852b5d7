/*
 * Runs the media service's phases: one state object answers events until a transition puts another
 * in its place. Events enter through deliver, which passes them to the current state under the
 * lock; a state's own wish to move on ends in transitionFrom, which logs and calls nextState. The
 * lock is recursive, so this whole chain can run inside one hold of it.
 */
#include "media/service/varnholdstate.h"

#include "framework/services/logentry.h"
#include "media/service/factorysetupcounters.h"
#include "media/service/varnholdstates.h"

namespace Quelmarsh::QmMedia
{

VarnholdState& VarnholdState::instance()
{
    static VarnholdState machine;
    return machine;
}

// From here on current is never null, because nextState ignores a null state; deliver and
// setUpProgress use it unchecked.
VarnholdState::VarnholdState()
{
    nextState(std::make_unique<StateNull>());
}

VarnholdState::~VarnholdState() = default;

void VarnholdState::nextState(std::unique_ptr<IVarnholdState> newState)
{
    if (!newState) return;
    Base::Thread::FGuard guard(stateLock);
    // The pointer is taken before the move below empties newState. The release store pairs with
    // the acquire in currentState, so a reader without the lock sees a fully built state.
    current.store(newState.get(), std::memory_order_release);
    states.push_back(std::move(newState));
}

void VarnholdState::deliver(IVarnholdState& named, Event event, const char8* eventName, bool traced)
{
    Base::Thread::FGuard guard(stateLock);
    // The trace line was written before the lock: another thread may have moved the
    // machine on meanwhile, and the event belongs to the phase it meets now.
    IVarnholdState* const target = currentState();
    if (target != &named && traced)
        logPrintf(getLogWriter(), "VarnholdState::%s::%s\n", target->getName(), eventName);
    (target->*event)();
}

void VarnholdState::reset()
{
    nextState(std::make_unique<StateNull>());
}

void VarnholdState::transitionFrom(IVarnholdState& asking, std::unique_ptr<IVarnholdState> newState)
{
    Base::Thread::FGuard guard(stateLock);
    IVarnholdState* const from = currentState();
    // A request from a state already replaced is dropped along with its new state, so one phase
    // cannot be left twice.
    if (from != &asking || !newState) return;
    logPrintf(getLogWriter(), "VarnholdState::nextState [%s -> %s]\n", from->getName(), newState->getName());
    nextState(std::move(newState));
}

SetUpProgress VarnholdState::setUpProgress()
{
    Base::Thread::FGuard guard(stateLock);
    const FactorySetupCounters& counters = FactorySetupCounters::instance();
    SetUpProgress progress;
    progress.done = currentState()->isFactorySetupDone();
    progress.contentSetupDone = counters.contentSetupDone.load(std::memory_order_relaxed);
    // The list order fixes the index in both arrays: bulkImport is 0, clientProceed is 5.
    size_t kind = 0;
    for (const FactorySetupCounters::Pair* pair : {&counters.bulkImport, &counters.clientContentInit,
                                                   &counters.factoryScan, &counters.patcher,
                                                   &counters.postPatcherTasks, &counters.clientProceed})
    {
        progress.begun[kind] = pair->triggered.load(std::memory_order_relaxed);
        progress.finished[kind] = pair->done.load(std::memory_order_relaxed);
        ++kind;
    }
    return progress;
}

} // namespace Quelmarsh::QmMedia
