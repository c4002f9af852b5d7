#include "client/connection/platform/processinfo.h"

#include <unistd.h>

namespace Quelmarsh::Obrinet::Platform
{

std::string executablePath()
{
    char buffer[kMaxExecutablePath];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may be a cut path: nothing is better than a wrong one.
    if (length <= 0 || size_t(length) >= sizeof buffer) return {};
    return std::string(buffer, size_t(length));
}

int64 currentProcessId()
{
    return ::getpid();
}

} // namespace Quelmarsh::Obrinet::Platform
