/*
 * Holds the process-wide component host and looks components up by name through its registry,
 * answering null when no host is set.
 */
#include "core/locator.h"

#include <cstring>

namespace Quelmarsh::Core
{
namespace
{
std::atomic<IComponentHost*> host{nullptr};
} // namespace

IComponentHost* componentHost()
{
    return host.load(std::memory_order_acquire);
}

void setComponentHost(IComponentHost* newHost)
{
    host.store(newHost, std::memory_order_release);
}

void* lookupComponent(const char* name, const ComponentListener* listener)
{
    IComponentHost* current = componentHost();
    if (!current) return nullptr;
    IComponentRegistry& registry = current->componentRegistry();
    // With a listener, findAndWatch subscribes it before the name check below, so a lookup that
    // answers null can still be followed by a reported change.
    const RegisteredComponent found = listener ? registry.findAndWatch(name, *listener) : registry.find(name);
    // A component under another name is not the one asked for.
    if (!found.component || !found.name || std::strcmp(found.name, name) != 0) return nullptr;
    return found.component;
}

} // namespace Quelmarsh::Core
