#pragma once

#include "core/referenceimpl.h"

namespace Quelmarsh::MediaRemote
{

// The behaviour of one service process, called by the service application around its
// main run loop in this order: startup, servicesStarting, initializeServices, the
// loop, runLoopEnded, terminateServices, shutdown. The base does nothing, starts and
// shuts down successfully and names an unknown service.
class ServiceContext : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // False ends the run before anything else is started.
    virtual bool startup() { return true; }
    // Its answer becomes the run's result.
    virtual bool shutdown() { return true; }
    virtual void servicesStarting() {}
    virtual void runLoopEnded() {}
    virtual void initializeServices() {}
    virtual void terminateServices() {}

    virtual const char8* getServiceName() { return "unknown-service"; }
    virtual const char8* getSessionName() { return "session-0000"; }
    virtual const char8* getVersion() { return "100"; }
    virtual const char8* getBuild() { return "001"; }
};

} // namespace Quelmarsh::MediaRemote
