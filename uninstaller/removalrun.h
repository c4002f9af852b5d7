#pragma once

#include "core/string.h"
#include "uninstaller/linelog.h"
#include "uninstaller/locations.h"
#include "uninstaller/platform/privilegedlauncher.h"

#include <chrono>
#include <functional>
#include <vector>

namespace Quelmarsh::Wendrake
{

// What the removal run may change: the shell that runs the script, the helper of the
// privileged launcher (empty: the system's choice) and how often its progress is
// read.
struct RemovalSettings
{
    Core::String shell = "/bin/zsh";
    Core::String helper;
    std::chrono::milliseconds progressInterval{1000};
};

// The removal: "uninstall_actions.sh" run by the shell with administrator rights and
// four arguments (work list, dependencies folder, the product's own dependencies
// file name).
struct RemovalCommand
{
    Core::String shell;
    Core::String script;
    Core::String worklistName;
    Core::String worklist;
    Core::String dependenciesFolder;
    Core::String ownDependencies;

    // The configuration's values, read once for one run.
    static RemovalCommand fromConfig(const std::vector<Core::String>& config, const Locations& locations,
                                     const RemovalSettings& settings);

    // The shell, then the four arguments, each one word as it stands.
    std::vector<Core::String> arguments() const;
};

inline constexpr Core::StringView kAdminPrompt = "Quelmarsh Uninstaller requires Admin privileges! ";

// How a removal ended: whether the script succeeded, and otherwise the status the
// program ends with: 0 when the user dismissed the password request, 1 when the run
// was refused, could not start or the script failed.
struct RemovalResult
{
    bool succeeded = false;
    int exitStatus = 1;
};

// Runs the removal and blocks until the script has ended. asking is called just
// before the user is asked for administrator rights.
RemovalResult runRemoval(const RemovalCommand& command, const Platform::PrivilegedLauncher& launcher,
                         LineLog& log, const std::function<void()>& asking = {});

} // namespace Quelmarsh::Wendrake
