/*
 * Walks the system's interface list once and adds the dotted text of each matching IPv4 entry to
 * the container.
 */
#include "framework/services/hostaddresses.h"

#include "cm/cmcontainer.h"
#include "cm/cmstring.h"
#include "framework/services/platform/interfacelist.h"

#include <cstdio>
#include <net/if.h>
#include <netinet/in.h>

namespace Quelmarsh
{

bool getHostIPv4Addresses(CmContainer& container)
{
    ifaddrs* list = nullptr;
    if (Platform::listInterfaces(&list) == 0)
    {
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        {
            const bool active = (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
            // ifa_addr can be null for an interface without an address, so it is tested before the
            // family is read.
            if (!active || !entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            const auto* bytes = reinterpret_cast<const uint8*>(&address->sin_addr.s_addr);
            // Four numbers of up to three digits, three dots and the terminator make 16.
            char8 text[16];
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
            container.add(new CmString(text));
        }
        Platform::freeInterfaces(list);
    }
    return !container.isEmpty();
}

} // namespace Quelmarsh
