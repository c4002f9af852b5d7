/*
 * Keeps one process-wide record of the application's folders. Setup collects names and paths from
 * the own bundle, the user's configuration folder and the machine-wide data folder, creating the
 * last two when missing. Readers get a reference to the record itself.
 */
#include "system/info/applicationpaths.h"

#include "core/applicationinfo.h"
#include "system/info/ownbundle.h"
#include "system/info/utf8text.h"
#include "system/platform/sysinfo_linux.h"

#include <utility>

namespace Quelmarsh::System
{

namespace
{

// Guarded by no lock. References handed out by applicationPaths see the new contents after a setup
// or a replacement.
ApplicationPaths paths;

// A base folder joined with a name, the base created when missing; empty when the
// base cannot be had.
Core::String inFolder(const Core::String& base, unsigned mode, Core::StringView name)
{
    if (base.empty() || !Platform::makeFolders(base, mode)) return {};
    return base + "/" + Core::String(name);
}

} // namespace

const ApplicationPaths& applicationPaths()
{
    return paths;
}

ApplicationPaths replaceApplicationPaths(ApplicationPaths replacement)
{
    std::swap(paths, replacement);
    return replacement;
}

void setupApplicationPaths(Core::StringView applicationName)
{
    ApplicationPaths result;
    result.applicationName = applicationName;
    if (const Bundle* bundle = getOwnBundle())
    {
        result.bundleName = bundle->name();
        result.contentsPath = bundle->contentsPath();
    }
    // An invalid name is still stored above but gives no preferences folder.
    if (isValidUtf8(applicationName))
        result.preferencesPath = inFolder(Platform::configHome(), 0700, applicationName);
    const Core::String& product = Core::ApplicationInfo::get().productName;
    if (!product.empty()) result.applicationSupportPath = inFolder(Platform::systemDataHome(), 0755, product);
    // Replaces the whole record, so a repeated setup leaves no old value behind.
    paths = std::move(result);
}

} // namespace Quelmarsh::System
