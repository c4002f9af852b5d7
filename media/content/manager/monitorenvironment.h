#pragma once

#include "system/fs/fstypes.h"

namespace Quelmarsh::QmMedia
{

class IVarnholdState;

// What the archive monitor asks of the world outside it: the media service's phase and
// the time. Tests replace both so that they never sleep.
class IMonitorEnvironment
{
public:
    virtual ~IMonitorEnvironment() = default;

    // True only while the media service shuts down.
    virtual bool isTerminating() = 0;
    // True only in the service's user run time, after its factory setup.
    virtual bool isFactorySetupDone() = 0;
    // The system clock in microseconds.
    virtual FS::TimePoint now() = 0;
};

// The process-wide monitor's environment: the service state that the server installs
// with setMonitoredServiceState, and the system clock. Until a state is installed the
// service counts as neither set up nor terminating, so no archive is examined.
IMonitorEnvironment& serviceEnvironment();

// Installs the media service's state machine (not owned; it must outlive the monitor's
// use of it); null uninstalls it.
void setMonitoredServiceState(IVarnholdState* state);

} // namespace Quelmarsh::QmMedia
