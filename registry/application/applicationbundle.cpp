/*
 * Derives an application bundle from the path of an executable and hands its folders to the host
 * context. The check is on the disk as well as on the text of the path.
 */
#include "registry/application/applicationbundle.h"

#include "registry/application/hostservicecontext.h"

#include <filesystem>
#include <system_error>

namespace Quelmarsh::MediaRemote
{

std::optional<Core::String> applicationBundleOf(const Core::String& executablePath)
{
    std::filesystem::path bundle(executablePath);
    for (int names = 0; names < 3; ++names)
    {
        // "/opt/App/Contents/Linux/prog" ends as "/opt/App"; "/bin/prog" is down to "/" at the
        // third round and gives none.
        if (!bundle.has_relative_path()) return std::nullopt; // fewer than three names
        bundle = bundle.parent_path();
    }
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_directory(bundle / "Contents", error)) return std::nullopt;
    return bundle.string();
}

void locateApplicationBundle(HostServiceContext& host)
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) locateApplicationBundle(host, executable.string());
}

void locateApplicationBundle(HostServiceContext& host, const Core::String& executablePath)
{
    if (std::optional<Core::String> bundle = applicationBundleOf(executablePath))
        host.setApplicationPath((std::filesystem::path(*bundle) / "Contents").string(), *bundle);
}

} // namespace Quelmarsh::MediaRemote
