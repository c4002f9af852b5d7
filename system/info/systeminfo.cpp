/*
 * Collects facts about the machine and the user once and hands out the same record afterwards; a
 * later change, such as a new host name, is not seen.
 */
#include "system/info/systeminfo.h"

#include "system/info/utf8text.h"
#include "system/platform/sysinfo_linux.h"

#include <unistd.h>

namespace Quelmarsh::System
{

namespace
{

Info readSystemInfo()
{
    Info info;
    info.userFullName = validUtf8OrEmpty(Platform::currentUserFullName());
    info.hostName = validUtf8OrEmpty(Platform::hostName());
    // When the kernel query fails, machine, system name and version keep their defaults.
    if (Platform::Kernel kernel; Platform::kernel(kernel))
    {
        info.machine = kernel.machine;
        info.osName = kernel.name;
        const Platform::Version version = Platform::versionOfRelease(kernel.release);
        info.osMajor = version.major;
        info.osMinor = version.minor;
        info.osBugfix = version.bugfix;
    }
    info.userId = std::to_string(getuid());
    return info;
}

} // namespace

const Info& getSystemInfo()
{
    static const Info info = readSystemInfo();
    return info;
}

} // namespace Quelmarsh::System
