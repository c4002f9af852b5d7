/*
 * Derives the default folders from the platform's paths for the running executable, the system
 * data and the home folder.
 */
#include "uninstaller/locations.h"

#include "system/info/bundle.h"
#include "system/platform/sysinfo_linux.h"

namespace Quelmarsh::Wendrake
{

Core::String bundledResourceFolder()
{
    const Core::String bundle = System::bundleFolderOfImage(System::Platform::executablePath());
    // Appending to an empty bundle path would give a non-empty result and hide that none was
    // found.
    if (bundle.empty()) return {};
    return System::Bundle(bundle).contentsPath() + "/Resources";
}

Core::String sharedDependenciesFolder()
{
    return System::Platform::systemDataHome() + "/Quelmarsh/dependencies/";
}

Core::String userHomeFolder()
{
    return System::Platform::homeFolder();
}

} // namespace Quelmarsh::Wendrake
