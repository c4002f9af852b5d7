/*
 * Fills a local buffer from the kernel's random source, sets the fixed UUID bits there and copies
 * it out only on success, so a failed call leaves the caller's array untouched.
 */
#include "base/platform/random_uuid.h"

#include <cerrno>
#include <sys/random.h>

namespace Quelmarsh::Platform
{

bool makeRandomUuid(uint8 (&bytes)[16])
{
    uint8 random[16];
    ssize_t got;
    do
        got = getrandom(random, sizeof random, 0);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof random)) return false;
    random[6] = static_cast<uint8>((random[6] & 0x0F) | 0x40); // version 4
    random[8] = static_cast<uint8>((random[8] & 0x3F) | 0x80); // RFC 4122 variant
    for (int i = 0; i < 16; ++i)
        bytes[i] = random[i];
    return true;
}

} // namespace Quelmarsh::Platform
