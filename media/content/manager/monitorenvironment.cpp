/*
 * Answers the archive monitor's questions from a service state behind one atomic pointer and from
 * the system clock.
 */
#include "media/content/manager/monitorenvironment.h"

#include "media/service/ivarnholdstate.h"

#include <atomic>
#include <chrono>

namespace Quelmarsh::QmMedia
{

namespace
{

std::atomic<IVarnholdState*> monitoredState{nullptr};

class ServiceEnvironment final : public IMonitorEnvironment
{
public:
    bool isTerminating() override
    {
        // Loaded once into a local, so the null test and the call use the same pointer even if
        // another thread replaces it in between. The acquire pairs with the release in
        // setMonitoredServiceState, which makes earlier writes to the state visible here.
        IVarnholdState* state = monitoredState.load(std::memory_order_acquire);
        return state && state->isTerminating();
    }
    bool isFactorySetupDone() override
    {
        IVarnholdState* state = monitoredState.load(std::memory_order_acquire);
        return state && state->isFactorySetupDone();
    }
    FS::TimePoint now() override
    {
        return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    }
};

} // namespace

IMonitorEnvironment& serviceEnvironment()
{
    static ServiceEnvironment environment;
    return environment;
}

void setMonitoredServiceState(IVarnholdState* state)
{
    monitoredState.store(state, std::memory_order_release);
}

} // namespace Quelmarsh::QmMedia
