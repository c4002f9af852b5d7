#pragma once

#include "media/service/ivarnholdstate.h"

namespace Quelmarsh::QmMedia
{

// Base of the machine and of every phase. Each event and query goes to currentState:
// an event first writes its trace line naming the state that receives it, so the line
// comes before any transition the event causes. A state object has no current state,
// so whatever it does not override does nothing or answers false.
class State : public IVarnholdState
{
public:
#define QM_FORWARD_STATE_EVENT(name, trace) void name() override;
#define QM_FORWARD_STATE_QUERY(name) bool name() override;
    QM_VARNHOLD_STATE_SLOTS(QM_FORWARD_STATE_EVENT, QM_FORWARD_STATE_QUERY)
#undef QM_FORWARD_STATE_EVENT
#undef QM_FORWARD_STATE_QUERY

    IVarnholdState* currentState() override
    {
        return nullptr;
    }
    // The transition of a state: writes "VarnholdState::nextState [from -> to]" whatever
    // the log level and hands the new state to the machine. A state that is no longer
    // the current one has lost its say: its transition is dropped, so a late event on
    // another thread cannot undo a newer phase (not even Terminating).
    void nextState(std::unique_ptr<IVarnholdState> newState) override;
    void setLogWriter(ILogWriter*) override {}
    ILogWriter* getLogWriter() override
    {
        return nullptr;
    }
    const char8* getName() override
    {
        return "State - Error";
    }
    void reset() override {}

protected:
    using Event = void (IVarnholdState::*)();
    // Hands the event to the state its trace line named (traced: whether that line was
    // written); the machine hands it to whichever state is current by then.
    virtual void deliver(IVarnholdState& named, Event event, const char8* eventName, bool traced);
};

} // namespace Quelmarsh::QmMedia
