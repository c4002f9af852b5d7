/*
 * Forwards the events and queries of the slot list to the state that is current, so machine and
 * phases share one set of forwarding bodies. An event looks up its target, decides on a trace
 * line, writes it and passes through the virtual deliver; a query returns the target's own answer.
 * A transition goes the other way, from a state to the one machine instance.
 */
#include "media/service/state.h"

#include "framework/services/logentry.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia
{
namespace
{

// A kAlways event is traced at any level; the others need a level above 3, so 4 traces them and 3
// does not. The relaxed load is enough because the level orders no other data.
bool traceWanted(StateTrace trace)
{
    return trace == StateTrace::kAlways || gLogLevel.load(std::memory_order_relaxed) > 3;
}

} // namespace

// The target is fetched once, so the state named in the trace is the one handed to deliver.
// Without a target the event is dropped before a line is written.
#define QM_FORWARD_STATE_EVENT(name, trace)                                                                  \
    void State::name()                                                                                       \
    {                                                                                                        \
        IVarnholdState* const target = currentState();                                                       \
        if (!target) return;                                                                                 \
        const bool traced = traceWanted(StateTrace::trace);                                                  \
        if (traced) logPrintf(getLogWriter(), "VarnholdState::%s::%s\n", target->getName(), #name);          \
        deliver(*target, &IVarnholdState::name, #name, traced);                                              \
    }
// The && stops at a null target, so a query without a current state answers false; queries write
// no trace.
#define QM_FORWARD_STATE_QUERY(name)                                                                         \
    bool State::name()                                                                                       \
    {                                                                                                        \
        IVarnholdState* const target = currentState();                                                       \
        return target && target->name();                                                                     \
    }
QM_VARNHOLD_STATE_SLOTS(QM_FORWARD_STATE_EVENT, QM_FORWARD_STATE_QUERY)
#undef QM_FORWARD_STATE_EVENT
#undef QM_FORWARD_STATE_QUERY

void State::deliver(IVarnholdState& named, Event event, const char8*, bool)
{
    (named.*event)();
}

void State::nextState(std::unique_ptr<IVarnholdState> newState)
{
    // Passing *this tells the machine which state asks, which it needs to drop the request of a
    // state already replaced.
    VarnholdState::instance().transitionFrom(*this, std::move(newState));
}

} // namespace Quelmarsh::QmMedia
