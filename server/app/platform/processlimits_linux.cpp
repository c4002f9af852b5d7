#include "server/app/platform/processlimits.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace Quelmarsh::Zentrome::Platform
{
namespace
{
constexpr rlim_t kOpenFiles = 10240;
}

void raiseProcessLimits()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0)
    {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? kOpenFiles : std::min(kOpenFiles, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0)
    {
        stack.rlim_cur = stack.rlim_max;
        ::setrlimit(RLIMIT_STACK, &stack);
    }
    // A write past the file-size limit fails like a full disk (the catalogue reports
    // it) instead of ending the server.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Quelmarsh::Zentrome::Platform
