#pragma once

#include "system/info/applicationpaths.h"
#include "system/tests/fs_testsupport.h"

#include <filesystem>
#include <string>

namespace Quelmarsh::Testing
{

// A temporary home for one test: the preferences folder "<tmp>/prefs", the Contents
// folder "<tmp>/App.bundle/Contents" and the XDG folders (the trash among them)
// below it; the previous paths come back with the scope.
class ScopedPreferences
{
public:
    ScopedPreferences()
        : home("HOME", folder.path), data("XDG_DATA_HOME", folder / "data"),
          config("XDG_CONFIG_HOME", folder / "config")
    {
        System::ApplicationPaths paths;
        paths.preferencesPath = folder / "prefs";
        paths.contentsPath = folder / "App.bundle/Contents";
        previous = System::replaceApplicationPaths(paths);
    }
    ~ScopedPreferences() { System::replaceApplicationPaths(previous); }
    ScopedPreferences(const ScopedPreferences&) = delete;
    ScopedPreferences& operator=(const ScopedPreferences&) = delete;

    std::string prefs(const std::string& name) const { return folder / ("prefs/" + name); }
    std::string contents(const std::string& name) const { return folder / ("App.bundle/Contents/" + name); }

    FS::Testing::TemporaryFolder folder;

private:
    FS::Testing::ScopedEnvironment home;
    FS::Testing::ScopedEnvironment data;
    FS::Testing::ScopedEnvironment config;
    System::ApplicationPaths previous;
};

} // namespace Quelmarsh::Testing
