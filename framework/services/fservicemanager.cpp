/*
 * Starts the components of chosen categories as services, keeps them running and stops them.
 * startAll and the start by class ID both end in startService with a description, which makes the
 * instance, initializes it with the category's context and tells the listeners before and after. A
 * Service entry owns one reference to the plug-in interface and one to the instance, and
 * terminates the plug-in before giving both back. The lists have no lock, so calls must not
 * overlap across threads.
 */
#include "framework/services/fservicemanager.h"

#include "base/fsingleton.h"
#include "framework/services/fcomponentdescription.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/standardplugincontext.h"

#include <algorithm>

namespace Quelmarsh
{
namespace
{

constexpr char8 kDefaultCategory[] = "Service";

FUnknown* hostContext()
{
    return &StandardPluginContext::InterfaceContainer::instance();
}

FServiceManager* processManager = nullptr;

} // namespace

FServiceManager::Service::Service(IPluginBase* service, FUnknown* instance, const FUID& classID)
    : service(service), instance(instance), classID(classID)
{
}

FServiceManager::Service::~Service()
{
    if (service)
    {
        // Termination comes while both references are held; a service that stop has already ended
        // is null here and is not terminated twice.
        service->terminate();
        service->release();
    }
    if (instance) instance->release();
}

bool FServiceManager::Service::stop()
{
    if (!service) return true;
    // On a refusal the reference stays, and stopService leaves the entry listed.
    if (service->terminate() != kResultOk) return false;
    service->release();
    service = nullptr;
    return true;
}

FServiceManager::FServiceManager(bool addDefaultCategory, FComponentRegistry* registry)
    : registry(registry ? registry : FComponentRegistry::instance())
{
    if (addDefaultCategory) addCategory(kDefaultCategory, nullptr);
}

FServiceManager::~FServiceManager()
{
    stopAll();
}

void FServiceManager::addCategory(const char8* name, FUnknown* context)
{
    if (!name) return;
    for (Category& category : categories)
        if (category.name == name)
        {
            // A null context leaves the known one: the constructor's "Service" entry keeps the
            // host context until a call brings another, which then serves only later starts.
            if (context) category.context = context;
            return;
        }
    categories.push_back({name, context ? context : hostContext()});
}

template <class Call>
void FServiceManager::tellListeners(Call call)
{
    // A copy, so that a listener may remove itself when told.
    const std::vector<IServiceListener*> current = listeners;
    // A listener removed by another during this round is still told, so it must live until the
    // round ends.
    for (IServiceListener* listener : current)
        call(*listener);
}

bool FServiceManager::startService(FComponentDescription* description, FUnknown* context)
{
    FUnknown* instance = description->createInstance(nullptr);
    if (!instance) return false;
    IPluginBase* plugin = queryInterfaceOf<IPluginBase>(instance);
    if (!plugin)
    {
        instance->release();
        return false;
    }
    tellListeners([&](IServiceListener& listener) { listener.serviceStarting(description, instance); });
    const tresult result = plugin->initialize(context);
    if (result == kResultOk)
    {
        // Listed before the listeners are told, so that getService finds it from inside
        // serviceStarted.
        services.push_back(new Service(plugin, instance, description->getClassID()));
        tellListeners([&](IServiceListener& listener) { listener.serviceStarted(description, instance); });
        return true;
    }
    tellListeners([&](IServiceListener& listener) { listener.serviceFailed(description, result, instance); });
    // terminate is called even after a failed initialize, and only once the listeners have been
    // told with the instance still alive.
    plugin->terminate();
    plugin->release();
    instance->release();
    return false;
}

int32 FServiceManager::startAll()
{
    if (!registry) return 0;
    int32 started = 0;
    for (const Category& category : categories)
    {
        std::vector<FComponentDescription*> descriptions;
        registry->getComponents(category.name.c_str(), descriptions);
        for (FComponentDescription* description : descriptions)
        {
            if (!description->isAvailable()) continue;
            // The mark is cleared after the attempt, because making the instance can set it; the
            // next startAll then skips the class.
            if (startService(description, category.context))
                ++started;
            else
                description->setAvailable(false);
        }
    }
    return started;
}

bool FServiceManager::startService(const FUID& classID)
{
    // A running class is refused rather than started twice. Unlike startAll, this way does not
    // look at the available mark.
    if (!registry || findService(classID) != services.end()) return false;
    FComponentDescription* description = registry->findByClassID(classID);
    if (!description) return false;
    String category(description->getCategory());
    const std::string categoryName = category.isEmpty() ? "" : category.text8();
    // A class whose category was not added is not started.
    for (const Category& entry : categories)
        if (entry.name == categoryName && startService(description, entry.context)) return true;
    return false;
}

bool FServiceManager::stopAll()
{
    while (!services.empty())
    {
        // Last started, first stopped. The entry leaves the list before it ends, so lookups made
        // meanwhile do not find it.
        Service* last = services.back();
        services.pop_back();
        last->release();
    }
    return true;
}

bool FServiceManager::stopService(const FUID& classID)
{
    const auto running = findService(classID);
    if (running == services.end() || !(*running)->stop()) return false;
    Service* stopped = *running;
    services.erase(running);
    stopped->release();
    return true;
}

IPluginBase* FServiceManager::getService(const FUID& classID) const
{
    for (Service* service : services)
        if (service->getClassID() == classID) return service->getService();
    return nullptr;
}

std::vector<FServiceManager::Service*>::iterator FServiceManager::findService(const FUID& classID)
{
    return std::find_if(services.begin(), services.end(),
                        [&](const Service* service) { return service->getClassID() == classID; });
}

void FServiceManager::saveAvailability()
{
    if (!registry) return;
    for (const Category& category : categories)
        registry->saveAvailability(category.name.c_str());
}

void FServiceManager::addListener(IServiceListener* listener)
{
    if (listener) listeners.push_back(listener);
}

void FServiceManager::removeListener(IServiceListener* listener)
{
    // One call takes out one entry: a listener added twice is told twice and needs two removals.
    const auto listed = std::find(listeners.begin(), listeners.end(), listener);
    if (listed != listeners.end()) listeners.erase(listed);
}

FServiceManager* createServiceManager(bool addDefaultCategory)
{
    // The flag is read only when the manager is made, so it changes nothing about an existing one.
    return Singletons::lazySingleton(
        processManager, true, [addDefaultCategory] { return new FServiceManager(addDefaultCategory); });
}

} // namespace Quelmarsh
