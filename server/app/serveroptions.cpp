/*
 * Turns command-line arguments into option flags and works out which path to register. The path is
 * only cut up as text, so nothing on disk is looked at.
 */
#include "server/app/serveroptions.h"

#include <algorithm>

namespace Quelmarsh::Zentrome
{
namespace
{

// The last name of the path and the path before it ("" when there is no '/').
std::pair<std::string_view, std::string_view> splitLast(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {path, {}};
    return {path.substr(slash + 1), path.substr(0, slash)};
}

} // namespace

bool matchServerOption(ServerOptions& options, std::string_view argument)
{
    // The two arrays are matched by index: a new switch needs its entry at the same position in
    // both.
    bool* const switches[] = {&options.userMode, &options.standalone, &options.keepRunning,
                              &options.registerService, &options.testPerformance};
    constexpr std::string_view names[] = {"--usermode", "--standalone", "--keeprunning", "--registerservice",
                                          "--testperformance"};
    for (std::size_t index = 0; index < std::size(names); ++index)
        if (argument == names[index])
        {
            *switches[index] = true;
            return true;
        }
    return false;
}

std::string registrationPath(std::string executable)
{
    std::replace(executable.begin(), executable.end(), '\\', '/');
    const std::string_view folder = splitLast(executable).second;
    // For "/opt/Zen.app/Contents/MacOS/zen" the folder is "/opt/Zen.app/Contents/MacOS"; the cuts
    // give "MacOS", then "Contents", and leave "/opt/Zen.app" as the bundle. The views point into
    // executable, so it must not change from here on.
    const auto [folderName, contents] = splitLast(folder);
    const auto [contentsName, bundle] = splitLast(contents);
    const std::string_view bundleName = splitLast(bundle).first;
    const std::size_t dot = bundleName.rfind('.');
    const bool isApplication = dot != std::string_view::npos && bundleName.substr(dot + 1) == "app";
    if (folderName == "MacOS" && contentsName == "Contents" && isApplication) return std::string(bundle);
    return executable;
}

} // namespace Quelmarsh::Zentrome
