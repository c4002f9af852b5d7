/*
 * Answers queryInterface from a searched list of ids and handlers, with an optional default
 * handler as the fallback. The chosen handler's result goes back to the caller unchanged, so a
 * listed handler that refuses does not fall through to the default.
 */
#include "framework/services/interfaceprovider.h"

#include <algorithm>

namespace Quelmarsh
{

tresult InterfaceProvider::queryInterface(const FUID& interfaceId, void** object)
{
    if (const auto listed = find(interfaceId); listed != entries.end())
        return listed->handler(interfaceId, object);
    if (defaultHandler) return defaultHandler(interfaceId, object);
    return kNoInterface;
}

std::vector<InterfaceProvider::Entry>::iterator InterfaceProvider::find(const FUID& interfaceId)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&](const Entry& entry) { return entry.interfaceId == interfaceId; });
}

bool InterfaceProvider::addInterface(const FUID& interfaceId, Handler handler)
{
    // Refusing a listed id keeps at most one entry per id, so removeInterface is done after
    // erasing a single one.
    if (!handler || find(interfaceId) != entries.end()) return false;
    entries.push_back({interfaceId, std::move(handler)});
    return true;
}

bool InterfaceProvider::removeInterface(const FUID& interfaceId)
{
    const auto listed = find(interfaceId);
    if (listed == entries.end()) return false;
    entries.erase(listed);
    return true;
}

void InterfaceProvider::setDefaultHandler(Handler handler)
{
    defaultHandler = std::move(handler);
}

} // namespace Quelmarsh
