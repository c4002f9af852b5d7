/*
 * Keeps a list of raw host interface pointers and answers queries by walking it in order until one
 * returns kResultOk. Adding, removing and querying take the same lock, so a removal waits for a
 * query running on another thread.
 */
#include "framework/services/standardplugincontext.h"

#include <algorithm>

namespace Quelmarsh::StandardPluginContext
{

using Base::Thread::FGuard;

InterfaceContainer& InterfaceContainer::instance()
{
    static InterfaceContainer container;
    return container;
}

void InterfaceContainer::addHostInterface(FUnknown* hostInterface)
{
    FGuard guard(lock);
    hostInterfaces.push_back(hostInterface);
}

void InterfaceContainer::removeHostInterface(FUnknown* hostInterface)
{
    FGuard guard(lock);
    auto found = std::find(hostInterfaces.begin(), hostInterfaces.end(), hostInterface);
    if (found != hostInterfaces.end()) hostInterfaces.erase(found);
}

tresult InterfaceContainer::queryInterface(const FUID& interfaceId, void** object)
{
    FGuard guard(lock);
    for (FUnknown* hostInterface : hostInterfaces)
    {
        // Null entries are skipped, since addHostInterface takes any pointer.
        if (hostInterface && hostInterface->queryInterface(interfaceId, object) == kResultOk)
            return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

} // namespace Quelmarsh::StandardPluginContext
