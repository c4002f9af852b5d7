#include "ipc/transport/platform/socketfiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::NanoMsg::Platform
{

std::string socketPathOf(const Core::String& address)
{
    constexpr std::string_view scheme = "ipc://";
    // An address that is only the scheme counts as having no path.
    if (address.size() <= scheme.size() || address.compare(0, scheme.size(), scheme) != 0) return {};
    return address.substr(scheme.size());
}

bool ownedByAnotherUser(const std::string& path)
{
    struct stat status;
    if (path.empty() || ::lstat(path.c_str(), &status) != 0) return false;
    return status.st_uid != ::geteuid();
}

bool restrictToOwner(const std::string& path)
{
    return !path.empty() && ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace Quelmarsh::NanoMsg::Platform
