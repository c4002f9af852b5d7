#pragma once

#include "registry/context/iappcontext.h"
#include "registry/records/records.h"
#include "registry/records/values.h"

namespace Quelmarsh
{
class ILogWriter;
}

// What the server and the clients do with the registry. Each procedure loads the
// documents it needs, changes them and writes them back before it returns; the running
// document stays locked from its load to its save. Services.xml is read from the user's
// registry first, then from the machine's; ServicesRunning.xml is always the user's.
// A service's address is its record's url, "_" and its version; an empty url means no
// service record was found.
namespace Quelmarsh::ServiceRegistry
{

// The log writer of the client procedures; null (silent) unless the client module sets it.
extern ILogWriter* registryLogWriter;

namespace Util
{

// Records the service in the access's Services.xml, overwriting url, max-clients and
// path of a record of the same name and version.
ServiceInfo registerService(const ServiceRecord& service, AccessContext& access);
// Records the calling process as the service's one process (the server's "--standalone").
ServiceInfo createProcessInfo(const ServiceQuery& query, ILogWriter* writer);
// Marks the caller's own process record as shutting down; always true.
bool anncounceServiceShutdown(const ServiceQuery& query, AccessContext& access);
// Removes the caller's own process record; always true.
bool unregisterProcess(const ServiceQuery& query, AccessContext& access);
// What dropEndedClients found: how many client records it removed, and how many are
// left (-1 when the running document or the caller's record cannot be read).
struct EndedClients
{
    int64 dropped = 0;
    int64 left = -1;
};
// Removes from the caller's own process record the client records whose process has
// ended (killed, crashed or gone without unregistering), one "num-clients" less for
// each, and logs each removal to the writer. The documents are read without log lines:
// a server runs this again and again.
EndedClients dropEndedClients(const ServiceQuery& query, ILogWriter* writer);
// Makes sure one process of the service runs and counts the client in; the address
// whatever that gave.
ServiceInfo registerClientWithService(const ServiceQuery& query);
// Marks the client's record as leaving.
ServiceInfo announceClientShutdown(const ServiceQuery& query);
// Counts the client out (also when it has no record) and removes its record.
ServiceInfo unregisterClient(const ServiceQuery& query);

} // namespace Util

// Finds the service's recorded process, or ends a stray one and launches the service,
// then adds the client to its record. False when the running document stays
// unreachable, the launch fails, a stray process will not end or a process announced
// as leaving does not go within the registry's timings.
bool prepareServiceForNewClient(const ServiceRecord& service, const ServiceQuery& query,
                                AccessContext& access);

} // namespace Quelmarsh::ServiceRegistry
