/*
 * Forwards interface listing and freeing to two replaceable function pointers, which start out as
 * the system's pair.
 */
#include "framework/services/platform/interfacelist.h"

#include <atomic>

namespace Quelmarsh::Platform
{
namespace
{

std::atomic<ListInterfacesFunction> listFunction{&getifaddrs};
std::atomic<FreeInterfacesFunction> freeFunction{&freeifaddrs};

} // namespace

int listInterfaces(ifaddrs** list)
{
    return listFunction.load()(list);
}

void freeInterfaces(ifaddrs* list)
{
    freeFunction.load()(list);
}

void setInterfaceListFunctions(ListInterfacesFunction list, FreeInterfacesFunction release)
{
    // One null resets both, because a list has to be freed by the partner of the function that
    // made it.
    if (!list || !release)
    {
        list = &getifaddrs;
        release = &freeifaddrs;
    }
    listFunction.store(list);
    freeFunction.store(release);
}

} // namespace Quelmarsh::Platform
