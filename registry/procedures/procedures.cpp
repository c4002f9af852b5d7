/*
 * Enters services, their processes and their clients in the registry and takes them out again. The
 * procedures on running processes look the service up, load the running document under its lock,
 * edit its records in memory and save; a return before the save leaves the file as it was.
 * HoldingScope or LockScope lets the lock go on those early returns too.
 * prepareServiceForNewClient is where a process gets launched and a client record gets added. A
 * process record's numClients is a separate number beside its client records, so code that adds or
 * removes a client has to change both.
 */
#include "registry/procedures/procedures.h"

#include "core/alertdialog.h"
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "framework/services/logentry.h"
#include "registry/context/timings.h"
#include "registry/procedures/documents.h"

#include <string>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{

ILogWriter* registryLogWriter = nullptr;

namespace
{

using namespace Util;

// A url "abc" with version "1.0" gives "abc_1.0". The underscore is added even to an empty url, so
// a found service never yields the empty address that means "not found".
ServiceInfo addressOf(const ServiceRecord& service)
{
    ServiceInfo info;
    info.url.bytes = service.url + "_" + service.version;
    return info;
}

// The service record of the query from the client's view of Services.xml, kept alive
// with its document; null when there is none.
struct FoundService
{
    // Owns what record points into, so the pair has to stay together for as long as record is
    // used.
    IPtr<ServicesDocument> document;
    ServiceRecord* record = nullptr;

    explicit FoundService(const ServiceQuery& query) : document(openServicesDocumentForClient())
    {
        if (document) record = findServiceRecord(*document, query.name, query.version);
    }
};

// Ends a procedure that set holdStream itself: lets the stream and the lock go.
struct HoldingScope
{
    // With holdStream set, loadRunningDocument leaves its stream in heldStream. Declare the scope
    // after the access it refers to, so that it is destroyed first.
    explicit HoldingScope(AccessContext& access) : access(access) { access.holdStream = true; }
    ~HoldingScope()
    {
        access.releaseHeld();
        access.holdStream = false;
    }
    AccessContext& access;
};

// Ends a procedure that uses the caller's access: the lock goes, a held stream stays.
struct LockScope
{
    // Covers the returns between a load and its save. It also runs after saveRunningDocument has
    // already released the lock.
    ~LockScope() { access.runningLock.release(); }
    AccessContext& access;
};

AccessContext clientAccess(ILogWriter* writer)
{
    AccessContext access;
    access.scope = kUserScope;
    access.logWriter = writer;
    return access;
}

// All three values must match. The process id is compared as text here, not through
// parseProcessId, so "42" does not match "+42".
ClientRecord* findClientRecord(const ProcessRecord& process, const ServiceQuery& query)
{
    if (!process.clients) return nullptr;
    for (ClientRecord* client : process.clients->items())
        if (client && client->name == query.clientName && client->processId == query.clientProcessId &&
            client->path == query.clientExecutablePath)
            return client;
    return nullptr;
}

bool userWantsRetry()
{
    Alert::Description request;
    request.kind = 1;
    request.message = u"Obrinet failed to access ServicesRunning.xml!";
    request.button1 = u"Cancel";
    request.button2 = u"Retry";
    // Button 2 is Retry; any other answer counts as Cancel.
    return Core::getComponent<Alert::IDialog>().show(request).button == 2;
}

// Hangs up every process of the executable until none is left; false when one is
// still there after the last try.
bool endStrayProcesses(const Core::Path& executable, ILogWriter* writer)
{
    for (int32 tries = 0; appContext->terminateProcess(executable, -1); ++tries)
    {
        // The test comes after a hang-up that still found a process. With hangUpTries at 3, there
        // are up to three calls and two sleeps between them, and the third call that finds one
        // gives up.
        if (tries + 1 >= timings().hangUpTries)
        {
            logPrintf(writer, "prepareServiceForNewClient: error_ProcessStillRunning path=%s\n",
                      executable.text().c_str());
            return false;
        }
        sleepStep();
    }
    return true;
}

} // namespace

