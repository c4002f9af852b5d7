#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "registry/context/commonappcontext.h"

namespace Quelmarsh::Obrinet
{

class Client;

// The client module's context for the registry procedures, which it runs in its own
// process: the common context of this system's programs, with a main queue of the
// host's. Each operation below installs one for its duration, together with the client
// log writer for the procedures' lines, and puts the previous ones back afterwards.
class ServiceRegistryAppContext final : public ServiceRegistry::CommonAppContext
{
public:
    bool hasMainQueue() const override { return true; }

    static constexpr char8 kServiceName[] = "zentrome";
    static constexpr char8 kServiceVersion[] = "1_0_0";

    // Fills the client's query: the service's name and version, this process's id,
    // the client name in UTF-8 and the executable's path (empty when unreadable).
    static void makeServiceQuery(Client& client);
    // Takes the client name from the host's IHostClasses object when it answers
    // IHostApplicationInfo ("<name> <version> build <build>"), registers the client
    // with the service (which starts the server when none runs) and answers the hello
    // address. Empty when the service is not registered; the user is then told so, on
    // every such failure.
    static Core::String lookupHelloUrl(Client& client);
    // The two steps of leaving, each with a fresh query: the client's record is marked
    // as leaving, then the client is counted out and its record removed.
    static void announceShutdown(Client& client);
    static void unregister(Client& client);
    // The process id in the service's running-process record; 0 when there is none.
    static int64 serverProcessId(Client& client);
};

} // namespace Quelmarsh::Obrinet
