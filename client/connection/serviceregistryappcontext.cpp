/*
 * Runs the service registry's procedures inside the client's process, on behalf of one client.
 * Each operation installs a context and log writer for its scope, refills the client's query and
 * then calls the registry. The lookup comes first: it sets the client name that later queries
 * carry and registers the client, after which the server's process id can be read. On leaving, the
 * shutdown is announced before the client is unregistered.
 */
#include "client/connection/serviceregistryappcontext.h"

#include "base/iptr.h"
#include "client/connection/client.h"
#include "client/connection/platform/processinfo.h"
#include "client/facade/processhost.h"
#include "core/alertdialog.h"
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "framework/services/hostcontract.h"
#include "registry/procedures/documents.h"
#include "registry/procedures/procedures.h"
#include "system/info/utf8text.h"

#include <cstdio>
#include <string>

namespace Quelmarsh::Obrinet
{
namespace
{

// The version the "not registered" alert names, an older one than the query's.
constexpr char8 kAlertVersion[] = "0_9_3";

// A context installed for one registry operation, with the client log writer for the
// procedures' lines; the previous ones come back at the end.
class InstalledContext
{
public:
    // The previous pointers are saved before they are replaced, so installations nest: an inner
    // one hands back the outer one's context, not null.
    InstalledContext()
        : previousContext(ServiceRegistry::appContext), previousWriter(ServiceRegistry::registryLogWriter)
    {
        ServiceRegistry::appContext = &context;
        ServiceRegistry::registryLogWriter = clientLogWriter();
    }
    ~InstalledContext()
    {
        ServiceRegistry::appContext = previousContext;
        ServiceRegistry::registryLogWriter = previousWriter;
    }
    // A copy would restore the previous pointers a second time, so copying is ruled out.
    InstalledContext(const InstalledContext&) = delete;
    InstalledContext& operator=(const InstalledContext&) = delete;

private:
    ServiceRegistryAppContext context;
    ServiceRegistry::IAppContext* previousContext;
    ILogWriter* previousWriter;
};

// A string must not be built from a null pointer, so null becomes empty text.
std::u16string textOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Each byte becomes one UTF-16 unit, which is right for ASCII only; UTF-8 sequences would not be
// decoded.
std::u16string widenAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void tellNotRegistered()
{
    char text[128];
    // Gives: Service "zentrome 0_9_3" not registered. Longer text would be cut at 127 characters,
    // still terminated.
    std::snprintf(text, sizeof text, "Service \"%s %s\" not registered.",
                  ServiceRegistryAppContext::kServiceName, kAlertVersion);
    Alert::Description request;
    request.kind = 0;
    request.message = widenAscii(text);
    request.button1 = u"OK";
    Core::getComponent<Alert::IDialog>().show(request);
}

} // namespace

// Overwrites these five fields on every call, so a name set with setClientName since the last
// operation is taken up.
void ServiceRegistryAppContext::makeServiceQuery(Client& client)
{
    ServiceRegistry::ServiceQuery& query = client.serviceQuery();
    query.name = kServiceName;
    query.version = kServiceVersion;
    query.clientName = System::utf8OfUtf16(client.clientName());
    query.clientProcessId = std::to_string(Platform::currentProcessId());
    query.clientExecutablePath = Platform::executablePath();
}

Core::String ServiceRegistryAppContext::lookupHelloUrl(Client& client)
{
    // A host answering "Host", "5.1" and "20" gives "Host 5.1 build 20". A null part leaves its
    // place empty, and a host without the interface leaves the name as it was.
    if (IPtr<IHostApplicationInfo> info = owned(queryInterfaceOf<IHostApplicationInfo>(client.hostObject())))
        client.setClientName(textOf(info->getName()) + u" " + textOf(info->getVersion()) + u" build " +
                             textOf(info->getBuild()));
    ServiceRegistry::ServiceInfo answer;
    {
        // The inner scope puts the previous context and writer back before the alert below is
        // shown.
        const InstalledContext installed;
        makeServiceQuery(client);
        answer = ServiceRegistry::Util::registerClientWithService(client.serviceQuery());
    }
    if (answer.url.bytes.empty()) tellNotRegistered();
    return answer.url.bytes;
}

void ServiceRegistryAppContext::announceShutdown(Client& client)
{
    const InstalledContext installed;
    makeServiceQuery(client);
    ServiceRegistry::Util::announceClientShutdown(client.serviceQuery());
}

void ServiceRegistryAppContext::unregister(Client& client)
{
    const InstalledContext installed;
    makeServiceQuery(client);
    ServiceRegistry::Util::unregisterClient(client.serviceQuery());
}

// Goes from the services document to the service's record and from there to its running process.
// Each missing link answers 0, which the process watch treats as nothing to watch.
int64 ServiceRegistryAppContext::serverProcessId(Client& client)
{
    using namespace ServiceRegistry;
    const InstalledContext installed;
    makeServiceQuery(client);
    IPtr<ServicesDocument> services = Util::openServicesDocumentForClient();
    if (!services) return 0;
    const ServiceRecord* service =
        Util::findServiceRecord(*services, client.serviceQuery().name, client.serviceQuery().version);
    if (!service) return 0;
    AccessContext access;
    access.scope = kUserScope;
    access.logWriter = clientLogWriter();
    // This is a lookup only, so the running document is asked for without write access.
    access.readOnly = true;
    IPtr<ProcessesDocument> running = Util::loadRunningDocument(access);
    // Released before the null check, so that both outcomes let go of what the access holds.
    access.releaseHeld();
    if (!running) return 0;
    const ProcessRecord* process = Util::findProcessRecord(*running, *service);
    return process ? Util::parseProcessId(process->processId) : 0;
}

} // namespace Quelmarsh::Obrinet