namespace Util
{

ServiceInfo registerService(const ServiceRecord& service, AccessContext& access)
{
    IPtr<ServicesDocument> document = loadServicesDocument(access);
    // A document that was read from a file may lack the group, unlike one made by
    // newServicesDocument.
    if (!document->services) document->setServices(owned(new Services()).get());
    ServiceRecord* record = findServiceRecord(*document, service.name, service.version);
    if (!record)
    {
        IPtr<ServiceRecord> added = owned(new ServiceRecord());
        document->services->add(added.get());
        // The group keeps the new record alive after added goes out of scope.
        record = added.get();
    }
    // Name and version are already equal in a record that was found; a new one gets them here.
    record->name = service.name;
    record->version = service.version;
    record->url = service.url;
    record->maxClients = service.maxClients;
    record->path = service.path;
    saveServicesDocument(*document, access);
    return addressOf(*record);
}

ServiceInfo createProcessInfo(const ServiceQuery& query, ILogWriter* writer)
{
    const FoundService service(query);
    if (!service.record) return {};
    AccessContext access = clientAccess(writer);
    const HoldingScope holding(access);
    if (IPtr<ProcessesDocument> running = loadRunningDocument(access))
    {
        const int64 own = appContext->currentProcessId();
        ProcessRecord* record = findProcessRecord(*running, *service.record);
        // A record that already carries this process's id stays as it is, with its clients. One
        // left by another process is replaced by a fresh record without clients.
        if (record && parseProcessId(record->processId) != own)
        {
            removeEntry(*running->processes, record);
            record = nullptr;
        }
        if (!record) addProcessRecord(*running, *service.record)->processId = std::to_string(own);
        saveRunningDocument(*running, access);
    }
    return addressOf(*service.record);
}

// The first client that is not yet leaving decides the outcome. If the search for its process
// answers 0, the procedure returns without saving and the mark is not set; otherwise the process
// is marked and the remaining clients are not looked at.
bool anncounceServiceShutdown(const ServiceQuery& query, AccessContext& access)
{
    const LockScope locked{access};
    const FoundService service(query);
    if (!service.record) return true;
    IPtr<ProcessesDocument> running = loadRunningDocument(access);
    if (!running) return true;
    ProcessRecord* own = findOwnProcessRecord(*running, *service.record, appContext->currentProcessId());
    if (own)
    {
        bool marked = false;
        if (own->clients)
            for (ClientRecord* client : own->clients->items())
            {
                // Clients that have announced their own shutdown have no say.
                if (!client || client->shutdownTriggered != 0) continue;
                // Only an answer of 0 holds the announcement back. No process here has
                // the id 0, so even a client that still runs does not.
                if (appContext->findProcess(Core::Path(client->path), parseProcessId(client->processId)) == 0)
                    return true;
                own->shutdownTriggered = 1;
                marked = true;
                break;
            }
        // Reached unmarked when there are no clients or all of them are already leaving.
        if (!marked) own->shutdownTriggered = 1;
    }
    saveRunningDocument(*running, access);
    return true;
}

bool unregisterProcess(const ServiceQuery& query, AccessContext& access)
{
    const LockScope locked{access};
    const FoundService service(query);
    if (!service.record) return true;
    IPtr<ProcessesDocument> running = loadRunningDocument(access);
    if (!running) return true;
    // The match includes the process id, so a record that a newer process of the same service has
    // written stays in place.
    if (ProcessRecord* own = findOwnProcessRecord(*running, *service.record, appContext->currentProcessId()))
        removeEntry(*running->processes, own);
    saveRunningDocument(*running, access);
    return true;
}

EndedClients dropEndedClients(const ServiceQuery& query, ILogWriter* writer)
{
    const FoundService service(query);
    if (!service.record) return {};
    // The null writer silences the load; the caller's writer is used only for the removals below.
    AccessContext access = clientAccess(nullptr);
    const HoldingScope holding(access);
    IPtr<ProcessesDocument> running = loadRunningDocument(access);
    if (!running) return {};
    ProcessRecord* own = findOwnProcessRecord(*running, *service.record, appContext->currentProcessId());
    // The default result has left at -1, which tells "could not look" apart from the {0, 0} of a
    // record without a clients group.
    if (!own) return {};
    if (!own->clients) return {0, 0};
    // Ended clients are collected first and removed afterwards, because removing entries would
    // change the group while the loop walks it.
    std::vector<ClientRecord*> ended;
    for (ClientRecord* client : own->clients->items())
    {
        if (!client) continue;
        const int64 processId = parseProcessId(client->processId);
        // A client counts as running only if the search by its path and id answers that same id.
        if (appContext->findProcess(Core::Path(client->path), processId) != processId)
            ended.push_back(client);
    }
    for (ClientRecord* client : ended)
    {
        // Logged before the removal, since the record may not outlive its place in the group.
        logPrintf(writer, "dropEndedClients: client pId=%lld path=%s has ended\n",
                  (long long)parseProcessId(client->processId), client->path.c_str());
        own->numClients -= 1;
        removeEntry(*own->clients, client);
    }
    // With nothing removed the file is not rewritten, and the HoldingScope releases the lock. With
    // three clients of which one has ended, the document is saved and the result is {1, 2}.
    if (!ended.empty()) saveRunningDocument(*running, access);
    return {int64(ended.size()), int64(own->clients->count())};
}

ServiceInfo registerClientWithService(const ServiceQuery& query)
{
    const FoundService service(query);
    if (!service.record) return {};
    AccessContext access = clientAccess(registryLogWriter);
    // Takes no HoldingScope around this call, because prepareServiceForNewClient sets up its own
    // on the access.
    prepareServiceForNewClient(*service.record, query, access);
    return addressOf(*service.record);
}

ServiceInfo announceClientShutdown(const ServiceQuery& query)
{
    const FoundService service(query);
    if (!service.record) return {};
    AccessContext access = clientAccess(registryLogWriter);
    const HoldingScope holding(access);
    if (IPtr<ProcessesDocument> running = loadRunningDocument(access))
        if (ProcessRecord* process = findProcessRecord(*running, *service.record))
        {
            // Only the mark is set; the record and numClients stay until unregisterClient.
            if (ClientRecord* client = findClientRecord(*process, query)) client->shutdownTriggered = 1;
            saveRunningDocument(*running, access);
        }
    return addressOf(*service.record);
}

ServiceInfo unregisterClient(const ServiceQuery& query)
{
    const FoundService service(query);
    if (!service.record) return {};
    AccessContext access = clientAccess(registryLogWriter);
    const HoldingScope holding(access);
    if (IPtr<ProcessesDocument> running = loadRunningDocument(access))
        if (ProcessRecord* process = findProcessRecord(*running, *service.record))
        {
            // Counted out even without a record of its own, below 0 if need be.
            process->numClients -= 1;
            // A match can only come from an existing clients group, so the group may be
            // dereferenced for the removal.
            if (ClientRecord* client = findClientRecord(*process, query))
                removeEntry(*process->clients, client);
            saveRunningDocument(*running, access);
        }
    return addressOf(*service.record);
}

} // namespace Util

