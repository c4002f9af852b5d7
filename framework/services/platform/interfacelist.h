#pragma once

#include <ifaddrs.h>

namespace Quelmarsh::Platform
{

// The machine's network interfaces as the system lists them: getifaddrs and
// freeifaddrs unless a test installs a list of its own.
using ListInterfacesFunction = int (*)(ifaddrs** list);
using FreeInterfacesFunction = void (*)(ifaddrs* list);

int listInterfaces(ifaddrs** list);
void freeInterfaces(ifaddrs* list);
// Null for either restores the system's functions.
void setInterfaceListFunctions(ListInterfacesFunction list, FreeInterfacesFunction release);

} // namespace Quelmarsh::Platform
