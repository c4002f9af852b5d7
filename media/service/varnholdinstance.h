#pragma once

#include "base/frwlock.h"

namespace Quelmarsh
{
class ILogWriter;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IVarnhold;
class IVarnholdSetup;
class IVarnholdServerBackend;
class VarnholdPrivate;
namespace MediaService
{
class IVarnholdPrivate;
} // namespace MediaService

// The holder of the process-wide media service facade. The facade is made on first use,
// never while the service is terminating (the accessors then answer null), and released
// by terminate or at process exit. The accessors add no reference.
class VarnholdInstance
{
public:
    // Held for reading by every VarnholdAccess scope; the facade holds it for writing
    // while the service enters its terminating phase.
    static Base::Thread::FRwLock shutdownLock;

    // The facade, made when missing unless the service is terminating; or null.
    static VarnholdPrivate* instance();
    // Hands the writer to the state machine; makes nothing.
    static void setLogWriter(ILogWriter* writer);

    static IVarnhold* getVarnhold();
    static IVarnholdSetup* getSetup();
    static IVarnholdServerBackend* getServerBackend();
    static MediaService::IVarnholdPrivate* getPrivate();

    // Runs the facade's terminate, then releases it. Takes shutdownLock for writing:
    // never call it inside a VarnholdAccess scope of the calling thread.
    static void terminate();
    // Has a facade that still exists when the process exits terminated before the
    // process's statics are destroyed: its threads must not outlive what they use.
    // Called as the service's threads start; the first call registers the stop.
    static void terminateAtExit();
};

} // namespace Quelmarsh::QmMedia