// Each turn of the loop loads the document afresh and ends in a return, a retry chosen by the user
// or a wait for a leaving process. Changes reach the file only through the save at the end, so a
// false return writes none of them.
bool prepareServiceForNewClient(const ServiceRecord& service, const ServiceQuery& query,
                                AccessContext& access)
{
    const HoldingScope holding(access);
    const Core::Path& executable = service.path;
    // Counts only the waits for a leaving process; retries chosen in the dialog are not limited.
    for (int32 waits = 0;;)
    {
        IPtr<ProcessesDocument> running = loadRunningDocument(access);
        if (!running)
        {
            logPrintf(access.logWriter, "Obrinet Error: failed to access ServicesRunning.xml\n");
            if (userWantsRetry()) continue;
            return false;
        }
        ProcessRecord* process = findProcessRecord(*running, service);
        if (process)
        {
            const int64 recorded = parseProcessId(process->processId);
            const int64 found = appContext->findProcess(executable, recorded);
            // The record is stale if its process has gone or another id answers for the
            // executable. It is dropped in memory, and the code below then goes on as if there had
            // been no record.
            if (found != recorded)
            {
                logPrintf(access.logWriter,
                          "prepareServiceForNewClient: error_ProcessNotRunning pId=%lld OR different "
                          "processId=%lld running\n",
                          (long long)recorded, (long long)found);
                removeEntry(*running->processes, process);
                process = nullptr;
            }
        }
        if (process && process->shutdownTriggered != 0)
        {
            // The process is on its way out: wait, unlocked, for its record or itself to go.
            if (++waits > timings().shutdownWaits)
            {
                logPrintf(access.logWriter, "prepareServiceForNewClient: error_ShutdownNotEnding pId=%lld\n",
                          (long long)parseProcessId(process->processId));
                return false;
            }
            // The leaving process needs the lock to remove its own record. After this the loaded
            // document may be out of date, so the next turn reads it again.
            access.releaseHeld();
            sleepStep();
            continue;
        }
        if (!process)
        {
            // The -1 asks for any process of the executable rather than a particular id, and a
            // negative answer means none. Such a process has no usable record, so it is ended
            // before a new one is launched.
            const int64 stray = appContext->findProcess(executable, -1);
            if (stray >= 0)
            {
                logPrintf(access.logWriter,
                          "prepareServiceForNewClient: error_DifferentProcessRunning pId=%lld\n",
                          (long long)stray);
                if (!endStrayProcesses(executable, access.logWriter)) return false;
            }
            // The lock is still held from the load, so no other procedure can load the document
            // between the launch and the save that records it, and launch a second process.
            const int64 launched = appContext->launchApplication(executable);
            if (launched < 0)
            {
                logPrintf(access.logWriter, "prepareServiceForNewClient: launch failed: %s\n",
                          executable.text().c_str());
                return false;
            }
            process = addProcessRecord(*running, service);
            process->processId = std::to_string(launched);
        }
        // Runs for a process found and for one just launched, whose count goes from 0 to 1.
        // Existing client records are not searched, so a client that registers twice has two
        // records and counts as 2.
        process->numClients += 1;
        IPtr<ClientRecord> client = owned(new ClientRecord());
        client->name = query.clientName;
        client->processId = query.clientProcessId;
        client->path = query.clientExecutablePath;
        client->shutdownTriggered = 0;
        clientsOf(*process).add(client.get());
        saveRunningDocument(*running, access);
        return true;
    }
}

} // namespace Quelmarsh::ServiceRegistry
