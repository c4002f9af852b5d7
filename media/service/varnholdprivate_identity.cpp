#include "framework/services/applicationinfo.h"
#include "framework/services/logentry.h"
#include "media/service/varnholdprivate.h"
#include "system/info/applicationpaths.h"

#include <mutex>
#include <string_view>

// Which host the service runs in, and where its files go.
namespace Quelmarsh::QmMedia
{
namespace
{

// The server's own settings name, for a host that names none.
constexpr const char8* kDefaultSettingsName = "Quelmarsh Varnhold Server";

// The settings name becomes a folder inside the user's configuration folder: a name
// that would name another place ("..", a path) is not taken.
bool isFolderName(const std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

const char8* utf8Of(String& text)
{
    text.toMultiByte(kCP_Utf8);
    const char8* bytes = text.text8();
    return bytes ? bytes : "";
}

} // namespace

void VarnholdPrivate::_setupHostIdentity()
{
    if (ConstString(ApplicationInfo::get().name).compare(ConstString("Uninitialized")) != 0) return;
    String name, version, build, settings;
    getConfigString("VH_CLIENT_NAME", name);
    getConfigString("VH_CLIENT_Verion", version);
    getConfigString("VH_CLIENT_BUILD", build);
    getConfigString("VH_APP_ATTR_ID", settings);
    ApplicationInfo identity;
    identity.name = name;
    identity.version = version;
    identity.build = build;
    identity.vendor = "Quelmarsh";
    ApplicationInfo::set(identity);

    logPrintf(
        logWriter,
        "\n--------------------------------------------------------------------------------------------\n"
        "Host Information\nAppName: %s\nAppVersion: %s\nAppBuild: %s\nUserAppSettings: %s\n"
        "--------------------------------------------------------------------------------------------\n",
        utf8Of(name), utf8Of(version), utf8Of(build), utf8Of(settings));
    const char8* folder = utf8Of(settings);
    if (!isFolderName(folder))
    {
        if (*folder) logPrintf(logWriter, "VarnholdPrivate - settings name \"%s\" refused\n", folder);
        folder = kDefaultSettingsName;
    }
    System::setupApplicationPaths(folder);
}

void VarnholdPrivate::_ensureApplicationPaths()
{
    // The getters of the parts may come here at once.
    static std::mutex pathsMutex;
    std::lock_guard guard(pathsMutex);
    if (!System::applicationPaths().preferencesPath.empty()) return;
    _setupHostIdentity();
    if (System::applicationPaths().preferencesPath.empty())
    {
        logPrintf(logWriter, "VarnholdPrivate - no preferences folder, using \"%s\"\n", kDefaultSettingsName);
        System::setupApplicationPaths(kDefaultSettingsName);
    }
}

} // namespace Quelmarsh::QmMedia
